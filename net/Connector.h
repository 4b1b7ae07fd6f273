#pragma once
// The non-blocking TCP connect of one attempt over the addresses its lookup found:
// each address in turn, in the resolver's order, until one connects.
//
// Contract:
// - start() tries the first address; a pending connect is watched by a
//   QSocketNotifier on the event loop's thread. Any failure of one address (refused,
//   unreachable, timed out, a socket that cannot be made for its family, a connect
//   that fails at once) moves on to the next.
// - `done` runs exactly once, with the connected descriptor (now the caller's) or
//   the failure of the last address. It is always the last thing the Connector does,
//   so `done` may destroy it; it may run inside start() when no connect is left
//   pending.
// - Destroying the Connector before `done` abandons the attempt: its descriptor is
//   closed and nothing is reported.
//
// Attempts are serial. A staggered start (RFC 8305, "Happy Eyeballs") would start
// the next address after a short delay while the previous one is still pending;
// that needs a timer, which this design does not have. The place is marked in
// Connector.cpp.
#include "net/Resolver.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace net {

struct ConnectOutcome {
    enum Kind {
        connected,          // fd is the connected socket
        failedOnTheNetwork, // the network turned it down: refused, unreachable, timed out
        failedAtOnce,       // connect() itself failed for another reason
        cannotCreateSocket, // socket() failed
    };
    Kind kind = connected;
    int fd = -1;  // connected only
    int code = 0; // errno value of the failure
};

class Connector {
public:
    using Done = std::function<void(const ConnectOutcome&)>;

    Connector(std::vector<SocketAddress> addresses, std::uint16_t port, Done done);
    ~Connector();
    Connector(const Connector&) = delete;
    Connector& operator=(const Connector&) = delete;

    void start();

private:
    void tryFrom(std::size_t index);
    void pendingDone();
    void dropPending();

    std::vector<SocketAddress> addresses_;
    Done done_;
    std::size_t current_ = 0;
    int fd_ = -1; // the socket being connected
    std::unique_ptr<QSocketNotifier> writable_;
    ConnectOutcome last_;
};

} // namespace net
