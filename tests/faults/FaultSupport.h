#pragma once
// What the fault matrix and the soak run share: the demo server as a child process,
// what its sample directory holds (read from the file itself, not through the client),
// and a plain connection that fetches one answer the way the server sends it.
#include "Support.h"

#include "tests/common/DemoServer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

// One address-server process listening on 127.0.0.1 on a port of its own choosing,
// serving the sample directory with the given fault options; killed when it goes.
// A server that does not start is a failure of the test, and its port is 0.
class DemoServer {
public:
    explicit DemoServer(const QStringList& faults = {});

    quint16 port() const { return server_.port(); }

private:
    testsupport::DemoServer server_;
};

// The sample directory as the window should show it: the tree dumped as dumpTree()
// dumps a model, and each street's houses by its path "region/settlement/street".
struct SampleDirectory {
    QStringList tree;
    QMap<QString, QStringList> houses;
};
const SampleDirectory& sampleDirectory();

// Sends the request on a connection of its own and returns the answer's bytes, read
// until its last line repeats its first (empty after 10 s without that).
QByteArray fetchAnswer(quint16 port, const QByteArray& request);

// The text with every CR and LF taken out: what the log and the wire have in common
// however the bytes were cut into reads.
QString withoutBreaks(const QString& text);

// Runs the event loop until the condition holds or timeoutMs passes. Unlike
// QTest::qWaitFor it does not sleep between rounds, so a loop of thousands of
// loopback exchanges is not paced by the waiting.
bool waitBriefly(const std::function<bool()>& condition, int timeoutMs = 10'000);
