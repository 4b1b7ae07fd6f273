/*
 * Checks how an address tree is built from indented lines or from a whole RCT answer, and what
 * remains when a line is too deep. A walk along the child links writes each node as its level and
 * text, so that comparing one list of strings checks both content and structure. A load returns
 * the tree together with an optional error, and on an error the tree keeps the nodes made before
 * the bad line. An answer too short to be taken apart throws instead.
 */
#include "protocol/AddressTree.h"
#include "protocol/Windows1251Literal.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace protocol;

namespace {

// The tree written back as "level:text" lines in depth-first order, from the
// child links, so that parent, child and row links are checked against each other.
void walk(const AddressTree& t, NodeId parent, int level, std::vector<std::string>& out)
{
    // Called with noNode it goes through the top-level nodes; the recursion ends at nodes without
    // children, where the loop does not run.
    for (std::size_t row = 0; row < t.childCount(parent); ++row) {
        const NodeId node = t.child(parent, row);
        EXPECT_EQ(t.parent(node), parent);
        EXPECT_EQ(t.row(node), row);
        out.push_back(std::to_string(level) + ":" + std::string(t.text(node)));
        walk(t, node, level + 1, out);
    }
}

std::vector<std::string> dump(const AddressTree& t)
{
    std::vector<std::string> out;
    walk(t, noNode, 0, out);
    // A node that no child link reaches is missing from the walk without any other sign, so the
    // counts are compared.
    EXPECT_EQ(out.size(), t.size());
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

namespace {

using testsupport::PrintTo;

struct LevelCase {
    const char* name;
    std::string text;
    Lines nodes;
};

class BuildsLevelsFromIndentation : public testing::TestWithParam<LevelCase> {};

TEST_P(BuildsLevelsFromIndentation, TreeLoad)
{
    const TreeLoad load = loadTree(GetParam().text);
    EXPECT_FALSE(load.error);
    EXPECT_EQ(dump(load.tree), GetParam().nodes);
}

// Each leading blank is one level, tab or space alike, so "\t T1" is at level 2. The first line is
// at 0 whatever its indentation: in "\t\tA\n\tB" the B, with fewer blanks, is its child. An empty
// line is a parent like any other, so the C after it hangs below it.
const LevelCase kLevelCases[] = {
    {"A B C D E", "A\r\n\tB\r\n\t\tC\r\n\tD\r\nE\r\n", {"0:A", "1:B", "2:C", "1:D", "0:E"}},
    {"spaces and tabs count the same",
     "R\n S\n\t T1\n \tT2\n  T3\n\t\tT4",
     {"0:R", "1:S", "2:T1", "2:T2", "2:T3", "2:T4"}},
    {"any number of levels shallower", "a\n b\n  c\nd\n e", {"0:a", "1:b", "2:c", "0:d", "1:e"}},
    {"first line indented is still at the top", "\t\tA\n\tB\nC", {"0:A", "1:B", "0:C"}},
    {"empty line is an empty top-level node", "A\n\tB\n\n\tC", {"0:A", "1:B", "0:", "1:C"}},
    {"trailing blanks belong to the text", "A \t\n\tB  ", {"0:A \t", "1:B  "}},
    {"empty text", "", {}},
};

INSTANTIATE_TEST_SUITE_P(TreeLoad, BuildsLevelsFromIndentation, testing::ValuesIn(kLevelCases), testsupport::rowName);

// However the closing line ends, it is the one dropped.
struct ClosingCase {
    const char* name;
    const char* answer;
};

class ClosingLineDropped : public testing::TestWithParam<ClosingCase> {};

TEST_P(ClosingLineDropped, HoweverItEnds)
{
    // Identifier, keyword and closing line all go, which leaves A as the one node.
    EXPECT_EQ(dump(parseRCT(GetParam().answer).tree), Lines{"0:A"});
}

INSTANTIATE_TEST_SUITE_P(ParseRCT, ClosingLineDropped,
                         testing::Values(ClosingCase{"Lf", "7\nRCT\nA\n7\n"}, ClosingCase{"Cr", "7\rRCT\rA\r7\r"},
                                         ClosingCase{"NoBreakAtTheEnd", "7\nRCT\nA\n7"},
                                         ClosingCase{"CrLf", "7\r\nRCT\r\nA\r\n7\r\n"}),
                         testsupport::rowName);

} // namespace

TEST(TreeLoad, TooDeepALineStopsTheLoadAndKeepsTheNodesBefore)
{
    // After B at level 1 the deepest level allowed is 2. The message quotes the text without its
    // tabs but with its trailing blank, and E, though valid by itself, is not loaded.
    const TreeLoad load = loadTree(std::string("A\n\tB\n\t\t\tД x \nE"_cp1251));
    ASSERT_TRUE(load.error);
    EXPECT_EQ(load.error->what(), "Invalid level (3) for item \"Д x \""_cp1251);
    EXPECT_EQ(dump(load.tree), (Lines{"0:A", "1:B"}));

    // Levels are those of the tree: an indented first line is still at level 0.
    const TreeLoad indented = loadTree("\t\tA\n\t\t\tB");
    // If A counted as level 2 by its tabs, B at 3 would be a valid child; A is at 0, so B may be
    // at 1 at most.
    ASSERT_TRUE(indented.error);
    EXPECT_STREQ(indented.error->what(), "Invalid level (3) for item \"B\"");

    const TreeLoad second = loadTree("A\n  B");
    ASSERT_TRUE(second.error);
    EXPECT_STREQ(second.error->what(), "Invalid level (2) for item \"B\"");
    EXPECT_EQ(dump(second.tree), Lines{"0:A"});
}

// The message is held once and shared: what a copy, a throw and a catch by the base
// class show is the message itself.
TEST(TreeLoad, TheTooDeepErrorKeepsItsMessageThroughCopiesAndAThrow)
{
    // A name of 1,048,576 bytes would reveal any shorter limit on the message.
    const std::string name(1 << 20, 'x');
    const TreeLoad load = loadTree("A\n\t\t" + name);
    ASSERT_TRUE(load.error);
    const std::string expected = "Invalid level (2) for item \"" + name + "\"";
    const ETreeViewError copy = *load.error;
    EXPECT_EQ(copy.what(), expected);
    try {
        throw copy;
    } catch (const std::exception& e) {
        // Caught by the base class, so this goes through the virtual what() of the thrown copy.
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_EQ(load.error->what(), expected);
}

// Arrays of more than a large page's worth of nodes are mapped on their own.
TEST(TreeLoad, ATreeWhoseArraysOutgrowALargePageKeepsEveryLink)
{
    // An array with one NodeId for each node then fills three large pages.
    const std::size_t nodes = 3 * platform::largePageBytes / sizeof(NodeId);
    Lines expected;
    std::string text;
    for (std::size_t i = 0; expected.size() < nodes; ++i) {
        // Every seven lines have the levels 0, 1, 1, 2, 2, 2, 2, which never go down by more than
        // one at a time, so the load has no error to report.
        const int level = i % 7 == 0 ? 0 : (i % 7 < 3 ? 1 : 2);
        const std::string name = std::to_string(i);
        expected.push_back(std::to_string(level) + ":" + name);
        text.append(std::size_t(level), '\t').append(name).append("\r\n");
    }
    const TreeLoad load = loadTree(std::move(text));
    ASSERT_FALSE(load.error);
    EXPECT_EQ(dump(load.tree), expected);
}

TEST(TreeLoad, EditedTextReplacesTheLinesText)
{
    TreeLoad load = loadTree("A\n\tB");
    load.tree.setText(1, "new");
    EXPECT_EQ(load.tree.text(1), "new");
    // Read after the edit to show that changing node 1 leaves its neighbour alone.
    EXPECT_EQ(load.tree.text(0), "A");
}

TEST(TreeLoad, ATextAskedForUpToABoundEndsThereOrAtItsBreak)
{
    TreeLoad load = loadTree("Abcdef\n\tGh\r\n\tIjk");
    EXPECT_EQ(load.tree.text(0, 3), "Abc");
    EXPECT_EQ(load.tree.text(0, 6), "Abcdef");
    // The bound lies far beyond the line, so the text ends at its break, and neither CR nor LF is
    // part of it.
    EXPECT_EQ(load.tree.text(1, 100), "Gh");
    EXPECT_EQ(load.tree.text(2, 100), "Ijk"); // the last line, with no break
    EXPECT_EQ(load.tree.text(2, 0), "");
    load.tree.setText(1, "edited");
    // An edited text is bounded in the same way: four bytes of "edited".
    EXPECT_EQ(load.tree.text(1, 4), "edit");
    EXPECT_EQ(load.tree.text(1), "edited");
}

TEST(ParseRCT, DropsIdentifiersAndKeywordThenTrims)
{
    // The blank lines around the tree would become empty top-level nodes if they were not trimmed.
    // Trimming also takes the blanks before A and the one after C, the two ends of the body.
    const TreeLoad load = parseRCT("7\r\nRCT\r\n\r\n \tA\r\n\tB\r\n\t\tC \r\n\r\n7");
    EXPECT_FALSE(load.error);
    EXPECT_EQ(dump(load.tree), (Lines{"0:A", "1:B", "2:C"}));

    // Three lines are the fewest that work: with nothing between keyword and closing line the tree
    // is empty and nothing is thrown.
    EXPECT_EQ(parseRCT("7\r\nRCT\r\n7").tree.size(), 0u);

    // LF CR ends with an empty line: that is the one dropped, and the identifier stays a node.
    EXPECT_EQ(dump(parseRCT("7\nRCT\nA\n7\n\r").tree), (Lines{"0:A", "0:7"}));
}

TEST(ParseRCT, ShortAnswersFailWithTheDeletionsIndex)
{
    auto message = [](const std::string& answer) -> std::string {
        try {
            parseRCT(answer);
        } catch (const EListError& e) {
            std::string text = e.what();
            // Keeps the part from the last parenthesis, so the index is compared and not the
            // wording.
            return text.substr(text.rfind('('));
        }
        return "no error";
    };
    // The numbers fit two deletions at 0 and then one at count - 1. Two lines are used up by the
    // first two, so the third asks for -1; with one line the second deletion fails at 0, and with
    // none the first does.
    EXPECT_EQ(message("7\r\nRCT"), "(-1)");
    EXPECT_EQ(message("7"), "(0)");
    EXPECT_EQ(message(""), "(0)");
}
