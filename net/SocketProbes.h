#pragma once
// Questions asked of a socket descriptor directly, where QTcpSocket has no answer:
// each one is a single system call (or two) and changes nothing on the socket.
#include <string>

namespace net::probe {

// 0 when the non-blocking connect on fd has succeeded, else its errno value
// (SO_ERROR, which reading also clears).
int pendingError(int fd);

// True when the peer reset the connection rather than closing it in order. A FIN
// leaves the socket in CLOSE_WAIT until this side closes; a reset takes it straight
// to CLOSE. False when the state cannot be read.
bool wasReset(int fd);

struct PeerName {
    std::string name; // "" when the address has no name (never its numeric form)
    int error = 0;    // errno value of getpeername, 0 when the address was read
};
// The name of the peer's address by a reverse lookup; blocks while it runs.
PeerName peerName(int fd);

// The system's description of an errno value, untranslated: the error texts are
// Windows-1251, and a translated one would come in the locale's encoding.
std::string systemDescription(int code);

} // namespace net::probe
