// The break scanner and the text measure against a plain byte-by-byte scan, over
// random texts placed at every alignment, so every path through the 64-byte masks
// (a break at each lane, a mask reused, the short tail) is crossed.
#include "protocol/BreakScanner.h"
#include "protocol/StringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace protocol;

namespace {

// Texts that are mostly letters with breaks and NULs here and there, or dense with them.
std::string randomText(std::mt19937& random, std::size_t size, int density)
{
    static constexpr char kSpecial[] = {'\r', '\n', '\0'};
    std::uniform_int_distribution<int> percent(0, 99), special(0, 2), letter('a', 'z');
    std::string text(size, ' ');
    for (char& c : text)
        c = percent(random) < density ? kSpecial[special(random)] : static_cast<char>(letter(random));
    return text;
}

const char* plainNext(const char* p, const char* end, bool nulStops)
{
    while (p < end && *p != '\r' && *p != '\n' && !(nulStops && *p == '\0'))
        ++p;
    return p;
}

class BreakScannerAlignment : public ::testing::TestWithParam<int> {};

TEST_P(BreakScannerAlignment, FindsEveryStopAPlainScanFinds)
{
    std::mt19937 random(static_cast<unsigned>(GetParam()));
    std::uniform_int_distribution<std::size_t> sizes(0, 300);
    std::string buffer;
    for (int round = 0; round < 200; ++round) {
        const std::size_t size = sizes(random);
        const int density = round % 2 == 0 ? 3 : 40;
        buffer.assign(static_cast<std::size_t>(GetParam()), '#');
        buffer += randomText(random, size, density);
        const char* const begin = buffer.data() + GetParam();
        const char* const end = begin + size;
        for (const bool nulStops : {true, false}) {
            BreakScanner scanner(begin, end, nulStops ? BreakScanner::Nul::Stops : BreakScanner::Nul::IsText);
            // Walked stop by stop, as the line readers do, and at times with a gap.
            for (const char* p = begin; p <= end;) {
                const char* expected = plainNext(p, end, nulStops);
                ASSERT_EQ(scanner.next(p), expected)
                    << "round " << round << ", offset " << (p - begin) << (nulStops ? ", NUL stops" : ", NUL is text");
                p = expected + 1 + (round % 3 == 0 ? static_cast<std::size_t>(round % 7) : 0);
            }
        }
        const auto nul = std::find(begin, end, '\0');
        const TextExtent extent = measureText(std::string_view(begin, size));
        ASSERT_EQ(extent.length, static_cast<std::size_t>(nul - begin)) << "round " << round;
        ASSERT_EQ(extent.lineFeeds, static_cast<std::size_t>(std::count(begin, nul, '\n'))) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOffsetOfAMask, BreakScannerAlignment, ::testing::Range(0, 64),
                         [](const ::testing::TestParamInfo<int>& row) { return "offset" + std::to_string(row.param); });

// Counts that fill the byte lanes: more than 255 of the byte in one lane, and
// long runs between NULs.
TEST(TextMeasure, CountsPastWhatOneByteLaneHolds)
{
    const std::string lineFeeds(100'000, '\n');
    EXPECT_EQ(measureText(lineFeeds).lineFeeds, lineFeeds.size());
    std::string cut = lineFeeds;
    cut[70'001] = '\0';
    const TextExtent extent = measureText(cut);
    EXPECT_EQ(extent.length, 70'001u);
    EXPECT_EQ(extent.lineFeeds, 70'001u);
}

} // namespace
