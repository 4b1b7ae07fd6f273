#pragma once
// The name this machine gives 127.0.0.1, "" when it has none. Any Debian
// installation names it "localhost" in /etc/hosts; a bare chroot has no such file,
// so tests expect what the machine says rather than a fixed name.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <string>

namespace testsupport {

inline std::string loopbackName()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char name[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, name, sizeof name, nullptr, 0,
                    NI_NAMEREQD) != 0)
        return {};
    return name;
}

} // namespace testsupport
