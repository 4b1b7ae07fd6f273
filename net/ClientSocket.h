#pragma once
// The client connection: a non-blocking TCP client over QTcpSocket whose results
// arrive as notifications on the Qt event loop's thread, one at a time.
#include "protocol/Exception.h"

#include <QObject>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

class TClientSocket;

// The connection's socket object, handed to every notification.
class TCustomWinSocket {
public:
    // Queues every byte of text, sent in order as the network takes it; sends nothing
    // while no connection is established.
    void SendText(std::string_view text);
    // Every byte that has arrived and has not been read yet; may be empty.
    std::string ReceiveText();
    // The peer's host name by a reverse lookup of its address; "" when it has none
    // (never a numeric form). Blocks while the lookup runs. Throws ESocketError when
    // the peer's address cannot be read.
    std::string RemoteHost() const;

private:
    friend class TClientSocket;
    QTcpSocket* tcp_ = nullptr; // the established connection, or null
    int fd_ = -1;               // a second descriptor of that connection's socket, or -1
    bool live_ = false;         // false once the connection has begun to end
};

struct LookupResult;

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

    // Returns at once: the host is resolved by a name lookup whatever its form, the
    // first address found is used, and OnConnect follows once established. An attempt
    // still under way is abandoned and notifies nothing more. Does nothing while the
    // connection is active.
    void Open();
    // An established connection runs OnDisconnect inside this call, then closes.
    void Close();

    TCustomWinSocket& Socket() { return socket_; }

    TSocketNotifyEvent OnConnect, OnDisconnect, OnRead;
    // Leaving ErrorCode at 0 silences the error; otherwise the connection raises it.
    TSocketErrorEvent OnError;
    // Every error raised while a notification runs ends up here, so that none
    // crosses Qt's event dispatch.
    std::function<void(std::exception_ptr)> OnException;

private:
    std::string host_;
    int port_ = 1024;
    bool active_ = false;
    TCustomWinSocket socket_;
    // Counts every start and end of an attempt or a connection, so that anything
    // arriving for an earlier one is recognised and dropped.
    unsigned generation_ = 0;
    struct Attempt;
    std::unique_ptr<Attempt> attempt_; // the lookup or connect under way, or null

    void abandonAttempt();
    void lookupDone(unsigned generation, const LookupResult& result);
    void connectFailed(int code);
    void failAtOnce(const ESocketError& error);
    void established();
    bool deliverRead(unsigned generation);
    bool wasReset() const;
    void connectionLost(unsigned generation, int socketError);
    void releaseConnection(bool flush);
    // Runs a user notification; whatever it throws goes to OnException. False when
    // the notification closed or reopened the connection.
    template<class Callback, class... Args>
    bool notify(unsigned generation, const Callback& callback, Args&&... args);
    bool notifyError(unsigned generation, TErrorEvent event, int& code);
    void report(std::exception_ptr error);
};

} // namespace net
