// The port conversion, and the connect command's cases that must open nothing.
#include "NetTestSupport.h"

#include "protocol/Windows1251Literal.h"
#include "tests/common/Windows1251Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <ostream>

using namespace nettest;
using namespace std::string_literals;
using namespace protocol::literals;

// Rows are declared both inside and outside the unnamed namespace; each finds its
// printer where it is declared.
using testsupport::PrintTo;

namespace {

using testsupport::PrintTo;

const std::string kNotAnInteger("'' is not a valid integer value / неверное целое значение"_cp1251);

struct ConversionCase {
    const char* name;
    std::string text;
    std::optional<int> value; // none: the conversion fails
};

const ConversionCase kConversions[] = {
    {"plain", "1024", 1024},
    {"zero", "0", 0},
    {"leading zeros", "000080", 80},
    {"leading blanks", "   42", 42},
    {"plus sign", "+7", 7},
    {"minus sign", "-5", -5},
    {"minus zero", "-0", 0},
    {"largest", "2147483647", 2147483647},
    {"one above the largest", "2147483648", std::nullopt},
    {"smallest", "-2147483648", INT_MIN},
    {"one below the smallest", "-2147483649", std::nullopt},
    {"far too long", "99999999999999999999", std::nullopt},
    {"dollar hex", "$1F", 31},
    {"x hex", "x1f", 31},
    {"X hex", "X1F", 31},
    {"0x hex", "0x10", 16},
    {"0X hex", "0X10", 16},
    {"eight hex digits fill 32 bits", "$FFFFFFFF", -1},
    {"hex sign bit", "$80000000", INT_MIN},
    {"largest positive hex", "$7fffffff", 2147483647},
    {"nine hex digits", "$100000000", std::nullopt},
    {"nine hex digits with a leading zero", "$0FFFFFFFF", std::nullopt},
    {"negated hex", "-$1", -1},
    {"negated all-ones hex", "-$FFFFFFFF", 1},
    {"blanks then sign then hex", "  +0x1A", 26},
    {"empty", "", std::nullopt},
    {"blanks only", "   ", std::nullopt},
    {"trailing blank", "42 ", std::nullopt},
    {"blank after the sign", "- 5", std::nullopt},
    {"tab is not a blank", "\t42", std::nullopt},
    {"two signs", "+-5", std::nullopt},
    {"sign only", "-", std::nullopt},
    {"letters", "abc", std::nullopt},
    {"digits then letters", "12ab", std::nullopt},
    {"decimal point", "1.0", std::nullopt},
    {"hex prefix only", "$", std::nullopt},
    {"0x only", "0x", std::nullopt},
    {"not a hex digit", "$1G", std::nullopt},
    {"hex prefix twice", "$0x1", std::nullopt},
    {"doubled zero before x", "00x1", std::nullopt},
    {"NUL inside",
     "1\0"s
     "2",
     std::nullopt},
};

} // namespace

class StrToInt : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(StrToInt, ConvertsByThePortFieldRules)
{
    const ConversionCase& c = GetParam();
    if (c.value) {
        EXPECT_EQ(net::StrToInt(c.text), *c.value);
        return;
    }
    try {
        net::StrToInt(c.text);
        ADD_FAILURE() << "converted";
    } catch (const net::EConvertError& e) {
        // what() ends at a NUL, so both sides are compared as C strings.
        EXPECT_STREQ(e.what(), ("''" + c.text + kNotAnInteger).c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(PortField, StrToInt, ::testing::ValuesIn(kConversions), testsupport::rowName);

// The status texts as the operator reads them on the label, decoded by Qt's codec:
// the two "no connection" texts differ by the letters the disconnect text lacks, and
// a peer's name is shown as its bytes came.
TEST(ConnectStatus, Texts)
{
    const auto shown = [](std::string_view windows1251) {
        return testsupport::fromW1251(QByteArrayView(windows1251.data(), qsizetype(windows1251.size()))).toStdString();
    };
    EXPECT_EQ(shown(net::status::initial), "Нет соединения");
    EXPECT_EQ(shown(net::status::disconnected), "Нет соедиения");
    EXPECT_EQ(shown(net::status::connected("server.example")), "Соединение с server.example");
    EXPECT_EQ(shown(net::status::connected("")), "Соединение с ");
    EXPECT_EQ(shown(net::status::connected("\xE0\xFF")), "Соединение с ая");
}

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
        ASSERT_TRUE(client.waitForEvents(1));
    }
    const std::string hostBefore = client.socket.Host();
    const int portBefore = client.socket.Port();

    try {
        net::connectCommand(client.socket, c.host, c.port);
        EXPECT_FALSE(c.conversionFails) << "no conversion error";
    } catch (const net::EConvertError& e) {
        EXPECT_TRUE(c.conversionFails);
        EXPECT_EQ(e.what(), "''"s + c.port + kNotAnInteger);
    }
    client.settle();

    const std::vector<std::string> expected =
        c.whileConnected ? std::vector<std::string>{"connect", "disconnect"} : std::vector<std::string>{};
    EXPECT_EQ(client.events, expected);
    EXPECT_EQ(client.status, c.whileConnected ? net::status::disconnected : net::status::initial);
    EXPECT_FALSE(client.socket.Active());
    EXPECT_FALSE(client.socket.Connecting());
    EXPECT_EQ(client.socket.Host(), hostBefore) << "no new connection was set up";
    EXPECT_EQ(client.socket.Port(), portBefore);
    EXPECT_EQ(server.connections(), c.whileConnected ? 1 : 0);
}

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
