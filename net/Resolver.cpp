/*
 * Runs getaddrinfo on a detached thread and brings its answer back through a call queued on the
 * context's thread. The Lookup, the worker and the queued call share one Channel, and once they
 * share it they touch its open flag only under its mutex. Whichever comes first, delivery or the
 * Lookup's destruction, clears the flag, and the other then does nothing.
 */
#include "net/Resolver.h"

#include "net/SocketProbes.h"

#include <QMetaObject>
#include <QObject>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

namespace net {

// Shared by the Lookup and its worker. The worker posts only while `open`, under
// the mutex, so nothing is posted once the Lookup (and with it, possibly, the
// context) is gone.
struct Lookup::Channel {
    std::mutex mutex;
    bool open = true;
    QObject* context = nullptr;
    Done done;
};

namespace {

LookupResult resolve(const std::string& host)
{
    LookupResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Cleared so that a stale value cannot pass for the cause of EAI_SYSTEM; if it is still 0
    // afterwards, EIO is reported, because code 0 means success.
    errno = 0;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc == 0) {
        for (const addrinfo* a = found; a; a = a->ai_next) {
            if (a->ai_addrlen > sizeof(sockaddr_storage))
                continue;
            SocketAddress address;
            address.length = a->ai_addrlen;
            std::memcpy(&address.address, a->ai_addr, a->ai_addrlen);
            result.addresses.push_back(address);
        }
        ::freeaddrinfo(found);
        // A success that leaves no address that fits is turned into a failure, since code 0
        // promises a non-empty list.
        if (result.addresses.empty()) {
            result.code = EAI_NONAME;
            result.description = ::gai_strerror(result.code);
        }
    } else if (rc == EAI_SYSTEM) {
        result.code = errno ? errno : EIO;
        result.description = probe::systemDescription(result.code);
    } else {
        result.code = rc;
        result.description = ::gai_strerror(rc);
    }
    return result;
}

} // namespace

std::unique_ptr<Lookup> Lookup::start(QObject* context, std::string host, Done done)
{
    auto channel = std::make_shared<Channel>();
    channel->context = context;
    channel->done = std::move(done);
    std::thread([channel, host = std::move(host)] {
        const LookupResult result = resolve(host);
        // Held until the call is queued, so the Lookup's destructor has to wait and cannot return
        // halfway through the posting.
        std::lock_guard lock(channel->mutex);
        if (!channel->open)
            return;
        QMetaObject::invokeMethod(
            channel->context,
            [channel, result] {
                // Moved out under the lock but run after it is released: the callback may destroy
                // the Lookup, whose destructor locks this same mutex.
                Done deliver;
                {
                    std::lock_guard delivering(channel->mutex);
                    // Cut meanwhile: the attempt was abandoned after the answer was posted.
                    if (!channel->open)
                        return;
                    channel->open = false;
                    deliver = std::move(channel->done);
                }
                deliver(result);
            },
            Qt::QueuedConnection);
    }).detach();
    return std::unique_ptr<Lookup>(new Lookup(std::move(channel)));
}

Lookup::~Lookup()
{
    std::lock_guard lock(channel_->mutex);
    channel_->open = false;
    channel_->done = nullptr;
}

} // namespace net
