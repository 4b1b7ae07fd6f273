// The log's cursor and selection with no widget: every motion over a store and its
// layout, the run of vertical moves that keeps its x, a double click's word, and
// the places kept when the oldest lines go.
#include "log/LogCursor.h"
#include "log/LogLayout.h"
#include "log/LogStore.h"

#include "tests/common/NamedRow.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Motion = LogCursor::Motion;

// The pixel size is fixed so that a row's width does not depend on the screen's resolution. The
// layout and threeRowWidth() both take their font from here; with two different fonts the wrapped
// cases would break their rows at other places.
QFont testFont()
{
    QFont font;
    font.setPixelSize(13);
    return font;
}

// A store, its layout and a cursor over them, as the view holds them.
struct Log {
    // The default width is far more than any text in these tests needs, so each line stays on one
    // row unless a narrower width is given. The text is appended after the font and width are set,
    // so the layout has to take up lines that arrive later, as it does in a running log.
    explicit Log(const std::string& text, qreal width = 100000)
    {
        layout.setFont(testFont());
        layout.setWidth(width);
        store.append(text);
    }
    // The declaration order matters: members are initialised from top to bottom, and layout is
    // built from store, then cursor from both. Moving store below the others would hand them an
    // object that does not exist yet.
    LogStore store;
    LogLayout layout{store};
    LogCursor cursor{store, layout};
};

// Wide enough for "aaaa " but not for "aaaa aaaa": "aaaa aaaa aaaa" wraps into
// three rows starting at 0, 5 and 10.
qreal threeRowWidth()
{
    const QFontMetricsF metrics(testFont());
    // The mean of the two advances is the width of "aaaa" plus half a blank, whatever the font's
    // metrics. A second word therefore never fits beside the first. As the rows start at 5 and 10,
    // the blank at 4 or 9 counts with the row it ends.
    return (metrics.horizontalAdvance(QStringLiteral("aaaa ")) + metrics.horizontalAdvance(QStringLiteral("aaaa"))) / 2;
}

struct Step {
    Motion motion;
    // Left out, it makes a plain move, so {{Motion::NextChar}} in the table is one step without
    // selecting.
    bool select = false;
};

// All places count characters from the start of the text, with a line break as one: in "ab\ncd"
// the second line starts at 3 and the text ends at 5.
struct MoveCase {
    const char* name;
    std::string text;
    bool wrapped; // laid out in threeRowWidth(), else wide enough for any line
    // The anchor is the fixed end of the selection and may lie after the cursor, as in the rows
    // that start from 4 and 1. Equal values mean that nothing is selected.
    qsizetype anchor;
    qsizetype cursor;
    std::vector<Step> steps;
    // A plain motion brings the anchor to the cursor, so both wanted places are equal there; a
    // selecting motion leaves the anchor where it was.
    qsizetype wantAnchor;
    qsizetype wantCursor;
    // It comes last and has a default, so only the rows about paging past an end give it. With 2
    // rows a page, NextPage from 0 in "a\nb\nc\nd\ne" passes two lines of two characters each and
    // lands on 4.
    int pageRows = 2;
};

using testsupport::PrintTo;

class LogCursorMoves : public ::testing::TestWithParam<MoveCase> {};

// The steps of a row run on one cursor, one after another, because some results depend on what an
// earlier step left behind, such as the x of a vertical run. Each row gets a log of its own, so
// nothing carries over between rows.
TEST_P(LogCursorMoves, EndWhereATextFieldWould)
{
    const MoveCase& c = GetParam();
    Log log(c.text, c.wrapped ? threeRowWidth() : 100000);
    log.cursor.select(c.anchor, c.cursor);
    for (const Step& s : c.steps)
        log.cursor.move(s.motion, s.select, c.pageRows);
    EXPECT_EQ(log.cursor.anchor(), c.wantAnchor);
    EXPECT_EQ(log.cursor.position(), c.wantCursor);
}

// These two stand for the table's wrapped flag; Wide is the false one.
constexpr bool Wide = false;
constexpr bool Wrapped = true;
Step selecting(Motion m)
{
    return {m, true};
}

// "слово, ещё" in Windows-1251.
const std::string cyrillic = "\xF1\xEB\xEE\xE2\xEE, \xE5\xF9\xB8";

// In "abcdef\nab\nabcdef" the lines start at 0, 7 and 10. Two NextRow steps from 4 stop at 9, the
// end of "ab", then reach 14, column 4 again. With PreviousChar between them the cursor goes to 8,
// column 1, and the next row gives 11. A plain character step over a selection only collapses it
// to the end it heads for (4 and 1 give 4), while a word step starts from the cursor (0 and 2 give
// 3).
INSTANTIATE_TEST_SUITE_P(
    , LogCursorMoves,
    ::testing::Values(
        MoveCase{"next_char", "abc", Wide, 1, 1, {{Motion::NextChar}}, 2, 2},
        MoveCase{"previous_char_at_the_start_stays", "abc", Wide, 0, 0, {{Motion::PreviousChar}}, 0, 0},
        MoveCase{"next_char_at_the_end_stays", "abc", Wide, 3, 3, {{Motion::NextChar}}, 3, 3},
        MoveCase{"next_char_crosses_the_break", "ab\ncd", Wide, 2, 2, {{Motion::NextChar}}, 3, 3},
        MoveCase{"a_plain_step_right_ends_the_selection_at_its_end", "abcdef", Wide, 4, 1, {{Motion::NextChar}}, 4, 4},
        MoveCase{
            "a_plain_step_left_ends_the_selection_at_its_start", "abcdef", Wide, 1, 4, {{Motion::PreviousChar}}, 1, 1},
        MoveCase{"a_selecting_step_grows_the_selection", "abcdef", Wide, 1, 4, {selecting(Motion::NextChar)}, 1, 5},
        MoveCase{"a_selecting_step_shrinks_it_back", "abcdef", Wide, 1, 4, {selecting(Motion::PreviousChar)}, 1, 3},
        MoveCase{"a_plain_word_step_leaves_the_selection_from_the_cursor",
                 "foo bar",
                 Wide,
                 0,
                 2,
                 {{Motion::NextWord}},
                 3,
                 3},
        MoveCase{
            "next_word_goes_to_the_end_of_the_next_word", "foo, bar_baz qux", Wide, 3, 3, {{Motion::NextWord}}, 12, 12},
        MoveCase{"previous_word_goes_to_the_start_of_the_word",
                 "foo, bar_baz qux",
                 Wide,
                 12,
                 12,
                 {{Motion::PreviousWord}},
                 5,
                 5},
        MoveCase{"words_of_cyrillic_letters", cyrillic, Wide, 0, 0, {{Motion::NextWord}}, 5, 5},
        MoveCase{"next_word_crosses_the_break", "foo\nbar", Wide, 3, 3, {{Motion::NextWord}}, 7, 7},
        MoveCase{"next_word_at_the_end_stays", "foo ", Wide, 4, 4, {{Motion::NextWord}}, 4, 4},
        MoveCase{"next_row_keeps_the_column", "abcdef\nabcdefgh", Wide, 3, 3, {{Motion::NextRow}}, 10, 10},
        MoveCase{"next_row_to_a_shorter_line_ends_there", "abcdef\nab", Wide, 5, 5, {{Motion::NextRow}}, 9, 9},
        MoveCase{"next_row_on_the_last_row_goes_to_the_end", "abc\nabcdef", Wide, 6, 6, {{Motion::NextRow}}, 10, 10},
        MoveCase{"previous_row_on_the_first_row_goes_to_the_start",
                 "abcdef\nabc",
                 Wide,
                 2,
                 2,
                 {{Motion::PreviousRow}},
                 0,
                 0},
        MoveCase{"a_run_of_vertical_moves_keeps_its_x",
                 "abcdef\nab\nabcdef",
                 Wide,
                 4,
                 4,
                 {{Motion::NextRow}, {Motion::NextRow}},
                 14,
                 14},
        MoveCase{"a_step_sideways_ends_the_run",
                 "abcdef\nab\nabcdef",
                 Wide,
                 4,
                 4,
                 {{Motion::NextRow}, {Motion::PreviousChar}, {Motion::NextRow}},
                 11,
                 11},
        MoveCase{"selecting_rows",
                 "abc\nabc\nabc",
                 Wide,
                 1,
                 1,
                 {selecting(Motion::NextRow), selecting(Motion::NextRow)},
                 1,
                 9},
        MoveCase{"next_page_moves_a_page_of_rows", "a\nb\nc\nd\ne", Wide, 0, 0, {{Motion::NextPage}}, 4, 4},
        MoveCase{"previous_page_past_the_start_goes_to_the_start",
                 "a\nb\nc\nd\ne",
                 Wide,
                 7,
                 7,
                 {{Motion::PreviousPage}},
                 0,
                 0,
                 5},
        MoveCase{"next_page_past_the_end_goes_to_the_end", "a\nb\nc", Wide, 0, 0, {{Motion::NextPage}}, 5, 5, 5},
        MoveCase{"row_start", "abc\ndefg", Wide, 6, 6, {{Motion::RowStart}}, 4, 4},
        MoveCase{"row_end", "abc\ndefg", Wide, 5, 5, {{Motion::RowEnd}}, 8, 8},
        MoveCase{"start_of_the_log", "abc\ndef", Wide, 5, 5, {{Motion::Start}}, 0, 0},
        MoveCase{"selecting_to_the_end_of_the_log", "abc\ndef", Wide, 2, 2, {selecting(Motion::End)}, 2, 7},
        MoveCase{"next_row_stays_in_a_wrapped_line", "aaaa aaaa aaaa", Wrapped, 1, 1, {{Motion::NextRow}}, 6, 6},
        MoveCase{"previous_row_in_a_wrapped_line", "aaaa aaaa aaaa", Wrapped, 11, 11, {{Motion::PreviousRow}}, 6, 6},
        MoveCase{"row_start_of_a_wrapped_row", "aaaa aaaa aaaa", Wrapped, 7, 7, {{Motion::RowStart}}, 5, 5},
        MoveCase{"row_end_of_a_wrapped_row_stays_before_the_next_row",
                 "aaaa aaaa aaaa",
                 Wrapped,
                 6,
                 6,
                 {{Motion::RowEnd}},
                 9,
                 9},
        MoveCase{"row_end_of_the_last_wrapped_row_is_the_line_end",
                 "aaaa aaaa aaaa",
                 Wrapped,
                 11,
                 11,
                 {{Motion::RowEnd}},
                 14,
                 14},
        MoveCase{"rows_in_an_empty_log_stay_at_0",
                 "",
                 Wide,
                 0,
                 0,
                 {{Motion::NextRow}, {Motion::RowEnd}, {Motion::NextPage}, {Motion::End}},
                 0,
                 0}),
    testsupport::rowName);

struct WordCase {
    const char* name;
    std::string text;
    qsizetype at;
    // Start and end of the word, the end being one past its last character; equal values mean an
    // empty range.
    std::pair<qsizetype, qsizetype> want;
};

class LogCursorWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(LogCursorWord, IsWhatADoubleClickSelects)
{
    const WordCase& c = GetParam();
    Log log(c.text);
    EXPECT_EQ(log.cursor.wordAround(c.at), c.want);
}

// Letters, digits and the underscore join into one word: "bar_baz" spans 4 to 11. Any other
// character, the line break included, is a range of one. At the end of the text no character
// follows, so the range is empty.
INSTANTIATE_TEST_SUITE_P(, LogCursorWord,
                         ::testing::Values(WordCase{"inside_a_word", "foo bar_baz qux", 6, {4, 11}},
                                           WordCase{"at_a_word_start", "foo bar", 4, {4, 7}},
                                           WordCase{"digits_are_word_characters", "id 1234.", 4, {3, 7}},
                                           WordCase{"cyrillic_letters", cyrillic, 2, {0, 5}},
                                           WordCase{"a_blank_alone", "foo bar", 3, {3, 4}},
                                           WordCase{"a_punctuation_mark_alone", "foo, bar", 3, {3, 4}},
                                           WordCase{"the_break_between_lines_alone", "foo\nbar", 3, {3, 4}},
                                           WordCase{"at_the_end_nothing", "foo", 3, {3, 3}}),
                         testsupport::rowName);

// The text has 7 characters, so places run from 0 to 7, the place after the last character
// included. Each of the three ways to set a place is given one outside that range.
TEST(LogCursorPlaces, AreClampedToTheText)
{
    Log log("abc\ndef");
    log.cursor.select(-4, 99);
    EXPECT_EQ(log.cursor.anchor(), 0);
    EXPECT_EQ(log.cursor.position(), 7);
    log.cursor.moveTo(-1, true);
    EXPECT_EQ(log.cursor.anchor(), 0);
    EXPECT_EQ(log.cursor.position(), 0);
    log.cursor.dragTo(42);
    EXPECT_EQ(log.cursor.position(), 7);
    EXPECT_EQ(log.cursor.selectionStart(), 0);
    EXPECT_EQ(log.cursor.selectionEnd(), 7);
}

// The lines start at 0, 7 and 10. The first move stops at 9 and takes the anchor along; the drag
// moves only the cursor, to 8. The last move still aims at column 4 and reaches 14. Had the drag
// ended the run, column 1 would count and the result would be 11.
TEST(LogCursorPlaces, ADragKeepsTheAnchorAndTheRunOfVerticalMoves)
{
    Log log("abcdef\nab\nabcdef");
    log.cursor.select(4, 4);
    log.cursor.move(Motion::NextRow, false, 1); // to the end of "ab"; the run's x is column 4's
    log.cursor.dragTo(8);
    log.cursor.move(Motion::NextRow, true, 1);
    EXPECT_EQ(log.cursor.anchor(), 9);
    EXPECT_EQ(log.cursor.position(), 14);
}

TEST(LogCursorPlaces, StayOnTheirTextWhenTheOldestLinesGo)
{
    Log log("aaa\nbbb\nccc");
    log.cursor.select(9, 5);
    log.store.setBound(8); // keeps "bbb" and "ccc": 4 characters go
    // The store does not move the cursor's places itself; they are shifted by this call. Dropping
    // "aaa" and its break takes 4 from both, so 9 and 5 become 5 and 1 and still point at the same
    // letters.
    log.cursor.followDrop(log.store.droppedCharacters());
    EXPECT_EQ(log.cursor.anchor(), 5);
    EXPECT_EQ(log.cursor.position(), 1);
    // The count is what goes in this drop, not a running total: the anchor falls from 5 to 2, and
    // the cursor, which would come to -2, stops at 0.
    log.cursor.followDrop(3); // the cursor's text went too
    EXPECT_EQ(log.cursor.anchor(), 2);
    EXPECT_EQ(log.cursor.position(), 0);
    // The cursor is already at 0 here while the anchor is at 2, so the missing selection is what
    // shows that the reset moved the anchor too.
    log.cursor.reset();
    EXPECT_FALSE(log.cursor.hasSelection());
    EXPECT_EQ(log.cursor.position(), 0);
}

} // namespace
