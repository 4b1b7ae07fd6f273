/*
 * Both overloads come down to one loop. The child gets its whole input at once, its output gathers
 * in a local buffer as the event loop delivers it, and an empty Ran comes back when it does not
 * start or overruns the time.
 */
#include "QueryRun.h"

#include "tests/common/Wait.h"

namespace querytest {

QString queryProgram()
{
    return QStringLiteral(ADDRESS_QUERY_PROGRAM);
}

Ran runQuery(const QStringList& args, const QByteArray& input, int timeoutMs)
{
    return runQuery(args, input, timeoutMs, {});
}

Ran runQuery(const QStringList& args, const QByteArray& input, int timeoutMs,
             const std::function<void(const QByteArray& outSoFar)>& whileRunning)
{
    QProcess p;
    QByteArray out;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { out += p.readAllStandardOutput(); });
    p.start(queryProgram(), args);
    if (!p.waitForStarted(10'000))
        return {};
    p.write(input);
    // Ends the child's standard input once the queued bytes are written; a program reading to the
    // end would wait for more.
    p.closeWriteChannel();
    const bool ended = testsupport::waitFor(
        [&] {
            if (whileRunning)
                whileRunning(out);
            return p.state() == QProcess::NotRunning;
        },
        timeoutMs);
    if (!ended) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // Takes the output that no readyRead has delivered yet.
    out += p.readAllStandardOutput();
    Ran r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = out.toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

} // namespace querytest
