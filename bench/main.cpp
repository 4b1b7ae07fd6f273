// address-bench: how close the client comes to the limit on national-scale answers.
//
// Starts the demo server on free ports of 127.0.0.1 and measures, over several runs,
// the median time and peak memory growth of
//   A, a bare blocking socket client that reads the answer and splits it into a vector;
//   B, a straightforward port onto Qt's convenience widgets, fed the chunks A read;
//   C, the client's own window, from the click until every node and chunk is in.
// Prints the figures and the ratios the client aims at. The exit code is 0 unless
// something failed to run; a missed aim is printed, not failed.
#include "BareClient.h"
#include "ClientWindow.h"
#include "DemoServer.h"
#include "Measure.h"
#include "StraightPort.h"

#include "app/AddressTreeModel.h"
#include "app/ClientApplication.h"
#include "app/Unit1.h"

#include <QCommandLineParser>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr const char* listRequest = "123\r\nrct\r\n";

struct Options {
    QString server = QStringLiteral(ADDRESS_SERVER_PATH);
    int runs = 5;
    int slowRuns = 3; // for B of the big tree, which takes seconds a run
    int clicks = 27;
};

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
    Received answer;        // the bytes and chunks of A's last run
    std::size_t items = 0;  // nodes of a tree, houses of a street
    std::size_t lines = 0;  // lines of the whole answer
};

Reference runA(quint16 port, const std::string& request, bool tree, int runs, std::vector<Sample>& samples)
{
    Reference ref;
    for (int i = 0; i < runs; ++i) {
        BareClient client(port);
        Received answer;
        std::size_t items = 0;
        samples.push_back(measure([&] {
            answer = client.exchange(request);
            items = tree ? splitTree(answer.bytes).size() : splitHouses(answer.bytes).size();
        }));
        ref.items = items;
        ref.answer = std::move(answer);
    }
    ref.lines = splitLines(ref.answer.bytes).size();
    return ref;
}

template <class F>
auto repeat(int runs, F&& run)
{
    std::vector<decltype(run())> samples;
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
        const protocol::NodeId region = tree.child(protocol::noNode, regions > 1 ? i * (topLevel - 1) / (regions - 1) : 0);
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

double clickMedian(quint16 port, std::size_t nodes, std::size_t regions, int clicks)
{
    ClientWindow window(port);
    window.loadTreeUntimed(nodes);
    const std::vector<protocol::NodeId> streets = spreadStreets(window.form().treeModel()->tree(), regions);
    std::vector<double> ms;
    for (int i = 0; i < clicks; ++i)
        ms.push_back(window.selectAndAsk(streets[std::size_t(i) % streets.size()]));
    return median(ms);
}

int run(const Options& o)
{
    std::printf("address-bench: Release build, offscreen platform, medians of %d runs (%d for B of the big tree)\n",
                o.runs, o.slowRuns);
    const bool resetWorks = peakResetWorks();
    std::printf("peak memory: VmHWM of /proc/self/status, reset by clear_refs 5 before each run: %s\n",
                resetWorks ? "reset verified" : "RESET DOES NOT WORK HERE, peak figures are not per run");

    // All four start at once: generating the big directory takes a while.
    DemoServer big(o.server, {"--generate", "85,1800,10,20"});
    DemoServer tenth(o.server, {"--generate", "85,180,10,20"});
    DemoServer street(o.server, {"--generate", "1,1,1,100000"});
    DemoServer small(o.server, {"--generate", "1,3,2,20"});
    for (DemoServer* s : {&big, &tenth, &street, &small})
        s->waitReady();

    // The servers build an answer once and keep it: a first request each, untimed.
    // The houses request names the one street of the houses server.
    std::string housesRequest;
    {
        for (DemoServer* s : {&big, &tenth, &small})
            BareClient(s->port()).exchange(listRequest);
        const Received list = BareClient(street.port()).exchange(listRequest);
        const std::vector<TreeNode> nodes = splitTree(list.bytes);
        if (nodes.size() != 3)
            throw std::runtime_error("the houses server's tree is not one region, settlement and street");
        housesRequest = "124\r\nrcth\r\n";
        for (const TreeNode& n : nodes)
            housesRequest.append(n.text).append("\r\n");
    }

    // The big tree.
    std::vector<Sample> aBig, aTenth, aHouses;
    const Reference treeRef = runA(big.port(), listRequest, true, o.runs, aBig);
    std::printf("\nTree answer (--generate 85,1800,10,20): %s nodes, %s lines, %.1f MB; A read it in %s\n",
                grouped(treeRef.items).c_str(), grouped(treeRef.lines).c_str(), mb(double(treeRef.answer.bytes.size())),
                chunkNote(treeRef.answer).c_str());
    double bLogMs = 0;
    const std::vector<Sample> bBig = totals(repeat(o.slowRuns, [&] { return straightTree(treeRef.answer); }), &bLogMs);
    resetPeak();
    const std::vector<Sample> cBig = repeat(o.runs, [&] { return ClientWindow(big.port()).loadTree(treeRef.items, treeRef.lines); });
    const Summary sa = summarize(aBig), sb = summarize(bBig), sc = summarize(cBig);
    row("A  bare socket, split into a vector", sa);
    row("B  QPlainTextEdit log + QTreeWidget", sb,
        "  log " + std::to_string(int(bLogMs)) + " ms, tree " + std::to_string(int(sb.ms - bLogMs)) + " ms");
    row("C  TForm1, Button2Click to all shown", sc);
    ratio("C/A time", sc.ms / sa.ms, "<=", 8);
    ratio("B/C time", sb.ms / sc.ms, ">=", 15);
    ratio("C peak growth / answer bytes", sc.peakGrowth / double(treeRef.answer.bytes.size()), "<=", 4);

    // A tenth of it.
    const Reference tenthRef = runA(tenth.port(), listRequest, true, o.runs, aTenth);
    std::printf("\nTree answer, a tenth (--generate 85,180,10,20): %s nodes, %.1f MB; A read it in %s\n",
                grouped(tenthRef.items).c_str(), mb(double(tenthRef.answer.bytes.size())),
                chunkNote(tenthRef.answer).c_str());
    const std::vector<Sample> cTenth =
        repeat(o.runs, [&] { return ClientWindow(tenth.port()).loadTree(tenthRef.items, tenthRef.lines); });
    const Summary sat = summarize(aTenth), sct = summarize(cTenth);
    row("A  bare socket, split into a vector", sat);
    row("C  TForm1, Button2Click to all shown", sct);
    ratio("C time, 1.7M lines / 170k lines", sc.ms / sct.ms, "<=", 11);
    std::printf("  %-40s %9.2f    (for reference)\n", "nodes, 1.7M / 170k", double(treeRef.items) / double(tenthRef.items));

    // A street of 100,000 houses.
    const Reference housesRef = runA(street.port(), housesRequest, false, o.runs, aHouses);
    std::printf("\nHouses answer (--generate 1,1,1,100000): %s houses, %.2f MB; A read it in %s\n",
                grouped(housesRef.items).c_str(), mb(double(housesRef.answer.bytes.size())),
                chunkNote(housesRef.answer).c_str());
    double bHousesLogMs = 0;
    const std::vector<Sample> bHouses =
        totals(repeat(o.runs, [&] { return straightHouses(housesRef.answer); }), &bHousesLogMs);
    const std::vector<Sample> cHouses = repeat(o.runs, [&] {
        ClientWindow window(street.port());
        window.loadTreeUntimed(3);
        const protocol::AddressTree& tree = window.form().treeModel()->tree();
        const protocol::NodeId theStreet = tree.child(tree.child(tree.child(protocol::noNode, 0), 0), 0);
        return window.loadHouses(theStreet, housesRef.items);
    });
    const Summary sah = summarize(aHouses), sbh = summarize(bHouses), sch = summarize(cHouses);
    row("A  bare socket, split into a vector", sah);
    row("B  QPlainTextEdit log + QComboBox", sbh,
        "  log " + std::to_string(int(bHousesLogMs)) + " ms, list " + std::to_string(int(sbh.ms - bHousesLogMs)) + " ms");
    row("C  TForm1, Button3Click to all shown", sch);
    ratio("C/A time", sch.ms / sah.ms, "<=", 8);
    ratio("B/C time", sbh.ms / sch.ms, ">=", 15);
    ratio("C peak growth / answer bytes", sch.peakGrowth / double(housesRef.answer.bytes.size()), "<=", 4);

    // One click on a street, on the big tree and on a ten-line one.
    std::printf("\nA street's houses asked for (setCurrentIndex on TreeView1 + Button3Click until its 20 houses show), "
                "median of %d clicks\n", o.clicks);
    const double clickBig = clickMedian(big.port(), treeRef.items, 9, o.clicks);
    std::vector<Sample> unused;
    const std::size_t smallNodes = runA(small.port(), listRequest, true, 1, unused).items;
    const double clickSmall = clickMedian(small.port(), smallNodes, 1, o.clicks);
    std::printf("  %-40s %9.3f ms\n", ("on the " + grouped(treeRef.items) + "-node tree").c_str(), clickBig);
    std::printf("  %-40s %9.3f ms\n", ("on the " + grouped(smallNodes) + "-node tree").c_str(), clickSmall);
    ratio("click, 1.7M-line tree / ten-line tree", clickBig / clickSmall, "<=", 2);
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
    parser.addOptions({server, runs, slowRuns});
    parser.process(application);

    Options o;
    o.server = parser.value(server);
    o.runs = std::max(1, parser.value(runs).toInt());
    o.slowRuns = std::max(1, parser.value(slowRuns).toInt());
    try {
        return run(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "address-bench: %s\n", e.what());
        return 1;
    }
}
