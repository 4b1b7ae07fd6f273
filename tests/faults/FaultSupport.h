#pragma once
// What the fault matrix and the soak run share: the demo server as a child process,
// what its sample directory holds (read from the file itself, not through the client),
// and a plain connection that fetches one answer the way the server sends it.
#include "Support.h"

#include "tests/common/StartedDemoServer.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The demo server of the sample directory with the given fault options; its notes on
// bad requests show in the test's output.
class SampleServer : public testsupport::StartedDemoServer {
public:
    explicit SampleServer(const QStringList& faults = {})
        : StartedDemoServer(testsupport::sampleServerArguments(faults), QString())
    {}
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
