/*
 * Launches the server in the constructor without waiting for it, and leaves learning the port to
 * waitReady(). That call reads the first output line and keeps the port in port_, which later
 * calls return at once. The destructor kills a child that is still running.
 */
#include "DemoServer.h"

#include <QDeadlineTimer>

#include <sys/prctl.h>

#include <csignal>

#include <algorithm>
#include <stdexcept>

namespace support {

QString demoServerProgram()
{
    return QStringLiteral(DEMO_SERVER_PROGRAM);
}

QString sampleDataFile()
{
    return QStringLiteral(SAMPLE_DATA_FILE);
}

DemoServer::DemoServer(const QStringList& arguments, const QString& program, const QString& errorFile)
    : arguments_(arguments)
{
    if (errorFile.isEmpty())
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    else
        process_.setStandardErrorFile(errorFile);
    // Ends with its parent however the parent ends, a crash or a kill included, so no
    // failed test or killed benchmark leaves a server behind.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The error channel and the modifier must be set before this, since start() applies them to
    // the new child.
    process_.start(program, QStringList{"--port", "0"} + arguments);
}

DemoServer::~DemoServer()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5'000);
    }
}

quint16 DemoServer::waitReady(int timeoutMs)
{
    if (port_)
        return port_;
    const QString what = "address-server " + arguments_.join(' ');
    if (!process_.waitForStarted(timeoutMs))
        throw std::runtime_error((what + ": cannot start: " + process_.errorString()).toStdString());
    // Counted from here, after the wait for the start, so the whole call can take up to twice
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    while (!process_.canReadLine()) {
        if (deadline.hasExpired() || process_.state() == QProcess::NotRunning)
            throw std::runtime_error((what + ": did not report its port").toStdString());
        // Output may arrive without a whole line, so each wake goes back to the checks above.
        process_.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    }
    const QString line = QString::fromLatin1(process_.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on 127.0.0.1:");
    bool ok = false;
    const uint port = line.startsWith(prefix) ? line.mid(prefix.size()).toUInt(&ok) : 0;
    // The range is checked before narrowing to quint16, where 65536 would become 0, the value that
    // means no port yet.
    if (!ok || port == 0 || port > 65535)
        throw std::runtime_error((what + ": unexpected first line: " + line).toStdString());
    port_ = quint16(port);
    return port_;
}

} // namespace support
