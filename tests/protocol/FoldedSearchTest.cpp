// The case-folding search against a plain scan of the upper-cased text, forward and
// backward, over random texts of letters that have a pair in the other case (and
// some that have none) placed at every alignment of a 16-byte step.
#include "protocol/FoldedSearch.h"
#include "protocol/Text.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace protocol;

namespace {

using testsupport::PrintTo;

// a A, я Я, ё Ё, ђ Ђ, a blank and bytes with no other case.
constexpr std::string_view kAlphabet = "aA\xFF\xDF\xB8\xA8\x90\x80 x\x01\xC0";

// Draws evenly from the twelve bytes of kAlphabet, so short patterns turn up often even in short
// texts. The distribution includes its upper bound, hence size() - 1.
std::string randomText(std::mt19937& random, std::size_t size)
{
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    std::string text(size, ' ');
    for (char& c : text)
        c = kAlphabet[pick(random)];
    return text;
}

class FoldedSearchAlignment : public ::testing::TestWithParam<int> {};

TEST_P(FoldedSearchAlignment, FindsWhatAPlainScanFindsEitherWay)
{
    // Seeded by the offset alone, so a failing round comes back on the next run.
    std::mt19937 random(static_cast<unsigned>(GetParam()) + 1000);
    // A text may be empty or shorter than its pattern, and then both searches must give null.
    std::uniform_int_distribution<std::size_t> sizes(0, 90), patternSizes(1, 4);
    for (int round = 0; round < 400; ++round) {
        // The filler shifts the text by the parameter. As '#' is not in kAlphabet, no pattern can
        // match across the start of the text.
        std::string buffer(static_cast<std::size_t>(GetParam()), '#');
        const std::size_t size = sizes(random);
        buffer += randomText(random, size);
        const char* const begin = buffer.data() + GetParam();
        const char* const end = begin + size;
        const FoldedPattern pattern(randomText(random, patternSizes(random)));

        // Offsets found in the upper-cased copy are applied to the original bytes, which holds
        // only while UpperCase gives one byte for each byte.
        const std::string upper = UpperCase(std::string_view(begin, size));
        const std::size_t first = upper.find(pattern.upper());
        const std::size_t last = upper.rfind(pattern.upper());
        const char* const expectedFirst = first == std::string::npos ? nullptr : begin + first;
        const char* const expectedLast = last == std::string::npos ? nullptr : begin + last;
        ASSERT_EQ(pattern.findFirst(begin, end), expectedFirst) << "round " << round;
        ASSERT_EQ(pattern.findLast(begin, end), expectedLast) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOffsetOfAStep, FoldedSearchAlignment, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int>& row) { return "offset" + std::to_string(row.param); });

struct FoldCase {
    const char* name;
    std::string_view text;
    std::string_view pattern;
    // Byte offsets from the start of text, equal when there is a single match.
    std::size_t first; // npos for none
    std::size_t last;
};

// In "abcab" the pattern "abc" fits at 0, but at 3 just two bytes are left, so both offsets are 0.
// In "abcABC" the last "bc" takes bytes 4 and 5, right up to the end.
const FoldCase kFoldCases[] = {
    {"small letters find capitals", "xx\xC0\xC1xx", "\xE0\xE1", 2, 2},
    {"capitals find small letters", "\xB8lka \xB8LKA", "\xA8LKA", 0, 5},
    {"a match that ends the text", "abcABC", "bc", 1, 4},
    {"one byte short of the end", "abcab", "abc", 0, 0},
    {"no letter case: exact bytes", "1-2 1-2", "1-2", 0, 4},
    {"nothing", "abcd", "abce", std::string_view::npos, std::string_view::npos},
};

class FoldedSearchCase : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldedSearchCase, FindsTheFirstAndTheLastMatch)
{
    const FoldCase& c = GetParam();
    const FoldedPattern pattern(c.pattern);
    const char* const begin = c.text.data();
    const char* const end = begin + c.text.size();
    // npos is turned into null first, since adding it to begin would give a pointer outside the
    // text.
    EXPECT_EQ(pattern.findFirst(begin, end), c.first == std::string_view::npos ? nullptr : begin + c.first);
    EXPECT_EQ(pattern.findLast(begin, end), c.last == std::string_view::npos ? nullptr : begin + c.last);
}

INSTANTIATE_TEST_SUITE_P(Cases, FoldedSearchCase, ::testing::ValuesIn(kFoldCases), testsupport::rowName);

} // namespace
