#include "net/Connector.h"

#include "net/SocketProbes.h"

#include <QSocketNotifier>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace net {

namespace {

// A connect that fails with one of these has reached the network and been turned
// down there; any other errno means the attempt could not even be made.
bool failsOnTheNetwork(int code)
{
    switch (code) {
    case ECONNREFUSED:
    case ETIMEDOUT:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ECONNRESET: return true;
    default: return false;
    }
}

} // namespace

Connector::Connector(std::vector<SocketAddress> addresses, std::uint16_t port, Done done)
    : addresses_(std::move(addresses)), done_(std::move(done))
{
    const auto networkPort = htons(port);
    for (SocketAddress& a : addresses_) {
        if (a.address.ss_family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&a.address)->sin_port = networkPort;
        else if (a.address.ss_family == AF_INET6)
            reinterpret_cast<sockaddr_in6*>(&a.address)->sin6_port = networkPort;
    }
    // A list that holds nothing to try fails as a connect that cannot be made.
    last_ = {ConnectOutcome::failedAtOnce, -1, EADDRNOTAVAIL};
}

Connector::~Connector()
{
    dropPending();
}

void Connector::start()
{
    tryFrom(0);
}

void Connector::dropPending()
{
    if (writable_) {
        // It may be the very notifier whose signal is running now.
        writable_->setEnabled(false);
        writable_.release()->deleteLater();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void Connector::tryFrom(std::size_t index)
{
    for (current_ = index; current_ < addresses_.size(); ++current_) {
        const SocketAddress& a = addresses_[current_];
        fd_ = ::socket(a.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
        if (fd_ < 0) {
            // EAFNOSUPPORT where IPv6 is switched off, for one: the next address may
            // be of a family that works.
            last_ = {ConnectOutcome::cannotCreateSocket, -1, errno};
            continue;
        }
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&a.address), a.length) == 0) {
            const Done done = std::move(done_);
            done({ConnectOutcome::connected, std::exchange(fd_, -1), 0});
            return;
        }
        const int code = errno;
        if (code == EINPROGRESS) {
            // An RFC 8305 staggered start would arm its delay here and, when it ran out
            // with this connect still pending, go on to the next address alongside it.
            writable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
            QObject::connect(writable_.get(), &QSocketNotifier::activated, writable_.get(), [this] { pendingDone(); });
            return;
        }
        last_ = {failsOnTheNetwork(code) ? ConnectOutcome::failedOnTheNetwork : ConnectOutcome::failedAtOnce, -1, code};
        ::close(fd_);
        fd_ = -1;
    }
    // Copies: `done` may destroy this Connector, and its members with it.
    const Done done = std::move(done_);
    const ConnectOutcome outcome = last_;
    done(outcome);
}

void Connector::pendingDone()
{
    writable_->setEnabled(false);
    const int error = probe::pendingError(fd_);
    if (error == 0) {
        const int fd = std::exchange(fd_, -1);
        dropPending();
        const Done done = std::move(done_);
        done({ConnectOutcome::connected, fd, 0});
        return;
    }
    // Whatever a pending connect ends with, it was the network's answer.
    last_ = {ConnectOutcome::failedOnTheNetwork, -1, error};
    dropPending();
    tryFrom(current_ + 1);
}

} // namespace net
