#pragma once
// The client connection: a non-blocking TCP client whose results arrive as
// notifications on the Qt event loop's thread, one at a time.
//
// Contract:
// - Open() looks the host up (Resolver.h), connects to each address found in turn
//   (Connector.h), and hands the connected socket to a QTcpSocket for the transfer.
// - Each notification belongs to one attempt or connection, counted by a
//   generation; once a notification closes or reopens the connection, nothing more
//   of the old one is delivered. An abandoned attempt notifies nothing.
// - No notification path destroys a QTcpSocket while one of its signals is still
//   being emitted: a socket that ends inside its own emission (a handler that runs a
//   nested event loop, say) is deleted only after every such emission has returned.
// - Errors that a notification raises go to OnException and never cross Qt's event
//   dispatch.
//
// QTcpSocket::connectToHost is not used, nor QHostInfo under it: the error report
// quotes the resolver's EAI_* code and the socket's errno with the name of the
// failing call, and Qt's own lookup and connect keep neither.
#include "protocol/Exception.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTcpSocket;

namespace net {

enum TClientType { ctNonBlocking };
enum TErrorEvent { eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup };

// Raised by the connection itself: "Can't create new socket / ..." and
// "Windows socket error / ...: %s (%d), on API ''%s''".
class ESocketError : public protocol::Exception {
public:
    using protocol::Exception::Exception;
};

// What became of the latest attempt or connection, for a status line that says why
// beside the notifications. Reported through OnProgress, which is no notification
// of the connection: it changes nothing and may not close or open it.
enum class TConnectionEvent {
    connecting, // an attempt has started
    connected,
    refused,        // every address refused
    hostNotFound,   // the name lookup failed
    noAnswer,       // the host did not answer: the connect timed out or it is unreachable
    closedByServer, // in order
    resetByServer,
    closedByClient, // Close(), an established connection or an attempt under way
    failed,         // any other failure; code says which
};

struct TConnectionProgress {
    TConnectionEvent event;
    std::string host; // as it was set
    int port;         // the port used: the low 16 bits
    int code;         // errno value or resolver code of a failure, else 0
};

class TClientSocket;

// The connection's socket object, handed to every notification.
class TCustomWinSocket {
public:
    // Queues every byte of text, sent in order as the network takes it; sends nothing
    // while no connection is established.
    void SendText(std::string_view text);
    // Every byte that has arrived and has not been read yet; may be empty. Inside the
    // read notification of a failed receive, it runs the error and disconnect
    // notifications first and gives "" (throwing ESocketError when the error handler
    // leaves a code).
    std::string ReceiveText();
    // How many bytes ReceiveText() would give now.
    std::size_t ReceiveLength() const;
    // ReceiveText() into the caller's memory, for a reader that keeps what it reads
    // where it reads it: at most count of the bytes that have arrived, how many were
    // read returned. A failed receive is reported as ReceiveText() reports it.
    std::size_t ReceiveBuf(char* buffer, std::size_t count);
    // The peer's host name by a reverse lookup of its address; "" when it has none
    // (never a numeric form). Blocks while the lookup runs. Throws ESocketError when
    // the peer's address cannot be read.
    std::string RemoteHost() const;

private:
    friend class TClientSocket;
    TClientSocket* owner_ = nullptr;
    QTcpSocket* tcp_ = nullptr; // the established connection, or null
    int fd_ = -1;               // a second descriptor of that connection's socket, or -1
    bool live_ = false;         // false once the connection has begun to end
    int receiveFailure_ = 0;    // errno value of a failed receive not yet reported, or 0
};

class Lookup;
class Connector;
struct LookupResult;
struct ConnectOutcome;

class TClientSocket : public QObject {
    Q_OBJECT
public:
    using TSocketNotifyEvent = std::function<void(TClientSocket& Sender, TCustomWinSocket& Socket)>;
    using TSocketErrorEvent =
        std::function<void(TClientSocket& Sender, TCustomWinSocket& Socket, TErrorEvent ErrorEvent, int& ErrorCode)>;

    explicit TClientSocket(QObject* parent = nullptr);
    ~TClientSocket() override;

    TClientType ClientType() const { return ctNonBlocking; }

    // Accepted while the connection is not active.
    void SetHost(std::string host);
    const std::string& Host() const { return host_; }
    // Only the low 16 bits are used.
    void SetPort(int port);
    int Port() const { return port_; }

    // True from the connect notification until the disconnect notification.
    bool Active() const { return active_; }
    // True from Open() until the attempt connects, fails or is abandoned.
    bool Connecting() const { return attempt_ != nullptr; }

    // Returns at once: the host is resolved by a name lookup whatever its form, each
    // address found is tried in turn, and OnConnect follows once one is established.
    // When every address fails, the notifications are those of the last one's
    // failure. An attempt still under way is abandoned and notifies nothing more.
    // Does nothing while the connection is active.
    void Open();
    // An established connection runs OnDisconnect inside this call, then closes; an
    // attempt under way is abandoned.
    void Close();

    TCustomWinSocket& Socket() { return socket_; }

    TSocketNotifyEvent OnConnect, OnDisconnect, OnRead;
    // Leaving ErrorCode at 0 silences the error; otherwise the connection raises it.
    TSocketErrorEvent OnError;
    // Every error raised while a notification runs ends up here, so that none
    // crosses Qt's event dispatch.
    std::function<void(std::exception_ptr)> OnException;
    // The latest event of the attempt or connection (TConnectionEvent).
    std::function<void(const TConnectionProgress&)> OnProgress;

private:
    friend class TCustomWinSocket;

    std::string host_;
    int port_ = 1024;
    bool active_ = false;
    TCustomWinSocket socket_;
    // Counts every start and end of an attempt or a connection, so that anything
    // arriving for an earlier one is recognised and dropped.
    unsigned generation_ = 0;
    struct Attempt;
    std::unique_ptr<Attempt> attempt_; // the lookup or connect under way, or null
    // Handlers of QTcpSocket signals now on the stack, and the sockets whose deletion
    // waits until none is.
    int emitting_ = 0;
    std::vector<QTcpSocket*> retired_;
    class Emitting;

    void abandonAttempt();
    void lookupDone(unsigned generation, const LookupResult& result);
    void connectDone(unsigned generation, const ConnectOutcome& outcome);
    void connectFailed(int code);
    void failAtOnce(const ESocketError& error, int code, bool closesSocket);
    void established(int fd);
    bool deliverRead(unsigned generation);
    void connectionLost(unsigned generation, int socketError);
    // The error and disconnect notifications of a failed receive; the code the error
    // handler left, to be raised.
    int receiveFailed();
    // Ends the connection: the error notification when there is an error, then the
    // disconnect. Returns the code the error handler left, 0 when it cleared it, when
    // there was no error, or when a notification took the connection over.
    int endConnection(unsigned generation, TConnectionEvent what, std::optional<TErrorEvent> error, int code);
    void releaseConnection(bool flush);
    void retire(QTcpSocket* tcp);
    void progress(TConnectionEvent event, int code = 0);
    // Runs a user notification; whatever it throws goes to OnException. False when
    // the notification closed or reopened the connection.
    template <class Callback, class... Args>
    bool notify(unsigned generation, const Callback& callback, Args&&... args);
    bool notifyError(unsigned generation, TErrorEvent event, int& code);
    void report(std::exception_ptr error);
};

} // namespace net
