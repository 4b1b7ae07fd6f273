#include "FaultSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>
#include <QTimer>

DemoServer::DemoServer(const QStringList& faults)
{
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(ADDRESS_SERVER),
                   QStringList{"--port", "0", "--data", QStringLiteral(SAMPLE_DATA_FILE)} + faults);
    if (!process_.waitForStarted(10'000)) {
        ADD_FAILURE() << "address-server did not start";
        return;
    }
    // Its first line of output, once it serves: "listening on 127.0.0.1:PORT".
    QByteArray out;
    QDeadlineTimer deadline(10'000);
    while (!out.contains('\n') && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(100);
        out += process_.readAllStandardOutput();
    }
    const QString line = QString::fromUtf8(out.left(out.indexOf('\n')));
    const QRegularExpressionMatch m = QRegularExpression("^listening on 127\\.0\\.0\\.1:([0-9]+)$").match(line);
    if (m.hasMatch())
        port_ = m.captured(1).toUShort();
    else
        ADD_FAILURE() << "address-server said: " << line.toStdString();
}

DemoServer::~DemoServer()
{
    process_.kill();
    process_.waitForFinished(10'000);
}

const SampleDirectory& sampleDirectory()
{
    static const SampleDirectory dir = [] {
        SampleDirectory d;
        QFile file(QStringLiteral(SAMPLE_DATA_FILE));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ADD_FAILURE() << "cannot read " << SAMPLE_DATA_FILE;
            return d;
        }
        QString region, settlement;
        for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
            if (raw.trimmed().isEmpty() || raw.startsWith('#'))
                continue;
            const qsizetype level = raw.size() - QString(raw).remove(QRegularExpression("^\t+")).size();
            QString name = raw.mid(level);
            if (level == 0) {
                region = name.trimmed();
                d.tree << region;
            } else if (level == 1) {
                settlement = name.section(QStringLiteral(" @"), 0, 0).trimmed();
                d.tree << "  " + settlement;
            } else {
                const QString street = name.section(':', 0, 0).trimmed();
                d.tree << "    " + street;
                QStringList houses;
                for (const QString& h : name.section(':', 1).split(',', Qt::SkipEmptyParts))
                    houses << h.trimmed();
                d.houses.insert(region + '/' + settlement + '/' + street, houses);
            }
        }
        return d;
    }();
    return dir;
}

QByteArray fetchAnswer(quint16 port, const QByteArray& request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10'000))
        return {};
    socket.write(request);
    QByteArray answer;
    QDeadlineTimer deadline(10'000);
    while (!deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
        const qsizetype firstEnd = answer.indexOf("\r\n");
        if (firstEnd > 0 && answer.size() > firstEnd + 2 && answer.endsWith("\r\n" + answer.left(firstEnd) + "\r\n"))
            return answer;
    }
    return {};
}

QString withoutBreaks(const QString& text)
{
    QString out = text;
    out.remove('\r');
    out.remove('\n');
    return out;
}

bool waitBriefly(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // Wakes the blocking wait below even when nothing else happens.
    QTimer tick;
    tick.start(20);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
