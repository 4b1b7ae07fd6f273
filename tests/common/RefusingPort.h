#pragma once
// A port of the loopback addresses on which nobody listens, for the tests of a refused
// connection.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdint>
#include <string>

namespace testsupport {

// Bound, so that no one else takes the port while the test runs, but never listening,
// so that every connection to it is refused. A port that was listened on and closed
// again could be taken by anyone meanwhile. The descriptor goes with the object,
// whichever way the test leaves. It is held on ::1 too where that can be bound, so
// that "localhost" is refused on every address it may resolve to.
class RefusingPort {
public:
    RefusingPort()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        v6_ = ::socket(AF_INET6, SOCK_STREAM, 0);
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_addr = in6addr_loopback;
        v6.sin6_port = htons(port_);
        if (v6_ >= 0 && port_ != 0)
            ::bind(v6_, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
    }
    ~RefusingPort()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (v6_ >= 0)
            ::close(v6_);
    }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    bool valid() const { return port_ != 0; }
    // 0 when no port could be bound.
    std::uint16_t number() const { return port_; }
    std::string port() const { return std::to_string(port_); }

private:
    int fd_ = -1;
    int v6_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace testsupport
