/*
 * Wraps socket calls so that a failure comes back as a value: an errno value, false or an empty
 * name. Nothing is kept between calls, and the descriptor stays open for its owner to close.
 */
#include "net/SocketProbes.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace net::probe {

int pendingError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    // A failed query returns its own errno, so 0 comes back only when the socket itself reports no
    // error.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

bool wasReset(int fd)
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    return info.tcpi_state == TCP_CLOSE;
}

PeerName peerName(int fd)
{
    PeerName result;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    // A missing descriptor is reported with the code getpeername gives for an unconnected socket.
    if (fd < 0) {
        result.error = ENOTCONN;
        return result;
    }
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
        result.error = errno;
        return result;
    }
    char name[NI_MAXHOST];
    // NI_NAMEREQD: an address without a name gives no name, never its numeric form.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, name, sizeof name, nullptr, 0, NI_NAMEREQD) == 0)
        result.name = name;
    return result;
}

std::string systemDescription(int code)
{
    const char* text = strerrordesc_np(code);
    // The lookup gives null for a code it does not know, so 99999 becomes "Unknown error 99999".
    return text ? text : "Unknown error " + std::to_string(code);
}

} // namespace net::probe
