#pragma once
// What every section of the benchmark is handed: the options it was started with, the
// demo servers, and what earlier sections measured for later ratios. A section is a
// function of its own file; main.cpp lists them in the order they run.
#include "Measure.h"

#include "support/DemoServer.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>
#include <string>

namespace bench {

struct Options {
    QString server;
    int runs = 5;
    int slowRuns = 3; // for B of the big tree, which takes seconds a run
    int clicks = 41;
    QStringList sections; // empty: all
    bool withB = true;
    std::size_t endlessBytes = 2'000'000'000;
};

// A server of one street with houses, and the request for them.
struct StreetServer {
    support::DemoServer server;
    std::string housesRequest;
};

struct Servers {
    support::DemoServer big, tenth;     // the national tree and a tenth of it
    StreetServer street, millionStreet; // 100,000 and 1,000,000 houses
    support::DemoServer small;          // a ten-line tree
};

// All five started at once (generating the big directory takes a while), ready, and
// asked once for the tree so that each keeps its answer built. Throws
// std::runtime_error.
std::unique_ptr<Servers> startServers(const QString& program);

struct Run {
    const Options& options;
    const Servers& servers;
    Summary nationalTree;   // C on the national tree, when its section ran (runs 0 otherwise)
    double treeMsPerMB = 0; // the same per megabyte of answer, 0 when not measured
};

// One section: prints its heading and rows. Throws std::runtime_error when something
// it measures does not happen.
using Section = void (*)(Run& run);

} // namespace bench
