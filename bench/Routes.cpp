/*
 * Measures how fast batches of route requests are answered, by the command-line tool and by a bare
 * socket client. One demo server serves both, and one batch drawn from its own directory feeds
 * both: as a CSV file for the tool, as ready request bodies for the bare client. The runs
 * alternate, each recording its elapsed time and the server's CPU time. The final ratio compares
 * the medians of the two.
 */
#include "Routes.h"

#include "BareClient.h"
#include "Measure.h"
#include "Report.h"
#include "codepage/Windows1251.h"
#include "support/DemoServer.h"

#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace bench {
namespace {

constexpr const char* generated = "10,50,10,20"; // 5,000 streets of 20 houses
constexpr std::size_t pairCount = 100'000;
constexpr int window = 64;

struct Batch {
    std::string csv;                              // UTF-8, as the tool reads it
    std::vector<std::vector<std::string>> fields; // Windows-1251, as the tool sends them
    std::vector<std::string> bodies;              // each request after its identifier line
};

// The tool's identifier for a row: its number, raised past any of its fields and any
// identifier outstanding.
std::string identifier(std::size_t number, const std::vector<std::string>& fields,
                       const std::unordered_set<std::string>& outstanding)
{
    // A line equal to the identifier closes an answer, so an identifier must not match one of the
    // request's own fields or another request in flight. With "124" among its fields, request 124
    // becomes 125; request 125 then moves on to 126 if 125 is still outstanding. Both sets are
    // finite, so the search ends.
    for (std::size_t n = number;; ++n) {
        std::string id = std::to_string(n);
        if (std::find(fields.begin(), fields.end(), id) == fields.end() && !outstanding.count(id))
            return id;
    }
}

Batch makeBatch(std::uint16_t port)
{
    const std::string listRequest = "123\r\nrct\r\n";
    const Received list = BareClient(port).exchange(listRequest);
    const std::vector<TreeNode> nodes = splitTree(list.bytes);
    struct Street {
        std::string region, settlement, street;
        std::vector<std::string> houses;
    };
    std::vector<Street> streets;
    for (const TreeNode& n : nodes) {
        // Only streets pass: a region has no parent, and a settlement's parent has none. The test
        // on n.parent must come first, since the second one uses it as an index.
        if (n.parent == noParent || nodes[n.parent].parent == noParent)
            continue;
        const TreeNode& settlement = nodes[n.parent];
        streets.push_back(
            {std::string(nodes[settlement.parent].text), std::string(settlement.text), std::string(n.text), {}});
    }
    // The houses of some streets, asked once: pairs are drawn among them.
    std::mt19937 random(100'000);
    // The fixed seed makes the draws repeat from run to run, so that separate runs of the
    // benchmark work on comparable batches.
    std::shuffle(streets.begin(), streets.end(), random);
    // At most 400 streets are kept, which bounds the house requests sent below. The min keeps
    // resize from adding blank streets to a shorter list.
    streets.resize(std::min<std::size_t>(streets.size(), 400));
    BareClient client(port);
    for (Street& s : streets) {
        const Received houses =
            client.exchange("124\r\nrcth\r\n" + s.region + "\r\n" + s.settlement + "\r\n" + s.street + "\r\n");
        for (std::string_view h : splitHouses(houses.bytes))
            s.houses.emplace_back(h);
        // The draw below takes a remainder by the number of houses, which must not be zero.
        if (s.houses.empty())
            throw std::runtime_error("a street of the generated directory has no houses");
    }
    Batch b;
    b.fields.reserve(pairCount);
    b.bodies.reserve(pairCount);
    for (std::size_t row = 1; row <= pairCount; ++row) {
        std::vector<std::string> fields;
        for (int side = 0; side < 2; ++side) {
            // The two sides are drawn independently, so a pair may share its street or even its
            // house.
            const Street& s = streets[random() % streets.size()];
            fields.insert(fields.end(), {s.region, s.settlement, s.street, s.houses[random() % s.houses.size()]});
        }
        // About one pair in twenty gets an unknown house, on one side only. Each side adds four
        // fields with the house last, so the houses stand at 3 and 7.
        if (random() % 20 == 0)
            fields[random() % 2 ? 3 : 7] = "99999";
        std::string body = "route\r\n";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            body += fields[i] + "\r\n";
            if (i)
                b.csv += ',';
            b.csv += cp1251::decode(fields[i]).toStdString(); // generated names hold no comma or quote
        }
        b.csv += "\r\n";
        // The fields are moved last, after the body and the CSV row have been built from them.
        // Bodies, fields and CSV rows keep one order, so index i is the same pair in each.
        b.bodies.push_back(std::move(body));
        b.fields.push_back(std::move(fields));
    }
    return b;
}

// The bare client: a blocking socket, `window` requests outstanding, each answer
// counted when the line that closes it (its identifier, after its own) has come.
std::size_t barePipelined(std::uint16_t port, const Batch& batch)
{
    const std::vector<std::string>& requests = batch.bodies;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("the bare client cannot connect");
    // Without this, small refills of the window could wait in the kernel for earlier data to be
    // acknowledged, and the wait would be timed as the server's.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::unordered_set<std::string> outstanding;
    std::size_t sent = 0, answered = 0;
    std::string in, out, current; // current: the identifier of the answer being read
    std::size_t lineInAnswer = 0;
    char buffer[1 << 16];
    while (answered < requests.size()) {
        out.clear();
        // Tops the window up to 64 and gathers the new requests in one buffer. If no answer was
        // completed by the last read, the buffer stays empty and nothing is sent.
        while (outstanding.size() < std::size_t(window) && sent < requests.size()) {
            // The fields are looked up before sent advances below, so the identifier is checked
            // against the same request it will precede. Numbers start at 1.
            std::string id = identifier(sent + 1, batch.fields[sent], outstanding);
            out += id;
            out += "\r\n";
            out += requests[sent++];
            outstanding.insert(std::move(id));
        }
        // send may accept only part of the buffer, so the loop goes on from the first byte not yet
        // taken.
        for (std::size_t at = 0; at < out.size();) {
            const ssize_t n = ::send(fd, out.data() + at, out.size() - at, 0);
            if (n <= 0)
                throw std::runtime_error("the bare client cannot send");
            at += std::size_t(n);
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0)
            throw std::runtime_error("the server closed on the bare client");
        in.append(buffer, std::size_t(got));
        std::size_t begin = 0;
        for (std::size_t end; (end = in.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
            const std::string_view line(in.data() + begin, end - begin);
            // Between answers, lines that are not an outstanding identifier are skipped. A match
            // opens an answer and counts as its first line.
            if (current.empty()) {
                if (outstanding.count(std::string(line))) {
                    current = line;
                    lineInAnswer = 1;
                }
                continue;
            }
            // The second line is never taken as the closing one, even if it equals the identifier;
            // the third is the first that can be. The counter must advance on every line, so it
            // stands first in the condition.
            if (++lineInAnswer > 2 && line == current) {
                outstanding.erase(current);
                current.clear();
                ++answered;
            }
        }
        // Complete lines are dropped once per read. A partial line, even one cut between CR and
        // LF, stays for the next read to finish.
        in.erase(0, begin);
    }
    ::close(fd);
    return answered;
}

// Clock ticks of CPU the process has used, user and system.
double cpuSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The process name stands in parentheses and may itself hold spaces or parentheses, so the
    // search runs from the end. Splitting starts after the ") ", at the line's third field.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos)
            break;
        at = space + 1;
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13)
        return 0;
    // Field 14 has index 11 because the list starts at field 3. Dividing by the ticks per second
    // gives seconds: 250 + 50 ticks at 100 a second make 3.0.
    return (std::stod(fields[11]) + std::stod(fields[12])) / double(::sysconf(_SC_CLK_TCK));
}

// One entry a run in both lists. A share of 1 is one CPU fully used, so a server with several busy
// threads can exceed it.
struct Timed {
    std::vector<double> ms, share;
};

template <class F>
void timeOnce(Timed& t, qint64 serverPid, F&& work)
{
    // The CPU reading is taken before the clock starts, and the second one after it stops, so that
    // reading /proc is not timed. Half a second of CPU over 1,000 ms gives a share of 0.5. If the
    // work throws, nothing is recorded.
    const double cpuBefore = cpuSeconds(serverPid);
    const auto start = std::chrono::steady_clock::now();
    work();
    const double ms = msSince(start);
    t.ms.push_back(ms);
    t.share.push_back((cpuSeconds(serverPid) - cpuBefore) * 1000.0 / ms);
}

void runTool(const QString& tool, std::uint16_t port, const QString& file, int windowSize)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(tool, {"--port", QString::number(port), "--window", QString::number(windowSize), "routes", file});
    // Waits up to ten minutes. The exit code is looked at only after a normal exit, as it means
    // nothing after a crash. The time includes the tool's start and its reading of the file.
    if (!p.waitForFinished(600'000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("address-query failed: " + p.readAllStandardError().toStdString());
}

void printRow(const char* name, const Timed& t)
{
    const double ms = median(t.ms);
    std::printf("  %-40s %9.1f ms  %9s rows/s  server CPU %3.0f %%  (%zu runs)\n", name, ms,
                grouped(std::size_t(double(pairCount) * 1000.0 / ms)).c_str(), 100.0 * median(t.share), t.ms.size());
}

} // namespace

void routesRows(const QString& server, const QString& tool, int runs)
{
    runs = std::max(runs, 9);
    support::DemoServer demo({"--generate", generated}, server);
    const std::uint16_t port = demo.waitReady();
    const Batch batch = makeBatch(port);
    QTemporaryFile file;
    // The flush matters: the tool opens the file by name from another process and would miss bytes
    // still buffered here.
    if (!file.open() || file.write(batch.csv.data(), qint64(batch.csv.size())) != qint64(batch.csv.size()) ||
        !file.flush())
        throw std::runtime_error("cannot write the batch's CSV file");
    std::printf("\nRoutes: %s pairs (5 %% with an unknown house) of --generate %s, a CSV of %.1f MB, window %d\n",
                grouped(pairCount).c_str(), generated, mb(double(batch.csv.size())), window);

    Timed bare, query, single;
    for (int i = 0; i < runs; ++i) {
        // Alternating, so that a slower stretch of the machine falls on both.
        timeOnce(bare, demo.processId(), [&] {
            if (barePipelined(port, batch) != pairCount)
                throw std::runtime_error("the bare client missed answers");
        });
        timeOnce(query, demo.processId(), [&] { runTool(tool, port, file.fileName(), window); });
    }
    // The window of 1 waits for each answer before the next request, so it gets three runs, apart
    // from the alternation.
    for (int i = 0; i < 3; ++i)
        timeOnce(single, demo.processId(), [&] { runTool(tool, port, file.fileName(), 1); });
    printRow("A  bare pipelined client, by identifier", bare);
    printRow("Q  address-query routes FILE >/dev/null", query);
    printRow("Q1 the same, --window 1", single);
    // Both handle the same number of rows, so the ratio of rates is the inverse ratio of times:
    // 1,600 ms against 2,000 gives 0.8, which just passes.
    ratio("Q/A rows per second", median(bare.ms) / median(query.ms), ">=", 0.8);
}

} // namespace bench
