// Answers paired with their rows by identifier, against a peer that breaks the rules
// the demo server keeps: identifiers not echoed (one request at a time, in order),
// unknown, repeated or out of order (exit 5, the rows before written), a close or a
// reset in the middle of a batch (exit 2).
#include "QueryRun.h"
#include "ScriptedPeer.h"
#include "tests/common/NamedRow.h"
#include "tests/common/Wait.h"
#include "tests/common/Windows1251Text.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using namespace querytest;
using testsupport::PrintTo;

constexpr int rows = 10;

// Row n's house is "h<n>" and its length, as every peer here answers, "len h<n>".
std::string batch()
{
    std::string text;
    for (int n = 1; n <= rows; ++n)
        text += "r,s,t,h" + std::to_string(n) + ",r2,s2,t2,g\r\n";
    return text;
}

std::string written(int from, int to)
{
    std::string text;
    for (int n = from; n <= to; ++n)
        text += "r,s,t,h" + std::to_string(n) + ",r2,s2,t2,g,len h" + std::to_string(n) + ",\r\n";
    return text;
}

QByteArray answerWithId(const PeerRequest& r, const QByteArray& id)
{
    return routeAnswer(id, r.lines.mid(2, 8), "len " + r.lines[5]);
}

QByteArray echo(const PeerRequest& r)
{
    return answerWithId(r, r.lines[0]);
}

struct Row {
    const char* name;
    std::function<ScriptedPeer::Rule()> rule;
    int endAfter = -1; // requests answered before the peer closes
    bool reset = false;
    int status;
    std::string out;
    std::string err; // {port} for the peer's
};

class Pairing : public testing::TestWithParam<Row> {};

TEST_P(Pairing, PairsOrStops)
{
    const Row& row = GetParam();
    ScriptedPeer peer(row.rule());
    ASSERT_NE(peer.port(), 0);
    if (row.endAfter >= 0)
        peer.endAfter(row.endAfter, row.reset);
    const Ran ran =
        runQuery({"--port", QString::number(peer.port()), "--window", "4", "--timeout", "10", "routes", "-"},
                 QByteArray::fromStdString(batch()));
    std::string err = row.err;
    if (const std::size_t at = err.find("{port}"); at != std::string::npos)
        err.replace(at, 6, std::to_string(peer.port()));
    EXPECT_EQ(ran.status, row.status);
    EXPECT_EQ(ran.out, row.out);
    EXPECT_EQ(ran.err, err);
}

INSTANTIATE_TEST_SUITE_P(
    Query, Pairing,
    testing::Values(
        Row{"identifiers echoed", [] { return ScriptedPeer::Rule(echo); }, -1, false, 0, written(1, rows), ""},
        Row{"identifiers not echoed: one at a time, in order",
            [] { return ScriptedPeer::Rule([](const PeerRequest& r) { return answerWithId(r, "125"); }); }, -1, false,
            0, written(1, rows), ""},
        Row{"an unknown identifier",
            [] {
                return ScriptedPeer::Rule(
                    [](const PeerRequest& r) { return r.index == 2 ? answerWithId(r, "999") : echo(r); });
            },
            -1, false, 5, written(1, 2),
            "address-query: localhost:{port}: ответ с идентификатором «999» не относится ни к одной строке, ждали "
            "ответа на строку 3\n"},
        Row{"a repeated identifier",
            [] {
                return ScriptedPeer::Rule(
                    [](const PeerRequest& r) { return r.index == 2 ? answerWithId(r, "2") : echo(r); });
            },
            -1, false, 5, written(1, 2),
            "address-query: localhost:{port}: ответ с идентификатором «2» повторён: строка 2 уже получила ответ, ждали "
            "ответа на строку 3\n"},
        Row{"answers out of order",
            [] {
                auto held = std::make_shared<QByteArray>();
                return ScriptedPeer::Rule([held](const PeerRequest& r) {
                    if (r.index == 2) {
                        *held = echo(r);
                        return QByteArray();
                    }
                    return r.index == 3 ? echo(r) + *held : echo(r);
                });
            },
            -1, false, 5, written(1, 2),
            "address-query: localhost:{port}: ответ на строку 4 пришёл раньше ответа на строку 3\n"},
        Row{"an answer of another kind",
            [] {
                return ScriptedPeer::Rule([](const PeerRequest& r) {
                    return r.index == 1 ? r.lines[0] + "\r\nRCT\r\nA\r\n" + r.lines[0] + "\r\n" : echo(r);
                });
            },
            -1, false, 5, written(1, 1), "address-query: localhost:{port}: на строку 2 пришёл ответ RCT, а не ROUTE\n"},
        // Row 2's answer holds a line that starts another answer ("7", "ROUTE"): the
        // assembly drops row 2's with a notice naming it, which becomes its reason; the
        // notice of the stray answer "7", no row's, goes to standard error.
        Row{"an answer the assembly drops: its notice is the row's reason",
            [] {
                return ScriptedPeer::Rule([](const PeerRequest& r) {
                    return r.index == 1 ? r.lines[0] + "\r\nROUTE\r\n7\r\nROUTE\r\nx\r\n" : echo(r);
                });
            },
            -1, false, 0,
            written(1, 1) + "r,s,t,h2,r2,s2,t2,g,,Ответ сервера «2» прерван строкой «7» и пропущен\r\n" +
                written(3, rows),
            "address-query: localhost:{port}: Ответ сервера «7» прерван строкой «3» и пропущен\n"},
        Row{"closed in the middle of the batch", [] { return ScriptedPeer::Rule(echo); }, 3, false, 2, written(1, 3),
            "address-query: localhost:{port}, строка 4: сервер закрыл соединение\n"}),
    testsupport::rowName);

// What goes on the wire is what the window sends: the fixed identifiers of single
// requests, Windows-1251, every line ended by CR LF, nothing more.
TEST(Wire, SingleRequestsGoOutAsTheWindowSendsThem)
{
    struct Case {
        QStringList args;
        QByteArray request;
    };
    const QString street = QStringLiteral("улица Ёлкина №5");
    const QByteArray streetBytes = testsupport::w1251(street);
    for (const Case& c : {Case{{"tree"}, "123\r\nrct\r\n"},
                          Case{{"houses", "Регион", "Город", street},
                               "124\r\nrcth\r\n" + testsupport::w1251("Регион") + "\r\n" + testsupport::w1251("Город") +
                                   "\r\n" + streetBytes + "\r\n"},
                          Case{{"route", "a", "b", street, "1", "e", "f", "g", "2"},
                               "125\r\nroute\r\na\r\nb\r\n" + streetBytes + "\r\n1\r\ne\r\nf\r\ng\r\n2\r\n"}}) {
        ScriptedPeer peer([](const PeerRequest&) { return QByteArray(); });
        runQuery(QStringList{"--port", QString::number(peer.port()), "--timeout", "0.5"} + c.args);
        EXPECT_EQ(peer.received(), c.request) << c.args.join(' ').toStdString();
    }
}

// Where the first answer does not repeat its identifier, the rest go one at a time:
// never a second request before the answer to the one before; where it does, the
// window fills.
TEST(Pairing, ANonEchoingServerIsAskedOneRequestAtATime)
{
    for (const bool echoes : {false, true}) {
        ScriptedPeer peer([echoes](const PeerRequest& r) { return echoes ? echo(r) : answerWithId(r, "125"); });
        ASSERT_NE(peer.port(), 0);
        peer.delayReplies(5);
        const Ran ran = runQuery({"--port", QString::number(peer.port()), "--window", "4", "routes", "-"},
                                 QByteArray::fromStdString(batch()));
        EXPECT_EQ(ran.status, 0);
        EXPECT_EQ(ran.out, written(1, rows));
        EXPECT_EQ(peer.mostOutstanding(), echoes ? 4 : 1) << (echoes ? "echoing" : "not echoing");
    }
}

// Standard input as a pipe is taken as it comes: rows are answered and written
// before the input has ended.
TEST(Streamed, RowsGoOutBeforeTheInputEnds)
{
    ScriptedPeer peer(echo);
    ASSERT_NE(peer.port(), 0);
    QProcess p;
    QByteArray out;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { out += p.readAllStandardOutput(); });
    p.start(queryProgram(), {"--port", QString::number(peer.port()), "--header", "routes", "-"});
    ASSERT_TRUE(p.waitForStarted());
    const std::string all = batch();
    const std::size_t half = all.find("h6,");
    // A byte order mark and a header, then half the rows, the last of them cut in its middle.
    p.write(QByteArray("\xEF\xBB\xBFr1,s1,t1,h1,r2,s2,t2,h2\r\n") + QByteArray::fromStdString(all.substr(0, half)));
    EXPECT_TRUE(testsupport::waitFor([&] { return out.toStdString() == written(1, 5); })) << out.toStdString();
    p.write(QByteArray::fromStdString(all.substr(half)));
    p.closeWriteChannel();
    ASSERT_TRUE(testsupport::waitFor([&] { return p.state() == QProcess::NotRunning; }));
    out += p.readAllStandardOutput();
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(out.toStdString(), written(1, rows));
    EXPECT_EQ(p.readAllStandardError().toStdString(), "");
}

// A reset may take the last answers with it: what was written is a prefix, the status 2.
TEST(Pairing, AResetInTheMiddleOfTheBatchEndsItWithStatus2)
{
    ScriptedPeer peer(echo);
    ASSERT_NE(peer.port(), 0);
    peer.endAfter(3, true);
    const Ran ran = runQuery({"--port", QString::number(peer.port()), "--window", "4", "routes", "-"},
                             QByteArray::fromStdString(batch()));
    EXPECT_EQ(ran.status, 2);
    const std::string all = written(1, rows);
    EXPECT_EQ(all.substr(0, ran.out.size()), ran.out);
    EXPECT_EQ(ran.err.rfind("address-query: localhost:" + std::to_string(peer.port()) + ", строка ", 0), 0u) << ran.err;
}

} // namespace
