#pragma once
// The bundled demo server as a child process on 127.0.0.1, on a port it picks.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace bench {

class DemoServer {
public:
    // Starts the program with --listen 127.0.0.1 --port 0 and the extra arguments;
    // waitReady() then tells the port. Several servers can start at once.
    DemoServer(const QString& program, const QStringList& arguments);
    // Kills the process and waits for it.
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Reads the "listening on 127.0.0.1:PORT" line. Throws std::runtime_error when the
    // server ends or says nothing within the time.
    quint16 waitReady(int timeoutMs = 60'000);
    quint16 port() const { return port_; }
    const QStringList& arguments() const { return arguments_; }

private:
    QProcess process_;
    QStringList arguments_;
    quint16 port_ = 0;
};

} // namespace bench
