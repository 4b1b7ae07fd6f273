// The real address-client program asked --help and --version: it prints and ends
// before it needs a display, so before any window could open. The demo server in the
// same package answers --version the same way.
#include "tests/common/NamedRow.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace {

using testsupport::PrintTo;

#ifdef ADDRESS_CLIENT

struct Question {
    const char* name;
    const char* program;
    const char* argument;
    const char* answerStart;
};

class CommandLine : public ::testing::TestWithParam<Question> {};

TEST_P(CommandLine, PrintsAndEndsWithoutADisplay)
{
    const Question& q = GetParam();
    QProcess client;
    // With the X platform and no display, opening the application would fail at once.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    client.setProcessEnvironment(env);
    client.start(q.program, {q.argument});
    ASSERT_TRUE(client.waitForFinished(10'000));
    const QString out = QString::fromUtf8(client.readAllStandardOutput());
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    EXPECT_TRUE(out.startsWith(q.answerStart)) << out.toStdString();
    EXPECT_TRUE(out.endsWith('\n'));
    EXPECT_EQ(client.readAllStandardError(), QByteArray());
}

INSTANTIATE_TEST_SUITE_P(
    AddressClient, CommandLine,
    ::testing::Values(Question{"Help", ADDRESS_CLIENT, "--help", "Usage: address-client [--help | --version]\n"},
                      Question{"Version", ADDRESS_CLIENT, "--version", "address-client " ADDRESS_CLIENT_VERSION "\n"},
                      Question{"ServerVersion", ADDRESS_SERVER, "--version",
                               "address-server " ADDRESS_CLIENT_VERSION "\n"}),
    testsupport::rowName);

#endif

} // namespace
