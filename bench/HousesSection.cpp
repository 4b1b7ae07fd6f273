/*
 * Compares three ways of taking in a street's houses: a bare socket read, plain Qt widgets, and
 * the client's window. The bare read comes first because its answer and item count feed the other
 * two. The larger street leaves out the widgets and runs at least nine times.
 */
#include "HousesSection.h"

#include "ClientWindow.h"
#include "Reference.h"
#include "Report.h"
#include "StraightPort.h"

#include "app/AddressTreeModel.h"
#include "app/Unit1.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {
namespace {

// A, B (when withB) and C on the houses of a street; peak growth against `target`.
void housesRows(const StreetServer& street, const char* generated, int runs, bool withB, double target)
{
    std::vector<Sample> a;
    const Reference ref = runA(street.server.port(), street.housesRequest, false, runs, a);
    std::printf("\nHouses answer (--generate %s): %s houses, %.2f MB; A read it in %s; medians of %d\n", generated,
                grouped(ref.items).c_str(), mb(double(ref.answer.bytes.size())), chunkNote(ref.answer).c_str(), runs);
    double bLogMs = 0;
    // Works on the answer A received. The log's share comes back through bLogMs, so the list's
    // time is had by subtraction: 900 ms in all with 600 for the log leaves 300.
    const std::vector<Sample> b =
        withB ? totals(repeat(runs, [&] { return straightHouses(ref.answer); }), &bLogMs) : std::vector<Sample>{};
    const std::vector<Sample> c = repeat(runs, [&] {
        ClientWindow window(street.server.port());
        window.loadTreeUntimed(3);
        const protocol::AddressTree& tree = window.form().treeModel()->tree();
        // The tree made with 1,1,1 is one chain of three nodes, so taking the first child three
        // times from the root reaches the street.
        const protocol::NodeId node = tree.child(tree.child(tree.child(protocol::noNode, 0), 0), 0);
        return window.loadHouses(node, ref.items);
    });
    // Without B, sb is all zeros, so its row and ratio stay behind withB.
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
    // Needs at least one run, as an empty vector has no extremes to dereference.
    std::printf("  %-40s %9.2f .. %.2f\n", "C peak growth / answer bytes, runs",
                *std::min_element(peaks.begin(), peaks.end()), *std::max_element(peaks.begin(), peaks.end()));
    ratio("C/A time", sc.ms / sa.ms, "<=", 8);
    if (withB)
        ratio("B/C time", sb.ms / sc.ms, ">=", 15);
    ratio("C peak growth / answer bytes", sc.peakGrowth / double(ref.answer.bytes.size()), "<=", target);
}

} // namespace

void housesSection(Run& run)
{
    const Options& o = run.options;
    housesRows(run.servers.street, "1,1,1,100000", o.runs, o.withB, 4);
    // Big enough that what the allocator keeps aside is not the measure: the
    // houses' own structures are.
    housesRows(run.servers.millionStreet, "1,1,1,1000000", std::max(o.runs, 9), false, 3);
}

} // namespace bench
