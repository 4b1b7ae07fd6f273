#pragma once
// A's runs on one answer, which B and C are then fed and checked against, and the
// notes and medians the sections print beside them.
#include "BareClient.h"
#include "Measure.h"
#include "StraightPort.h"

#include <QtGlobal>

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

// The request for the whole tree.
inline constexpr const char* listRequest = "123\r\nrct\r\n";

// What A found in one answer.
struct Reference {
    Received answer;       // the bytes and chunks of A's last run
    std::size_t items = 0; // nodes of a tree, houses of a street
    std::size_t lines = 0; // lines of the whole answer
    double splitMs = 0;    // median of A's time spent splitting, after the last read
};

// `runs` runs of A asking `request` of the server on `port`, each sample appended to
// `samples`; the answer split as a tree (an "RCT" answer) or as houses.
Reference runA(quint16 port, const std::string& request, bool tree, int runs, std::vector<Sample>& samples);

// The nodes of the tree the server on `port` answers the list request with: one
// untimed run of A.
std::size_t treeNodes(quint16 port);

// A's median `a` told apart into its reads and its split.
std::string splitNote(const Reference& ref, const Summary& a);

// How many reads the answer came in, and their median size.
std::string chunkNote(const Received& answer);

// B's totals, and the median of their time spent in the log in *logMs.
std::vector<Sample> totals(const std::vector<StraightSample>& samples, double* logMs);

// `runs` results of run().
template <class F>
auto repeat(int runs, F&& run)
{
    std::vector<decltype(run())> samples;
    samples.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i)
        samples.push_back(run());
    return samples;
}

} // namespace bench
