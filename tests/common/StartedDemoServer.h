#pragma once
// The demo server as a test uses it: started and ready, or the test has failed.
#include "support/DemoServer.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// One address-server process on 127.0.0.1 and a port of its own choosing, killed
// when the object goes. A server that does not get ready is a failure of the test,
// and its port is 0. errorFile is as for DemoServer.
class StartedDemoServer {
public:
    explicit StartedDemoServer(const QStringList& arguments = {}, const QString& errorFile = QProcess::nullDevice());

    quint16 port() const { return server_.port(); }

private:
    support::DemoServer server_;
};

// The arguments that serve the sample directory, with fault options after them.
QStringList sampleServerArguments(const QStringList& faults = {});

} // namespace testsupport
