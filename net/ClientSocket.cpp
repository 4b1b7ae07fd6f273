#include "net/ClientSocket.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace net {

namespace {

// "Windows socket error / Ошибка сокета Windows: %s (%d), on API ''%s''"
std::string socketErrorText(const std::string& description, int code, const char* api)
{
    return "Windows socket error / \xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xEE\xEA\xE5\xF2\xE0 Windows: " + description + " ("
        + std::to_string(code) + "), on API ''" + api + "''";
}

// The untranslated description: the texts of errors are Windows-1251, and a
// translated one would come in the locale's encoding.
std::string systemDescription(int code)
{
    const char* text = strerrordesc_np(code);
    return text ? text : "Unknown error " + std::to_string(code);
}

ESocketError systemError(int code, const char* api)
{
    return ESocketError(socketErrorText(systemDescription(code), code, api));
}

// "Can't create new socket / Не могу создать новый сокет"
ESocketError cantCreateSocket()
{
    return ESocketError("Can't create new socket / \xCD\xE5 \xEC\xEE\xE3\xF3 \xF1\xEE\xE7\xE4\xE0\xF2\xFC "
                        "\xED\xEE\xE2\xFB\xE9 \xF1\xEE\xEA\xE5\xF2");
}

void reportToStderr(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "net: unhandled error in a connection notification: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "net: unhandled non-standard error in a connection notification\n");
    }
}

// A connect that fails with one of these has reached the network and been turned
// down there; any other errno means the attempt could not even be made.
bool failsOnTheNetwork(int code)
{
    switch (code) {
    case ECONNREFUSED:
    case ETIMEDOUT:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ECONNRESET:
        return true;
    default:
        return false;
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

} // namespace

// What a name lookup found: the first address, or the resolver's error.
struct LookupResult {
    sockaddr_storage address{};
    socklen_t length = 0;
    int code = 0; // 0, an EAI_* code, or an errno value for EAI_SYSTEM
    std::string description;
};

// The link from a lookup worker back to the connection. The connection cuts it
// (owner = nullptr) when it abandons the attempt or is destroyed, so a late
// lookup never posts to an object that is gone.
struct LookupChannel {
    std::mutex mutex;
    TClientSocket* owner = nullptr;
};

struct TClientSocket::Attempt {
    std::shared_ptr<LookupChannel> lookup;
    int fd = -1; // the socket being connected, once the lookup is done
    std::unique_ptr<QSocketNotifier> connected;

    ~Attempt()
    {
        if (lookup) {
            std::lock_guard lock(lookup->mutex);
            lookup->owner = nullptr;
        }
        if (connected) {
            // It may be the very notifier whose signal is running now.
            connected->setEnabled(false);
            connected.release()->deleteLater();
        }
        if (fd >= 0)
            ::close(fd);
    }
};

// ---- TCustomWinSocket -------------------------------------------------------

void TCustomWinSocket::SendText(std::string_view text)
{
    if (!tcp_ || !live_ || text.empty())
        return;
    // QTcpSocket queues whatever the network does not take at once and sends it in order.
    tcp_->write(text.data(), static_cast<qint64>(text.size()));
}

std::string TCustomWinSocket::ReceiveText()
{
    if (!tcp_)
        return {};
    // Read straight into the text: a read can be megabytes, and a second copy of it
    // would be held at once.
    std::string text(static_cast<std::size_t>(std::max<qint64>(tcp_->bytesAvailable(), 0)), '\0');
    const qint64 got = text.empty() ? 0 : tcp_->read(text.data(), static_cast<qint64>(text.size()));
    text.resize(static_cast<std::size_t>(std::max<qint64>(got, 0)));
    return text;
}

std::string TCustomWinSocket::RemoteHost() const
{
    if (fd_ < 0)
        throw systemError(ENOTCONN, "getpeername");
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        throw systemError(errno, "getpeername");
    char name[NI_MAXHOST];
    // NI_NAMEREQD: an address without a name gives no name, never its numeric form.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, name, sizeof name, nullptr, 0, NI_NAMEREQD) != 0)
        return {};
    return name;
}

// ---- TClientSocket ----------------------------------------------------------

TClientSocket::TClientSocket(QObject* parent) : QObject(parent) {}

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

void TClientSocket::Open()
{
    if (active_)
        return;
    abandonAttempt();
    const unsigned generation = ++generation_;
    attempt_ = std::make_unique<Attempt>();
    auto channel = std::make_shared<LookupChannel>();
    channel->owner = this;
    attempt_->lookup = channel;

    // getaddrinfo blocks, so it runs on a worker of its own. The worker is detached:
    // a resolver that hangs must not hold up closing the program; its late answer
    // finds the channel cut and is dropped.
    auto lookup = [channel, host = host_, generation] {
        LookupResult result;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
        if (rc == 0 && found) {
            result.length = found->ai_addrlen;
            std::memcpy(&result.address, found->ai_addr, found->ai_addrlen);
        } else if (rc == EAI_SYSTEM) {
            result.code = errno ? errno : EIO;
            result.description = systemDescription(result.code);
        } else {
            result.code = rc != 0 ? rc : EAI_NONAME;
            result.description = ::gai_strerror(result.code);
        }
        if (found)
            ::freeaddrinfo(found);
        std::lock_guard lock(channel->mutex);
        if (TClientSocket* owner = channel->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, generation, result] { owner->lookupDone(generation, result); },
                Qt::QueuedConnection);
        }
    };
    try {
        std::thread(std::move(lookup)).detach();
    } catch (const std::system_error& e) {
        // The lookup cannot be started: the attempt ends here, as a closed one.
        attempt_.reset();
        ++generation_;
        if (OnDisconnect)
            OnDisconnect(*this, socket_);
        throw systemError(e.code().value(), "getaddrinfo");
    }
}

void TClientSocket::Close()
{
    if (!active_) {
        abandonAttempt();
        return;
    }
    active_ = false;
    ++generation_;
    socket_.live_ = false;
    socket_.tcp_->disconnect(this);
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

void TClientSocket::releaseConnection(bool flush)
{
    QTcpSocket* tcp = socket_.tcp_;
    socket_.tcp_ = nullptr;
    socket_.live_ = false;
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
            connect(tcp, &QAbstractSocket::disconnected, tcp, &QObject::deleteLater);
            return;
        }
    }
    // Otherwise Qt has already closed its descriptor, or closes it as the error
    // that ended the connection unwinds; the object itself must outlive the signal
    // that is running.
    tcp->deleteLater();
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

template<class Callback, class... Args>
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
        int code = result.code;
        const bool same = notifyError(ended, eeLookup, code);
        if (same)
            notify(ended, OnDisconnect);
        if (code != 0)
            report(std::make_exception_ptr(
                ESocketError(socketErrorText(result.description, code, "getaddrinfo"))));
        return;
    }

    sockaddr_storage address = result.address;
    const auto port = htons(static_cast<std::uint16_t>(port_ & 0xFFFF));
    if (address.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address)->sin_port = port;
    else if (address.ss_family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = port;

    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) {
        failAtOnce(cantCreateSocket());
        return;
    }
    attempt_->fd = fd;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), result.length) == 0) {
        established();
        return;
    }
    const int code = errno;
    if (code == EINPROGRESS) {
        attempt_->connected = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        connect(attempt_->connected.get(), &QSocketNotifier::activated, this, [this, generation] {
            if (generation != generation_ || !attempt_)
                return;
            attempt_->connected->setEnabled(false);
            int error = 0;
            socklen_t length = sizeof error;
            if (::getsockopt(attempt_->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            if (error == 0)
                established();
            else
                connectFailed(error);
        });
        return;
    }
    if (failsOnTheNetwork(code))
        connectFailed(code);
    else
        failAtOnce(systemError(code, "connect"));
}

void TClientSocket::connectFailed(int code)
{
    attempt_.reset();
    const unsigned ended = ++generation_;
    notifyError(ended, eeConnect, code);
    if (code != 0)
        report(std::make_exception_ptr(systemError(code, "connect")));
}

void TClientSocket::failAtOnce(const ESocketError& error)
{
    attempt_.reset();
    notify(++generation_, OnDisconnect);
    report(std::make_exception_ptr(error));
}

void TClientSocket::established()
{
    const int fd = attempt_->fd;
    // A second descriptor of the same socket outlives QTcpSocket's own, which Qt
    // closes as soon as it reads the end of the stream: through it the connection
    // still tells an orderly close from a reset, and its peer's address.
    const int spare = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0) {
        failAtOnce(systemError(errno, "socket"));
        return;
    }
    auto* tcp = new QTcpSocket(this);
    if (!tcp->setSocketDescriptor(fd, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        const int code = systemCodeOf(tcp->error());
        delete tcp;
        ::close(spare);
        failAtOnce(systemError(code, "socket"));
        return;
    }
    attempt_->fd = -1; // QTcpSocket owns it now
    attempt_.reset();

    const unsigned generation = generation_;
    connect(tcp, &QIODevice::readyRead, this, [this, generation] {
        if (generation == generation_)
            deliverRead(generation);
    });
    connect(tcp, &QAbstractSocket::errorOccurred, this, [this, generation](QAbstractSocket::SocketError error) {
        if (generation == generation_)
            connectionLost(generation, static_cast<int>(error));
    });
    // Normally errorOccurred comes first and has ended everything; this is the
    // fallback should Qt ever close without reporting an error.
    connect(tcp, &QAbstractSocket::disconnected, this, [this, generation] {
        if (generation == generation_)
            connectionLost(generation, static_cast<int>(QAbstractSocket::RemoteHostClosedError));
    });

    socket_.tcp_ = tcp;
    socket_.fd_ = spare;
    socket_.live_ = true;
    active_ = true;
    notify(generation, OnConnect);
}

bool TClientSocket::deliverRead(unsigned generation)
{
    if (socket_.tcp_ && socket_.tcp_->bytesAvailable() > 0)
        return notify(generation, OnRead);
    return true;
}

bool TClientSocket::wasReset() const
{
    tcp_info info{};
    socklen_t length = sizeof info;
    if (socket_.fd_ < 0 || ::getsockopt(socket_.fd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return false;
    // A FIN leaves the socket in CLOSE_WAIT until this side closes; a reset
    // takes it straight to CLOSE.
    return info.tcpi_state == TCP_CLOSE;
}

void TClientSocket::connectionLost(unsigned generation, int socketError)
{
    const auto error = static_cast<QAbstractSocket::SocketError>(socketError);
    QTcpSocket* tcp = socket_.tcp_;
    TErrorEvent event = eeGeneral;
    int code = 0;
    bool failed = true;
    const char* api = "recv";
    if (error == QAbstractSocket::RemoteHostClosedError) {
        failed = wasReset();
        event = eeDisconnect;
        code = ECONNRESET;
    } else if (tcp->bytesToWrite() > 0) {
        // Qt reports a failing send while the bytes it could not send are still queued.
        event = eeSend;
        code = systemCodeOf(error);
        api = "send";
    } else {
        event = eeReceive;
        code = systemCodeOf(error);
    }
    socket_.live_ = false;

    // Every byte that arrived is handed over before the connection ends.
    if (!deliverRead(generation))
        return;
    if (failed && !notifyError(generation, event, code))
        return;

    active_ = false;
    const unsigned ended = ++generation_;
    tcp->disconnect(this);
    notify(ended, OnDisconnect);
    if (socket_.tcp_ == tcp)
        releaseConnection(false);
    if (failed && code != 0)
        report(std::make_exception_ptr(systemError(code, api)));
}

} // namespace net
