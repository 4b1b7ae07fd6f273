/*
 * Times loading the big server's list answer and the tenth server's, and prints a row per client
 * with the ratios between them. Each section reads the answer with A first, because A's Reference
 * supplies the bytes for B and the node and line counts passed on to C's measurements. The first
 * section leaves its C summary in Run and the second divides by its own, so their order matters.
 */
#include "TreeSection.h"

#include "ClientWindow.h"
#include "FairTree.h"
#include "Profile.h"
#include "Reference.h"
#include "Report.h"
#include "StraightPort.h"

#include <cstdio>
#include <vector>

namespace bench {

void treeSection(Run& run)
{
    const Options& o = run.options;
    const quint16 port = run.servers.big.port();
    std::vector<Sample> a;
    const Reference ref = runA(port, listRequest, true, o.runs, a);
    std::printf("\nTree answer (--generate 85,1800,10,20): %s nodes, %s lines, %.1f MB; A read it in %s\n",
                grouped(ref.items).c_str(), grouped(ref.lines).c_str(), mb(double(ref.answer.bytes.size())),
                chunkNote(ref.answer).c_str());
    // Stays 0 when B is left out; b is then empty, so sb and bLogMs are used only under o.withB.
    double bLogMs = 0;
    const std::vector<Sample> b =
        o.withB ? totals(repeat(o.slowRuns, [&] { return straightTree(ref.answer); }), &bLogMs) : std::vector<Sample>{};
    // C by turns with the fair limit, the direct reader.
    const TreeFigures fair = treeFigures(port, listRequest, ref.answer.bytes.size(), ref.items, ref.lines, o.runs);
    const Summary sa = summarize(a), sb = summarize(b), sc = fair.c;
    run.nationalTree = sc;
    run.treeMsPerMB = sc.ms / mb(double(ref.answer.bytes.size()));
    row("A  bare socket, split (for reference)", sa, splitNote(ref, sa));
    // The tree's share is the total less the log: 900 and 250.7 print as 250 and 649, each
    // truncated.
    if (o.withB)
        row("B  QPlainTextEdit log + QTreeWidget", sb,
            "  log " + std::to_string(int(bLogMs)) + " ms, tree " + std::to_string(int(sb.ms - bLogMs)) + " ms");
    printTreeFigures(fair);
    std::printf("  %-40s %9.2f    (for reference)\n", "C/A time, against the bare socket A", sc.ms / sa.ms);
    if (o.withB)
        ratio("B/C time", sb.ms / sc.ms, ">=", 15);
    profileRows(port, ref.answer, ref.items, sc, o.runs);
    pinnedTreeFigures(o.server, {"--listen", "127.0.0.1", "--generate", "85,1800,10,20"}, listRequest, o.runs);
}

void tenthSection(Run& run)
{
    const Options& o = run.options;
    const quint16 port = run.servers.tenth.port();
    std::vector<Sample> a;
    const Reference ref = runA(port, listRequest, true, o.runs, a);
    std::printf("\nTree answer, a tenth (--generate 85,180,10,20): %s nodes, %.1f MB; A read it in %s\n",
                grouped(ref.items).c_str(), mb(double(ref.answer.bytes.size())), chunkNote(ref.answer).c_str());
    // Each run builds a new window, so nothing loaded by the run before is in it.
    const std::vector<Sample> c = repeat(o.runs, [&] { return ClientWindow(port).loadTree(ref.items, ref.lines); });
    const Summary sa = summarize(a), sc = summarize(c);
    row("A  bare socket, split into a vector", sa, splitNote(ref, sa));
    row("C  TForm1, Button2Click to all shown", sc);
    // Skipped when the national tree was not measured in this run. 1000 ms against 95 ms gives
    // 10.5, within the aim of 11.
    if (run.nationalTree.runs)
        ratio("C time, 1.7M lines / 170k lines", run.nationalTree.ms / sc.ms, "<=", 11);
}

} // namespace bench
