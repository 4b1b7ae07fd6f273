#pragma once
// A socket bound to a loopback address (127.0.0.1 or ::1), listening or not, closed
// with the object: a port nobody else can take while a test runs.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cerrno>
#include <cstdint>

namespace testsupport {

class BoundSocket {
public:
    enum class Family { v4, v6 };
    enum class Listening { no, yes };

    // Port 0 lets the system choose. A socket that cannot be had or bound has port 0,
    // and error() tells why (EADDRINUSE: someone else has the port).
    explicit BoundSocket(Family family, std::uint16_t port = 0, Listening listening = Listening::no)
    {
        const bool v6 = family == Family::v6;
        fd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        sockaddr_storage address{};
        socklen_t length = 0;
        if (v6) {
            auto& a = reinterpret_cast<sockaddr_in6&>(address);
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_loopback;
            a.sin6_port = htons(port);
            length = sizeof a;
        } else {
            auto& a = reinterpret_cast<sockaddr_in&>(address);
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(port);
            length = sizeof a;
        }
        auto* const raw = reinterpret_cast<sockaddr*>(&address);
        if (fd_ < 0 || ::bind(fd_, raw, length) != 0 || (listening == Listening::yes && ::listen(fd_, 1) != 0) ||
            ::getsockname(fd_, raw, &length) != 0) {
            error_ = errno;
            return;
        }
        port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                         : reinterpret_cast<sockaddr_in&>(address).sin_port);
    }
    ~BoundSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    // 0 when the socket could not be bound.
    std::uint16_t port() const { return port_; }
    // The errno of the step that failed, 0 when none did.
    int error() const { return error_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    int error_ = 0;
};

} // namespace testsupport
