// The real program's command lines against the demo server with its sample directory,
// and against peers that fail it: standard output, standard error and exit status,
// exactly.
#include "QueryRun.h"
#include "ScriptedPeer.h"
#include "tests/common/NamedRow.h"
#include "tests/common/RefusingPort.h"
#include "tests/common/StartedDemoServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace querytest;
using testsupport::PrintTo;

// These names are for argument lists, which are QStrings. Standard input and the expected texts
// spell the same names out as byte strings, so a changed name has to be changed there too.
const QString mo = QStringLiteral("Московская область");
const QString podolsk = QStringLiteral("Подольск");
const QString lenina = QStringLiteral("улица Ленина");
const QString khimki = QStringLiteral("Химки");
const QString mayak = QStringLiteral("улица Маяковского");

// The server a row talks to; {port} in its arguments becomes that server's port.
enum class Peer { sample, refusing, invalidLevel, silent, neverAccepts };

// A port that listens but whose queue of connections is full and never accepted: the
// system drops a further connect's handshake, so that connect never completes.
class FullBacklog {
public:
    // Any failing step returns early with port_ still 0, which the test's ASSERT_NE on the port
    // reports.
    FullBacklog()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed sin_port asks the system for a free port. getsockname then writes the chosen
        // one back into the same structure, which therefore also serves as the address of the
        // connects below.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // The order is fixed by short-circuit evaluation: the port can be asked for only after
        // bind has chosen it, and nothing is called on a listener that failed to open.
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listener_, 0) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        port_ = ntohs(a.sin_port);
        // A backlog of 0 may still let a connection queue, so several connects are made, more than
        // such a queue is expected to hold.
        for (int i = 0; i < 8; ++i) {
            // Non-blocking, because a connect that finds the queue full would otherwise hang this
            // constructor, just as it is meant to hang the program under test.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            // In progress or queued: either fills the queue.
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            // Kept open for the life of the object, so the queue stays occupied while the program
            // tries to connect.
            fillers_.push_back(fd);
        }
    }
    ~FullBacklog()
    {
        for (const int fd : fillers_)
            ::close(fd);
        if (listener_ >= 0)
            ::close(listener_);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    // Stays 0 unless the listener was fully set up.
    quint16 port_ = 0;
    std::vector<int> fillers_;
};

// One run of the program and what it must give. {port} is replaced in args and err only, so in
// stdinText or out it would be taken literally.
struct Row {
    const char* name;
    // Rows about wrong usage also get a working sample server, so a failure to connect cannot be
    // what makes them fail.
    Peer peer;
    QStringList args;
    // Reaches the program as standard input; the routes rows read it by giving - as their file.
    std::string stdinText;
    // In the rows below, 1 goes with wrong usage, an unreadable file or a name that cannot be
    // sent, 2 with a refused connection, 3 with an answer that gives a reason instead of a result,
    // and 4 with a time that ran out. A batch whose rows merely carry reasons still ends with 0.
    int status;
    // A routes row has ten columns: eight fields, length, reason. The input a,b is padded to
    // eight, so eight commas follow b: six empty fields and an empty length lie between it and the
    // reason, which is quoted because it contains a comma itself.
    std::string out;
    // A batch error names the row by its place in the input, counted from 1, with rows that were
    // never sent included. With the silent peer, a,b is row 1 and is written with its reason, so
    // the missing answer is reported for row 2.
    std::string err;
    // Set for the tree rows, whose full output is long; only its beginning is then compared.
    bool outIsPrefix = false;
};

class CommandLine : public testing::TestWithParam<Row> {};

// Starts just the peer the row needs and leaves it in the matching pointer of the caller; the
// others stay null. The caller owns it because the peer has to outlive this call and be there
// while the program runs.
quint16 portOf(Peer peer, std::unique_ptr<testsupport::StartedDemoServer>& demo,
               std::unique_ptr<testsupport::RefusingPort>& refusing, std::unique_ptr<ScriptedPeer>& scripted,
               std::unique_ptr<FullBacklog>& full)
{
    switch (peer) {
    case Peer::neverAccepts: full = std::make_unique<FullBacklog>(); return full->port();
    case Peer::sample:
        demo = std::make_unique<testsupport::StartedDemoServer>(testsupport::sampleServerArguments());
        return demo->port();
    case Peer::refusing: refusing = std::make_unique<testsupport::RefusingPort>(); return refusing->number();
    case Peer::invalidLevel:
        // The request's first line opens and closes the answer, with a tree between. G has two
        // tabs directly under F, which has none, so a level is skipped and G is refused after A, E
        // and F were read. The names A\B and C, tab, D also make the row check escaping: the
        // output has a doubled backslash and \t for the tab.
        scripted = std::make_unique<ScriptedPeer>([](const PeerRequest& r) {
            return r.lines[0] + "\r\nRCT\r\nA\\B\r\n\tC\tD\r\n\t\tE\r\nF\r\n\t\tG\r\n" + r.lines[0] + "\r\n";
        });
        return scripted->port();
    case Peer::silent:
        // An empty reply sends nothing back, so it is the row's own --timeout of 0.3 that ends the
        // wait.
        scripted = std::make_unique<ScriptedPeer>([](const PeerRequest&) { return QByteArray(); });
        return scripted->port();
    }
    // Reached only by a value outside the enumeration; 0 then fails the caller's port check.
    return 0;
}

TEST_P(CommandLine, GivesItsOutputAndStatus)
{
    const Row& row = GetParam();
    // Declared in the test body so that whichever peer is started lives until the run and its
    // checks are over.
    std::unique_ptr<testsupport::StartedDemoServer> demo;
    std::unique_ptr<testsupport::RefusingPort> refusing;
    std::unique_ptr<ScriptedPeer> scripted;
    std::unique_ptr<FullBacklog> full;
    const quint16 port = portOf(row.peer, demo, refusing, scripted, full);
    ASSERT_NE(port, 0);
    // The parameter is const and shared, so the port is put into a copy.
    QStringList args = row.args;
    for (QString& a : args)
        a.replace(QStringLiteral("{port}"), QString::number(port));
    std::string err = row.err;
    // Replaces each {port}, whose length is 6. The loop ends because the digits put in never form
    // a new placeholder.
    for (std::size_t at; (at = err.find("{port}")) != std::string::npos;)
        err.replace(at, 6, std::to_string(port));

    const Ran ran = runQuery(args, QByteArray::fromStdString(row.stdinText));
    EXPECT_EQ(ran.status, row.status);
    // substr cuts to the expected length, and output shorter than that stays shorter and fails the
    // comparison. The whole output is printed on failure, since the compared part may not show the
    // cause.
    if (row.outIsPrefix)
        EXPECT_EQ(ran.out.substr(0, row.out.size()), row.out) << ran.out;
    else
        EXPECT_EQ(ran.out, row.out);
    EXPECT_EQ(ran.err, err);
}

// Puts the port option before the row's own arguments. Rows that test --port itself write their
// list in full instead, so that the option is given once.
QStringList on(QStringList args)
{
    return QStringList{"--port", "{port}"} + args;
}

const std::string lengthPodolskKhimki = "70.3 км";
// Nothing in this pair needs quoting, so the row is written back unchanged and expected output can
// start with the same text, even where the input had each field in quotes.
const std::string csvPair = "Московская область,Подольск,улица Ленина,1,Московская область,Химки,улица Маяковского,2";

// Some rows hinge on small details. In the batch about identifiers, row 1 contains the field 1 and
// row 2 the field 2, so each has a field equal to its own number. In the batch with unsendable
// rows, the good pair after a,b must still get its length, which shows that results stay with
// their rows. The field holding CR LF is reported for CR, the first of the two characters.
INSTANTIATE_TEST_SUITE_P(
    Query, CommandLine,
    testing::Values(
        // Each command.
        Row{"tree, its leaves tab-separated", Peer::sample, on({"tree"}), "", 0,
            "Московская область\tПодольск\tулица Ленина\nМосковская область\tПодольск\tСоветская улица\n", "", true},
        Row{"tree as JSON", Peer::sample, on({"tree", "--format", "json"}), "", 0,
            "[{\"name\": \"Московская область\", \"children\": [{\"name\": \"Подольск\", \"children\": [{\"name\": "
            "\"улица Ленина\", \"children\": []}, ",
            "", true},
        Row{"houses of a street", Peer::sample, on({"houses", mo, podolsk, lenina}), "", 0,
            "1\n2\n2а\n3\n5\n7/1\n9\n11\n15/2\n124\n", ""},
        Row{"houses of an unknown street: none", Peer::sample, on({"houses", mo, podolsk, "Нет такой"}), "", 0, "", ""},
        Row{"route with a length", Peer::sample, on({"route", mo, podolsk, lenina, "1", mo, khimki, mayak, "2"}), "", 0,
            lengthPodolskKhimki + "\n", ""},
        Row{"route without a length: the reason, exit 3", Peer::sample,
            on({"route", mo, podolsk, lenina, "1", mo, khimki, mayak, "999"}), "", 3, "", "Дом не найден: 999\n"},
        Row{"a name outside Windows-1251 is not sent", Peer::sample,
            on({"route", mo, podolsk, lenina, "1中", mo, khimki, mayak, "2"}), "", 1, "",
            "address-query: аргумент 4: символа «中» (U+4E2D) нет в кодовой странице Windows-1251\n"},
        Row{"a line break in a name is not sent", Peer::sample, on({"houses", mo, "a\nb", lenina}), "", 1, "",
            "address-query: аргумент 2: перевод строки или NUL не может быть отправлен\n"},
        // A batch: quoting both ways, a byte order mark, the header, rows that cannot go.
        Row{"routes with a byte order mark, quotes and commas", Peer::sample, on({"routes", "-"}),
            "\xEF\xBB\xBF" + csvPair + "\r\n\"Московская область\",\"Подольск\",\"улица Ленина\",\"1\",\"" +
                "Московская область\",Химки,\"улица Маяковского\",\"2\"\n" + "a,\"b,c\",\"d\"\"e\",1,2,3,4,5\n",
            0,
            csvPair + ",70.3 км,\r\n" + csvPair + ",70.3 км,\r\n" +
                "a,\"b,c\",\"d\"\"e\",1,2,3,4,5,,Регион не найден: a\r\n",
            ""},
        Row{"routes skips its header only when told", Peer::sample, on({"routes", "--header", "-"}),
            "r1,s1,t1,h1,r2,s2,t2,h2\r\n" + csvPair + "\r\n", 0, csvPair + ",70.3 км,\r\n", ""},
        Row{"routes: rows that cannot be sent are written with their reason", Peer::sample, on({"routes", "-"}),
            "a,b\r\n" + csvPair +
                "\r\nМосковская область,Подольск,улица Ленина,1,中,b,c,d\r\n\"a\r\nb\",2,3,4,5,6,7,8\r\n",
            0,
            "a,b,,,,,,,,\"полей 2, а нужно 8\"\r\n" + csvPair + ",70.3 км,\r\n" +
                "Московская область,Подольск,улица Ленина,1,中,b,c,d,,"
                "поле 5: символа «中» (U+4E2D) нет в кодовой странице Windows-1251\r\n" +
                "\"a\r\nb\",2,3,4,5,6,7,8,,поле 1: символ CR не может быть отправлен\r\n",
            ""},
        Row{"routes of an empty file", Peer::sample, on({"routes", "-"}), "", 0, "", ""},
        Row{"a field equal to the row's number raises its identifier", Peer::sample, on({"routes", "-"}),
            "Московская область,Подольск,улица Ленина,1,Московская область,Подольск,улица Ленина,2\r\n"
            "Московская область,Подольск,улица Ленина,2,Московская область,Подольск,улица Ленина,3\r\n",
            0,
            "Московская область,Подольск,улица Ленина,1,Московская область,Подольск,улица Ленина,2,0.9 км,\r\n"
            "Московская область,Подольск,улица Ленина,2,Московская область,Подольск,улица Ленина,3,0.2 км,\r\n",
            ""},
        // Errors, each with its status.
        Row{"refused: exit 2", Peer::refusing, on({"tree"}), "", 2, "",
            "address-query: localhost:{port}: сервер отказал в соединении\n"},
        Row{"refused in a batch names the row", Peer::refusing, on({"routes", "-"}), csvPair + "\r\n", 2, "",
            "address-query: localhost:{port}, строка 1: сервер отказал в соединении\n"},
        Row{"an invalid level: the leaves before it, the tree's own text, exit 3", Peer::invalidLevel, on({"tree"}), "",
            3, "A\\\\B\tC\\tD\tE\nF\n", "Invalid level (2) for item \"G\"\n"},
        Row{"a connect that does not complete within the time: exit 4", Peer::neverAccepts,
            on({"--timeout", "0.3", "tree"}), "", 4, "",
            "address-query: localhost:{port}: соединение не установлено за 0.3 с\n"},
        Row{"no answer within the time: exit 4", Peer::silent, on({"--timeout", "0.3", "tree"}), "", 4, "",
            "address-query: localhost:{port}: ответа нет 0.3 с\n"},
        Row{"no answer in a batch names the row", Peer::silent, on({"--timeout", "0.3", "routes", "-"}),
            "a,b\r\n" + csvPair + "\r\n", 4, "a,b,,,,,,,,\"полей 2, а нужно 8\"\r\n",
            "address-query: localhost:{port}, строка 2: ответа нет 0.3 с\n"},
        // Usage: QCommandLineParser's form, exit 1.
        Row{"no command", Peer::sample, on({}), "", 1, "",
            "address-query: a command is wanted: tree, houses, route or routes (see --help)\n"},
        Row{"an unknown command", Peer::sample, on({"streets"}), "", 1, "",
            "address-query: unknown command streets: tree, houses, route or routes (see --help)\n"},
        Row{"too few arguments", Peer::sample, on({"houses", "a", "b"}), "", 1, "",
            "address-query: houses wants REGION SETTLEMENT STREET (see --help)\n"},
        Row{"an unknown option", Peer::sample, on({"--colour", "tree"}), "", 1, "",
            "address-query: Unknown option 'colour'.\n"},
        Row{"port 0",
            Peer::sample,
            {"--port", "0", "tree"},
            "",
            1,
            "",
            "address-query: --port wants a decimal number from 1 to 65535\n"},
        Row{"port 65536",
            Peer::sample,
            {"--port", "65536", "tree"},
            "",
            1,
            "",
            "address-query: --port wants a decimal number from 1 to 65535\n"},
        Row{"port in hexadecimal",
            Peer::sample,
            {"--port", "0x400", "tree"},
            "",
            1,
            "",
            "address-query: --port wants a decimal number from 1 to 65535\n"},
        Row{"window 0", Peer::sample, on({"--window", "0", "routes", "-"}), "", 1, "",
            "address-query: --window wants a decimal number from 1 to 100000\n"},
        Row{"timeout 0", Peer::sample, on({"--timeout", "0", "tree"}), "", 1, "",
            "address-query: --timeout wants a number of seconds above 0, at most 86400\n"},
        Row{"an unknown format", Peer::sample, on({"--format", "xml", "tree"}), "", 1, "",
            "address-query: --format wants text or json\n"},
        Row{"an unreadable file", Peer::sample, on({"routes", "/nonexistent/pairs.csv"}), "", 1, "",
            "address-query: не удаётся прочитать /nonexistent/pairs.csv: No such file or directory\n"}),
    testsupport::rowName);

TEST(QueryHelp, NamesEveryCommandAndOption)
{
    // Runs without a port or a server, so help must not depend on a connection.
    const Ran r = runQuery({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* word :
         {"tree", "houses", "route", "routes", "--host", "--port", "--timeout", "--window", "--format", "--header"})
        EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

} // namespace
