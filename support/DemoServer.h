#pragma once
// The bundled demo server as a child process on a port it picks: the one launcher
// the tests and the benchmark share.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace support {

// The address-server program of this build, and the sample directory it has built in
// (as a file of the source tree, so a test can read what the server serves).
QString demoServerProgram();
QString sampleDataFile();

class DemoServer {
public:
    // Starts the program with --port 0 and the extra arguments; waitReady() then tells
    // the port. Its standard error goes to errorFile (a path, or QProcess::nullDevice()),
    // or to this process's own standard error when errorFile is empty. Several servers
    // can start at once. The child is killed when this process ends, however it ends.
    DemoServer(const QStringList& arguments = {}, const QString& program = demoServerProgram(),
               const QString& errorFile = QProcess::nullDevice());
    // Kills the process and waits for it.
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Reads the first line, "listening on 127.0.0.1:PORT", and returns the port. Throws
    // std::runtime_error when the server ends, says something else or says nothing
    // within the time.
    quint16 waitReady(int timeoutMs = 60'000);
    // 0 until waitReady() has read the port.
    quint16 port() const { return port_; }
    const QStringList& arguments() const { return arguments_; }
    // The server's process, for what it costs while a client runs against it.
    qint64 processId() const { return process_.processId(); }

private:
    QProcess process_;
    QStringList arguments_;
    quint16 port_ = 0;
};

} // namespace support
