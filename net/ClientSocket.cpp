#include "net/ClientSocket.h"

#include "net/Connector.h"
#include "net/Resolver.h"
#include "net/SocketErrors.h"
#include "net/SocketProbes.h"

#include <QTcpSocket>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <system_error>
#include <utility>

namespace net {

namespace {

// What Qt reads ahead of the window: what the window takes of a read in one turn.
// Qt reads all the system holds, up to this, into one block of its own, freed once it
// is read out: blocks of a few megabytes were each a fresh mapping, every page of it
// faulted in and zeroed for a single read, while blocks of this size are handed out
// again by the allocator read after read, and are still in the cache when they are
// read out.
constexpr qint64 readAhead = qint64(1) << 20;

void reportToStderr(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "net: unhandled error in a connection notification: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "net: unhandled non-standard error in a connection notification\n");
    }
}

// QTcpSocket's errors carry no errno; these are the nearest system codes, so that
// an error handler sees a code of the same kind whatever path reported it.
int systemCodeOf(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError: return ECONNRESET;
    case QAbstractSocket::SocketAccessError: return EACCES;
    case QAbstractSocket::SocketResourceError: return ENOBUFS;
    case QAbstractSocket::SocketTimeoutError: return ETIMEDOUT;
    case QAbstractSocket::NetworkError: return ENETDOWN;
    default: return EIO;
    }
}

TConnectionEvent connectFailureEvent(int code)
{
    switch (code) {
    case ECONNREFUSED: return TConnectionEvent::refused;
    case ETIMEDOUT:
    case EHOSTUNREACH:
    case ENETUNREACH: return TConnectionEvent::noAnswer;
    default: return TConnectionEvent::failed;
    }
}

} // namespace

// The lookup, then the connect over what it found; at most one of them at a time.
struct TClientSocket::Attempt {
    std::unique_ptr<Lookup> lookup;
    std::unique_ptr<Connector> connector;
};

// Marks a handler of a QTcpSocket signal on the stack. Qt goes on using a socket
// after the handler of its signal returns, so a socket retired meanwhile, by however
// deeply nested an event loop, is handed to deleteLater only when the outermost such
// handler returns: the deletion then waits for the event loop that runs beneath
// every emission of it.
class TClientSocket::Emitting {
public:
    explicit Emitting(TClientSocket& owner) : owner_(owner) { ++owner_.emitting_; }
    ~Emitting()
    {
        if (--owner_.emitting_ != 0)
            return;
        for (QTcpSocket* tcp : std::exchange(owner_.retired_, {}))
            tcp->deleteLater();
    }
    Emitting(const Emitting&) = delete;
    Emitting& operator=(const Emitting&) = delete;

private:
    TClientSocket& owner_;
};

// ---- TCustomWinSocket -------------------------------------------------------

void TCustomWinSocket::SendText(std::string_view text)
{
    if (!tcp_ || !live_ || text.empty())
        return;
    // QTcpSocket queues whatever the network does not take at once and sends it in order.
    tcp_->write(text.data(), static_cast<qint64>(text.size()));
}

std::size_t TCustomWinSocket::ReceiveLength() const
{
    return tcp_ ? static_cast<std::size_t>(std::max<qint64>(tcp_->bytesAvailable(), 0)) : 0;
}

std::size_t TCustomWinSocket::ReceiveBuf(char* buffer, std::size_t count)
{
    if (!tcp_)
        return 0;
    if (ReceiveLength() == 0 && receiveFailure_ != 0) {
        // The read that failed: its error and the end of the connection come inside it.
        if (const int code = owner_->receiveFailed())
            throw systemError(code, "recv");
        return 0;
    }
    const qint64 got = count == 0 ? 0 : tcp_->read(buffer, static_cast<qint64>(count));
    return static_cast<std::size_t>(std::max<qint64>(got, 0));
}

std::string TCustomWinSocket::ReceiveText()
{
    // Read straight into the text: a read can be megabytes, and a second copy of it
    // would be held at once.
    std::string text(ReceiveLength(), '\0');
    text.resize(ReceiveBuf(text.data(), text.size()));
    return text;
}

std::string TCustomWinSocket::RemoteHost() const
{
    const probe::PeerName peer = probe::peerName(fd_);
    if (peer.error != 0)
        throw systemError(peer.error, "getpeername");
    return peer.name;
}

// ---- TClientSocket ----------------------------------------------------------

TClientSocket::TClientSocket(QObject* parent) : QObject(parent)
{
    socket_.owner_ = this;
}

TClientSocket::~TClientSocket()
{
    // Going away delivers nothing: cut the lookup link and drop the connection.
    attempt_.reset();
    if (socket_.tcp_) {
        socket_.tcp_->disconnect(this);
        socket_.tcp_->abort();
    }
    if (socket_.fd_ >= 0)
        ::close(socket_.fd_);
}

void TClientSocket::SetHost(std::string host)
{
    if (!active_)
        host_ = std::move(host);
}

void TClientSocket::SetPort(int port)
{
    if (!active_)
        port_ = port;
}

void TClientSocket::progress(TConnectionEvent event, int code)
{
    if (!OnProgress)
        return;
    try {
        OnProgress(TConnectionProgress{event, host_, port_ & 0xFFFF, code});
    } catch (...) {
        report(std::current_exception());
    }
}

void TClientSocket::Open()
{
    if (active_)
        return;
    abandonAttempt();
    const unsigned generation = ++generation_;
    attempt_ = std::make_unique<Attempt>();
    try {
        attempt_->lookup = Lookup::start(
            this, host_, [this, generation](const LookupResult& result) { lookupDone(generation, result); });
    } catch (const std::system_error& e) {
        // The lookup cannot be started: the attempt ends here, as a closed one.
        attempt_.reset();
        const unsigned ended = ++generation_;
        progress(TConnectionEvent::failed, e.code().value());
        notify(ended, OnDisconnect);
        throw systemError(e.code().value(), "getaddrinfo");
    }
    progress(TConnectionEvent::connecting);
}

void TClientSocket::Close()
{
    if (!active_) {
        if (attempt_) {
            abandonAttempt();
            progress(TConnectionEvent::closedByClient);
        }
        return;
    }
    active_ = false;
    ++generation_;
    socket_.live_ = false;
    socket_.receiveFailure_ = 0;
    socket_.tcp_->disconnect(this);
    progress(TConnectionEvent::closedByClient);
    // The socket closes after the disconnect notification, whatever that notification does.
    struct CloseAfter {
        TClientSocket& self;
        ~CloseAfter() { self.releaseConnection(true); }
    } closeAfter{*this};
    if (OnDisconnect)
        OnDisconnect(*this, socket_);
}

void TClientSocket::abandonAttempt()
{
    if (attempt_) {
        attempt_.reset();
        ++generation_;
    }
}

void TClientSocket::retire(QTcpSocket* tcp)
{
    if (emitting_ > 0)
        retired_.push_back(tcp);
    else
        tcp->deleteLater();
}

void TClientSocket::releaseConnection(bool flush)
{
    QTcpSocket* tcp = socket_.tcp_;
    socket_.tcp_ = nullptr;
    socket_.live_ = false;
    socket_.receiveFailure_ = 0;
    if (socket_.fd_ >= 0) {
        ::close(socket_.fd_);
        socket_.fd_ = -1;
    }
    if (!tcp)
        return;
    tcp->disconnect(this);
    if (flush) {
        // Bytes still queued go out before the close; the socket lives on until then.
        tcp->disconnectFromHost();
        if (tcp->state() != QAbstractSocket::UnconnectedState) {
            connect(tcp, &QAbstractSocket::disconnected, this, [this, tcp] {
                const Emitting emitting(*this);
                retire(tcp);
            });
            return;
        }
    }
    // Otherwise Qt has already closed its descriptor, or closes it as the error
    // that ended the connection unwinds.
    retire(tcp);
}

void TClientSocket::report(std::exception_ptr error)
{
    if (OnException) {
        try {
            OnException(error);
            return;
        } catch (...) {
            error = std::current_exception();
        }
    }
    reportToStderr(error);
}

template <class Callback, class... Args>
bool TClientSocket::notify(unsigned generation, const Callback& callback, Args&&... args)
{
    if (callback) {
        try {
            callback(*this, socket_, std::forward<Args>(args)...);
        } catch (...) {
            report(std::current_exception());
        }
    }
    // A notification may have closed or reopened the connection; what this one
    // was doing is then over.
    return generation == generation_;
}

bool TClientSocket::notifyError(unsigned generation, TErrorEvent event, int& code)
{
    return notify(generation, OnError, event, code);
}

void TClientSocket::lookupDone(unsigned generation, const LookupResult& result)
{
    if (generation != generation_ || !attempt_)
        return;
    if (result.code != 0) {
        attempt_.reset();
        const unsigned ended = ++generation_;
        progress(TConnectionEvent::hostNotFound, result.code);
        int code = result.code;
        if (notifyError(ended, eeLookup, code))
            notify(ended, OnDisconnect);
        if (code != 0)
            report(std::make_exception_ptr(ESocketError(socketErrorText(result.description, code, "getaddrinfo"))));
        return;
    }
    attempt_->lookup.reset();
    attempt_->connector = std::make_unique<Connector>(
        result.addresses, static_cast<std::uint16_t>(port_ & 0xFFFF),
        [this, generation](const ConnectOutcome& outcome) { connectDone(generation, outcome); });
    // May finish, and end the attempt, before it returns.
    attempt_->connector->start();
}

void TClientSocket::connectDone(unsigned generation, const ConnectOutcome& outcome)
{
    if (generation != generation_ || !attempt_) {
        if (outcome.kind == ConnectOutcome::connected)
            ::close(outcome.fd);
        return;
    }
    switch (outcome.kind) {
    case ConnectOutcome::connected: established(outcome.fd); break;
    case ConnectOutcome::failedOnTheNetwork: connectFailed(outcome.code); break;
    case ConnectOutcome::failedAtOnce: failAtOnce(systemError(outcome.code, "connect"), outcome.code, true); break;
    case ConnectOutcome::cannotCreateSocket:
        // No socket was made, so none is closed: no disconnect notification.
        failAtOnce(cantCreateSocket(), outcome.code, false);
        break;
    }
}

void TClientSocket::connectFailed(int code)
{
    attempt_.reset();
    const unsigned ended = ++generation_;
    progress(connectFailureEvent(code), code);
    notifyError(ended, eeConnect, code);
    if (code != 0)
        report(std::make_exception_ptr(systemError(code, "connect")));
}

void TClientSocket::failAtOnce(const ESocketError& error, int code, bool closesSocket)
{
    attempt_.reset();
    const unsigned ended = ++generation_;
    progress(TConnectionEvent::failed, code);
    if (closesSocket)
        notify(ended, OnDisconnect);
    report(std::make_exception_ptr(error));
}

void TClientSocket::established(int fd)
{
    attempt_.reset();
    // A second descriptor of the same socket outlives QTcpSocket's own, which Qt
    // closes as soon as it reads the end of the stream: through it the connection
    // still tells an orderly close from a reset, and its peer's address.
    const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
        const int code = errno;
        ::close(fd);
        failAtOnce(systemError(code, "socket"), code, true);
        return;
    }
    auto* tcp = new QTcpSocket(this);
    if (!tcp->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        const int code = systemCodeOf(tcp->error());
        delete tcp;
        ::close(fd);
        ::close(spare);
        failAtOnce(systemError(code, "socket"), code, true);
        return;
    }
    // Qt reads ahead of the window into a buffer of its own: bounded, the server is
    // held back by the connection itself while the window takes a large answer a
    // slice at a time, rather than the buffer growing with all the server can send.
    tcp->setReadBufferSize(readAhead);

    const unsigned generation = generation_;
    connect(tcp, &QIODevice::readyRead, this, [this, generation] {
        const Emitting emitting(*this);
        if (generation == generation_)
            deliverRead(generation);
    });
    connect(tcp, &QAbstractSocket::errorOccurred, this, [this, generation](QAbstractSocket::SocketError error) {
        const Emitting emitting(*this);
        if (generation == generation_)
            connectionLost(generation, static_cast<int>(error));
    });
    // Normally errorOccurred comes first and has ended everything; this is the
    // fallback should Qt ever close without reporting an error.
    connect(tcp, &QAbstractSocket::disconnected, this, [this, generation] {
        const Emitting emitting(*this);
        if (generation == generation_)
            connectionLost(generation, static_cast<int>(QAbstractSocket::RemoteHostClosedError));
    });

    socket_.tcp_ = tcp;
    socket_.fd_ = spare;
    socket_.live_ = true;
    active_ = true;
    progress(TConnectionEvent::connected);
    notify(generation, OnConnect);
}

bool TClientSocket::deliverRead(unsigned generation)
{
    if (socket_.tcp_ && socket_.tcp_->bytesAvailable() > 0)
        return notify(generation, OnRead);
    return true;
}

void TClientSocket::connectionLost(unsigned generation, int socketError)
{
    const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
    socket_.live_ = false;
    if (error == QAbstractSocket::RemoteHostClosedError) {
        const bool reset = probe::wasReset(socket_.fd_);
        // Every byte that arrived is handed over before the connection ends.
        if (!deliverRead(generation))
            return;
        if (!reset)
            endConnection(generation, TConnectionEvent::closedByServer, std::nullopt, 0);
        else if (const int left = endConnection(generation, TConnectionEvent::resetByServer, eeDisconnect, ECONNRESET))
            report(std::make_exception_ptr(systemError(left, "recv")));
        return;
    }
    const int code = systemCodeOf(error);
    if (socket_.tcp_->bytesToWrite() > 0) {
        // Qt reports a failing send while the bytes it could not send are still queued.
        if (!deliverRead(generation))
            return;
        if (const int left = endConnection(generation, TConnectionEvent::failed, eeSend, code))
            report(std::make_exception_ptr(systemError(left, "send")));
        return;
    }
    // A failing receive: what arrived before it first, then one read notification
    // more, whose read gives "" and runs the error and the disconnect inside it.
    if (!deliverRead(generation))
        return;
    socket_.receiveFailure_ = code;
    if (!notify(generation, OnRead))
        return;
    if (socket_.receiveFailure_ != 0) {
        // The read handler did not read; the failure is reported all the same.
        if (const int left = receiveFailed())
            report(std::make_exception_ptr(systemError(left, "recv")));
    }
}

int TClientSocket::receiveFailed()
{
    const int code = std::exchange(socket_.receiveFailure_, 0);
    return endConnection(generation_, TConnectionEvent::failed, eeReceive, code);
}

int TClientSocket::endConnection(unsigned generation, TConnectionEvent what, std::optional<TErrorEvent> error, int code)
{
    progress(what, error ? code : 0);
    if (error && !notifyError(generation, *error, code))
        return 0;
    active_ = false;
    const unsigned ended = ++generation_;
    QTcpSocket* tcp = socket_.tcp_;
    tcp->disconnect(this);
    notify(ended, OnDisconnect);
    if (socket_.tcp_ == tcp)
        releaseConnection(false);
    return error ? code : 0;
}

} // namespace net
