// A read handed to the log in slices: whatever the cuts, the log holds what the
// read appended whole would have given (appendRead's rule: the read cut at its first
// NUL, its lines, then one empty line).
#include "log/LogStore.h"
#include "log/ReadLog.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;

struct ReadsCase {
    const char* name;
    std::vector<std::string> reads; // in order, each one read of the connection
};

// Each view is copied into a string, so the result stays valid after the store it came from is
// gone; whole() relies on this when it returns the lines of a local store.
std::vector<std::string> linesOf(const LogStore& store)
{
    std::vector<std::string> lines;
    store.forEachLine([&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

// The log of the reads appended whole.
std::vector<std::string> whole(const std::vector<std::string>& reads)
{
    LogStore store;
    for (const std::string& read : reads) {
        // Without a NUL, find() gives npos and substr(0, npos) keeps the whole read.
        // "ab\r\ncd\0ef\r\ngh" has its NUL at 6, so only "ab\r\ncd" is appended.
        const std::size_t nul = read.find('\0');
        store.append(std::string_view(read).substr(0, nul));
        store.append("\r\n");
    }
    return linesOf(store);
}

// The log of the reads handed over in slices that end where `cuts` says (offsets
// into each read, ascending).
class SlicedLog {
public:
    void read(std::string_view read, const std::vector<std::size_t>& cuts)
    {
        std::size_t from = 0;
        // Cuts must ascend, or the unsigned cut - from would wrap. Equal cuts are allowed and hand
        // over an empty slice.
        for (const std::size_t cut : cuts) {
            log_.append(read.substr(from, cut - from), false);
            from = cut;
        }
        // The flag is true just for this last slice, which is handed over even when empty, as
        // after a cut at read.size(): it marks the end of the read.
        log_.append(read.substr(from), true);
    }
    std::vector<std::string> lines() const { return linesOf(store_); }

private:
    LogStore store_;
    // The callback captures this, so a SlicedLog has to stay where it was built. store_ is
    // declared first and so outlives log_, which writes into it.
    ReadLog log_{[this](std::string_view text) { store_.append(text); }};
};

class ReadLogSlices : public ::testing::TestWithParam<ReadsCase> {};

} // namespace

TEST_P(ReadLogSlices, EveryCutOfEveryReadLogsAsTheReadWhole)
{
    const std::vector<std::string>& reads = GetParam().reads;
    const std::vector<std::string> expected = whole(reads);
    for (std::size_t r = 0; r < reads.size(); ++r) {
        // Both ends count as cuts: 0 gives an empty first slice, size() an empty last one.
        for (std::size_t cut = 0; cut <= reads[r].size(); ++cut) {
            SlicedLog log;
            // All the reads go into one log, with only read r cut, so state carried from one read
            // to the next is tested too.
            for (std::size_t i = 0; i < reads.size(); ++i)
                log.read(reads[i], i == r ? std::vector<std::size_t>{cut} : std::vector<std::size_t>{});
            ASSERT_EQ(log.lines(), expected) << "read " << r << " cut at " << cut;
        }
    }
}

TEST_P(ReadLogSlices, RandomSlicingsLogAsTheReadsWhole)
{
    const std::vector<std::string>& reads = GetParam().reads;
    const std::vector<std::string> expected = whole(reads);
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(27);
    for (int round = 0; round < 300; ++round) {
        SlicedLog log;
        for (const std::string& read : reads) {
            std::vector<std::size_t> cuts;
            std::uniform_int_distribution<std::size_t> at(0, read.size());
            const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 6)(random);
            for (std::size_t i = 0; i < n; ++i)
                cuts.push_back(at(random));
            // read() needs ascending offsets, and the draws come in any order.
            std::sort(cuts.begin(), cuts.end());
            log.read(read, cuts);
        }
        ASSERT_EQ(log.lines(), expected) << "round " << round;
    }
}

// Texts with a NUL are given their length, since a string built from a bare literal would end at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    , ReadLogSlices,
    ::testing::Values(ReadsCase{"an_answer_in_one_read", {"123\r\nRCT\r\n\tregion\r\n\t\tstreet\r\n123\r\n"}},
                      ReadsCase{"lines_across_reads", {"123\r\nRC", "T\r\n\tregion\r", "\n123\r\n"}},
                      ReadsCase{"lone_CRs_and_LFs", {"a\rb\nc\r\rd\n\ne\n\r", "\r\n\r", "\n"}},
                      ReadsCase{"CR_CR_LF_and_LF_CR", {"a\r\r\nb\n\rc\r\n\r\n"}},
                      ReadsCase{"no_break_at_the_end_of_a_read", {"abc", "def\r\n", "g"}},
                      ReadsCase{"empty_reads", {"", "a\r\n", ""}},
                      ReadsCase{"a_NUL_cuts_the_rest_of_its_read", {std::string("ab\r\ncd\0ef\r\ngh", 13), "ij\r\n"}},
                      ReadsCase{"a_NUL_first", {std::string("\0ab\r\n", 5), std::string("x\r\0", 3)}},
                      ReadsCase{"a_long_line", {std::string(5000, 'x') + "\r\n" + std::string(3000, 'y'), "z\r\n"}}),
    testsupport::rowName);
