#include "ScriptedPeer.h"

#include <QHostAddress>
#include <QTimer>

#include <algorithm>

#include <sys/socket.h>

namespace querytest {

QByteArray routeAnswer(const QByteArray& id, const QList<QByteArray>& fields, const QByteArray& length)
{
    QByteArray out = id + "\r\nROUTE\r\n";
    for (const QByteArray& f : fields)
        out += f + "\r\n";
    return out + length + "\r\n" + id + "\r\n";
}

ScriptedPeer::ScriptedPeer(Rule rule) : rule_(std::move(rule))
{
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            s->setParent(&server_);
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { readFrom(s); });
        }
    });
}

void ScriptedPeer::readFrom(QTcpSocket* socket)
{
    const QByteArray bytes = socket->readAll();
    received_ += bytes;
    buffer_ += bytes;
    for (;;) {
        // The tool ends every line with CR LF; the command says how many there are.
        const QList<QByteArray> lines = buffer_.split('\n');
        if (lines.size() < 3)
            return;
        const QByteArray command = lines[1].trimmed().toLower();
        const int count = command == "rct" ? 2 : command == "rcth" ? 5 : 10;
        if (lines.size() <= count)
            return;
        PeerRequest request;
        request.index = requests_;
        qsizetype used = 0;
        for (int i = 0; i < count; ++i) {
            used += lines[i].size() + 1;
            request.lines.push_back(lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0));
        }
        buffer_.remove(0, used);
        ++requests_;
        mostOutstanding_ = std::max(mostOutstanding_, requests_ - replied_);
        const QByteArray reply = rule_(request);
        if (delayMs_ > 0) {
            QTimer::singleShot(delayMs_, socket, [this, socket, reply] {
                ++replied_;
                if (!reply.isEmpty())
                    socket->write(reply);
            });
            continue;
        }
        ++replied_;
        if (!reply.isEmpty())
            socket->write(reply);
        if (requests_ == endAfter_) {
            if (reset_) {
                // A linger of zero makes the close a reset.
                socket->flush();
                const linger now{1, 0};
                ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now);
                socket->abort();
            } else {
                // Half closed: the end of the stream goes out, and what the client
                // still sends is read, so that no reset follows the close.
                socket->flush();
                ::shutdown(int(socket->socketDescriptor()), SHUT_WR);
            }
            return;
        }
    }
}

} // namespace querytest
