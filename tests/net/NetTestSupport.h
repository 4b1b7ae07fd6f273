#pragma once
// Real peers on the loopback interface and a client that records what its
// connection tells it, the way the main window's handlers would see it.
#include "net/ClientSocket.h"
#include "net/ConnectCommand.h"
#include "tests/common/LoopbackName.h"
#include "tests/common/RefusingPort.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cctype>
#include <cstdint>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace nettest {

// Every wait for the network is bounded by this; the loopback answers in far less.
inline constexpr int kWaitMs = 10000;
// How long a test listens for notifications that must not come.
inline constexpr int kQuietMs = 300;

using testsupport::loopbackName;

inline bool waitFor(const std::function<bool()>& done, int ms = kWaitMs)
{
    return QTest::qWaitFor(done, ms);
}

inline const char* eventName(net::TErrorEvent event)
{
    static const char* const names[] = {"eeGeneral",    "eeSend",   "eeReceive", "eeConnect",
                                        "eeDisconnect", "eeAccept", "eeLookup"};
    return names[event];
}

// A client as the main window binds it: the status text follows the connect and
// disconnect notifications, and the error handler clears the code unless told not to.
struct Client {
    net::TClientSocket socket;
    std::vector<std::string> events; // "connect", "read", "error eeX", "disconnect", "exception ..."
    std::vector<int> errorCodes;
    std::vector<bool> activeAtEvent;
    std::string received;
    std::string status{net::status::initial};
    bool leaveErrorCode = false;

    Client()
    {
        socket.OnConnect = [this](net::TClientSocket& sender, net::TCustomWinSocket& s) {
            record("connect", sender);
            status = net::status::connected(s.RemoteHost());
        };
        socket.OnDisconnect = [this](net::TClientSocket& sender, net::TCustomWinSocket&) {
            record("disconnect", sender);
            status = net::status::disconnected;
        };
        socket.OnRead = [this](net::TClientSocket& sender, net::TCustomWinSocket& s) {
            // One answer may take any number of reads; the order of kinds is what counts.
            if (events.empty() || events.back() != "read")
                record("read", sender);
            received += s.ReceiveText();
        };
        socket.OnError = [this](net::TClientSocket& sender, net::TCustomWinSocket&, net::TErrorEvent event, int& code) {
            record(std::string("error ") + eventName(event), sender);
            errorCodes.push_back(code);
            if (!leaveErrorCode)
                code = 0;
        };
        socket.OnException = [this](std::exception_ptr error) {
            try {
                std::rethrow_exception(std::move(error));
            } catch (const std::exception& e) {
                record(std::string("exception ") + e.what(), socket);
            }
        };
    }

    void record(std::string event, net::TClientSocket& sender)
    {
        events.push_back(std::move(event));
        activeAtEvent.push_back(sender.Active());
    }

    bool waitForEvents(std::size_t count, int ms = kWaitMs)
    {
        return waitFor([&] { return events.size() >= count; }, ms);
    }
};

// A QTcpServer on a loopback address and a port of the system's choosing.
class Server {
public:
    enum class Behaviour {
        collect,        // keeps every connection and what it sends
        answerAndClose, // sends `answer`, then closes in order
    };

    explicit Server(Behaviour behaviour = Behaviour::collect, const char* address = "127.0.0.1") : behaviour_(behaviour)
    {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] { accept(); });
        listening_ = server_.listen(QHostAddress(QString::fromLatin1(address)), 0);
    }

    bool listening() const { return listening_; }
    // Resets every connection that is still open.
    void resetAll()
    {
        for (QTcpSocket* peer : peers_) {
            // A zero linger time makes the close a reset instead of a FIN.
            const linger abortive{1, 0};
            ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            peer->abort();
        }
    }
    std::string port() const { return std::to_string(server_.serverPort()); }

    std::string answer;
    std::string received;
    int connections = 0;
    int closedByClient = 0;

private:
    void accept()
    {
        while (QTcpSocket* peer = server_.nextPendingConnection()) {
            ++connections;
            peer->setParent(&server_);
            switch (behaviour_) {
            case Behaviour::collect:
                peers_.push_back(peer);
                QObject::connect(peer, &QIODevice::readyRead, [this, peer] {
                    const QByteArray bytes = peer->readAll();
                    received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
                });
                QObject::connect(peer, &QAbstractSocket::disconnected, [this] { ++closedByClient; });
                break;
            case Behaviour::answerAndClose:
                peer->write(answer.data(), static_cast<qint64>(answer.size()));
                peer->disconnectFromHost();
                break;
            }
        }
    }

    Behaviour behaviour_;
    QTcpServer server_;
    std::vector<QTcpSocket*> peers_;
    bool listening_ = false;
};

using testsupport::RefusingPort;

// A row's name as a test name: letters and digits, everything else an underscore.
inline std::string rowName(const char* name)
{
    std::string id(name);
    for (char& c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return id;
}

} // namespace nettest
