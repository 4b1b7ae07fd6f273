#pragma once
// The name lookup of a connection attempt: getaddrinfo on a worker thread of its own,
// with its answer carried back to the Qt event loop's thread.
//
// Contract:
// - start() returns at once; `done` later runs once on the thread of `context`, with
//   every address found in the resolver's order, or the resolver's error.
// - Destroying the Lookup cuts the way back: `done` never runs after that, however
//   late the worker finishes. The worker itself is detached, so that a resolver that
//   hangs never holds up the connection or the program's exit.
// - start() throws std::system_error when no worker can be started; nothing runs then.
//
// The lookup goes through getaddrinfo rather than QHostInfo because the error report
// quotes the resolver's own error code and text (an EAI_* value and gai_strerror), and
// QHostInfo keeps neither.
#include <netdb.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;

namespace net {

struct SocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
};

struct LookupResult {
    std::vector<SocketAddress> addresses; // not empty when code is 0
    int code = 0;                         // 0, an EAI_* code, or an errno value for EAI_SYSTEM
    std::string description;              // the resolver's text for code
};

class Lookup {
public:
    using Done = std::function<void(const LookupResult&)>;

    static std::unique_ptr<Lookup> start(QObject* context, std::string host, Done done);
    ~Lookup();
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

    struct Channel;

private:
    explicit Lookup(std::shared_ptr<Channel> channel) : channel_(std::move(channel)) {}
    std::shared_ptr<Channel> channel_;
};

} // namespace net
