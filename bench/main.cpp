// address-bench: how close the client comes to the limit on national-scale answers.
//
// Starts the demo server on free ports of 127.0.0.1 and measures, over several runs,
// the median time and peak memory growth of
//   A, a bare blocking socket client that reads the answer and splits it into a vector;
//   B, a straightforward port onto Qt's convenience widgets, fed the chunks A read;
//   C, the client's own window, from the click until every node and chunk is in;
// C's load of the national tree split into its parts (the log, the assembly, the
// parse, the model; the socket and the event loop as what is left), the houses of a
// street of 100,000 and of 1,000,000, the cost of one click on a street on a national tree against a ten-line one,
// the peak memory of C fed an answer that never ends (2 GB of it) against the
// bounds on the log and on one answer, and one search of the national log against
// a plain memmem of the same bytes, and a find in the national tree per keystroke
// against a plain memmem of its text; the window's answer once a 50 MiB name has
// been handled, and the peak of a clear of the full log with accessibility on.
// --only and --no-straight-port run parts of it, for profiling.
// Prints the figures and the ratios the client aims at. The exit code is 0 unless
// something failed to run; a missed aim is printed, not failed.
#include "BareClient.h"
#include "ClientWindow.h"
#include "EndlessAnswer.h"
#include "Measure.h"
#include "Profile.h"
#include "ServerText.h"
#include "StraightPort.h"

#include "app/AddressTreeModel.h"
#include "app/ClientApplication.h"
#include "app/FindField.h"
#include "app/LogView.h"
#include "app/Unit1.h"
#include "app/Windows1251.h"
#include "protocol/AnswerAssembler.h"
#include "protocol/TreeFind.h"
#include "tests/common/DemoServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench;
using testsupport::DemoServer;

constexpr const char* listRequest = "123\r\nrct\r\n";

struct Options {
    QString server = QStringLiteral(ADDRESS_SERVER_PATH);
    int runs = 5;
    int slowRuns = 3; // for B of the big tree, which takes seconds a run
    int clicks = 41;
    QStringList sections; // empty: all
    bool withB = true;
    std::size_t endlessBytes = 2'000'000'000;
};

constexpr double answerBound = double(protocol::AnswerAssembler::defaultLimit);

double mb(double bytes)
{
    return bytes / 1e6;
}

std::string grouped(std::size_t n)
{
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

void row(const char* name, const Summary& s, const std::string& note = {})
{
    std::printf("  %-40s %9.1f ms  %+9.1f MB  (%zu runs)%s\n", name, s.ms, mb(s.peakGrowth), s.runs, note.c_str());
}

void ratio(const char* name, double value, const char* relation, double target)
{
    const bool pass = relation[0] == '<' ? value <= target : value >= target;
    std::printf("  %-40s %9.2f    target %s %g   %s\n", name, value, relation, target, pass ? "PASS" : "FAIL");
}

// What A found in one answer; B and C are fed and checked against it.
struct Reference {
    Received answer;       // the bytes and chunks of A's last run
    std::size_t items = 0; // nodes of a tree, houses of a street
    std::size_t lines = 0; // lines of the whole answer
    double splitMs = 0;    // median of A's time spent splitting, after the last read
};

Reference runA(quint16 port, const std::string& request, bool tree, int runs, std::vector<Sample>& samples)
{
    Reference ref;
    std::vector<double> splitMs;
    for (int i = 0; i < runs; ++i) {
        BareClient client(port);
        Received answer;
        std::size_t items = 0;
        samples.push_back(measure([&] {
            answer = client.exchange(request);
            const auto read = std::chrono::steady_clock::now();
            items = tree ? splitTree(answer.bytes).size() : splitHouses(answer.bytes).size();
            splitMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - read).count());
        }));
        ref.items = items;
        ref.answer = std::move(answer);
    }
    ref.lines = splitLines(ref.answer.bytes).size();
    ref.splitMs = median(splitMs);
    return ref;
}

std::string splitNote(const Reference& ref, const Summary& a)
{
    return "  read " + std::to_string(int(a.ms - ref.splitMs)) + " ms, split " + std::to_string(int(ref.splitMs)) +
           " ms";
}

template <class F>
auto repeat(int runs, F&& run)
{
    std::vector<decltype(run())> samples;
    samples.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i)
        samples.push_back(run());
    return samples;
}

std::vector<Sample> totals(const std::vector<StraightSample>& samples, double* logMs)
{
    std::vector<Sample> result;
    std::vector<double> log;
    for (const StraightSample& s : samples) {
        result.push_back(s.total);
        log.push_back(s.logMs);
    }
    *logMs = median(log);
    return result;
}

std::string chunkNote(const Received& answer)
{
    std::vector<double> sizes(answer.chunks.begin(), answer.chunks.end());
    return grouped(answer.chunks.size()) + " reads, median " + std::to_string(int(median(sizes) / 1024)) + " KiB";
}

// Streets spread over the tree: from `regions` regions evenly apart, the middle
// settlement's last street.
std::vector<protocol::NodeId> spreadStreets(const protocol::AddressTree& tree, std::size_t regions)
{
    std::vector<protocol::NodeId> streets;
    const std::size_t topLevel = tree.childCount(protocol::noNode);
    for (std::size_t i = 0; i < regions; ++i) {
        const protocol::NodeId region =
            tree.child(protocol::noNode, regions > 1 ? i * (topLevel - 1) / (regions - 1) : 0);
        const std::size_t settlements = tree.childCount(region);
        for (std::size_t j = 0; j < settlements; ++j) {
            // Every settlement of a small region, the middle one of a large one.
            const std::size_t s = settlements > 3 ? settlements / 2 : j;
            const protocol::NodeId settlement = tree.child(region, s);
            const std::size_t n = tree.childCount(settlement);
            for (std::size_t k = n > 2 ? n - 1 : 0; k < n; ++k)
                streets.push_back(tree.child(settlement, k));
            if (settlements > 3)
                break;
        }
    }
    if (streets.empty())
        throw std::runtime_error("no street in the tree");
    return streets;
}

struct Clicks {
    double inSight = 0;  // median, ms
    double scrolled = 0; // median, ms, where selecting the street scrolls the view
};

Clicks clickMedians(quint16 port, std::size_t nodes, std::size_t regions, int clicks)
{
    ClientWindow window(port);
    window.loadTreeUntimed(nodes);
    const std::vector<protocol::NodeId> streets = spreadStreets(window.form().treeModel()->tree(), regions);
    std::vector<double> inSight, scrolled;
    for (int i = 0; i < clicks; ++i) {
        // Every click selects another street than the one before it.
        const std::size_t k = 2 * std::size_t(i);
        inSight.push_back(window.selectAndAsk(streets[k % streets.size()], true));
        // Back to the top, so that the next selection has to scroll to the street.
        window.form().TreeView1->scrollToTop();
        scrolled.push_back(window.selectAndAsk(streets[(k + 1) % streets.size()], false));
    }
    return {median(inSight), median(scrolled)};
}

// Runs the event loop until done() holds, looking every few milliseconds, for at
// most timeoutMs. Blocks in the loop meanwhile, so the socket is read at full speed.
template <class Done>
bool spinUntil(Done done, int timeoutMs)
{
    QEventLoop loop;
    QTimer tick;
    const auto start = std::chrono::steady_clock::now();
    bool met = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(timeoutMs))
            loop.quit();
    });
    tick.start(20);
    loop.exec();
    return met;
}

// C fed an answer that never ends, `bytes` of it, through the real window: its
// peak growth against the bounds of the log and of one answer.
void endlessRow(const Options& o)
{
    const double logBound = double(LogStore::defaultBound);
    const double bounds = logBound + answerBound;
    EndlessAnswer peer;
    ClientWindow window(peer.port());
    double seconds = 0;
    const Sample sample = measure([&] {
        const auto start = std::chrono::steady_clock::now();
        peer.start(o.endlessBytes, std::size_t(3 * bounds));
        if (!spinUntil([&] { return peer.done() && !window.form().ClientSocket->Active(); }, 900'000))
            throw std::runtime_error("endless answer: the client did not read it all");
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    const LogView& log = *window.form().Memo2;
    std::printf("\nAn answer that never ends: %.2f GB of tree lines fed at loopback speed\n",
                double(o.endlessBytes) / 1e9);
    if (peer.cappedEarly())
        std::printf("  STOPPED EARLY at %.2f GB: resident growth passed 3 x (log bound + answer bound)\n",
                    double(peer.fed()) / 1e9);
    std::printf("  %-40s %9.1f s   %+9.1f MB  (1 run)  %.0f MB/s; the log keeps %.1f MB, %s lines\n",
                "C  TForm1, fed until the peer closes", seconds, mb(double(sample.peakGrowth)),
                mb(double(peer.fed())) / seconds, mb(double(log.store().heldBytes())),
                grouped(std::size_t(log.lineCount())).c_str());
    std::printf("  %-40s %9.1f MB  (log %.0f MiB + answer %.0f MiB)\n", "bounds", mb(bounds), logBound / (1 << 20),
                answerBound / (1 << 20));
    ratio("C peak growth / (log + answer bound)", double(sample.peakGrowth) / bounds, "<=", 1.5);
}

// One search of the national log, letter case ignored, against memmem of the same
// bytes held in one piece; a needle found nowhere, so both read everything.
void findRow(quint16 port, std::size_t nodes, int runs)
{
    ClientWindow window(port);
    window.loadTreeUntimed(nodes);
    const LogStore& store = window.form().Memo2->store();
    std::string plain;
    plain.reserve(std::size_t(store.heldBytes()));
    store.forEachLine([&](std::string_view line) { plain.append(line).push_back('\n'); });
    if (!plain.empty())
        plain.pop_back();
    // "Улица Несуществующая", in capitals and small letters mixed.
    const std::string needle = "\xD3\xEB\xE8\xF6\xE0 \xCD\xE5\xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xFE\xF9\xE0\xFF";
    std::vector<double> plainMs, findMs;
    std::size_t misses = 0;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        const void* hit = memmem(plain.data(), plain.size(), needle.data(), needle.size());
        auto t1 = std::chrono::steady_clock::now();
        const auto found = store.find(needle, 0, LogStore::Direction::Forward);
        auto t2 = std::chrono::steady_clock::now();
        misses += (hit == nullptr) + !found;
        plainMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        findMs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    if (misses != 2 * std::size_t(runs))
        throw std::runtime_error("find: the needle that stands nowhere was found");
    std::printf(
        "\nOne search of the log of the national tree: %s lines, %.1f MB, a needle found nowhere, median of %d\n",
        grouped(std::size_t(store.lineCount())).c_str(), mb(double(plain.size())), runs);
    std::printf("  %-40s %9.2f ms\n", "memmem, bytes in one piece", median(plainMs));
    std::printf("  %-40s %9.2f ms\n", "LogStore::find, letter case ignored", median(findMs));
    ratio("find / memmem time", median(findMs) / median(plainMs), "<=", 4);
}

// Every occurrence of the pattern in the text, exactly as typed: the plainest scan of
// the tree's bytes there is, which the find is measured against.
std::size_t memmemCount(std::string_view text, std::string_view pattern)
{
    std::size_t count = 0;
    const char* p = text.data();
    const char* const end = text.data() + text.size();
    while (const void* hit = ::memmem(p, std::size_t(end - p), pattern.data(), pattern.size())) {
        ++count;
        p = static_cast<const char*>(hit) + 1;
    }
    return count;
}

template <class F>
double medianMs(int runs, F&& work)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return median(ms);
}

// The find field's search as a user types words into it, one keystroke at a time:
// a street, a settlement's stem, a street with "ё", and a word the tree does not hold.
void findSection(quint16 port, int runs)
{
    const Received answer = BareClient(port).exchange(listRequest);
    protocol::TreeLoad load = protocol::parseRCT(answer.bytes);
    const protocol::AddressTree& tree = load.tree;
    std::printf(
        "\nFind in the tree per keystroke: %s nodes, %.1f MB of answer; protocol::TreeFind::search, letter case "
        "aside, against memmem counting every occurrence as typed; medians of %d runs\n",
        grouped(tree.size()).c_str(), mb(double(answer.bytes.size())), runs);
    std::printf("  %-22s %9s %10s %10s %7s\n", "typed", "matches", "find ms", "memmem ms", "ratio");
    // Windows-1251: "гагарина", "черн", "зелёная", "шоссе".
    const char* const words[] = {"\xE3\xE0\xE3\xE0\xF0\xE8\xED\xE0", "\xF7\xE5\xF0\xED", "\xE7\xE5\xEB\xB8\xED\xE0\xFF",
                                 "\xF8\xEE\xF1\xF1\xE5"};
    protocol::TreeFind find; // one for all keystrokes, as the window keeps one
    double worst = 0, findTotal = 0, scanTotal = 0;
    std::string worstTyped;
    std::size_t seen = 0; // what the scans counted, printed so that no scan is left out
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const std::string_view w(words[i]);
        for (std::size_t n = 1; n <= w.size(); ++n) {
            const std::string_view typed = w.substr(0, n);
            const double findMs = medianMs(runs, [&] { find.search(tree, typed); });
            const double scanMs = medianMs(runs, [&] { seen += memmemCount(answer.bytes, typed); });
            const double r = findMs / scanMs;
            findTotal += findMs;
            scanTotal += scanMs;
            const std::string name = "word " + std::to_string(i + 1) + ", " + std::to_string(n) + " letters";
            if (r > worst) {
                worst = r;
                worstTyped = name;
            }
            std::printf("  %-22s %9s %10.2f %10.2f %7.2f\n", name.c_str(), grouped(find.count()).c_str(), findMs,
                        scanMs, r);
        }
    }
    std::printf("  (memmem found %s occurrences in all)\n", grouped(seen).c_str());
    std::printf("  worst keystroke: %s\n", worstTyped.c_str());
    ratio("find / memmem, worst keystroke", worst, "<=", 4);
    ratio("find / memmem, all keystrokes", findTotal / scanTotal, "<=", 4);

    // For reference: the same first word typed into the window's find field, each
    // keystroke until its match is selected, its parents expanded and it is painted.
    ClientWindow window(port);
    window.loadTreeUntimed(tree.size());
    FindField* field = window.form().treeFind();
    field->open();
    QCoreApplication::processEvents();
    const QString word = cp1251::decode(words[0]);
    std::vector<double> keystrokes;
    for (const QChar c : word) {
        keystrokes.push_back(medianMs(1, [&] {
            QTest::sendKeyEvent(QTest::Click, field->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
            QCoreApplication::processEvents();
        }));
    }
    std::printf("  %-40s %9.2f ms  (slowest %.2f ms, %s)\n", "window, keystroke to match shown, median",
                median(keystrokes), *std::max_element(keystrokes.begin(), keystrokes.end()),
                field->status().toUtf8().constData());
}

// A server of one street with houses, and the request for them.
struct StreetServer {
    DemoServer server;
    std::string housesRequest;
};

struct Servers {
    DemoServer big, tenth;
    StreetServer street, millionStreet;
    DemoServer small;
};

// A, B (when withB) and C on the houses of a street; peak growth against `target`.
void housesRows(const StreetServer& street, const char* generated, int runs, bool withB, double target)
{
    std::vector<Sample> a;
    const Reference ref = runA(street.server.port(), street.housesRequest, false, runs, a);
    std::printf("\nHouses answer (--generate %s): %s houses, %.2f MB; A read it in %s; medians of %d\n", generated,
                grouped(ref.items).c_str(), mb(double(ref.answer.bytes.size())), chunkNote(ref.answer).c_str(), runs);
    double bLogMs = 0;
    const std::vector<Sample> b =
        withB ? totals(repeat(runs, [&] { return straightHouses(ref.answer); }), &bLogMs) : std::vector<Sample>{};
    const std::vector<Sample> c = repeat(runs, [&] {
        ClientWindow window(street.server.port());
        window.loadTreeUntimed(3);
        const protocol::AddressTree& tree = window.form().treeModel()->tree();
        const protocol::NodeId node = tree.child(tree.child(tree.child(protocol::noNode, 0), 0), 0);
        return window.loadHouses(node, ref.items);
    });
    const Summary sa = summarize(a), sb = summarize(b), sc = summarize(c);
    row("A  bare socket, split into a vector", sa, splitNote(ref, sa));
    if (withB)
        row("B  QPlainTextEdit log + QComboBox", sb,
            "  log " + std::to_string(int(bLogMs)) + " ms, list " + std::to_string(int(sb.ms - bLogMs)) + " ms");
    row("C  TForm1, Button3Click to all shown", sc);
    // The spread of C's peaks: a steady figure has its runs close together.
    std::vector<double> peaks;
    peaks.reserve(c.size());
    for (const Sample& sample : c)
        peaks.push_back(double(sample.peakGrowth) / double(ref.answer.bytes.size()));
    std::printf("  %-40s %9.2f .. %.2f\n", "C peak growth / answer bytes, runs",
                *std::min_element(peaks.begin(), peaks.end()), *std::max_element(peaks.begin(), peaks.end()));
    ratio("C/A time", sc.ms / sa.ms, "<=", 8);
    if (withB)
        ratio("B/C time", sb.ms / sc.ms, ">=", 15);
    ratio("C peak growth / answer bytes", sc.peakGrowth / double(ref.answer.bytes.size()), "<=", target);
}

// All five start at once: generating the big directory takes a while.
std::unique_ptr<Servers> startServers(const QString& program)
{
    const auto on = [](QStringList arguments) { return QStringList{"--listen", "127.0.0.1"} + arguments; };
    auto s = std::unique_ptr<Servers>(new Servers{{on({"--generate", "85,1800,10,20"}), program},
                                                  {on({"--generate", "85,180,10,20"}), program},
                                                  {{on({"--generate", "1,1,1,100000"}), program}, {}},
                                                  {{on({"--generate", "1,1,1,1000000"}), program}, {}},
                                                  {on({"--generate", "1,3,2,20"}), program}});
    for (DemoServer* d : {&s->big, &s->tenth, &s->street.server, &s->millionStreet.server, &s->small})
        d->waitReady();

    // The servers build the list answer once and keep it: a first request each,
    // untimed. The houses request names the one street of the houses server.
    for (DemoServer* d : {&s->big, &s->tenth, &s->small})
        BareClient(d->port()).exchange(listRequest);
    for (StreetServer* street : {&s->street, &s->millionStreet}) {
        const Received list = BareClient(street->server.port()).exchange(listRequest);
        const std::vector<TreeNode> nodes = splitTree(list.bytes);
        if (nodes.size() != 3)
            throw std::runtime_error("a houses server's tree is not one region, settlement and street");
        street->housesRequest = "124\r\nrcth\r\n";
        for (const TreeNode& n : nodes)
            street->housesRequest.append(n.text).append("\r\n");
    }
    return s;
}

int run(const Options& o)
{
    std::printf("address-bench: Release build, offscreen platform, medians of %d runs (%d for B of the big tree)\n",
                o.runs, o.slowRuns);
    const bool resetWorks = peakResetWorks();
    std::printf("peak memory: VmHWM of /proc/self/status, reset by clear_refs 5 before each run: %s\n",
                resetWorks ? "reset verified" : "RESET DOES NOT WORK HERE, peak figures are not per run");
    // The client asks for large pages for its large buffers; A, which does not ask,
    // has them only where the system gives them to everyone ("always"), and then the
    // national tree's C/A is not the figure it is elsewhere.
    std::printf("large pages (/sys/kernel/mm/transparent_hugepage/enabled): %s\n", largePagesSetting().c_str());
    const std::unique_ptr<Servers> servers = startServers(o.server);
    const auto want = [&](const char* section) { return o.sections.isEmpty() || o.sections.contains(section); };

    Summary cBig;           // for the tenth's ratio
    double treeMsPerMB = 0; // for the server text's
    if (want("tree")) {
        std::vector<Sample> a;
        const Reference ref = runA(servers->big.port(), listRequest, true, o.runs, a);
        std::printf("\nTree answer (--generate 85,1800,10,20): %s nodes, %s lines, %.1f MB; A read it in %s\n",
                    grouped(ref.items).c_str(), grouped(ref.lines).c_str(), mb(double(ref.answer.bytes.size())),
                    chunkNote(ref.answer).c_str());
        double bLogMs = 0;
        const std::vector<Sample> b =
            o.withB ? totals(repeat(o.slowRuns, [&] { return straightTree(ref.answer); }), &bLogMs)
                    : std::vector<Sample>{};
        const std::vector<Sample> c =
            repeat(o.runs, [&] { return ClientWindow(servers->big.port()).loadTree(ref.items, ref.lines); });
        const Summary sa = summarize(a), sb = summarize(b), sc = summarize(c);
        cBig = sc;
        treeMsPerMB = sc.ms / mb(double(ref.answer.bytes.size()));
        row("A  bare socket, split into a vector", sa, splitNote(ref, sa));
        if (o.withB)
            row("B  QPlainTextEdit log + QTreeWidget", sb,
                "  log " + std::to_string(int(bLogMs)) + " ms, tree " + std::to_string(int(sb.ms - bLogMs)) + " ms");
        row("C  TForm1, Button2Click to all shown", sc);
        // The national tree's aims: little beyond a bare read, in not three times its bytes.
        ratio("C/A time", sc.ms / sa.ms, "<=", 1.3);
        if (o.withB)
            ratio("B/C time", sb.ms / sc.ms, ">=", 15);
        ratio("C peak growth / answer bytes", sc.peakGrowth / double(ref.answer.bytes.size()), "<=", 2.9);
        profileRows(servers->big.port(), ref.answer, ref.items, sc, o.runs);
    }

    if (want("tenth")) {
        std::vector<Sample> a;
        const Reference ref = runA(servers->tenth.port(), listRequest, true, o.runs, a);
        std::printf("\nTree answer, a tenth (--generate 85,180,10,20): %s nodes, %.1f MB; A read it in %s\n",
                    grouped(ref.items).c_str(), mb(double(ref.answer.bytes.size())), chunkNote(ref.answer).c_str());
        const std::vector<Sample> c =
            repeat(o.runs, [&] { return ClientWindow(servers->tenth.port()).loadTree(ref.items, ref.lines); });
        const Summary sa = summarize(a), sc = summarize(c);
        row("A  bare socket, split into a vector", sa, splitNote(ref, sa));
        row("C  TForm1, Button2Click to all shown", sc);
        if (cBig.runs)
            ratio("C time, 1.7M lines / 170k lines", cBig.ms / sc.ms, "<=", 11);
    }

    if (want("houses")) {
        housesRows(servers->street, "1,1,1,100000", o.runs, o.withB, 4);
        // Big enough that what the allocator keeps aside is not the measure: the
        // houses' own structures are.
        housesRows(servers->millionStreet, "1,1,1,1000000", std::max(o.runs, 9), false, 3);
    }

    if (want("find")) {
        std::vector<Sample> unused;
        const std::size_t nodes = runA(servers->big.port(), listRequest, true, 1, unused).items;
        findRow(servers->big.port(), nodes, std::max(o.runs, 5) * 3);
    }

    if (want("treefind"))
        findSection(servers->big.port(), std::max(o.runs, 7));

    if (want("endless"))
        endlessRow(o);
    if (want("servertext"))
        serverTextRows(std::size_t(50) << 20, treeMsPerMB);
    if (want("clear"))
        clearPeakRow();

    if (want("clicks")) {
        std::printf(
            "\nA street's houses asked for: setCurrentIndex on TreeView1 + Button3Click until its 20 houses show, "
            "median of %d clicks\n",
            o.clicks);
        std::vector<Sample> unused;
        const std::size_t bigNodes = runA(servers->big.port(), listRequest, true, 1, unused).items;
        const std::size_t smallNodes = runA(servers->small.port(), listRequest, true, 1, unused).items;
        const Clicks big = clickMedians(servers->big.port(), bigNodes, 9, o.clicks);
        const Clicks small = clickMedians(servers->small.port(), smallNodes, 1, o.clicks);
        const std::string bigName = grouped(bigNodes) + "-node tree", smallName = grouped(smallNodes) + "-node tree";
        std::printf("  %-40s %9.3f ms\n", ("street in sight, " + bigName).c_str(), big.inSight);
        std::printf("  %-40s %9.3f ms\n", ("street in sight, " + smallName).c_str(), small.inSight);
        ratio("click, 1.7M-line tree / ten-line tree", big.inSight / small.inSight, "<=", 2);
        // The ten-line tree fits its view, so there selecting never scrolls.
        std::printf("  %-40s %9.3f ms  (for reference: the view scrolls to the street and repaints)\n",
                    ("selection scrolls, " + bigName).c_str(), big.scrolled);
        std::printf("  %-40s %9.3f ms\n", ("selection scrolls, " + smallName).c_str(), small.scrolled);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before the application exists, so that it opens no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ClientApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Measures the client against a bare socket client and a straightforward port.");
    parser.addHelpOption();
    const QCommandLineOption server("server", "The demo server program.", "PATH", QStringLiteral(ADDRESS_SERVER_PATH));
    const QCommandLineOption runs("runs", "Runs of each measurement (default 5).", "N", "5");
    const QCommandLineOption slowRuns("slow-runs", "Runs of B on the big tree (default 3).", "N", "3");
    const QCommandLineOption only(
        "only",
        "Only these sections, comma-separated: tree, tenth, houses, find, treefind, endless, servertext, clear, clicks.",
        "LIST");
    const QCommandLineOption endlessBytes("endless-bytes", "Bytes of the answer that never ends (default 2000000000).",
                                          "N", "2000000000");
    const QCommandLineOption noB("no-straight-port", "Leave out B, the straightforward port (for profiling C).");
    parser.addOptions({server, runs, slowRuns, only, noB, endlessBytes});
    parser.process(application);

    Options o;
    o.server = parser.value(server);
    o.runs = std::max(1, parser.value(runs).toInt());
    o.slowRuns = std::max(1, parser.value(slowRuns).toInt());
    if (parser.isSet(only))
        o.sections = parser.value(only).split(',', Qt::SkipEmptyParts);
    o.withB = !parser.isSet(noB);
    o.endlessBytes = std::max<qulonglong>(1, parser.value(endlessBytes).toULongLong());
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "address-bench: %s\n", e.what());
        return 1;
    }
}
