#pragma once
// A server in the test on 127.0.0.1 that answers each request by a rule of the test's:
// for the cases the demo server never makes (identifiers not echoed, answers out of
// order or repeated, silence, a close in the middle of a batch).
#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

namespace querytest {

struct PeerRequest {
    QList<QByteArray> lines; // without their breaks
    int index = 0;           // counted from 0 over the connection
};

// The lines of a route answer as the demo server lays them out, the length given.
QByteArray routeAnswer(const QByteArray& id, const QList<QByteArray>& fields, const QByteArray& length);

class ScriptedPeer {
public:
    // What to send for a request; empty sends nothing. Called in order of arrival.
    using Rule = std::function<QByteArray(const PeerRequest&)>;

    explicit ScriptedPeer(Rule rule);
    quint16 port() const { return server_.serverPort(); }
    // After answering this many requests, close in order (or reset, with `reset`).
    void endAfter(int requests, bool reset = false)
    {
        endAfter_ = requests;
        reset_ = reset;
    }
    int requests() const { return requests_; }
    // Each reply goes out this long after its request has come, not at once.
    void delayReplies(int ms) { delayMs_ = ms; }
    // The most requests that were ever waiting for their reply at once.
    int mostOutstanding() const { return mostOutstanding_; }
    // Every byte received, in order.
    const QByteArray& received() const { return received_; }

private:
    void readFrom(QTcpSocket* socket);

    QTcpServer server_;
    Rule rule_;
    QByteArray buffer_, received_;
    int requests_ = 0;
    int endAfter_ = -1;
    int delayMs_ = 0;
    int replied_ = 0, mostOutstanding_ = 0;
    bool reset_ = false;
};

} // namespace querytest
