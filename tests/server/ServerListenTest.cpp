// The real address-server process on the loopback addresses: both served on one
// port by default, and one that cannot be bound left out with a word on stderr.
#include "ServerSupport.h"
#include "tests/common/PlainClient.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace servertest;
using testsupport::Loopback;
using testsupport::PlainClient;

// A socket listening on ::1, on a port of the system's choosing; port 0 where this
// machine cannot bind ::1.
class Ipv6Listener {
public:
    Ipv6Listener()
    {
        fd_ = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_loopback;
        socklen_t length = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            port_ = ntohs(addr.sin6_port);
    }
    ~Ipv6Listener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Ipv6Listener(const Ipv6Listener&) = delete;
    Ipv6Listener& operator=(const Ipv6Listener&) = delete;
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

bool answers(PlainClient& c)
{
    c.send("123\r\nrct\r\n");
    return c.until("\r\n123\r\n").ends_with("\r\n123\r\n");
}

TEST(ServerListen, ServesBothLoopbackAddressesOnOnePortByDefault)
{
    if (Ipv6Listener().port() == 0)
        GTEST_SKIP() << "this machine cannot bind ::1";
    Server server;
    ASSERT_NE(server.port(), 0) << "the first line names 127.0.0.1 and the port";
    PlainClient v4(server.port());
    PlainClient v6(server.port(), Loopback::v6);
    ASSERT_TRUE(v4.connected());
    ASSERT_TRUE(v6.connected()) << "the same port on ::1";
    EXPECT_TRUE(answers(v4));
    EXPECT_TRUE(answers(v6));
}

TEST(ServerListen, GoesOnWithoutAnAddressItCannotBind)
{
    // ::1 is taken on the port asked for, which is as good as ::1 missing.
    const Ipv6Listener taken;
    if (taken.port() == 0)
        GTEST_SKIP() << "this machine cannot bind ::1";
    Server server({"--port", QString::number(taken.port())});
    if (server.port() == 0)
        GTEST_SKIP() << "port " << taken.port() << " is taken on 127.0.0.1 too";
    EXPECT_EQ(server.port(), taken.port());
    EXPECT_NE(server.log(2).find("address-server: not listening on ::1"), std::string::npos) << server.log(2);
    PlainClient v4(server.port());
    ASSERT_TRUE(v4.connected());
    EXPECT_TRUE(answers(v4));
}

} // namespace
