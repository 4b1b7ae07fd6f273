/*
 * Listens on the addresses and runs a Session for each client, all on one event loop. Bytes pass
 * from readRequests into the reader, serve takes complete requests out and has them answered, and
 * send and writeBlock put the answers on the socket in the way the faults ask for. When bytes have
 * gone out, written resumes what highWater had paused. Once finished_ is set, no more requests are
 * served and no new block is accepted, though pieces already queued still go out.
 */
#include "Server.h"

#include <QTcpSocket>

#include <cstdio>

#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace demo {

namespace {

// Requests wait unread while this much is queued for a client that does not read:
// a client asking for the tree in a loop must not grow the server without bound.
constexpr qint64 highWater = qint64{64} * 1024 * 1024;
// Nor may one that sends without reading: Qt stops reading from the socket (and TCP
// stops the sender) once this much waits unread.
constexpr qint64 readBuffer = qint64{1024} * 1024;

void logPeer(const QString& peer, const std::string& what)
{
    std::fprintf(stderr, "address-server: %s: %s\n", peer.toUtf8().constData(), what.c_str());
    std::fflush(stderr);
}

} // namespace

Server::Server(Responder& responder, Faults faults, QObject* parent)
    : QObject(parent), responder_(responder), faults_(faults)
{}

bool Server::listen(const QList<QHostAddress>& addresses, quint16 port, QString& error, QStringList& skipped)
{
    // The port that the first address got may be taken on another one; then the
    // search starts again, a bounded number of times.
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Destroying the listeners of the round before closes them, which frees their port.
        listeners_.clear();
        skipped.clear();
        bool portTaken = false;
        for (const QHostAddress& address : addresses) {
            auto listener = std::make_unique<QTcpServer>();
            const bool first = listeners_.empty();
            // With port 0 the system picks a port for the first address, and the later ones then
            // ask for that same number.
            if (listener->listen(address, first ? port : listeners_.front()->serverPort())) {
                QTcpServer* l = listener.get();
                connect(l, &QTcpServer::newConnection, this, [this, l] { accept(l); });
                listeners_.push_back(std::move(listener));
                continue;
            }
            if (first) {
                error = listener->errorString();
                return false;
            }
            // Only a port the system picked can be exchanged for another. If the given port is
            // taken on a later address, that address is skipped instead.
            if (port == 0 && listener->serverError() == QAbstractSocket::AddressInUseError) {
                portTaken = true;
                break;
            }
            skipped << address.toString() + ": " + listener->errorString();
        }
        if (!portTaken)
            return true;
    }
    listeners_.clear();
    error = "no port was free on every address";
    return false;
}

QList<QHostAddress> Server::addresses() const
{
    QList<QHostAddress> bound;
    for (const auto& listener : listeners_)
        bound << listener->serverAddress();
    return bound;
}

void Server::accept(QTcpServer* listener)
{
    // One signal can stand for several waiting connections, so the queue is emptied. Sessions
    // refer to this server's copy of the faults and are its children.
    while (QTcpSocket* socket = listener->nextPendingConnection())
        new Session(socket, responder_, faults_, this);
}

Session::Session(QTcpSocket* socket, Responder& responder, const Faults& faults, QObject* parent)
    : QObject(parent), socket_(socket), responder_(responder), faults_(faults)
{
    // Qt makes the socket a child of its listener; from here on it goes with the session.
    socket_->setParent(this);
    peer_ = socket_->peerAddress().toString() + ':' + QString::number(socket_->peerPort());
    socket_->setReadBufferSize(readBuffer);
    if (faults_.chunk > 0)
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1); // each piece its own segment
    holdTimer_.setSingleShot(true);
    // The exchange empties held_ before the write, so the answer is neither sent twice nor counted
    // twice in pendingBytes.
    connect(&holdTimer_, &QTimer::timeout, this, [this] { writeBlock(std::exchange(held_, {})); });
    openLineTimer_.setSingleShot(true);
    connect(&openLineTimer_, &QTimer::timeout, this, [this] {
        if (reader_.openLineEndsRequest()) {
            reader_.endOpenLine();
            serve();
        }
    });
    connect(socket_, &QTcpSocket::readyRead, this, &Session::readRequests);
    connect(socket_, &QTcpSocket::bytesWritten, this, &Session::written);
    // Deferred, because the signal can arrive while one of the session's own methods is still
    // running.
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    // Bytes that came before readyRead was connected would otherwise wait for the next ones.
    readRequests();
}

qint64 Session::pendingBytes() const
{
    qint64 n = socket_->bytesToWrite() + held_.size();
    for (const QByteArray& p : pieces_)
        n += p.size();
    return n;
}

void Session::readRequests()
{
    if (finished_ || pendingBytes() >= highWater)
        return; // taken up again from written()
    const QByteArray bytes = socket_->readAll();
    reader_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    serve();
}

void Session::serve()
{
    // The limit is checked before an answer is made, so a single large answer can still carry the
    // queue past it.
    while (!finished_ && pendingBytes() < highWater) {
        std::optional<Request> request = reader_.next();
        // Asked before the request is tested, so a cut is logged even while its request is
        // incomplete.
        if (const std::size_t cut = reader_.takeCutLines())
            logPeer(peer_, "cut " + std::to_string(cut) + " line(s) longer than " +
                               std::to_string(RequestReader::maxLine) + " bytes");
        if (!request) {
            // Starting a running timer sets it back to the full wait, so a client that is still
            // typing is not cut short.
            if (reader_.openLineEndsRequest())
                openLineTimer_.start(faults_.openLineMs);
            else
                openLineTimer_.stop();
            break;
        }
        std::string complaint;
        QByteArray answer = responder_.answer(*request, &complaint);
        if (!complaint.empty())
            logPeer(peer_, complaint);
        send(std::move(answer));
    }
}

void Session::send(QByteArray answer)
{
    if (faults_.twoAnswersInOneWrite) {
        if (held_.isEmpty()) {
            held_ = std::move(answer);
            holdTimer_.start(faults_.holdMs);
            return;
        }
        // The held answer goes in front, which keeps the order of the requests. held_ is empty
        // again, so a third answer starts a new pair.
        holdTimer_.stop();
        answer.prepend(std::exchange(held_, {}));
    }
    writeBlock(std::move(answer));
}

void Session::writeBlock(QByteArray block)
{
    if (finished_ || block.isEmpty())
        return;
    // The faults count blocks, not answers: when two answers were joined, the half is half of the
    // pair.
    if (faults_.resetMidAnswer) {
        finished_ = true;
        resetArmed_ = true;
        // A block of 7 bytes sends 3; the lower bound lets a block of 1 byte still send something.
        socket_->write(block.left(std::max<qsizetype>(1, block.size() / 2)));
        socket_->flush();
        resetWhenSent();
        return;
    }
    if (faults_.closeAfterAnswer) {
        finished_ = true;
        closeArmed_ = true;
    }
    if (faults_.chunk > 0) {
        // With pieces of 4 bytes, a block of 10 goes out as 4, 4 and 2.
        for (qsizetype at = 0; at < block.size(); at += faults_.chunk)
            pieces_.append(block.mid(at, faults_.chunk));
        // A running pump reaches the new pieces by itself; a second chain of timers would shorten
        // the pauses.
        if (!pumping_)
            pump();
    } else {
        socket_->write(block); // whole: one write per answer
    }
}

void Session::pump()
{
    if (pieces_.isEmpty()) {
        pumping_ = false;
        // The last bytesWritten may have come while pumping_ was still set, so a waiting close
        // gets its chance here.
        written();
        return;
    }
    pumping_ = true;
    socket_->write(pieces_.takeFirst());
    // Without the flush, Qt could gather several pieces into one write.
    socket_->flush();
    QTimer::singleShot(faults_.pauseMs, this, &Session::pump);
}

void Session::written()
{
    if (closeArmed_ && pieces_.isEmpty() && !pumping_ && socket_->bytesToWrite() == 0) {
        closeArmed_ = false;
        socket_->disconnectFromHost();
        return;
    }
    if (!finished_) {
        // Complete requests may already be in the reader from when the limit stopped the loop, so
        // they go first; then the socket is read again.
        serve();
        readRequests();
    }
}

void Session::resetWhenSent()
{
    if (!resetArmed_)
        return;
    // Reset only once the peer holds the half answer: a reset throws away whatever
    // is still unsent or unacknowledged. On loopback this takes a few milliseconds.
    int unacked = 0;
    const auto fd = static_cast<int>(socket_->socketDescriptor());
    // Unsent bytes can sit in Qt's buffer or in the kernel's queue, where SIOCOUTQ also counts
    // those not yet acknowledged. If the ioctl fails, the kernel's queue is taken as empty.
    const bool queued = socket_->bytesToWrite() > 0 || (ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked > 0);
    // With 1 ms between polls the wait ends after some two seconds, even if the peer never
    // acknowledges.
    if (queued && ++resetPolls_ < 2000) {
        socket_->flush();
        QTimer::singleShot(1, this, &Session::resetWhenSent);
        return;
    }
    resetArmed_ = false;
    const linger hard{1, 0}; // close with RST instead of FIN
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket_->abort();
    deleteLater();
}

} // namespace demo
