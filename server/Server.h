#pragma once
// The TCP side: accepts clients and runs one session per connection on the event
// loop, with the faults a test can ask for.
#include "RequestReader.h"
#include "Responder.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>

#include <memory>
#include <vector>

class QTcpSocket;

namespace demo {

// Ways to misbehave, each off by default.
struct Faults {
    int chunk = 0;                     // > 0: each answer goes out in writes of this many bytes
    int pauseMs = 0;                   // between those writes
    bool closeAfterAnswer = false;     // close the connection once the first answer is out
    bool resetMidAnswer = false;       // send half of the first answer, then reset the connection
    bool twoAnswersInOneWrite = false; // hold an answer until the next one and write both at once
    // A held answer with no next one goes out alone after this long.
    int holdMs = 500;
    // A request missing only the break after its last line is served after this
    // long without more bytes (a route typed by hand often ends without one).
    int openLineMs = 300;
};

class Server : public QObject {
    Q_OBJECT
public:
    Server(Responder& responder, Faults faults, QObject* parent = nullptr);

    // Starts listening on every address, all on one port: the given one, or with
    // port 0 one that is free on all of them. The first address must be bound, or
    // listen returns false and sets error. A later address that cannot be bound is
    // left out and named in `skipped` with the reason (::1 where IPv6 is off).
    bool listen(const QList<QHostAddress>& addresses, quint16 port, QString& error, QStringList& skipped);
    quint16 port() const { return listeners_.empty() ? 0 : listeners_.front()->serverPort(); }
    // The addresses listened on, the first one first.
    QList<QHostAddress> addresses() const;

private:
    void accept(QTcpServer* listener);

    Responder& responder_;
    Faults faults_;
    std::vector<std::unique_ptr<QTcpServer>> listeners_;
};

// One client's connection: reads requests, writes answers in order, never closes on
// bad input. Deletes itself when the connection ends.
class Session : public QObject {
    Q_OBJECT
public:
    Session(QTcpSocket* socket, Responder& responder, const Faults& faults, QObject* parent);

private:
    void readRequests();
    void serve();
    void send(QByteArray answer);
    void writeBlock(QByteArray block);
    void pump();
    void written();
    void resetWhenSent();
    qint64 pendingBytes() const;

    QTcpSocket* socket_;
    Responder& responder_;
    const Faults& faults_;
    QString peer_;
    RequestReader reader_;
    bool finished_ = false;   // no more answers: closing or resetting
    bool resetArmed_ = false; // the half answer is queued; reset once it is delivered
    int resetPolls_ = 0;
    bool closeArmed_ = false;  // close once everything queued is out
    QList<QByteArray> pieces_; // chunked writes not yet made
    bool pumping_ = false;
    QByteArray held_;
    QTimer holdTimer_;
    QTimer openLineTimer_;
};

} // namespace demo
