#pragma once
// What the tests of the real address-server process share: a small directory of
// their own, the requests and answers on it in Windows-1251 as they go over the
// wire, and the server process serving it with its log kept.
#include "tests/common/PlainClient.h"
#include "tests/common/StartedDemoServer.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace servertest {

using Client = testsupport::PlainClient;

// Windows-1251 bytes of UTF-8 text, the way a test states what it expects to see.
std::string cp1251(std::string_view utf8);
// The lines, each followed by CR LF, in Windows-1251.
std::string msg(std::initializer_list<std::string_view> utf8Lines);
// The lines of CR LF terminated text, without their breaks; a last unterminated
// piece is left out.
std::vector<std::string> splitCrLf(const std::string& text);

// The houses request and the route request (eight address lines) in Windows-1251.
std::string housesRequest(std::string_view id, std::string_view region, std::string_view settlement,
                          std::string_view street);
std::string routeRequest(std::initializer_list<std::string_view> eight, std::string_view id = "125");

// The whole kilometres of a route length "N.D км" (Windows-1251), or nothing when the
// line has another form.
std::optional<int> routeKilometres(std::string_view line);

// The test directory, as a file, and its tree answer's lines between the identifier
// and the command line and the closing identifier.
extern const char* const testData;
extern const std::string testTree;
// The houses of улица Баумана in Kazan, asked for and answered; a route within Kazan
// to Podolsk.
extern const std::string bauman;
extern const std::string baumanAnswer;
extern const std::string kazanRoute;

// One address-server process on a free port, stopped when the object goes. With no
// data arguments and testDataFile it serves the test directory above; its standard
// error is kept for log(). A server that does not start is a failure, with port 0.
class Server {
public:
    explicit Server(QStringList args = {}, bool testDataFile = true);
    quint16 port() const { return port_; }

    // What the server has logged, once it has logged at least `lines` lines (or what
    // it has after 2 s).
    std::string log(int lines);

private:
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::StartedDemoServer> process_;
    quint16 port_ = 0;
};

// A server of the test directory for every test.
class ServerTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(server.port(), 0) << "the server did not start"; }
    Server server;
};

} // namespace servertest
