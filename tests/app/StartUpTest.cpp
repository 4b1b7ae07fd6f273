// The real address-client program asked --help and --version: it prints and ends
// before it needs a display, so before any window could open. The demo server in the
// same package answers --version the same way. Every program of the project refuses
// an option it does not know the same way too: Qt's parser's message, exit status 1.
#include "tests/common/NamedRow.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

// The programs under test are named by the build; without them there is nothing to run.
#if !defined(ADDRESS_CLIENT) || !defined(ADDRESS_SERVER) || !defined(ADDRESS_CLIENT_VERSION)
#error "the build names the programs: ADDRESS_CLIENT, ADDRESS_SERVER and ADDRESS_CLIENT_VERSION"
#endif

namespace {

using testsupport::PrintTo;

struct Question {
    const char* name;
    const char* program;
    const char* argument;
    const char* answerStart;
};

class CommandLine : public ::testing::TestWithParam<Question> {};

// With the X platform and no display, opening the application would fail at once.
void startWithoutADisplay(QProcess& process, const char* program, const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(env);
    process.start(program, arguments);
}

TEST_P(CommandLine, PrintsAndEndsWithoutADisplay)
{
    const Question& q = GetParam();
    QProcess client;
    startWithoutADisplay(client, q.program, QString::fromUtf8(q.argument).split(' '));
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
                               "address-server " ADDRESS_CLIENT_VERSION "\n"},
                      // Qt's own options are Qt's, not unknown ones.
                      Question{"QtsOwnOptionPassesThrough", ADDRESS_CLIENT, "-platform offscreen --version",
                               "address-client " ADDRESS_CLIENT_VERSION "\n"}),
    testsupport::rowName);

struct Refusal {
    const char* name;
    const char* program;
    const char* arguments; // separated by blanks
    const char* error;     // all of standard error
};

class Refused : public ::testing::TestWithParam<Refusal> {};

TEST_P(Refused, WithQtsMessageOnStandardErrorAndStatusOne)
{
    const Refusal& r = GetParam();
    QProcess program;
    startWithoutADisplay(program, r.program, QString::fromUtf8(r.arguments).split(' '));
    ASSERT_TRUE(program.waitForFinished(10'000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_EQ(program.readAllStandardError().toStdString(), r.error);
    EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
}

const Refusal kRefusals[] = {
    {"ClientUnknownLongOption", ADDRESS_CLIENT, "--bogus", "address-client: Unknown option 'bogus'.\n"},
    {"ClientUnknownShortOption", ADDRESS_CLIENT, "-x", "address-client: Unknown option 'x'.\n"},
    // Refused even where a known one comes first: nothing is half done.
    {"ClientUnknownAfterAKnownOne", ADDRESS_CLIENT, "--version --bogus", "address-client: Unknown option 'bogus'.\n"},
    {"ClientValueMissing", ADDRESS_CLIENT, "-style", "address-client: Missing value after '-style'.\n"},
    {"ClientArgument", ADDRESS_CLIENT, "localhost", "address-client: unexpected argument localhost (see --help)\n"},
    {"ServerUnknownOption", ADDRESS_SERVER, "--bogus", "address-server: Unknown option 'bogus'.\n"},
#ifdef ADDRESS_BENCH
    {"BenchmarkUnknownOption", ADDRESS_BENCH, "--bogus", "address-bench: Unknown option 'bogus'.\n"},
#endif
};

INSTANTIATE_TEST_SUITE_P(EveryProgram, Refused, ::testing::ValuesIn(kRefusals), testsupport::rowName);

} // namespace
