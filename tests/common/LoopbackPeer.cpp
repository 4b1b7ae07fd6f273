/*
 * Plays the server's end of TCP connections for a test, driven by Qt signals. accept() takes each
 * connection and attaches the handlers that gather its bytes and count its close. Sending and
 * closing act on the latest connection, held by a QPointer that turns null once the socket is
 * destroyed.
 */
#include "LoopbackPeer.h"

#include "Wait.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace testsupport {

LoopbackPeer::LoopbackPeer(const char* address)
{
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    server_.listen(QHostAddress(QString::fromLatin1(address)), 0);
}

void LoopbackPeer::accept()
{
    // One newConnection signal may stand for several waiting connections, so all are taken.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++connections_;
        socket->setParent(&server_);
        latest_ = socket;
        peers_.emplace_back(socket);
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket] { received_ += socket->readAll(); });
        if (answer_) {
            // Connected before the close is started, since disconnectFromHost() may emit
            // disconnected at once when nothing is left to write.
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { ++closedHere_; });
            socket->write(*answer_);
            socket->disconnectFromHost();
        } else {
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, [this] { ++closedByClient_; });
        }
    }
}

void LoopbackPeer::send(const QByteArray& bytes)
{
    if (latest_ == nullptr) {
        // Said here, where the script went wrong, not by a wait that times out later.
        ADD_FAILURE() << "the peer has no connection to send to";
        return;
    }
    latest_->write(bytes);
    latest_->flush();
}

void LoopbackPeer::closeInOrder()
{
    if (latest_ != nullptr)
        latest_->disconnectFromHost();
}

void LoopbackPeer::resetOne(QTcpSocket& socket)
{
    // A zero linger time makes the close a reset instead of a FIN.
    const linger abortive{1, 0};
    ::setsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    // The option must be set before this, as abort() closes the descriptor.
    socket.abort();
}

void LoopbackPeer::reset()
{
    if (latest_ != nullptr)
        resetOne(*latest_);
}

void LoopbackPeer::resetAll()
{
    // Destroyed sockets stay in the list as null entries, hence the check.
    for (const QPointer<QTcpSocket>& peer : peers_)
        if (peer != nullptr && peer->state() == QAbstractSocket::ConnectedState)
            resetOne(*peer);
}

bool LoopbackPeer::waitForReceived(qsizetype size)
{
    return waitFor([&] { return received_.size() >= size; });
}

} // namespace testsupport
