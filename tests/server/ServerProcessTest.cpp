// The real address-server process, spoken to over loopback TCP byte for byte.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Windows-1251 bytes of UTF-8 text, the way a test states what it expects to see.
std::string Cp(std::string_view utf8)
{
    // Each Cyrillic letter becomes one byte here, so the sizes the tests pass to Client::bytes()
    // are counts of bytes on the wire, not of UTF-8 bytes.
    QStringEncoder encoder("windows-1251");
    // encode() gives a lazy proxy object; building a QByteArray from it is what runs the
    // conversion.
    return QByteArray(encoder.encode(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())))).toStdString();
}

// The lines, each followed by CR LF, in Windows-1251.
std::string Msg(std::initializer_list<std::string_view> utf8Lines)
{
    std::string out;
    for (auto line : utf8Lines)
        out += Cp(line) + "\r\n";
    return out;
}

// Cuts at CR LF and drops the breaks. Text after the last break is left out, so an unfinished line
// shows up as a missing element: "a\r\nb" gives one line.
std::vector<std::string> SplitCrLf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Stepping by 2 passes both break bytes, and two breaks in a row give an empty string as an
    // element.
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The tabs give the depth: none for a region, one for a settlement, two for a street, whose houses
// follow the colon. This text stays in UTF-8, while the expected answers go through Cp(). A change
// here must be carried into testTree, baumanAnswer and the requests that name these places.
const char* const testData =
    "Республика Татарстан\n"
    "\tКазань @ 55.7963 49.1088 15\n"
    "\t\tулица Баумана: 1, 2а, 15/2, 124\n"
    "\t\tКремлёвская улица: 2, 6\n"
    "\tЕлабуга\n"
    "\t\tулица Казанская: 1\n"
    "Московская область\n"
    "\tПодольск @ 55.4312 37.5447 7\n"
    "\t\tулица Ленина: 3\n";

// The tree answer carries names and tabs alone, so the part after "@" and the houses do not
// appear. Its 9 lines, with the identifier, RCT and the closing identifier, make the 12 lines that
// the tests wait for.
const std::string testTree = Msg({"Республика Татарстан", "\tКазань", "\t\tулица Баумана", "\t\tКремлёвская улица",
                                  "\tЕлабуга", "\t\tулица Казанская", "Московская область", "\tПодольск",
                                  "\t\tулица Ленина"});

// One address-server process on a free port, stopped when the object goes.
class Server {
public:
    // With no data arguments the test directory above is served.
    explicit Server(QStringList args = {}, bool testDataFile = true)
    {
        // The fault options such as --chunk are no data source, so a server started with them
        // still serves the test directory.
        if (testDataFile && !args.contains("--generate") && !args.contains("--data")) {
            QFile f(dir_.filePath("test.txt"));
            f.open(QIODevice::WriteOnly);
            f.write(testData);
            f.close();
            args << "--data" << f.fileName();
        }
        // Standard error goes to a file so that log() can read it again and again while the
        // process runs. It has to be set before start().
        process_.setStandardErrorFile(dir_.filePath("stderr.txt"));
        // Port 0 lets the system pick a free port, so servers of several tests can run side by
        // side; the real number is read from the first line of output.
        process_.start(ADDRESS_SERVER_BINARY, QStringList{"--port", "0"} + args);
        if (!process_.waitForStarted(5000))
            return;
        QByteArray first;
        // One read may hold just part of the line, so the pieces are joined until a line break
        // comes, for about 10 s at most.
        for (int i = 0; i < 100 && !first.contains('\n'); ++i) {
            process_.waitForReadyRead(100);
            first += process_.readAllStandardOutput();
            // A process that ended without printing a line will not print one later, so there is
            // no use in waiting out the other rounds.
            if (process_.state() != QProcess::Running && !first.contains('\n'))
                break;
        }
        // The whole first line has to match. In any other case port_ stays 0, and the tests take 0
        // as a failed start.
        const std::string line = first.left(first.indexOf('\n')).toStdString();
        std::smatch m;
        if (std::regex_match(line, m, std::regex("listening on 127\\.0\\.0\\.1:([0-9]+)")))
            port_ = static_cast<quint16>(std::stoi(m[1]));
    }
    ~Server()
    {
        // kill() just asks for the end; the wait makes sure the process is gone before the members
        // are destroyed.
        process_.kill();
        process_.waitForFinished(5000);
    }
    quint16 port() const { return port_; }

    // What the server has logged, once it has logged at least `lines` lines.
    std::string log(int lines)
    {
        // Reads the whole file afresh in each round, up to 200 rounds 10 ms apart. Line breaks are
        // counted, so a half-written last line does not count. When the time runs out the text so
        // far is returned, and the caller's check then fails with it.
        std::string text;
        for (int i = 0; i < 200; ++i) {
            QFile f(dir_.filePath("stderr.txt"));
            f.open(QIODevice::ReadOnly);
            text = f.readAll().toStdString();
            if (std::count(text.begin(), text.end(), '\n') >= lines)
                break;
            std::this_thread::sleep_for(10ms);
        }
        return text;
    }

private:
    // Declared before process_ and so destroyed after it: the directory with the data and log
    // files outlives the process that uses them.
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// A plain socket, so the test decides every write and sees every read.
class Client {
public:
    // A failed connect does not throw; connected() tells of it, and otherwise the reads come back
    // empty.
    explicit Client(quint16 port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // Without TCP_NODELAY the kernel could hold back small writes and join them, and the tests
        // of split requests would no longer send separate pieces.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }

    // One send() may take just part of the bytes, so the loop drops what was taken and goes on. An
    // error ends it silently and shows in the later reads.
    void send(std::string_view bytes)
    {
        while (!bytes.empty()) {
            // With MSG_NOSIGNAL a write to a connection closed by the server returns an error,
            // where SIGPIPE would end the whole test program.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0)
                return;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // One write per byte, each given time to travel alone.
    void sendByteByByte(std::string_view bytes)
    {
        for (char c : bytes) {
            send(std::string_view(&c, 1));
            std::this_thread::sleep_for(1ms);
        }
    }

    // The next n bytes, or fewer if the connection ends or 5 s pass.
    std::string bytes(std::size_t n)
    {
        // The 5 s limit holds for each receive(), so an answer that trickles in may take longer in
        // all. Bytes beyond n stay in buf_ for the next call: with 25 buffered, bytes(10) leaves
        // 15.
        while (buf_.size() < n && receive()) {
        }
        return take(std::min(n, buf_.size()));
    }
    // The next n lines, each with its CR LF, or what came before the connection
    // ended or 5 s passed.
    std::string lines(std::size_t n)
    {
        // The count starts over from the front of buf_ after each read, so a break whose CR and LF
        // came in two reads is still found.
        for (;;) {
            std::size_t end = 0, found = 0;
            while (found < n && (end = buf_.find("\r\n", end)) != std::string::npos) {
                end += 2;
                ++found;
            }
            // Here end stands just behind the n-th break, so take(end) keeps that break and leaves
            // the start of the next answer in buf_.
            if (found == n)
                return take(end);
            if (!receive())
                return take(buf_.size());
        }
    }
    // Everything up to and including the first occurrence of suffix, or what came
    // before the connection ended or 5 s passed.
    std::string until(std::string_view suffix)
    {
        std::size_t at;
        while ((at = buf_.find(suffix)) == std::string::npos && receive()) {
        }
        // Whatever follows the suffix stays buffered for the next call.
        return take(at == std::string::npos ? buf_.size() : at + suffix.size());
    }
    // Whether anything arrives (or the connection ends) within the time.
    bool quietFor(std::chrono::milliseconds time)
    {
        // True means silence: nothing was left over in buf_ and poll() ran into its time limit.
        // Data or the end of the connection makes the socket readable and gives false.
        pollfd p{fd_, POLLIN, 0};
        return buf_.empty() && ::poll(&p, 1, static_cast<int>(time.count())) == 0;
    }
    // Reads until the connection ends; returns errno of the end (0 for an orderly
    // close, ECONNRESET for a reset, ETIMEDOUT when it does not end within 5 s).
    int end()
    {
        // What still arrives is added to buf_. If an earlier read already met the end, receive()
        // returns at once and the stored reason is given.
        while (receive()) {
        }
        return closedBy_;
    }
    // The sizes of the reads so far.
    const std::vector<std::size_t>& reads() const { return reads_; }

private:
    // Makes one wait and one read, adding to buf_. False means a time-out or the end of the
    // connection, and closedBy_ says which.
    bool receive()
    {
        // Once the end has been seen the socket is not read again, which keeps the first reason in
        // closedBy_.
        if (ended_)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) {
            // A time-out does not set ended_, so a later call may still receive data from a slow
            // server.
            closedBy_ = ETIMEDOUT;
            return false;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            // errno is saved right away, before another library call can change it.
            closedBy_ = n == 0 ? 0 : errno;
            ended_ = true;
            return false;
        }
        // Only the sizes are kept here. Tests use them to tell an answer that came in pieces from
        // one that came in a single read.
        reads_.push_back(static_cast<std::size_t>(n));
        buf_.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
    std::string take(std::size_t n)
    {
        std::string out = buf_.substr(0, n);
        buf_.erase(0, n);
        return out;
    }

    // The object owns the socket and closes it when destroyed, so a Client must not be copied:
    // both copies would close the same descriptor.
    int fd_ = -1;
    bool connected_ = false;
    std::string buf_;
    int closedBy_ = 0;
    bool ended_ = false;
    std::vector<std::size_t> reads_;
};

std::string Rcth(std::string_view id, std::string_view region, std::string_view settlement, std::string_view street)
{
    return Msg({id, "rcth", region, settlement, street});
}

const std::string bauman = Rcth("124", "Республика Татарстан", "Казань", "улица Баумана");
// The last two lines look alike but differ in meaning: the first 124 is the last house of the
// street, the second is the identifier closing the answer.
const std::string baumanAnswer =
    Msg({"124", "RCTH", "Республика Татарстан", "Казань", "улица Баумана", "1", "2а", "15/2", "124", "124"});

// The eight lines are two addresses, each a region, settlement, street and house, the start first.
// With the identifier and the command a request has 10 lines.
std::string Route(std::initializer_list<std::string_view> eight, std::string_view id = "125")
{
    std::string out = Msg({id, "route"});
    for (auto l : eight)
        out += Cp(l) + "\r\n";
    return out;
}

const std::string kazanRoute = Route({"Республика Татарстан", "Казань", "улица Баумана", "2а", "Московская область",
                                      "Подольск", "улица Ленина", "3"});

// googletest builds a new fixture for each test, so each one gets its own server process and no
// state is carried over.
class ServerTest : public testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running against port 0.
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the server did not start"; }
    Server server;
};

TEST_F(ServerTest, TreeAnswerByteForByte)
{
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    // The identifier opens and closes the answer, and the command comes back in capitals.
    const std::string expected = "123\r\nRCT\r\n" + testTree + "123\r\n";
    EXPECT_EQ(c.bytes(expected.size()), expected);
    EXPECT_TRUE(c.quietFor(100ms)) << "nothing may follow the answer";
}

TEST_F(ServerTest, NamesGoOutInWindows1251)
{
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    const std::string answer = c.lines(12);
    // The expected bytes are spelled out in hex and do not pass through Cp(), so this check does
    // not depend on the test's own conversion.
    EXPECT_NE(answer.find("\t\xCA\xE0\xE7\xE0\xED\xFC\r\n"), std::string::npos) << "Казань";
    EXPECT_NE(answer.find("\t\t\xCA\xF0\xE5\xEC\xEB\xB8\xE2\xF1\xEA\xE0\xFF "), std::string::npos) << "Кремлёвская";
}

TEST_F(ServerTest, HousesAnswerByteForByte)
{
    Client c(server.port());
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
    // A street without the houses given as a list in the file order.
    c.send(Rcth("9", "Московская область", "Подольск", "улица Ленина"));
    // With a single house the answer is the five echoed lines, that house and the identifier.
    const std::string lenina = Msg({"9", "RCTH", "Московская область", "Подольск", "улица Ленина", "3", "9"});
    EXPECT_EQ(c.bytes(lenina.size()), lenina);
}

TEST_F(ServerTest, RouteAnswerHasTwelveLinesEchoingTheRequest)
{
    Client c(server.port());
    c.send(kazanRoute);
    const std::vector<std::string> answer = SplitCrLf(c.lines(12));
    ASSERT_EQ(answer.size(), 12u);
    std::vector<std::string> expected = SplitCrLf(kazanRoute);
    expected[1] = "ROUTE";
    // The 10 request lines plus the length and the identifier make 12. The length is copied from
    // the answer itself, so this comparison covers the other 11 lines; the length is checked
    // below.
    expected.insert(expected.end(), {answer[10], "125"});
    EXPECT_EQ(answer, expected);
    // Kazan to Podolsk is some 720 km as the crow flies.
    std::smatch m;
    // The answer is raw Windows-1251, so the unit is matched by its two bytes. The group holds the
    // whole kilometres, and the decimal is ignored in the bounds.
    ASSERT_TRUE(std::regex_match(answer[10], m, std::regex("([0-9]+)\\.[0-9] \xEA\xEC"))) << answer[10];
    EXPECT_GT(std::stoi(m[1]), 720);
    EXPECT_LT(std::stoi(m[1]), 1200);
    EXPECT_TRUE(c.quietFor(100ms));
}

TEST_F(ServerTest, RouteLengthIsDeterministicSymmetricAndZeroToItself)
{
    // Opens a new connection for each request and returns the length line, the last but one of 12.
    // A short answer gives a text that no length can equal.
    const auto length = [](quint16 port, const std::string& request) {
        Client c(port);
        c.send(request);
        const auto lines = SplitCrLf(c.lines(12));
        return lines.size() == 12 ? lines[10] : "(no answer)";
    };
    const std::string there = length(server.port(), kazanRoute);
    const std::string back = length(server.port(), Route({"Московская область", "Подольск", "улица Ленина", "3",
                                                          "Республика Татарстан", "Казань", "улица Баумана", "2а"}));
    EXPECT_EQ(there, back);
    // A second process with the same data must give the same length, so the result may not depend
    // on anything that differs from run to run.
    Server again;
    ASSERT_NE(again.port(), 0);
    EXPECT_EQ(length(again.port(), kazanRoute), there);

    const std::string self = Route({"Республика Татарстан", "Казань", "улица Баумана", "15/2", "Республика Татарстан",
                                    "Казань", "улица Баумана", "15/2"});
    EXPECT_EQ(length(server.port(), self), Cp("0.0 км"));
    const std::string neighbours = Route({"Республика Татарстан", "Казань", "улица Баумана", "1",
                                          "Республика Татарстан", "Казань", "улица Баумана", "124"});
    const std::string near = length(server.port(), neighbours);
    // A single digit before the point means less than 10 km between two houses of one street.
    EXPECT_TRUE(std::regex_match(near, std::regex("[0-9]\\.[0-9] \xEA\xEC"))) << "one street is short: " << near;
}

TEST_F(ServerTest, IdentifierEchoedAndCommandInAnyCase)
{
    Client c(server.port());
    // Twelve requests go over one connection, so each answer must also end exactly where the next
    // begins. "abc" shows that the identifier is plain text and need not be a number.
    for (const char* id : {"123", "0", "987654321", "abc"})
        for (const char* command : {"rct", "RCT", "Rct"}) {
            c.send(std::string(id) + "\r\n" + command + "\r\n");
            const std::string expected = std::string(id) + "\r\nRCT\r\n" + testTree + id + "\r\n";
            EXPECT_EQ(c.bytes(expected.size()), expected) << id << " " << command;
        }
    c.send(Msg({"77", "RoUtE", "Республика Татарстан", "Казань", "улица Баумана", "1", "Республика Татарстан",
                "Казань", "улица Баумана", "1"}));
    const auto route = SplitCrLf(c.lines(12));
    ASSERT_EQ(route.size(), 12u);
    EXPECT_EQ(route[0], "77");
    EXPECT_EQ(route[1], "ROUTE");
    EXPECT_EQ(route[11], "77");
}

// What the server cannot serve is answered in the forms the client shows: a route as
// an answer of fewer than 12 lines (an error on screen), the houses of an unknown
// street as none; only an unknown command gets an "ERROR" answer. Each one is logged.
TEST_F(ServerTest, RequestsItCannotServeGetAnswersTheClientShowsAndALogLine)
{
    struct Row {
        const char* name;
        std::string request;
        std::string answer;
    };
    // The binary request holds a zero byte, so its length is given: 3 bytes of identifier line, 4
    // of command and 2 of break make 9. Without it the string would stop at the zero. For houses
    // the names come back with no house between them and the identifier; for a route the error
    // text takes one line, 4 lines in all.
    const std::vector<Row> rows = {
        {"unknown command", Msg({"5", "hello"}), Msg({"5", "ERROR", "Неизвестная команда: hello", "5"})},
        {"command with a typo", Msg({"123", "rtc"}), Msg({"123", "ERROR", "Неизвестная команда: rtc", "123"})},
        {"binary command", std::string("6\r\n\xFF\x01\x00\x7F\r\n", 9),
         "6\r\nERROR\r\n" + Cp("Неизвестная команда: ") + std::string("\xFF\x01\x00\x7F", 4) + "\r\n6\r\n"},
        {"houses, unknown region", Rcth("124", "Тверская область", "Казань", "улица Баумана"),
         Msg({"124", "RCTH", "Тверская область", "Казань", "улица Баумана", "124"})},
        {"houses, settlement of another region", Rcth("124", "Московская область", "Казань", "улица Баумана"),
         Msg({"124", "RCTH", "Московская область", "Казань", "улица Баумана", "124"})},
        {"houses, unknown street", Rcth("124", "Республика Татарстан", "Казань", "улица Ленина"),
         Msg({"124", "RCTH", "Республика Татарстан", "Казань", "улица Ленина", "124"})},
        {"houses, names are exact", Rcth("124", "Республика Татарстан", "казань", "улица Баумана"),
         Msg({"124", "RCTH", "Республика Татарстан", "казань", "улица Баумана", "124"})},
        {"route, unknown first house",
         Route({"Республика Татарстан", "Казань", "улица Баумана", "3", "Московская область", "Подольск",
                "улица Ленина", "3"}),
         Msg({"125", "ROUTE", "Дом не найден: 3", "125"})},
        {"route, unknown second street",
         Route({"Республика Татарстан", "Казань", "улица Баумана", "1", "Московская область", "Подольск",
                "улица Мира", "3"}),
         Msg({"125", "ROUTE", "Улица не найдена: улица Мира", "125"})},
        {"route editor's help text sent as it is", Msg({"ID", "route", "регион 1 объекта", "населенный пункт 1 объекта",
                                                        "улица 1 объекта", "дом 1 объекта", "регион 2 объекта",
                                                        "населенный пункт 2 объекта", "улица 2 объекта", "дом 2 объекта"}),
         Msg({"ID", "ROUTE", "Регион не найден: регион 1 объекта", "ID"})},
    };
    Client c(server.port());
    for (const Row& r : rows) {
        c.send(r.request);
        EXPECT_EQ(c.bytes(r.answer.size()), r.answer) << r.name;
        // A good request after each bad one shows that the connection stays open and that the
        // server has found the right place to start the next request.
        c.send(bauman);
        EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer) << "after " << r.name;
    }
    // The log is written by another process and may lag behind the answers, so log() waits for 11
    // lines with these 10 rows before the search.
    const std::string log = server.log(static_cast<int>(rows.size()) + 1);
    // The log is compared as UTF-8, without Cp(), and puts the name in quotes, while the answers
    // send it bare in Windows-1251.
    for (const char* line : {"Неизвестная команда: \"hello\"", "Дом не найден: \"3\"", "Улица не найдена: \"улица Ленина\"",
                             "Регион не найден: \"Тверская область\"", "Населенный пункт не найден: \"казань\""})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(ServerTest, GarbageAndOverlongLinesDoNotStopTheServer)
{
    Client c(server.port());
    std::string garbage;
    // 37 is odd, so i * 37 runs through all 256 byte values in every 256 steps. The 4096 bytes
    // therefore hold each value 16 times, CR and LF among them.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 37) % 256);
    c.send(garbage + "\r\n\r\n" + std::string(200'000, 'x') + "\r\n\r\n");
    // Whatever those lines made, a fresh request after a line of its own is answered.
    c.send("\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
    c.send("\r\n" + bauman);
    // How many answers the garbage causes is not fixed, so the test reads up to the known answer
    // and does not count lines.
    const std::string all = c.until(baumanAnswer);
    EXPECT_TRUE(all.ends_with(baumanAnswer)) << all.size();
    // A second connection shows that the server as a whole still serves, not just the one that got
    // the garbage.
    Client other(server.port());
    other.send(bauman);
    EXPECT_EQ(other.bytes(baumanAnswer.size()), baumanAnswer);
}

TEST_F(ServerTest, AnyLineBreaksInTheAnswerAlwaysCrLf)
{
    struct Row {
        const char* name;
        const char* breakBytes;
    };
    for (const Row& r : {Row{"LF", "\n"}, Row{"CR", "\r"}, Row{"CR LF", "\r\n"}}) {
        std::string request = bauman;
        // The breaks go through "|" in two passes. Replacing CR LF directly by CR LF would find
        // the same place again for ever. This relies on the request holding no "|" of its own.
        for (std::size_t at; (at = request.find("\r\n")) != std::string::npos;)
            request.replace(at, 2, "|");
        for (std::size_t at; (at = request.find('|')) != std::string::npos;)
            request.replace(at, 1, r.breakBytes);
        Client c(server.port());
        c.send(request);
        EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer) << r.name;
    }
}

TEST_F(ServerTest, RequestSplitOverSeveralWrites)
{
    const std::string request = kazanRoute;
    std::string expected;
    {
        // The answer to a request sent in one write is the yardstick for all the split ones below.
        Client c(server.port());
        c.send(request);
        expected = c.lines(12);
        ASSERT_EQ(SplitCrLf(expected).size(), 12u);
    }
    {
        Client c(server.port());
        c.sendByteByByte(request);
        EXPECT_EQ(c.lines(12), expected) << "byte by byte";
    }
    // Cuts at the boundaries that matter: inside the identifier, between CR and LF,
    // right after a break, inside a Cyrillic name.
    const std::size_t crlf = request.find("\r\n", 6);
    // With "125\r\nroute\r\n" in front, crlf is 10. Cut 1 falls inside the identifier, 4 and 11
    // between CR and LF, 12 right after a break, 20 inside the region's name, and the last one
    // before the final LF.
    for (std::size_t at : {std::size_t(1), std::size_t(4), crlf + 1, crlf + 2, std::size_t(20), request.size() - 1}) {
        Client c(server.port());
        c.send(request.substr(0, at));
        // The pause gives the first part time to arrive alone, so the server has to keep it until
        // the rest comes.
        std::this_thread::sleep_for(20ms);
        c.send(request.substr(at));
        EXPECT_EQ(c.lines(12), expected) << "cut at " << at;
    }
}

TEST_F(ServerTest, RequestWithoutTheLastBreakIsServedAfterAPause)
{
    // A route typed by hand into the client's editor often ends without a break.
    Client c(server.port());
    std::string route = kazanRoute;
    // Takes off the final CR LF, so the last house number is left without a break and only the
    // silence after it can end the request.
    route.resize(route.size() - 2);
    c.send(route);
    EXPECT_EQ(SplitCrLf(c.lines(12)).size(), 12u);
    c.send("123\r\nrct");
    EXPECT_EQ(c.lines(12), "123\r\nRCT\r\n" + testTree + "123\r\n");
    // The break arriving late does not disturb the next request.
    c.send("\r\n" + bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

TEST_F(ServerTest, SeveralRequestsInOneWriteAnsweredInOrder)
{
    Client c(server.port());
    c.send("123\r\nrct\r\n" + bauman + Msg({"1", "nope"}) + kazanRoute + bauman);
    // The 10 bytes are "123\r\nRCT\r\n" and the 5 are the closing "123\r\n". Exact counts leave
    // the next answer untouched in the buffer.
    EXPECT_EQ(c.bytes(10 + testTree.size() + 5), "123\r\nRCT\r\n" + testTree + "123\r\n");
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
    EXPECT_EQ(c.lines(4), Msg({"1", "ERROR", "Неизвестная команда: nope", "1"}));
    EXPECT_EQ(SplitCrLf(c.lines(12)).size(), 12u);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

TEST_F(ServerTest, ServesSeveralClientsAtOnce)
{
    // Every client sends the first half of its request, then all send the rest, so
    // the server holds all the partial requests at the same time.
    struct Job {
        // Held by pointer so that jobs can move within the vector while each socket keeps a single
        // owner.
        std::unique_ptr<Client> client;
        std::string request, answer;
    };
    std::vector<Job> jobs;
    for (int i = 0; i < 12; ++i) {
        const std::string id = std::to_string(1000 + i);
        Job job{std::make_unique<Client>(server.port()), {}, {}};
        // Three kinds of request take turns, four clients each, and each has its own identifier,
        // so an answer sent to the wrong client would not match.
        if (i % 3 == 0) {
            job.request = id + "\r\nrct\r\n";
            job.answer = id + "\r\nRCT\r\n" + testTree + id + "\r\n";
        } else if (i % 3 == 1) {
            job.request = Rcth(id, "Республика Татарстан", "Казань", "Кремлёвская улица");
            job.answer = Msg({id, "RCTH", "Республика Татарстан", "Казань", "Кремлёвская улица", "2", "6", id});
        } else {
            job.request = Rcth(id, "Республика Татарстан", "Елабуга", "улица Казанская");
            job.answer = Msg({id, "RCTH", "Республика Татарстан", "Елабуга", "улица Казанская", "1", id});
        }
        ASSERT_TRUE(job.client->connected());
        jobs.push_back(std::move(job));
    }
    // Half of "1000\r\nrct\r\n", 11 bytes, is 5, so for the tree requests the cut falls between CR
    // and LF.
    for (Job& j : jobs)
        j.client->send(j.request.substr(0, j.request.size() / 2));
    std::this_thread::sleep_for(20ms);
    // The second halves go out in reverse order, so the requests are completed in another order
    // than the clients connected.
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
        it->client->send(it->request.substr(it->request.size() / 2));
    for (Job& j : jobs)
        EXPECT_EQ(j.client->bytes(j.answer.size()), j.answer) << j.request.substr(0, 4);
}

TEST_F(ServerTest, ClientLeavingMidRequestOrWithoutReadingDoesNotDisturbOthers)
{
    {
        Client gone(server.port());
        // The block ends with the request half sent, and the destructor closes the socket.
        gone.send("123\r\nrc");
    }
    {
        Client deaf(server.port());
        // Closing with answers unread can reset the connection while the server is still writing
        // to it; that must stay a matter of this one client.
        for (int i = 0; i < 50; ++i)
            deaf.send("123\r\nrct\r\n");
    }
    Client c(server.port());
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

TEST(ServerData, BuiltInSampleIsTheDefault)
{
    Server server({}, false);
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    // The size of the sample is not fixed here, so the closing identifier marks the end. The
    // leading CR LF keeps the opening "123", which has no break before it, from matching.
    const std::string tree = c.until("\r\n123\r\n");
    ASSERT_TRUE(tree.ends_with("\r\n123\r\n"));
    EXPECT_NE(tree.find(Msg({"Республика Татарстан", "\tКазань"})), std::string::npos);
    // Each line at most one level deeper than the one before.
    std::size_t level = 0;
    const std::vector<std::string> lines = SplitCrLf(tree);
    // Leaves out the identifier and command in front and the identifier at the end. The round
    // brackets matter: with braces this would be a vector of two iterators.
    for (const std::string& line : std::vector(lines.begin() + 2, lines.end() - 1)) {
        const std::size_t l = line.find_first_not_of('\t');
        // The number of leading tabs is the level. Going back up may skip levels, as from a street
        // to the next region, but going down may not.
        EXPECT_LE(l, level + 1) << line;
        EXPECT_LE(l, 2u);
        level = l;
    }
    // The first street of the sample has houses.
    c.send(Rcth("124", "Московская область", "Подольск", "улица Ленина"));
    // Without houses the answer has 6 lines, so more than 6 means at least one house. If there is
    // just one, lines(8) waits out its 5 s and returns the 7.
    EXPECT_GT(SplitCrLf(c.lines(8)).size(), 6u);
}

std::string GeneratedTree(const QStringList& args)
{
    Server server(args);
    // googletest's fatal checks cannot be used in a function that returns a value, so a failed
    // start is returned as text. It holds no CR LF, so the caller's line count fails and prints
    // it.
    if (server.port() == 0)
        return "(no server)";
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    // For "2,3,4,5" there are 2 regions, 2 * 3 = 6 settlements and 6 * 4 = 24 streets: 32 names,
    // and 35 lines with the two in front and the one behind.
    return c.lines(35);
}

TEST(ServerData, GeneratedDirectoryHasTheAskedSizeAndTheSameBytesEveryRun)
{
    const std::string first = GeneratedTree({"--generate", "2,3,4,5"});
    const std::vector<std::string> lines = SplitCrLf(first);
    ASSERT_EQ(lines.size(), 35u) << first;
    EXPECT_EQ(lines.front(), "123");
    EXPECT_EQ(lines[1], "RCT");
    EXPECT_EQ(lines.back(), "123");
    EXPECT_EQ(GeneratedTree({"--generate", "2,3,4,5"}), first);

    // Its streets have their houses, and routes run between them.
    Server server({"--generate", "2,3,4,5"});
    Client c(server.port());
    c.send("123\r\nrct\r\n");
    // The tree answer is read and dropped so that the next read starts at the houses answer.
    c.lines(35);
    // These are the first region, its first settlement and that one's first street; substr() takes
    // off the one or two tabs, which are not part of the name.
    const std::string region = lines[2], settlement = lines[3].substr(1), street = lines[4].substr(2);
    // The names are already Windows-1251 bytes from the server, so they are joined as they are;
    // Msg() would convert them a second time.
    c.send("124\r\nrcth\r\n" + region + "\r\n" + settlement + "\r\n" + street + "\r\n");
    // Five echoed lines, the 5 houses and the identifier make 11, so houses[5] and houses[9] below
    // are the first and last house.
    const std::vector<std::string> houses = SplitCrLf(c.lines(11));
    ASSERT_EQ(houses.size(), 11u);
    EXPECT_EQ(houses[10], "124");
    const std::string address = region + "\r\n" + settlement + "\r\n" + street + "\r\n";
    c.send("125\r\nroute\r\n" + address + houses[5] + "\r\n" + address + houses[9] + "\r\n");
    const std::vector<std::string> route = SplitCrLf(c.lines(12));
    ASSERT_EQ(route.size(), 12u);
    EXPECT_EQ(route[1], "ROUTE");
    EXPECT_TRUE(std::regex_match(route[10], std::regex("[0-9]+\\.[0-9] \xEA\xEC"))) << route[10];
}

TEST(ServerFaults, ChunkedAnswerArrivesInPiecesUnchanged)
{
    Server server({"--chunk", "7", "--pause-ms", "15"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send(bauman);
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
    // TCP may join pieces on the way, so the exact number of reads is not fixed; more than one is
    // enough.
    EXPECT_GT(c.reads().size(), 1u);
    // Later answers on the connection come whole and in order too.
    c.send(bauman + bauman);
    EXPECT_EQ(c.bytes(2 * baumanAnswer.size()), baumanAnswer + baumanAnswer);
}

TEST(ServerFaults, CloseAfterAnswerClosesInOrderOnceTheAnswerIsOut)
{
    Server server({"--close-after-answer"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send(bauman + bauman);
    // Asks for two answers of 79 bytes and must get one: the connection ends after the first, and
    // the second request stays unanswered.
    EXPECT_EQ(c.bytes(baumanAnswer.size() * 2), baumanAnswer);
    EXPECT_EQ(c.end(), 0);
}

TEST(ServerFaults, ResetMidAnswerSendsAPrefixThenResets)
{
    Server server({"--reset-mid-answer"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    c.send(bauman);
    const std::string got = c.bytes(baumanAnswer.size());
    // The answer has 79 bytes, so exactly the first 39 must arrive before the reset.
    EXPECT_EQ(got, baumanAnswer.substr(0, baumanAnswer.size() / 2));
    // bytes() has already run into the reset while waiting for the other half; end() returns the
    // reason stored then.
    EXPECT_EQ(c.end(), ECONNRESET);
}

TEST(ServerFaults, TwoAnswersInOneWrite)
{
    Server server({"--two-answers-in-one-write"});
    ASSERT_NE(server.port(), 0);
    Client c(server.port());
    const std::string route = Route({"Республика Татарстан", "Казань", "улица Баумана", "1", "Республика Татарстан",
                                     "Казань", "улица Баумана", "1"});
    c.send(bauman);
    EXPECT_TRUE(c.quietFor(100ms)) << "the first answer is held for the second";
    c.send(route);
    // The houses answer has 10 lines and the route answer 12.
    const std::string both = c.lines(10 + 12);
    EXPECT_TRUE(both.starts_with(baumanAnswer));
    EXPECT_EQ(SplitCrLf(both.substr(baumanAnswer.size())).size(), 12u);
    ASSERT_FALSE(c.reads().empty());
    // The first read can match the total only if both answers came together; the 64 KiB buffer in
    // receive() is large enough to take them in one go.
    EXPECT_EQ(c.reads().front(), both.size()) << "one write, one read on loopback";
    // A lone answer still comes, alone, after the hold.
    c.send(bauman);
    // No second request follows, so this answer comes only when the server gives up holding it,
    // within the 5 s of the read.
    EXPECT_EQ(c.bytes(baumanAnswer.size()), baumanAnswer);
}

// The exit code starts at -1, which none of the tests expects, so a run that had to be killed
// cannot pass for a normal end.
struct RunResult {
    int exitCode = -1;
    std::string out, err;
};

// For runs that should end by themselves, such as help or a refused argument. A server that starts
// serving instead is killed after 5 s and gives the empty result.
RunResult RunServer(const QStringList& args)
{
    QProcess p;
    p.start(ADDRESS_SERVER_BINARY, args);
    p.waitForFinished(5000);
    // state() is asked because waitForFinished() also returns false for a process that had already
    // ended.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(ServerCommandLine, HelpNamesEveryOption)
{
    const RunResult r = RunServer({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--listen", "--port", "--data", "--generate", "--chunk", "--pause-ms",
                               "--close-after-answer", "--reset-mid-answer", "--two-answers-in-one-write"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(ServerCommandLine, BadArgumentsFailWithAMessage)
{
    struct Row {
        QStringList args;
        const char* message;
    };
    // Each row breaks one rule: 70000 is above the highest port, 65535, and "1,2,3" has three
    // numbers where four are used elsewhere. An argument wrongly accepted would leave the server
    // running and show as exit code -1.
    for (const Row& r : {Row{{"--generate", "1,2,3"}, "--generate wants"}, Row{{"--port", "70000"}, "--port wants"},
                         Row{{"--port", "x"}, "--port wants"}, Row{{"--data", "/nonexistent/x.txt"}, "cannot read"},
                         Row{{"--listen", "localhost"}, "--listen wants"}, Row{{"--chunk", "0"}, "--chunk wants"},
                         Row{{"--generate", "1,1,1,1", "--data", "x"}, "exclude each other"}}) {
        const RunResult res = RunServer(r.args);
        EXPECT_EQ(res.exitCode, 1) << r.args.join(' ').toStdString();
        EXPECT_NE(res.err.find(r.message), std::string::npos) << res.err;
    }
}

TEST(ServerCommandLine, PortInUseIsReportedAndFails)
{
    Server first;
    ASSERT_NE(first.port(), 0);
    // The first server must still be alive here, since it is what holds the port.
    const RunResult r = RunServer({"--port", QString::number(first.port())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot listen on 127.0.0.1 port " + std::to_string(first.port())), std::string::npos) << r.err;
}

} // namespace
