/*
 * Checks how a string list splits text into lines and joins them again, how it refuses indexes
 * outside its range, and how the text helpers trim and upper-case Windows-1251 bytes. The table
 * rows drive one parameterised test, which sets a text, compares the lines and feeds the joined
 * text back into a second list. The other tests stand alone and share no state.
 */
#include "protocol/Exception.h"
#include "protocol/StringList.h"
#include "protocol/Text.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace protocol;
using namespace std::string_literals;

namespace {

using testsupport::PrintTo;

struct SplitCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

// The rows with a NUL inside need the s suffix: a plain literal would be cut at the NUL on its way
// into std::string, and the row would test a shorter text.
const SplitCase kSplitCases[] = {
    {"empty", "", {}},
    {"one line without break", "abc", {"abc"}},
    {"final CR LF starts no line", "a\r\nb\r\n", {"a", "b"}},
    {"CR alone", "a\rb", {"a", "b"}},
    {"LF alone", "a\nb\n", {"a", "b"}},
    {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
    {"CR CR LF", "a\r\r\nb", {"a", "", "b"}},
    {"empty lines inside stay", "a\r\n\r\n\r\nb", {"a", "", "", "b"}},
    {"lone break", "\r\n", {""}},
    {"two breaks", "\n\n", {"", ""}},
    {"NUL ends the text", "a\r\nb\0c\r\nd"s, {"a", "b"}},
    {"NUL first", "\0abc"s, {}},
    {"no trimming", " \ta \t\r\n\x01", {" \ta \t", "\x01"}},
    {"Windows-1251 bytes pass", "\xC0\xFF\x98\r\n", {"\xC0\xFF\x98"}},
};

class SplitsAndJoins : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitsAndJoins, ByTheLineRules)
{
    const SplitCase& c = GetParam();
    TStringList list;
    list.SetText(c.text);
    EXPECT_EQ(list.lines(), c.lines);
    // The count must agree with the list also where a NUL cuts the text: the row with "d" after
    // the NUL counts 2.
    EXPECT_EQ(lineCount(c.text), c.lines.size());

    std::string joined;
    // The last line gets a break too, so "abc" comes back as "abc\r\n", while no lines give an
    // empty text.
    for (const auto& line : c.lines)
        joined += line + "\r\n";
    EXPECT_EQ(list.Text(), joined);

    // The joined text is a fixed point: split again, the same lines.
    TStringList again;
    again.SetText(list.Text());
    EXPECT_EQ(again.lines(), c.lines);
}

INSTANTIATE_TEST_SUITE_P(StringList, SplitsAndJoins, testing::ValuesIn(kSplitCases), testsupport::rowName);

} // namespace

TEST(StringList, SetTextReplacesTheLines)
{
    TStringList list{"old", "lines"};
    list.SetText("new");
    EXPECT_EQ(list.lines(), std::vector<std::string>{"new"});
}

TEST(StringList, IndexOutsideTheListFailsWithItsNumber)
{
    TStringList list{"a", "b"};
    EXPECT_EQ(list.Get(1), "b");
    for (int index : {-1, 2, 7}) {
        try {
            list.Get(index);
            ADD_FAILURE() << index;
        } catch (const EListError& e) {
            EXPECT_EQ(e.what(), std::string("List index out of bounds / Индекс списка вышел за границы ("_cp1251) +
                                    std::to_string(index) + ")");
        }
    }
    list.Delete(0);
    EXPECT_EQ(list.lines(), std::vector<std::string>{"b"});
    // One line is left, at index 0, so 1 is now outside; after the next deletion even 0 is.
    EXPECT_THROW(list.Delete(1), EListError);
    list.Delete(0);
    EXPECT_THROW(list.Delete(0), EListError);
}

TEST(Text, TrimRemovesCodesUpTo32AtBothEnds)
{
    EXPECT_EQ(Trim("\x01\t\r\n a b \x1f\x20"), "a b");
    EXPECT_EQ(Trim(" \r\n "), "");
    // 0x21 is the first code above the blanks, so it stays.
    EXPECT_EQ(Trim("\x21x\x7f"), "\x21x\x7f");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0"); // a no-break space is a letter of the code page, not a blank
}

TEST(Text, UpperCaseFollowsTheCodePage)
{
    EXPECT_EQ(UpperCase("route Rcth imgfrgps"), "ROUTE RCTH IMGFRGPS");
    // а..я -> А..Я, ё -> Ё, і -> І, ї -> Ї, є -> Є, ў -> Ў, ґ -> Ґ
    EXPECT_EQ(UpperCase("аяёіїєўґ"_cp1251), "АЯЁІЇЄЎҐ"_cp1251);
    // Capitals, digits, signs and bytes that are no letters stay.
    EXPECT_EQ(UpperCase("AZ09 АЯЁµ№\u0098"_cp1251), "AZ09 АЯЁµ№\u0098"_cp1251);
}
