/*
 * Times the client's window against a direct reader on one tree answer, in alternation so that
 * drift in the machine's load falls on both alike, and prints medians and ratios. treeFigures()
 * gathers and printTreeFigures() shows. pinnedTreeFigures() runs the same pair again on two cores:
 * it samples /proc/stat for the idlest ones, narrows the process's affinity, starts a server that
 * inherits it, and puts the old mask back on success and on an exception alike.
 */
#include "FairTree.h"

#include "BareClient.h"
#include "ClientWindow.h"
#include "DirectReader.h"
#include "EventLoopTurns.h"
#include "Report.h"
#include "support/DemoServer.h"

#include <QDir>

#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace bench {

namespace {

// Every thread of this process: what `taskset -a -p` sets. Threads made later
// inherit it, and so do child processes.
void setAffinity(const cpu_set_t& cores)
{
    // sched_setaffinity acts on one thread, so each id under /proc/self/task is set in turn; the
    // process id alone would move just the main thread.
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : tasks)
        if (sched_setaffinity(pid_t(task.toInt()), sizeof cores, &cores) != 0)
            throw std::runtime_error("pinning: sched_setaffinity failed");
}

// Busy and total time of each core so far, from /proc/stat.
std::map<int, std::pair<unsigned long long, unsigned long long>> coreTimes()
{
    std::map<int, std::pair<unsigned long long, unsigned long long>> times;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        // Keeps cpu0, cpu1 and so on; the summary line has a space after cpu, and other lines
        // start differently.
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3])))
            continue;
        std::istringstream fields(line.substr(3));
        int cpu = 0;
        unsigned long long user = 0, nice = 0, system = 0, idle = 0, iowait = 0, irq = 0, softirq = 0;
        fields >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq;
        const unsigned long long busy = user + nice + system + irq + softirq;
        // Waiting for I/O counts towards the total but not as busy, since the core is free to run
        // other work meanwhile.
        times[cpu] = {busy, busy + idle + iowait};
    }
    return times;
}

// The `n` cores of `allowed` least busy over a short look: on a shared machine the
// first cores are as likely as any to be taken by someone else's work.
std::vector<int> idlestCores(const cpu_set_t& allowed, std::size_t n)
{
    const auto before = coreTimes();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto after = coreTimes();
    std::vector<std::pair<double, int>> load;
    for (const auto& [cpu, t] : after) {
        const auto it = before.find(cpu);
        if (!CPU_ISSET(cpu, &allowed) || it == before.end())
            continue;
        const double total = double(t.second - it->second.second);
        // The counters are running totals, so the load is a ratio of differences: busy 1000 to
        // 1006 and total 5000 to 5030 give 6/30 = 0.2. A core whose total did not move counts as
        // 0. Equal loads sort by core number.
        load.emplace_back(total > 0 ? double(t.first - it->second.first) / total : 0.0, cpu);
    }
    std::sort(load.begin(), load.end());
    std::vector<int> chosen;
    // May return fewer than n when fewer cores are allowed, so the caller checks the size.
    for (std::size_t i = 0; i < load.size() && i < n; ++i)
        chosen.push_back(load[i].second);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

} // namespace

TreeFigures treeFigures(quint16 port, const std::string& request, std::size_t answerBytes, std::size_t nodes,
                        std::size_t lines, int runs)
{
    std::vector<Sample> direct, c;
    std::vector<double> longest, ticks;
    EventLoopTurns turns;
    for (int i = 0; i < runs; ++i) {
        direct.push_back(measureDirect(port, request, answerBytes, nodes));
        c.push_back(ClientWindow(port).loadTree(nodes, lines, &turns));
        // Read before the next run, because start() clears the shared counters.
        longest.push_back(turns.longestMs());
        ticks.push_back(turns.ticks());
    }
    TreeFigures f;
    f.direct = summarize(direct);
    f.c = summarize(c);
    f.longestTurnMs = median(longest);
    f.ticks = median(ticks);
    f.answerBytes = answerBytes;
    return f;
}

void printTreeFigures(const TreeFigures& f)
{
    row("A  direct reader (fair), by turns with C", f.direct);
    row("C  TForm1, by turns with the direct A", f.c);
    std::printf("  %-40s %9.1f ms  (%g ticks of a 1 ms timer a run, medians)\n", "longest event-loop turn",
                f.longestTurnMs, f.ticks);
    ratio("C/A time, against the direct reader", f.c.ms / f.direct.ms, "<=", 1.6);
    ratio("C peak growth / answer bytes", f.c.peakGrowth / double(f.answerBytes), "<=", 2.0);
    ratio("C longest event-loop turn, ms", f.longestTurnMs, "<=", 20);
}

void pinnedTreeFigures(const QString& program, const QStringList& arguments, const std::string& request, int runs)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        throw std::runtime_error("pinning: sched_getaffinity failed");
    const std::vector<int> chosen = idlestCores(allowed, 2);
    if (chosen.size() < 2) {
        std::printf("\n  (pinned to 2 cores: left out, this process may use only one core)\n");
        return;
    }
    cpu_set_t two;
    CPU_ZERO(&two);
    for (const int cpu : chosen)
        CPU_SET(cpu, &two);
    // Must come before the server starts; allowed already holds the full mask, which is what gets
    // restored.
    setAffinity(two);
    try {
        // Started once pinned, so that it inherits the two cores.
        support::DemoServer server(arguments, program);
        server.waitReady();
        const Received first = BareClient(server.port()).exchange(request); // built once, untimed
        // Counted from this server's own answer, so the timed runs are given the figures of the
        // tree they will load.
        const std::size_t nodes = splitTree(first.bytes).size();
        const std::size_t lines = splitLines(first.bytes).size();
        std::printf("\nThe same, the benchmark and its server both pinned to cores %d,%d, the two least busy a moment "
                    "before (as taskset -a -c %d,%d)\n",
                    chosen[0], chosen[1], chosen[0], chosen[1]);
        printTreeFigures(treeFigures(server.port(), request, first.bytes.size(), nodes, lines, runs));
    } catch (...) {
        // By now unwinding has destroyed the server, so just this process's threads need their
        // cores back.
        setAffinity(allowed);
        throw;
    }
    setAffinity(allowed);
}

} // namespace bench
