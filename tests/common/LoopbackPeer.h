#pragma once
// A TCP peer in the test on a loopback address (127.0.0.1 or ::1) and a port of the
// system's choosing: it keeps every connection and what it sends, sends what the
// test tells it to, closes in order or resets. Everything runs on the event loop.
#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class LoopbackPeer {
public:
    // "127.0.0.1" or "::1". Whether it listens is listening()'s to tell: a machine
    // may have no ::1.
    explicit LoopbackPeer(const char* address = "127.0.0.1");

    bool listening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    std::string portText() const { return std::to_string(port()); }

    // Every connection accepted from now on is sent these bytes at once and then
    // closed in order.
    void answerEachAndClose(QByteArray answer) { answer_ = std::move(answer); }

    // The latest connection is open.
    bool hasPeer() const { return latest_ != nullptr && latest_->state() == QAbstractSocket::ConnectedState; }
    // Sends to the latest connection.
    void send(const QByteArray& bytes);
    // Closes the latest connection in order (a FIN once the bytes queued are sent).
    void closeInOrder();
    // Resets the latest connection, or every connection still open.
    void reset();
    void resetAll();

    // Every byte received, from every connection, in order of arrival.
    const QByteArray& received() const { return received_; }
    void clearReceived() { received_.clear(); }
    // Waits until at least size bytes have arrived.
    bool waitForReceived(qsizetype size);

    int connections() const { return connections_; }
    // Connections the other end closed.
    int closedByClient() const { return closedByClient_; }
    // Connections that answerEachAndClose closed, once the close is complete.
    int closedHere() const { return closedHere_; }

private:
    void accept();
    static void resetOne(QTcpSocket& socket);

    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> peers_;
    QPointer<QTcpSocket> latest_;
    std::optional<QByteArray> answer_;
    QByteArray received_;
    int connections_ = 0;
    int closedByClient_ = 0;
    int closedHere_ = 0;
};

} // namespace testsupport
