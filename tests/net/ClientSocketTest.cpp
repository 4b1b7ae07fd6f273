// The connection against real peers on the loopback interface.
#include "NetTestSupport.h"
#include "protocol/Windows1251Literal.h"
#include "tests/common/AddressSanitizer.h"

#include <QEvent>

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>

using namespace nettest;
using caption::connected;
using namespace protocol::literals;

// Rows are declared both inside and outside the unnamed namespace; each finds its
// printer where it is declared.
using testsupport::PrintTo;

namespace {

using testsupport::PrintTo;

// The start of the text of a raised socket error. The tests add the description, the code and the
// call, as in "... (111), on API ''connect''" for a refused connection on Linux.
const std::string kSocketErrorPrefix("exception Windows socket error / Ошибка сокета Windows: "_cp1251);

// Stands for an error code that only has to be non-zero (the resolver's code for a
// name that does not exist depends on the machine's DNS).
constexpr int kAnyCode = INT_MIN;

// A text of many lines, as a large answer would be.
std::string manyLines(std::size_t bytes)
{
    // Adds whole lines until the size is reached, so the result may be longer than asked by part
    // of a line. A line is 23 characters plus the digits of its number, which the 32 spare bytes
    // cover without another allocation. The numbers make every line different, so a lost or
    // swapped piece shows up in a comparison.
    std::string text;
    text.reserve(bytes + 32);
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += "line " + std::to_string(i) + " of a large text\r\n";
    return text;
}

// What is at the other end: a server that accepts and stays silent, one that sends its answer and
// closes, a port that refuses, or nothing at all, for a name that can't be resolved.
enum class Peer { listening, answering, refusing, nobody };
// What the test does once the connection is up; none leaves the course of events to the peer.
enum class Action { none, clientCloses, serverResets };

// One row of the notification table. events and activeAtEvent run in parallel, one flag for each
// event, while errorCodes has one entry for each error event only. For a reset, three events go
// with {true, true, false} and the single code ECONNRESET.
struct Scenario {
    const char* name;
    Peer peer;
    const char* listenAddress; // where the peer listens
    const char* host;          // what the client is given
    Action action;
    std::vector<std::string> events;
    std::vector<bool> activeAtEvent;
    std::vector<int> errorCodes;
    std::string status;
    bool activeAfter;
};

// A failed connect gives only its error and leaves the initial caption, whereas a failed lookup
// also gives a disconnect and so ends with the disconnected caption. On a reset the socket is
// still active during the error and inactive by the disconnect.
const Scenario kScenarios[] = {
    {"connects and shows the peer's name",
     Peer::listening,
     "127.0.0.1",
     "127.0.0.1",
     Action::none,
     {"connect"},
     {true},
     {},
     connected("localhost"),
     true},
    // Wherever "localhost" also resolves to ::1, and first, that address is refused
    // and the next one connects; no notification tells of the first.
    {"a host name is looked up, its peer on 127.0.0.1 only",
     Peer::listening,
     "127.0.0.1",
     "localhost",
     Action::none,
     {"connect"},
     {true},
     {},
     connected("localhost"),
     true},
    {"a host name refused on every address it has",
     Peer::refusing,
     "127.0.0.1",
     "localhost",
     Action::none,
     {"error eeConnect"},
     {false},
     {ECONNREFUSED},
     std::string(caption::initial),
     false},
    {"a peer whose address has no name",
     Peer::listening,
     "127.1.2.3",
     "127.1.2.3",
     Action::none,
     {"connect"},
     {true},
     {},
     connected(""),
     true},
    {"a host that does not resolve",
     Peer::nobody,
     "127.0.0.1",
     "no-such-host.invalid",
     Action::none,
     {"error eeLookup", "disconnect"},
     {false, false},
     {kAnyCode},
     std::string(caption::disconnected),
     false},
    {"a refused connection leaves the status",
     Peer::refusing,
     "127.0.0.1",
     "127.0.0.1",
     Action::none,
     {"error eeConnect"},
     {false},
     {ECONNREFUSED},
     std::string(caption::initial),
     false},
    {"the client closes",
     Peer::listening,
     "127.0.0.1",
     "127.0.0.1",
     Action::clientCloses,
     {"connect", "disconnect"},
     {true, false},
     {},
     std::string(caption::disconnected),
     false},
    {"the server answers and closes",
     Peer::answering,
     "127.0.0.1",
     "127.0.0.1",
     Action::none,
     {"connect", "read", "disconnect"},
     {true, true, false},
     {},
     std::string(caption::disconnected),
     false},
    {"the server resets",
     Peer::listening,
     "127.0.0.1",
     "127.0.0.1",
     Action::serverResets,
     {"connect", "error eeDisconnect", "disconnect"},
     {true, true, false},
     {ECONNRESET},
     std::string(caption::disconnected),
     false},
};

} // namespace

class NotifiesEachEvent : public ::testing::TestWithParam<Scenario> {};

TEST_P(NotifiesEachEvent, OnTheConnection)
{
    const Scenario& row = GetParam();
    if (loopbackName() != "localhost" && (std::string(row.host) == "localhost" || row.status == connected("localhost")))
        GTEST_SKIP() << "this machine has no name for 127.0.0.1";
    // Bigger than the socket buffers, so that the end of it is still on its way
    // when the server's close is seen.
    const std::string answer = manyLines(3 << 20);
    // Optional, so that a row creates only the peer it needs.
    std::optional<Server> server;
    std::optional<RefusingPort> refusing;
    // Kept only by the row without a peer, where the lookup fails before a port matters.
    std::string port = "1024";
    if (row.peer == Peer::listening || row.peer == Peer::answering) {
        server.emplace(row.listenAddress);
        ASSERT_TRUE(server->listening());
        if (row.peer == Peer::answering)
            server->answerEachAndClose(QByteArray::fromStdString(answer));
        port = server->portText();
    } else if (row.peer == Peer::refusing) {
        refusing.emplace();
        ASSERT_TRUE(refusing->valid());
        port = refusing->port();
    }

    Client client;
    net::connectCommand(client.socket, row.host, port);
    EXPECT_TRUE(client.events.empty()) << "opening returns before anything happens";

    if (row.action != Action::none) {
        // The actions need an established connection. Waiting for the first event and checking
        // that it is the connect keeps a failed attempt from being taken for one.
        ASSERT_TRUE(client.waitForEvents(1));
        ASSERT_EQ(client.events.front(), "connect");
    }
    if (row.action == Action::clientCloses) {
        client.socket.Close();
        // Checked straight after Close(), before the event loop runs again, so a disconnect that
        // was merely queued would fail here.
        EXPECT_EQ(client.events, row.events) << "the disconnect runs inside Close()";
        EXPECT_TRUE(waitFor([&] { return server->closedByClient() == 1; })) << "the server sees the close";
    }
    if (row.action == Action::serverResets) {
        // The client can see its connect before the server has taken the connection from its
        // queue, and resetAll() needs that connection to be there.
        ASSERT_TRUE(waitFor([&] { return server->connections() == 1; }));
        server->resetAll();
    }

    ASSERT_TRUE(client.waitForEvents(row.events.size()));
    // The wait ends as soon as the expected number of events is in. Settling before the lists are
    // compared as a whole lets a surplus event show up too.
    client.settle();
    EXPECT_EQ(client.events, row.events);
    EXPECT_EQ(client.activeAtEvent, row.activeAtEvent);
    // Fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(client.errorCodes.size(), row.errorCodes.size());
    for (std::size_t i = 0; i < row.errorCodes.size(); ++i) {
        if (row.errorCodes[i] == kAnyCode) {
            EXPECT_NE(client.errorCodes[i], 0);
        } else {
            EXPECT_EQ(client.errorCodes[i], row.errorCodes[i]);
        }
    }
    EXPECT_EQ(client.status, row.status);
    EXPECT_EQ(client.socket.Active(), row.activeAfter);
    EXPECT_FALSE(client.socket.Connecting());
    if (row.peer == Peer::answering) {
        EXPECT_EQ(client.received.size(), answer.size());
        // Compared as a bool: EXPECT_EQ would print both texts of 3 MiB on a mismatch.
        EXPECT_TRUE(client.received == answer) << "every byte of the answer, in order";
    } else {
        EXPECT_EQ(client.received, "");
    }
    if (server && row.peer == Peer::listening) {
        // One attempt must make exactly one connection, also when the name has several addresses.
        EXPECT_EQ(server->connections(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(ClientSocket, NotifiesEachEvent, ::testing::ValuesIn(kScenarios), testsupport::rowName);

TEST(ClientSocket, AnswerArrivingDuringANestedEventLoopIsStillDelivered)
{
    // A read handler that shows a message box runs an event loop of its own; the
    // rest of the answer and the server's close arrive meanwhile.
    Server server;
    ASSERT_TRUE(server.listening());
    const std::string answer = manyLines(1 << 20);
    server.answerEachAndClose(QByteArray::fromStdString(answer));
    Client client;
    // Only the first read waits inside the handler. Reads delivered by the nested loop or after it
    // skip the wait, so the handler doesn't nest again.
    bool nested = false;
    client.socket.OnRead = [&](net::TClientSocket& sender, net::TCustomWinSocket& s) {
        client.record("read", sender);
        // Taken before the nested loop starts, so that text read inside that loop is added after
        // this piece and the order holds.
        client.received += s.ReceiveText();
        if (!nested) {
            nested = true;
            // Until the server has sent the rest and closed.
            EXPECT_TRUE(waitFor([&] { return server.closedHere() == 1; }));
        }
    };
    net::connectCommand(client.socket, "127.0.0.1", server.portText());
    // How many reads the answer takes isn't fixed, so the test waits for the disconnect as the
    // last event and not for a count.
    ASSERT_TRUE(waitFor([&] { return !client.events.empty() && client.events.back() == "disconnect"; }));
    client.settle();
    EXPECT_EQ(client.received.size(), answer.size());
    EXPECT_TRUE(client.received == answer) << "every byte of the answer, in order";
    EXPECT_EQ(client.events.back(), "disconnect");
    // The server's close is seen while a read is still running, and must be reported neither twice
    // nor before the rest of the text.
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), "disconnect"), 1);
}

TEST(ClientSocket, ClosingFromAReadHandlerEndsTheConnectionOnce)
{
    // The answer and the server's close come together; the client closes while
    // it reads, which may be while the server's close is being handled.
    Server server;
    ASSERT_TRUE(server.listening());
    const std::string answer = "123\r\nROUTE\r\n123\r\n";
    server.answerEachAndClose(QByteArray::fromStdString(answer));
    Client client;
    client.socket.OnRead = [&](net::TClientSocket& sender, net::TCustomWinSocket& s) {
        client.record("read", sender);
        client.received += s.ReceiveText();
        // Runs the disconnect inside the read handler. The server's own close, which comes at
        // about the same time, must not add a second one, so exactly three events are expected.
        sender.Close();
    };
    net::connectCommand(client.socket, "127.0.0.1", server.portText());
    ASSERT_TRUE(client.waitForEvents(3));
    client.settle();
    EXPECT_EQ(client.events, (std::vector<std::string>{"connect", "read", "disconnect"}));
    EXPECT_EQ(client.received, answer);
    EXPECT_FALSE(client.socket.Active());
}

TEST(ClientSocket, SendsEveryByteInOrderAndNothingWithoutConnection)
{
    Server server;
    ASSERT_TRUE(server.listening());
    Client client;
    // Sent with no connection: the text is dropped, not kept for the next connection, so the
    // server's text must begin with the large one.
    client.socket.Socket().SendText("before");

    net::connectCommand(client.socket, "127.0.0.1", server.portText());
    ASSERT_TRUE(client.waitForEvents(1));
    ASSERT_EQ(client.events.front(), "connect");

    // 8 MiB won't fit the socket buffers, so much of it is still queued in the client when Close()
    // is called right after.
    const std::string large = manyLines(8 << 20);
    client.socket.Socket().SendText(large);
    client.socket.Socket().SendText("tail");
    // Closing at once still lets everything that was queued go out first.
    client.socket.Close();
    // Dropped as well. The connection counts as closed from Close() on, even while queued bytes
    // are still going out.
    client.socket.Socket().SendText("after");

    // A longer limit than the default, because all 8 MiB have to arrive before the server sees the
    // close.
    ASSERT_TRUE(waitFor([&] { return server.closedByClient() == 1; }, 30000));
    // Neither "before" nor "after" is part of it.
    const std::string expected = large + "tail";
    EXPECT_EQ(server.received().size(), qsizetype(expected.size()));
    EXPECT_TRUE(server.received().toStdString() == expected) << "the server got a different text";
    EXPECT_EQ(client.events, (std::vector<std::string>{"connect", "disconnect"}));
}

TEST(ClientSocket, SecondConnectWhileConnectedClosesTheFirstAtOnce)
{
    Server first, second;
    ASSERT_TRUE(first.listening());
    ASSERT_TRUE(second.listening());
    Client client;
    net::connectCommand(client.socket, "127.0.0.1", first.portText());
    ASSERT_TRUE(client.waitForEvents(1));
    ASSERT_EQ(client.status, connected(loopbackName()));

    // Opening again closes the old connection within the call, so the disconnect and its caption
    // are there before the event loop runs. The new connect follows only once the loop does.
    net::connectCommand(client.socket, "127.0.0.1", second.portText());
    EXPECT_EQ(client.events, (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_EQ(client.status, caption::disconnected);

    ASSERT_TRUE(client.waitForEvents(3));
    EXPECT_EQ(client.events, (std::vector<std::string>{"connect", "disconnect", "connect"}));
    EXPECT_EQ(client.status, connected(loopbackName()));
    // The first server has to see its connection end: the client must not merely forget the old
    // socket.
    EXPECT_TRUE(waitFor([&] { return first.closedByClient() == 1; }));
    EXPECT_EQ(second.connections(), 1);
}

// The two flags give four combinations: which kind of attempt is given up, and whether Close() or
// a new Open() ends it.
struct AbandonCase {
    const char* name;
    bool refusedFirst;     // else a host that does not resolve
    bool openAnotherAfter; // else Close()
};

class AbandonedAttempt : public ::testing::TestWithParam<AbandonCase> {};

TEST_P(AbandonedAttempt, NotifiesNothing)
{
    const AbandonCase& c = GetParam();
    RefusingPort refusing;
    Server server;
    ASSERT_TRUE(refusing.valid());
    ASSERT_TRUE(server.listening());
    Client client;
    client.socket.SetHost(c.refusedFirst ? "127.0.0.1" : "no-such-host.invalid");
    client.socket.SetPort(std::stoi(refusing.port()));
    client.socket.Open();
    // Open() returns with the attempt under way. No event loop has run since, so neither the
    // failed lookup nor the refusal can have been reported yet.
    EXPECT_TRUE(client.socket.Connecting());
    if (c.openAnotherAfter) {
        client.socket.SetHost("127.0.0.1");
        client.socket.SetPort(std::stoi(server.portText()));
        // Open() with no Close() before it: the new attempt replaces the old one, whose failure
        // must stay unreported.
        client.socket.Open();
        ASSERT_TRUE(client.waitForEvents(1));
    } else {
        client.socket.Close();
        EXPECT_FALSE(client.socket.Connecting());
    }
    // Gives a late answer of the abandoned lookup or connect the chance to arrive; it must then be
    // ignored.
    client.settle();
    const std::vector<std::string> expected =
        c.openAnotherAfter ? std::vector<std::string>{"connect"} : std::vector<std::string>{};
    EXPECT_EQ(client.events, expected);
    EXPECT_EQ(client.socket.Active(), c.openAnotherAfter);
}

INSTANTIATE_TEST_SUITE_P(ClientSocket, AbandonedAttempt,
                         ::testing::Values(AbandonCase{"a lookup abandoned by Close", false, false},
                                           AbandonCase{"a refused attempt abandoned by Close", true, false},
                                           AbandonCase{"a lookup replaced by a new attempt", false, true},
                                           AbandonCase{"a refused attempt replaced by a new attempt", true, true}),
                         testsupport::rowName);

enum class Raised { refused, lookup, reset };

struct RaiseCase {
    const char* name;
    Raised what;
    // The last entry only holds a place: its text contains a code known only at run time, so the
    // test builds it from the code the client recorded.
    std::vector<std::string> events; // the last one is the raised error, checked by its text
    std::string api;
};

class ErrorCodeLeftByTheHandler : public ::testing::TestWithParam<RaiseCase> {};

TEST_P(ErrorCodeLeftByTheHandler, IsRaised)
{
    const RaiseCase& c = GetParam();
    RefusingPort refusing;
    Server server;
    ASSERT_TRUE(refusing.valid());
    ASSERT_TRUE(server.listening());
    Client client;
    // The client's error handler then leaves the code as it got it instead of clearing it, which
    // makes the socket raise the error as an exception.
    client.leaveErrorCode = true;
    switch (c.what) {
    case Raised::refused: net::connectCommand(client.socket, "127.0.0.1", refusing.port()); break;
    case Raised::lookup: net::connectCommand(client.socket, "no-such-host.invalid", "1024"); break;
    case Raised::reset:
        net::connectCommand(client.socket, "127.0.0.1", server.portText());
        ASSERT_TRUE(client.waitForEvents(1));
        ASSERT_TRUE(waitFor([&] { return server.connections() == 1; }));
        server.resetAll();
        break;
    }
    ASSERT_TRUE(client.waitForEvents(c.events.size()));
    client.settle();
    ASSERT_EQ(client.events.size(), c.events.size());
    // Stops before the last event, which is checked against the full text below. i + 1 < size()
    // also avoids an unsigned size() - 1.
    for (std::size_t i = 0; i + 1 < c.events.size(); ++i)
        EXPECT_EQ(client.events[i], c.events[i]);
    ASSERT_EQ(client.errorCodes.size(), 1u);
    const int code = client.errorCodes[0];
    // Resolver codes have a numbering of their own, so a failed lookup takes its text from
    // gai_strerror() and the others from the errno descriptions.
    const std::string description = c.what == Raised::lookup ? gai_strerror(code) : strerrordesc_np(code);
    EXPECT_EQ(client.events.back(),
              kSocketErrorPrefix + description + " (" + std::to_string(code) + "), on API ''" + c.api + "''");
    EXPECT_FALSE(client.socket.Active());
}

// Where the failure also ends the connection, the exception comes last, after the disconnect, so
// the socket is already inactive when the report runs. api names the call that the error text
// blames.
INSTANTIATE_TEST_SUITE_P(
    ClientSocket, ErrorCodeLeftByTheHandler,
    ::testing::Values(RaiseCase{"a refused connection", Raised::refused, {"error eeConnect", "exception"}, "connect"},
                      RaiseCase{"a failed lookup, after its disconnect",
                                Raised::lookup,
                                {"error eeLookup", "disconnect", "exception"},
                                "getaddrinfo"},
                      RaiseCase{"a reset, after its disconnect",
                                Raised::reset,
                                {"connect", "error eeDisconnect", "disconnect", "exception"},
                                "recv"}),
    testsupport::rowName);

TEST(ClientSocket, ErrorsInsideNotificationsGoToOnException)
{
    Server server;
    ASSERT_TRUE(server.listening());
    Client client;
    client.socket.OnConnect = [&](net::TClientSocket& sender, net::TCustomWinSocket&) {
        client.record("connect", sender);
        // Thrown out of a notification: it must reach OnException and not the event loop, and must
        // not end the connection.
        throw protocol::Exception("handler failed");
    };
    net::connectCommand(client.socket, "127.0.0.1", server.portText());
    ASSERT_TRUE(client.waitForEvents(2));
    EXPECT_EQ(client.events, (std::vector<std::string>{"connect", "exception handler failed"}));
    EXPECT_TRUE(client.socket.Active()) << "the connection goes on";

    // Later events of the connection still arrive as usual.
    ASSERT_TRUE(waitFor([&] { return server.connections() == 1; }));
    server.resetAll();
    ASSERT_TRUE(client.waitForEvents(4));
    EXPECT_EQ(client.events,
              (std::vector<std::string>{"connect", "exception handler failed", "error eeDisconnect", "disconnect"}));
    EXPECT_FALSE(client.socket.Active());
}

TEST(ClientSocket, UnhandledErrorIsPrintedAndTheConnectionGoesOn)
{
    Server server;
    ASSERT_TRUE(server.listening());
    const std::string answer = "123\r\nROUTE\r\n123\r\n";
    server.answerEachAndClose(QByteArray::fromStdString(answer));
    Client client;
    // With no handler set, the error text has to go to the standard error stream.
    client.socket.OnException = nullptr;
    // This handler replaces the recording one and records nothing, so no "read" appears among the
    // expected events; the printed text is the proof that it ran.
    client.socket.OnRead = [](net::TClientSocket&, net::TCustomWinSocket& s) {
        throw protocol::Exception("read failed: " + s.ReceiveText());
    };
    testing::internal::CaptureStderr();
    net::connectCommand(client.socket, "127.0.0.1", server.portText());
    // The result is stored and checked after the capture has ended. An ASSERT here would leave the
    // test with the error stream still captured.
    const bool ended = client.waitForEvents(2);
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(client.events, (std::vector<std::string>{"connect", "disconnect"}))
        << "a failing read does not stop the close that follows";
    EXPECT_NE(printed.find("read failed: 123\r\nROUTE\r\n123\r\n"), std::string::npos) << printed;
}

TEST(ClientSocket, WithoutConnection)
{
    // A bare socket without the Client helper, so that the defaults are its own: non-blocking, no
    // host, port 1024.
    net::TClientSocket socket;
    EXPECT_EQ(socket.ClientType(), net::ctNonBlocking);
    EXPECT_EQ(socket.Host(), "");
    EXPECT_EQ(socket.Port(), 1024);
    EXPECT_FALSE(socket.Active());
    EXPECT_EQ(socket.Socket().ReceiveText(), "");
    // Sending and closing without a connection do nothing and raise nothing; asking for the peer's
    // address is the call that throws.
    socket.Socket().SendText("nowhere");
    socket.Close();
    EXPECT_FALSE(socket.Active());
    try {
        socket.Socket().RemoteHost();
        // Reached only if RemoteHost() returned instead of throwing.
        ADD_FAILURE() << "no peer, no address";
    } catch (const net::ESocketError& e) {
        EXPECT_EQ(std::string("exception ") + e.what(), kSocketErrorPrefix + strerrordesc_np(ENOTCONN) + " (" +
                                                            std::to_string(ENOTCONN) + "), on API ''getpeername''");
    }
}

// A receive that fails: no loopback peer can make one (a reset reads as the end of
// the stream, told apart as a reset), so Qt's own report of a failed read is given
// to the connection's socket, as Qt gives it after a read error.
struct ReceiveFailureCase {
    const char* name;
    // Whether the handler calls ReceiveText(). The socket has to report the error and close in
    // both cases.
    bool handlerReads;
    bool leaveErrorCode;
    std::vector<std::string> events;
};

class FailedReceive : public ::testing::TestWithParam<ReceiveFailureCase> {};

TEST_P(FailedReceive, GivesOneEmptyReadAroundTheErrorAndTheDisconnect)
{
    const ReceiveFailureCase& c = GetParam();
    Server server;
    ASSERT_TRUE(server.listening());
    Client client;
    client.leaveErrorCode = c.leaveErrorCode;
    client.socket.OnRead = [&](net::TClientSocket& sender, net::TCustomWinSocket& s) {
        client.record("read", sender);
        if (!c.handlerReads)
            return;
        // The error and the disconnect run inside this call, so the next line records its event
        // after theirs. If the handler leaves the code, the call throws and that event is never
        // recorded.
        const std::string text = s.ReceiveText();
        client.record("read gave " + std::to_string(text.size()) + " bytes", sender);
    };
    net::connectCommand(client.socket, "127.0.0.1", server.portText());
    ASSERT_TRUE(client.waitForEvents(1));
    // The Qt socket is a child object of the client socket, which is how the test gets at it
    // without an accessor.
    auto* tcp = client.socket.findChild<QTcpSocket*>();
    ASSERT_NE(tcp, nullptr);
    // Emits Qt's error signal by hand. The direct connection type runs it before the call returns,
    // and the expected code for this NetworkError is ENETDOWN.
    QMetaObject::invokeMethod(tcp, "errorOccurred", Qt::DirectConnection,
                              Q_ARG(QAbstractSocket::SocketError, QAbstractSocket::NetworkError));
    client.settle();
    EXPECT_EQ(client.events, c.events);
    EXPECT_EQ(client.status, caption::disconnected);
    EXPECT_FALSE(client.socket.Active());
    EXPECT_TRUE(waitFor([&] { return server.closedByClient() == 1; })) << "the socket is closed";
}

INSTANTIATE_TEST_SUITE_P(
    ClientSocket, FailedReceive,
    ::testing::Values(ReceiveFailureCase{"the read runs the error and the disconnect and gives nothing",
                                         true,
                                         false,
                                         {"connect", "read", "error eeReceive", "disconnect", "read gave 0 bytes"}},
                      ReceiveFailureCase{"a code left by the handler is raised from the read",
                                         true,
                                         true,
                                         {"connect", "read", "error eeReceive", "disconnect",
                                          kSocketErrorPrefix + strerrordesc_np(ENETDOWN) + " (" +
                                              std::to_string(ENETDOWN) + "), on API ''recv''"}},
                      ReceiveFailureCase{"a handler that does not read still ends the connection",
                                         false,
                                         false,
                                         {"connect", "read", "error eeReceive", "disconnect"}}),
    testsupport::rowName);

// Lowers the descriptor limit to the lowest free descriptor as the first queued call
// reaches the object, and restores it when it goes: from the moment that call runs, no
// descriptor can be opened.
class NoDescriptorsFromTheNextCall : public QObject {
public:
    // As an event filter it sees the target's events before the target does. It keeps a reference,
    // so it must go before the target.
    explicit NoDescriptorsFromTheNextCall(QObject& target) : target_(target) { target_.installEventFilter(this); }
    ~NoDescriptorsFromTheNextCall() override
    {
        target_.removeEventFilter(this);
        // before_ holds the old limit only if lowering succeeded; otherwise there is nothing to
        // restore.
        if (lowered_)
            ::setrlimit(RLIMIT_NOFILE, &before_);
    }
    NoDescriptorsFromTheNextCall(const NoDescriptorsFromTheNextCall&) = delete;
    NoDescriptorsFromTheNextCall& operator=(const NoDescriptorsFromTheNextCall&) = delete;

    bool lowered() const { return lowered_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A queued call reaches an object as a MetaCall event. Only the first one lowers the
        // limit, or before_ would be overwritten with the lowered value.
        if (!lowered_ && watched == &target_ && event->type() == QEvent::MetaCall) {
            // dup() returns the lowest free number, and closing it frees that number again. With 0
            // to 11 open it gives 12; a limit of 12 allows only numbers below 12, all of them
            // taken, so the next open fails. Descriptors already open go on working.
            const int lowestFree = ::dup(0);
            ::close(lowestFree);
            rlimit lowered{};
            if (lowestFree >= 0 && ::getrlimit(RLIMIT_NOFILE, &before_) == 0) {
                lowered = before_;
                // Only the soft limit changes. The hard limit stays, so the process may raise the
                // soft one again afterwards.
                lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
                lowered_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
            }
        }
        // Lets the event go on to the target: the call itself must still run, now without
        // descriptors.
        return false;
    }

private:
    QObject& target_;
    rlimit before_{};
    bool lowered_ = false;
};

// When no socket can be made for any address, the error goes to the report and no
// notification runs: no socket was opened, so none is closed, and the status stays.
TEST(ClientSocket, NoSocketForAnyAddressRaisesWithoutADisconnect)
{
#ifdef TESTS_UNDER_ASAN
    GTEST_SKIP() << "the sanitizers open a pipe to examine an object, which the descriptor limit below forbids";
#endif
    Server server;
    ASSERT_TRUE(server.listening());
    Client client;
    // Declared outside the block, so that the result is checked after the descriptor limit is
    // back.
    bool ended = false;
    {
        // The lookup's answer comes back as a queued call to the connection, which then
        // makes the sockets.
        const NoDescriptorsFromTheNextCall limit(client.socket);
        net::connectCommand(client.socket, "127.0.0.1", server.portText());
        ended = client.waitForEvents(1);
        // Without this, a limit that was never lowered would go unnoticed and the events below
        // would be judged under the wrong conditions.
        ASSERT_TRUE(limit.lowered());
    }
    ASSERT_TRUE(ended);
    client.settle();
    // The exception is the only event: no error notification and no disconnect. It is encoded in
    // Windows-1251, as the recorded text is.
    EXPECT_EQ(client.events, (std::vector<std::string>{std::string(
                                 "exception Can't create new socket / Не могу создать новый сокет"_cp1251)}));
    EXPECT_EQ(client.status, caption::initial);
    EXPECT_FALSE(client.socket.Active());
    EXPECT_FALSE(client.socket.Connecting());
}
