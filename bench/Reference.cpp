/*
 * Times the plain baseline client on one answer and keeps what the other contenders are compared
 * with. Each run opens its own connection, reads the whole answer and splits it, with the split
 * also clocked separately. The last run's bytes and chunk sizes stay in the Reference; the times
 * are gathered over every run.
 */
#include "Reference.h"

#include "Report.h"

#include <chrono>
#include <utility>

namespace bench {

Reference runA(quint16 port, const std::string& request, bool tree, int runs, std::vector<Sample>& samples)
{
    Reference ref;
    std::vector<double> splitMs;
    for (int i = 0; i < runs; ++i) {
        BareClient client(port);
        Received answer;
        std::size_t items = 0;
        // Connecting happens before the measured part, while reading and splitting are both inside
        // it. That is why splitNote can subtract the split from the total.
        samples.push_back(measure([&] {
            answer = client.exchange(request);
            const auto read = std::chrono::steady_clock::now();
            items = tree ? splitTree(answer.bytes).size() : splitHouses(answer.bytes).size();
            splitMs.push_back(msSince(read));
        }));
        ref.items = items;
        ref.answer = std::move(answer);
    }
    ref.lines = splitLines(ref.answer.bytes).size();
    ref.splitMs = median(splitMs);
    return ref;
}

std::size_t treeNodes(quint16 port)
{
    std::vector<Sample> unused;
    return runA(port, listRequest, true, 1, unused).items;
}

std::string splitNote(const Reference& ref, const Summary& a)
{
    // Both figures are medians taken separately, so the read time is an estimate: a total of 120
    // ms with a split of 30 gives 90.
    return "  read " + std::to_string(int(a.ms - ref.splitMs)) + " ms, split " + std::to_string(int(ref.splitMs)) +
           " ms";
}

std::string chunkNote(const Received& answer)
{
    std::vector<double> sizes(answer.chunks.begin(), answer.chunks.end());
    return grouped(answer.chunks.size()) + " reads, median " + std::to_string(int(median(sizes) / 1024)) + " KiB";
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

} // namespace bench
