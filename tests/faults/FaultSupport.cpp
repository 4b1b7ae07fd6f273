/*
 * Supplies what the fault tests compare the window with: the sample data file parsed into indented
 * tree lines and houses by street, and whole answers fetched over a separate blocking socket.
 */
#include "FaultSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTcpSocket>

const SampleDirectory& sampleDirectory()
{
    // Parsed once per process; after a failed open the empty result is kept too.
    static const SampleDirectory dir = [] {
        SampleDirectory d;
        QFile file(support::sampleDataFile());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ADD_FAILURE() << "cannot read " << file.fileName().toStdString();
            return d;
        }
        QString region, settlement;
        for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
            if (raw.trimmed().isEmpty() || raw.startsWith('#'))
                continue;
            // Leading tabs give the depth: "\t\tx" has 3 characters, 1 without its tabs, so level
            // 2.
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
        // A timeout here only starts another round; the 10 s deadline ends the loop.
        socket.waitForReadyRead(100);
        answer += socket.readAll();
        const qsizetype firstEnd = answer.indexOf("\r\n");
        // Complete when the first line returns as the last: "124\r\n" opens, "\r\n124\r\n" closes.
        // An empty first line never matches.
        if (firstEnd > 0 && answer.size() > firstEnd + 2 && answer.endsWith("\r\n" + answer.left(firstEnd) + "\r\n"))
            return answer;
    }
    return {};
}

QString withoutBreaks(const QString& text)
{
    // Dropping CR and LF alike lets CR LF text equal the log's bare LF.
    QString out = text;
    out.remove('\r');
    out.remove('\n');
    return out;
}
