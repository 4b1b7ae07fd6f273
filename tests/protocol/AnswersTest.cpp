/*
 * Checks the functions that take a complete server answer apart by lines: keywordOf finds its
 * keyword, parseRCTH its houses and parseROUTE the text of a route's length. Inputs are written
 * out or built by lines(), whose numbered lines show which index a parser picked. Bad input
 * surfaces in two ways: a list-index error is thrown, and indexError reduces it to its number,
 * while parseROUTE returns an error text. The last suite reads lists of 0 to 300 houses in three
 * orders.
 */
#include "protocol/Answers.h"
#include "protocol/Exception.h"
#include "protocol/Text.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace protocol;

namespace {

// The number an index error carries, or a failure when none is thrown.
template <class F>
std::string indexError(F&& f)
{
    try {
        f();
    } catch (const EListError& e) {
        // Only the tail from the last '(' is compared, so the wording before the number may change
        // freely. Exceptions of another type pass through and fail the test.
        std::string text = e.what();
        return text.substr(text.rfind('(')); // "(N)"
    }
    return "no error";
}

// Copies each entry into a std::string, so the result owns its text once the local HouseList is
// gone.
std::vector<std::string> houses(const std::string& answer)
{
    const HouseList list = parseRCTH(answer);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i)
        out.emplace_back(list[i]);
    return out;
}

// The last line has a break too: lines(2) is "L0\r\nL1\r\n", which the parsers count as two lines,
// not three.
std::string lines(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "L" + std::to_string(i) + "\r\n";
    return text;
}

} // namespace

namespace {

using testsupport::PrintTo;

struct KeywordCase {
    const char* name;
    const char* line1;
    Keyword keyword;
};

class KeywordIsUpperCasedButNotTrimmed : public testing::TestWithParam<KeywordCase> {};

TEST_P(KeywordIsUpperCasedButNotTrimmed, Dispatch)
{
    EXPECT_EQ(keywordOf("1\r\n" + std::string(GetParam().line1) + "\r\n1"), GetParam().keyword);
}

// RCTX begins with a valid keyword, so matching by prefix alone would fail here.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, KeywordIsUpperCasedButNotTrimmed,
    testing::Values(KeywordCase{"Capitals", "RCT", Keyword::RCT}, KeywordCase{"Small", "rct", Keyword::RCT},
                    KeywordCase{"Mixed", "Rcth", Keyword::RCTH}, KeywordCase{"SmallRoute", "route", Keyword::ROUTE},
                    KeywordCase{"MixedGps", "ImgFrGps", Keyword::IMGFRGPS},
                    KeywordCase{"UnknownImageCommand", "IMGFRADR", Keyword::None},
                    KeywordCase{"BlankBefore", " ROUTE", Keyword::None},
                    KeywordCase{"BlankAfter", "ROUTE ", Keyword::None},
                    KeywordCase{"LongerThanAKeyword", "RCTX", Keyword::None}, KeywordCase{"Empty", "", Keyword::None}),
    testsupport::rowName);

} // namespace

TEST(Dispatch, OneLineAnswerFailsWithIndexOne)
{
    EXPECT_EQ(indexError([] { keywordOf("only"); }), "(1)");
    EXPECT_EQ(indexError([] { keywordOf(""); }), "(1)");
}

TEST(Houses, AreTheLinesBetweenTheSkippedOnesAndTheClosingIdentifier)
{
    EXPECT_EQ(houses(std::string("124\r\nRCTH\r\nR\r\nS\r\nT\r\n1\r\n2а\r\n15/2\r\n124"_cp1251)),
              (std::vector<std::string>{"1", std::string("2а"_cp1251), "15/2"}));
    // Indexes 0 to 4 are skipped and the last line is dropped: six lines leave nothing, seven
    // leave L5.
    EXPECT_TRUE(houses(lines(6)).empty());
    EXPECT_EQ(houses(lines(7)), std::vector<std::string>{"L5"});
    // Any line break ends a house, and an empty line is a house with no name.
    EXPECT_EQ(houses("1\nRCTH\nR\rS\r\nT\n\r\n2\r\r1"), (std::vector<std::string>{"", "2", ""}));
}

TEST(Houses, ShortAnswersFailWithTheDeletionsIndex)
{
    // The numbers fit five removals at index 0, then one at count - 1: four lines run out at the
    // fifth removal, giving 0, while five lines leave an empty list and give -1.
    for (int n : {0, 1, 4})
        EXPECT_EQ(indexError([&] { parseRCTH(lines(n)); }), "(0)") << n;
    EXPECT_EQ(indexError([] { parseRCTH(lines(5)); }), "(-1)");
}

TEST(Route, TwelveLinesShowLineTen)
{
    const std::string prefix(texts::routeLengthPrefix);
    // Exactly twelve lines are accepted, and index 10 is the one before the closing identifier.
    EXPECT_EQ(parseROUTE(lines(12)), prefix + "L10");
    EXPECT_EQ(parseROUTE(lines(11)), texts::routeError);
    EXPECT_EQ(parseROUTE(lines(13)), texts::routeError);
    EXPECT_EQ(parseROUTE(lines(1000)), texts::routeError);
    EXPECT_EQ(parseROUTE(""), texts::routeError);
    EXPECT_EQ(parseROUTE("1\r\nROUTE\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n1"), prefix); // whatever line 10 holds
}

namespace {

// Around the list's offsets, one every 64 houses: a street of n houses, with the
// line breaks the server may send.
struct HouseCountCase {
    const char* name;
    std::size_t houses;
    const char* lineBreak;
};

class HousesAroundOffsets : public ::testing::TestWithParam<HouseCountCase> {};

TEST_P(HousesAroundOffsets, EveryHouseInAnyOrder)
{
    const HouseCountCase& c = GetParam();
    std::vector<std::string> expected;
    std::string answer = std::string("id") + c.lineBreak + "RCTH" + c.lineBreak + "r" + c.lineBreak + "s" +
                         c.lineBreak + "t" + c.lineBreak;
    for (std::size_t i = 0; i < c.houses; ++i) {
        // Names differ in length ("1", "2\xE0", "3\xE0", "4"), so a wrongly computed offset shows
        // up as wrong text.
        expected.push_back(std::to_string(i + 1) + (i % 3 == 0 ? "" : "\xE0"));
        answer += expected.back() + c.lineBreak;
    }
    answer += std::string("id") + c.lineBreak;
    const HouseList list = parseRCTH(answer);
    ASSERT_EQ(list.size(), c.houses);
    // In order, backwards, and jumping about, as a view and a click read them.
    for (std::size_t i = 0; i < c.houses; ++i)
        EXPECT_EQ(list[i], expected[i]) << "in order, house " << i;
    for (std::size_t i = c.houses; i-- > 0;)
        EXPECT_EQ(list[i], expected[i]) << "backwards, house " << i;
    for (std::size_t i = 0; i < c.houses; ++i) {
        // 37 shares no factor with any non-zero count in the table, so each house is visited once;
        // with 65 houses the order starts 0, 37, 9, 46.
        const std::size_t k = (i * 37) % c.houses;
        EXPECT_EQ(list[k], expected[k]) << "jumping, house " << k;
    }
}

// The counts sit on and beside multiples of 64, where a new offset begins.
const HouseCountCase kHouseCounts[] = {
    {"none", 0, "\r\n"}, {"one", 1, "\r\n"},         {"63", 63, "\r\n"},         {"64", 64, "\r\n"},
    {"65", 65, "\r\n"},  {"129 with LF", 129, "\n"}, {"128 with CR", 128, "\r"}, {"300 with CR LF", 300, "\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Counts, HousesAroundOffsets, ::testing::ValuesIn(kHouseCounts), testsupport::rowName);

} // namespace
