/*
 * Checks the search of an address tree for the nodes whose text contains a pattern, with case
 * ignored by the rules of Windows-1251. Table rows load a tree from text, search it and compare
 * the node ids found, in ascending order. Other tests edit texts before searching, step from match
 * to match, and compare random searches with a plain upper-casing one. A search object holds the
 * matches of its latest search, so search must come before any stepping. The last test calls the
 * underlying byte scan directly.
 */
#include "protocol/TreeFind.h"

#include "protocol/Text.h"
#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace protocol;

namespace {

using testsupport::PrintTo;

using Nodes = std::vector<NodeId>;

// Returns the ids by value, because the search object ends with this call.
Nodes find(const AddressTree& tree, std::string_view pattern)
{
    TreeFind f;
    f.search(tree, pattern);
    return f.matches();
}

struct FindCase {
    const char* name;
    std::string tree;    // lines as loadTree reads them
    std::string pattern; // Windows-1251
    Nodes matches;
};

class TreeFindCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(TreeFindCases, FindsTheNodesWhoseTextContainsThePattern)
{
    const FindCase& c = GetParam();
    const TreeLoad load = loadTree(c.tree);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(find(load.tree, c.pattern), c.matches);
}

// "улица", "УЛИЦА", "Улица"
#define ULITSA "\xF3\xEB\xE8\xF6\xE0"
// In this run of letters a capital is 0x20 below its small letter, F3 becoming D3. Outside it the
// distance differs: 0x10 from B8 to A8, 1 from A2 to A1.
#define ULITSA_CAPS "\xD3\xCB\xC8\xD6\xC0"
#define ULITSA_TITLE "\xD3\xEB\xE8\xF6\xE0"

// Expected ids are line numbers from 0, with empty lines counted: "A\n\n\tB\r\rB" has its B lines
// at 2 and 4. Blanks before a text are its level and are not searched, while blanks inside or
// after it are.
INSTANTIATE_TEST_SUITE_P(
    TreeFind, TreeFindCases,
    ::testing::Values(
        FindCase{"CyrillicInEitherCase", ULITSA_CAPS "\n\t" ULITSA " 1\n\t\t2 " ULITSA_TITLE "\nB", ULITSA, {0, 1, 2}},
        FindCase{"CapitalsFindSmallLetters", "a " ULITSA "\n\tb", ULITSA_CAPS, {0}},
        FindCase{"LatinInEitherCase", "Main\n\tmain st\n\tMAINE\nother", "mAiN", {0, 1, 2}},
        // "ёлка" is found by "Ё", "ЎЇ" by "ўї": the letters outside the alphabet's run.
        FindCase{"YoScatteredInTheCodePage", "\xA8\xEB\xEA\xE0\n\t\xA1\xAF\nz", "\xB8", {0}},
        FindCase{"BelarusianAndUkrainianLetters", "\xA8\xEB\xEA\xE0\n\t\xA1\xAF\nz", "\xA2\xBF", {1}},
        // "я" and "Я" are the code page's last bytes, where a signed char goes negative.
        FindCase{"LastByteOfTheCodePage", "\xDF\n\t\xFF\xFF", "\xFF", {0, 1}},
        FindCase{"OtherBytesOnlyThemselves", "No 5\n\tn5\n\tN-5", "o 5", {0}},
        FindCase{"InTheMiddleAndAtTheVeryEnd", "A\n\tBxyz\n\t\tCxyzq\n\t\tDxy", "xyz", {1, 2}},
        FindCase{"OneMatchANodeHoweverOftenItOccurs", "aaaa\n\taa\n\tb", "a", {0, 1}},
        FindCase{"NotInTheIndentation", "A\tX\n\tB\n\t\tC", "\t", {0}},
        FindCase{"NotInIndentationOfSpaces", "A\n\tB\n\t C", " C", {}},
        FindCase{"BlanksInsideATextAreFound", "A\n\tB \tC\n\t\tC", " \tc", {1}},
        FindCase{"BlankAtTheEndOfAText", "A \n\tB", "a ", {0}}, FindCase{"NeverAcrossALineBreak", "AB\n\tC", "BC", {}},
        FindCase{"APatternWithABreakFindsNothing", "AB\r\n\tC\r\n", "B\r\n\tC", {}},
        FindCase{"EmptyLinesAreNodesToo", "A\n\n\tB\r\rB", "b", {2, 4}},
        FindCase{"EmptyPatternFindsNothing", "A\n\tB", "", {}},
        FindCase{"LongerThanEveryText", "A\n\tB", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}},
        FindCase{"EmptyTree", "", "A", {}}),
    testsupport::rowName);

TEST(TreeFind, SearchesOnlyTheTreeOfAnAnswerNotItsIdentifiersOrKeyword)
{
    // Node 0 is "A17", so it is found by its own text; the identifier lines around the tree would
    // show up as further matches.
    const TreeLoad load = parseRCT("17\r\nRCT\r\n\r\nA17\r\n\tB\r\n\r\n17\r\n");
    ASSERT_FALSE(load.error);
    EXPECT_EQ(find(load.tree, "17"), Nodes({0}));
    EXPECT_EQ(find(load.tree, "RCT"), Nodes());
    EXPECT_EQ(find(load.tree, "B"), Nodes({1}));
}

TEST(TreeFind, SearchesTextsEditedInPlaceAsEdited)
{
    TreeLoad load = loadTree("Lenina\n\tMira\n\t\tLenina 1\n\t\tGagarina");
    // With the loaded texts "lenina" would give 0 and 2; after the edits it must give 0 and 1.
    load.tree.setText(1, "Lenina 2");
    load.tree.setText(2, "Kirova");
    load.tree.setText(3, "Gagarina 3");
    EXPECT_EQ(find(load.tree, "lenina"), Nodes({0, 1}));
    EXPECT_EQ(find(load.tree, "mira"), Nodes());
    EXPECT_EQ(find(load.tree, "GAGARINA"), Nodes({3}));
}

TEST(TreeFind, StepsThroughTheMatchesAndWrapsRound)
{
    // Matches at the nodes 2, 5 and 9 of ten.
    TreeLoad load = loadTree("a\nb\nX\nc\nd\nX\ne\nf\ng\nX");
    TreeFind f;
    f.search(load.tree, "x");
    ASSERT_EQ(f.matches(), Nodes({2, 5, 9}));

    // The results are positions in the list of matches, not node ids. From node 3 the next match
    // is node 5, at position 1, and the one before is node 2, at position 0. From 9 the step
    // forward wraps to 0. With noNode the search goes forward to the first match and back to the
    // last.
    struct Step {
        NodeId from;
        std::size_t atOrAfter, after, before;
    } const steps[] = {
        {noNode, 0, 0, 2}, {0, 0, 0, 2}, {2, 0, 1, 2}, {3, 1, 1, 0}, {5, 1, 2, 0}, {9, 2, 0, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.from);
        EXPECT_EQ(f.atOrAfter(s.from), s.atOrAfter);
        EXPECT_EQ(f.after(s.from), s.after);
        EXPECT_EQ(f.before(s.from), s.before);
    }

    // Without matches there is nothing to wrap to, so each step gives npos instead of a position.
    f.search(load.tree, "nowhere");
    EXPECT_EQ(f.count(), 0u);
    EXPECT_EQ(f.atOrAfter(0), TreeFind::npos);
    EXPECT_EQ(f.after(0), TreeFind::npos);
    EXPECT_EQ(f.before(0), TreeFind::npos);
}

TEST(TreeFind, SearchingAgainReusesTheBufferOfMatches)
{
    std::string text;
    for (int i = 0; i < 1000; ++i)
        text += "street " + std::to_string(i) + "\n";
    const TreeLoad load = loadTree(text);
    TreeFind f;
    f.search(load.tree, "street");
    ASSERT_EQ(f.count(), 1000u);
    // The first search matches all 1000 nodes, so no later one needs more room, and an unchanged
    // address shows that the storage was kept, even after a search with no match.
    const NodeId* buffer = f.matches().data();
    for (const char* pattern : {"s", "1", "street 9", "nowhere", "STREET"}) {
        f.search(load.tree, pattern);
        EXPECT_EQ(f.matches().data(), buffer) << pattern;
    }
}

// Random trees and patterns against the plain definition: a node matches when its
// upper-cased text contains the upper-cased pattern. Texts and patterns are drawn
// from bytes that differ only in case, blanks and both kinds of line break, and are
// long enough to cross the 16-byte steps of the search in every position.
TEST(TreeFind, AgreesWithTheDefinitionOnRandomTrees)
{
    const std::string alphabet = "aAbB \tx\xE0\xC0\xB8\xA8\xFF\xDF";
    const char* const breaks[] = {"\n", "\r\n", "\r"};
    std::mt19937 random(1251);
    // Gives 0 to n - 1, so n must be at least 1: for 0 the upper bound would wrap round. Hence the
    // checks for an empty tree before picking a node.
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };

    for (int round = 0; round < 400; ++round) {
        std::string text;
        const std::size_t lines = pick(40);
        std::size_t level = 0;
        for (std::size_t i = 0; i < lines; ++i) {
            // At most one level deeper than the line before: after level 2 the choice is 0 to 3. A
            // larger jump would make the load fail.
            level = i == 0 ? 0 : pick(level + 2);
            for (std::size_t l = 0; l < level; ++l)
                text += pick(2) ? '\t' : ' ';
            // A blank here would count as one more level of indentation and could make the line
            // too deep.
            text += char("ABab\xE0\xC0"[pick(6)]); // a text starts with no blank
            for (std::size_t n = pick(40); n > 0; --n)
                text += alphabet[pick(alphabet.size())];
            text += breaks[pick(3)];
        }
        TreeLoad load = loadTree(text);
        ASSERT_FALSE(load.error) << round;
        AddressTree& tree = load.tree;
        // Up to two edits, which can also leave a text empty or starting with a blank, as the
        // loaded lines here cannot be.
        for (std::size_t e = pick(3); e > 0 && !tree.empty(); --e)
            tree.setText(static_cast<NodeId>(pick(tree.size())), std::string(pick(5), alphabet[pick(alphabet.size())]));

        TreeFind f;
        for (int p = 0; p < 20; ++p) {
            std::string pattern;
            // About half the patterns are cut out of a node's text and so must match somewhere
            // unless empty; long patterns of random bytes would seldom match at all.
            if (!tree.empty() && pick(2)) {
                const std::string_view t = tree.text(static_cast<NodeId>(pick(tree.size())));
                const std::size_t at = t.empty() ? 0 : pick(t.size());
                pattern = std::string(t.substr(at, pick(t.size() - at + 1)));
            } else {
                for (std::size_t n = pick(20); n > 0; --n)
                    pattern += alphabet[pick(alphabet.size())];
            }
            Nodes expected;
            const std::string upper = UpperCase(pattern);
            // An empty pattern must find nothing, whereas std::string::find would report it in
            // every text.
            for (NodeId id = 0; !upper.empty() && id < tree.size(); ++id) {
                if (UpperCase(tree.text(id)).find(upper) != std::string::npos)
                    expected.push_back(id);
            }
            // The same object serves all twenty patterns, so matches left over from an earlier
            // search would show.
            f.search(tree, pattern);
            ASSERT_EQ(f.matches(), expected) << "round " << round << ", pattern \"" << pattern << "\"";
        }
    }
}

TEST(FindUpperCased, FindsTheFirstOccurrenceAtAnyOffsetOfABlock)
{
    // Sizes up to 40 carry the three bytes over the edges of the 16-byte steps: at 14 they lie at
    // 14, 15 and 16.
    for (std::size_t size = 1; size <= 40; ++size) {
        // Written as a sum because size - 3 would wrap round for sizes 1 and 2, which run no
        // check.
        for (std::size_t at = 0; at + 3 <= size; ++at) {
            std::string text(size, 'x');
            text.replace(at, 3, "aBc");
            const char* found = findUpperCased(text.data(), text.data() + text.size(), "ABC");
            ASSERT_EQ(found, text.data() + at) << size << " " << at;
            // One byte short of the end, it is not found.
            EXPECT_EQ(findUpperCased(text.data(), text.data() + at + 2, "ABC"), nullptr) << size << " " << at;
        }
    }
}

} // namespace
