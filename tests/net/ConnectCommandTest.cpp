// The connect command's cases that must open nothing.
#include "NetTestSupport.h"

#include "protocol/Text.h"
#include "protocol/Windows1251Literal.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace nettest;
using namespace std::string_literals;
using namespace protocol::literals;

using testsupport::PrintTo;

namespace {

// Runs the connect command with an empty host or an unusable port and checks that no new
// connection comes of it. A row may first connect to a loopback server, so that the closing of
// that connection is checked too. The row's flags decide the expected events, status, connection
// count and conversion error, while the socket's host and port must stay as they were.
const std::string kNotAnInteger("'' is not a valid integer value / неверное целое значение"_cp1251);

} // namespace

struct OpenNothingCase {
    const char* name;
    const char* host;
    const char* port;
    bool whileConnected; // the command then closes that connection first
    bool conversionFails;
};

class ConnectCommand : public ::testing::TestWithParam<OpenNothingCase> {};

TEST_P(ConnectCommand, OpensNothingForAnEmptyHostOrABadPort)
{
    const OpenNothingCase& c = GetParam();
    Server server;
    ASSERT_TRUE(server.listening());
    Client client;
    if (c.whileConnected) {
        net::connectCommand(client.socket, "127.0.0.1", server.portText());
        // Without this wait the connect might not be recorded yet when the tested command closes
        // the connection.
        ASSERT_TRUE(client.waitForEvents(1));
    }
    // Taken after the optional first connect, so the comparison below shows what the tested
    // command alone changed.
    const std::string hostBefore = client.socket.Host();
    const int portBefore = client.socket.Port();

    try {
        net::connectCommand(client.socket, c.host, c.port);
        EXPECT_FALSE(c.conversionFails) << "no conversion error";
    } catch (const protocol::EConvertError& e) {
        EXPECT_TRUE(c.conversionFails);
        // For port abc the expected text starts with ''abc'' because kNotAnInteger brings the
        // closing pair of quotes.
        EXPECT_EQ(e.what(), "''"s + c.port + kNotAnInteger);
    }
    client.settle();

    const std::vector<std::string> expected =
        c.whileConnected ? std::vector<std::string>{"connect", "disconnect"} : std::vector<std::string>{};
    EXPECT_EQ(client.events, expected);
    EXPECT_EQ(client.status, c.whileConnected ? caption::disconnected : caption::initial);
    EXPECT_FALSE(client.socket.Active());
    EXPECT_FALSE(client.socket.Connecting());
    EXPECT_EQ(client.socket.Host(), hostBefore) << "no new connection was set up";
    EXPECT_EQ(client.socket.Port(), portBefore);
    EXPECT_EQ(server.connections(), c.whileConnected ? 1 : 0);
}

// The row with an empty host and port abc expects no conversion error, which fixes the order: host
// first, then port. 70000 cut to 16 bits would be 4464, a possible port, so wrapping must not
// happen.
INSTANTIATE_TEST_SUITE_P(
    EmptyHostOrBadPort, ConnectCommand,
    ::testing::Values(OpenNothingCase{"empty host", "", "1024", false, false},
                      OpenNothingCase{"empty host, the port is not even read", "", "abc", false, false},
                      OpenNothingCase{"empty host while connected", "", "1024", true, false},
                      OpenNothingCase{"port 0", "127.0.0.1", "0", false, false},
                      OpenNothingCase{"port -5", "127.0.0.1", "-5", false, false},
                      OpenNothingCase{"port 70000", "127.0.0.1", "70000", false, false},
                      OpenNothingCase{"port 70000 while connected", "127.0.0.1", "70000", true, false},
                      OpenNothingCase{"port that is not a number", "127.0.0.1", "abc", false, true},
                      OpenNothingCase{"port that is not a number while connected", "127.0.0.1", "abc", true, true}),
    testsupport::rowName);
