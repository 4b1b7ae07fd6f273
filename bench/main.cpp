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
#include "BurstSection.h"
#include "ClickSection.h"
#include "EndlessSection.h"
#include "FindSection.h"
#include "HousesSection.h"
#include "Measure.h"
#include "Routes.h"
#include "Run.h"
#include "ServerText.h"
#include "TreeSection.h"

#include "app/ClientApplication.h"

#include <QCommandLineParser>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

using namespace bench;

// The sections in the order they run, each with the name --only knows it by. A later
// section may use what an earlier one measured (Run): the tenth and the server text
// compare themselves with the national tree.
struct NamedSection {
    const char* name;
    Section section;
};
const NamedSection sections[] = {
    {"tree", treeSection},
    {"tenth", tenthSection},
    {"houses", housesSection},
    {"find", logFindSection},
    {"treefind", treeFindSection},
    {"endless", endlessSection},
    {"servertext", [](Run& run) { serverTextRows(std::size_t(50) << 20, run.treeMsPerMB); }},
    {"clear", [](Run&) { clearPeakRow(); }},
    {"clicks", clickSection},
    {"burst", burstSection},
    {"routes", [](Run& run) { routesRows(run.options.server, QStringLiteral(ADDRESS_QUERY_PATH), run.options.runs); }},
};

QString sectionNames()
{
    QStringList names;
    for (const NamedSection& s : sections)
        names << s.name;
    return names.join(", ");
}

void printSetting()
{
    const bool resetWorks = peakResetWorks();
    std::printf("peak memory: VmHWM of /proc/self/status, reset by clear_refs 5 before each run: %s\n",
                resetWorks ? "reset verified" : "RESET DOES NOT WORK HERE, peak figures are not per run");
    // The client asks for large pages for its large buffers; A, which does not ask,
    // has them only where the system gives them to everyone ("always"), and then the
    // national tree's C/A is not the figure it is elsewhere.
    std::printf("large pages (/sys/kernel/mm/transparent_hugepage/enabled): %s\n", largePagesSetting().c_str());
}

int run(const Options& o)
{
    std::printf("address-bench: Release build, offscreen platform, medians of %d runs (%d for B of the big tree)\n",
                o.runs, o.slowRuns);
    printSetting();
    const std::unique_ptr<Servers> servers = startServers(o.server);
    Run state{o, *servers, {}, 0};
    for (const NamedSection& s : sections)
        if (o.sections.isEmpty() || o.sections.contains(s.name))
            s.section(state);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before the application exists, so that it opens no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCommandLineParser parser;
    parser.setApplicationDescription("Measures the client against a bare socket client and a straightforward port.");
    parser.addHelpOption();
    const QCommandLineOption server("server", "The demo server program.", "PATH", QStringLiteral(ADDRESS_SERVER_PATH));
    const QCommandLineOption runs("runs", "Runs of each measurement (default 5).", "N", "5");
    const QCommandLineOption slowRuns("slow-runs", "Runs of B on the big tree (default 3).", "N", "3");
    const QCommandLineOption only("only", "Only these sections, comma-separated: " + sectionNames() + ".", "LIST");
    const QCommandLineOption endlessBytes("endless-bytes", "Bytes of the answer that never ends (default 2000000000).",
                                          "N", "2000000000");
    const QCommandLineOption noB("no-straight-port", "Leave out B, the straightforward port (for profiling C).");
    parser.addOptions({server, runs, slowRuns, only, noB, endlessBytes});
    // Read before the application exists, as the client reads its own: a mistake is
    // told in Qt's words, not in the Russian that the application installs.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "address-bench: %s\n", parser.errorText().toLocal8Bit().constData());
        return 1;
    }
    ClientApplication application(argc, argv);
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
