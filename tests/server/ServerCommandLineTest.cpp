// The real address-server process's command line: its help, bad arguments, a port
// in use.
#include "ServerSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace servertest;

struct RunResult {
    // A run that had to be killed returns the defaults, and -1 matches neither the 0 nor the 1 the
    // tests expect, so a server that hangs fails them.
    int exitCode = -1;
    std::string out, err;
};

RunResult runServer(const QStringList& args)
{
    QProcess p;
    p.start(support::demoServerProgram(), args);
    p.waitForFinished(5000);
    // The state decides, not the result of the wait: a server that took its arguments and went on
    // serving is still running after five seconds. It is killed and waited for again, so that no
    // process outlives the call.
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(ServerCommandLine, HelpNamesEveryOption)
{
    const RunResult r = runServer({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* option : {"--listen", "--port", "--data", "--generate", "--chunk", "--pause-ms",
                               "--close-after-answer", "--reset-mid-answer", "--two-answers-in-one-write"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(ServerCommandLine, BadArgumentsFailWithAMessage)
{
    struct Row {
        QStringList args;
        const char* message;
    };
    // Each row breaks one rule: three numbers where the working calls pass four, a port above
    // 65535, a port that is no number, a chunk of zero, two options that do not go together. The
    // message is looked for as a part of stderr.
    for (const Row& r : {Row{{"--generate", "1,2,3"}, "--generate wants"}, Row{{"--port", "70000"}, "--port wants"},
                         Row{{"--port", "x"}, "--port wants"}, Row{{"--data", "/nonexistent/x.txt"}, "cannot read"},
                         Row{{"--listen", "localhost"}, "--listen wants"}, Row{{"--chunk", "0"}, "--chunk wants"},
                         Row{{"--generate", "1,1,1,1", "--data", "x"}, "exclude each other"}}) {
        const RunResult res = runServer(r.args);
        EXPECT_EQ(res.exitCode, 1) << r.args.join(' ').toStdString();
        EXPECT_NE(res.err.find(r.message), std::string::npos) << res.err;
    }
}

TEST(ServerCommandLine, PortInUseIsReportedAndFails)
{
    // This server must live to the end of the test, as it is what holds the port the second
    // process asks for.
    Server first;
    ASSERT_NE(first.port(), 0);
    const RunResult r = runServer({"--port", QString::number(first.port())});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("cannot listen on 127.0.0.1 port " + std::to_string(first.port())), std::string::npos)
        << r.err;
}

} // namespace
