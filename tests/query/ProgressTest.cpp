// The progress line of a batch, on a terminal of the test's own (a pseudo-terminal as
// standard error, standard output a pipe): drawn at most ten times a second, and
// taken off the terminal at the end; nothing of it reaches standard output.
#include "query/Progress.h"
#include "tests/common/StartedDemoServer.h"
#include "tests/common/Wait.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

namespace {

std::string readAvailable(int fd)
{
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(n));
    return text;
}

// A batch of `rows` copies of one route between two sample addresses.
void writeBatch(QTemporaryFile& file, int rows)
{
    const std::string row =
        "Московская область,Подольск,улица Ленина,1,Московская область,Химки,улица Маяковского,2\r\n";
    std::string batch;
    for (int i = 0; i < rows; ++i)
        batch += row;
    ASSERT_TRUE(file.open());
    file.write(batch.data(), qint64(batch.size()));
    file.flush();
}

// Thousands apart by a narrow space; the time left only when the total is known.
TEST(Progress, TellsRowsRateAndTimeLeft)
{
    EXPECT_EQ(query::Progress::text(1500, 3000, 1.0),
              "строк: 1\u202F500 из 3\u202F000, 1\u202F500 в секунду, осталось 0:01");
    EXPECT_EQ(query::Progress::text(1500, std::nullopt, 0.5), "строк: 1\u202F500, 3\u202F000 в секунду");
    EXPECT_EQ(query::Progress::text(0, 10, 0.0), "строк: 0 из 10, 0 в секунду");
    EXPECT_EQ(query::Progress::text(10, 3610, 1.0), "строк: 10 из 3\u202F610, 10 в секунду, осталось 6:00");
    EXPECT_EQ(query::Progress::text(1, 3602, 1.0), "строк: 1 из 3\u202F602, 1 в секунду, осталось 1:00:01");
}

TEST(Progress, IsDrawnAtMostTenTimesASecondAndClearedAtTheEnd)
{
    testsupport::StartedDemoServer server(testsupport::sampleServerArguments());
    ASSERT_NE(server.port(), 0);
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    QTemporaryFile file;
    ASSERT_NO_FATAL_FAILURE(writeBatch(file, 20'000));

    QProcess p;
    p.setChildProcessModifier([slave] { ::dup2(slave, STDERR_FILENO); });
    std::string terminal;
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral(ADDRESS_QUERY_PROGRAM),
            {"--port", QString::number(server.port()), "--window", "8", "routes", file.fileName()});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray out;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { out += p.readAllStandardOutput(); });
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            terminal += readAvailable(master);
            return p.state() == QProcess::NotRunning;
        },
        60'000));
    const double seconds = double(clock.elapsed()) / 1000.0;
    out += p.readAllStandardOutput();
    terminal += readAvailable(master);
    ::close(slave);
    ::close(master);

    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(out.count('\n'), 20'000);
    EXPECT_EQ(out.indexOf("строк"), -1);
    // Each drawing starts with a CR and ends by clearing to the line's end; the last
    // thing on the terminal takes the line away.
    const std::string clear = "\r\x1b[K";
    ASSERT_GE(terminal.size(), clear.size());
    EXPECT_EQ(terminal.substr(terminal.size() - clear.size()), clear);
    std::size_t drawings = 0;
    for (std::size_t at = 0; (at = terminal.find("\rстрок: ", at)) != std::string::npos; ++at)
        ++drawings;
    EXPECT_GE(drawings, 1u) << terminal;
    EXPECT_LE(double(drawings), seconds * 10 + 1) << terminal;
    EXPECT_NE(terminal.find(" из 20\u202F000, "), std::string::npos) << terminal;
}

// Standard output on the same terminal: the rows are the user's to read, and no line
// is drawn among them.
TEST(Progress, IsNotDrawnWhenStandardOutputIsTheSameTerminal)
{
    testsupport::StartedDemoServer server(testsupport::sampleServerArguments());
    ASSERT_NE(server.port(), 0);
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ::fcntl(master, F_SETFL, O_NONBLOCK);
    QTemporaryFile file;
    ASSERT_NO_FATAL_FAILURE(writeBatch(file, 2'000));

    QProcess p;
    p.setChildProcessModifier([slave] {
        ::dup2(slave, STDOUT_FILENO);
        ::dup2(slave, STDERR_FILENO);
    });
    p.start(QStringLiteral(ADDRESS_QUERY_PROGRAM),
            {"--port", QString::number(server.port()), "--window", "1", "routes", file.fileName()});
    ASSERT_TRUE(p.waitForStarted());
    std::string terminal;
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
            terminal += readAvailable(master);
            return p.state() == QProcess::NotRunning;
        },
        60'000));
    terminal += readAvailable(master);
    ::close(slave);
    ::close(master);
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(terminal.find("строк: "), std::string::npos);
    EXPECT_NE(terminal.find("70.3 км"), std::string::npos);
}

} // namespace
