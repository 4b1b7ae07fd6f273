// The answer log's store on its own, with no window: the line rules, the blocks,
// the bound and what it drops, the search, and clearing.
#include "log/LogStore.h"
#include "platform/LargePages.h"
#include "tests/common/AddressSanitizer.h"
#include "tests/common/NamedRow.h"
#include "tests/common/Windows1251Text.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

// Rows are declared both inside and outside the unnamed namespace; each finds its
// printer where it is declared.
using testsupport::PrintTo;

namespace {

using testsupport::PrintTo;

using testsupport::fromW1251;

// Each view is copied into a string of its own, so the list stays usable after the store drops or
// clears the lines it came from.
std::vector<std::string> linesOf(const LogStore& store)
{
    std::vector<std::string> lines;
    store.forEachLine([&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

// The break goes between lines and not after the last: {"a", "b"} gives "a\nb", three bytes. An
// empty list and a list of one empty line both give "", so the text alone can't tell them apart.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

// What the store must hold: every index and position agrees with its lines.
void expectConsistent(const LogStore& store, const std::vector<std::string>& lines)
{
    // The count is compared first, since no lines and one empty line have the same text. A failed
    // ASSERT returns from this helper only; a caller that must stop as well wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(store.lineCount(), qsizetype(lines.size()));
    EXPECT_EQ(linesOf(store), lines);
    const std::string plain = joined(lines);
    // A break counts as one character whatever bytes made it, and the last line has none: {"a",
    // "", "b"} counts 4.
    EXPECT_EQ(store.characterCount(), qsizetype(plain.size()));
    EXPECT_EQ(store.text(0, store.characterCount()), fromW1251(plain));
    qsizetype start = 0;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        EXPECT_EQ(store.lineStart(i), start) << "line " << i;
        EXPECT_EQ(store.lineAt(start), i) << "line " << i;
        EXPECT_EQ(store.lineAt(start + qsizetype(lines[std::size_t(i)].size())), i) << "end of line " << i;
        start += qsizetype(lines[std::size_t(i)].size()) + 1;
    }
}

} // namespace

// --------------------------------------------------------------- line rules

struct SplitCase {
    const char* name;
    // Each entry is one call of append, because the end of an append also ends a line.
    std::vector<std::string> appends;
    std::vector<std::string> lines;
};

class LogStoreLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LogStoreLines, SplitAsALineListSplits)
{
    LogStore store;
    for (const std::string& a : GetParam().appends)
        store.append(a);
    expectConsistent(store, GetParam().lines);
}

// CR LF together make one break, a lone CR or LF makes one each, and the pair is only recognised
// within one append. So "a\r\r\nb" is a lone CR and then a CR LF, which leaves an empty line
// between a and b. The NUL row gives its lengths, 5 and 3, because a plain literal would end at
// the NUL.
INSTANTIATE_TEST_SUITE_P(
    , LogStoreLines,
    ::testing::Values(SplitCase{"nothing", {}, {}}, SplitCase{"empty_append", {""}, {}},
                      SplitCase{"one_line_with_CR_LF", {"a\r\n"}, {"a"}},
                      SplitCase{"one_line_without_a_break", {"a"}, {"a"}},
                      SplitCase{"CR_LF_alone_is_one_empty_line", {"\r\n"}, {""}},
                      SplitCase{"two_lines", {"a\r\nb\r\n"}, {"a", "b"}},
                      SplitCase{"no_break_after_the_last_line", {"a\r\nb"}, {"a", "b"}},
                      SplitCase{"CR_alone", {"a\rb\r"}, {"a", "b"}}, SplitCase{"LF_alone", {"a\nb\n"}, {"a", "b"}},
                      SplitCase{"LF_CR_is_two_breaks", {"a\n\rb"}, {"a", "", "b"}},
                      SplitCase{"CR_CR_LF", {"a\r\r\nb"}, {"a", "", "b"}},
                      SplitCase{"empty_lines_between", {"a\r\n\r\n\r\nb\r\n"}, {"a", "", "", "b"}},
                      SplitCase{"a_chunk_and_its_empty_line", {"x\r\ny\r\n\r\n"}, {"x", "y", ""}},
                      SplitCase{"appends_add_lines", {"a\r\n", "b\r\n"}, {"a", "b"}},
                      SplitCase{"an_append_without_a_break_ends_its_line", {"a", "b"}, {"a", "b"}},
                      SplitCase{"a_CR_ending_one_append_is_not_joined_to_the_next_LF", {"a\r", "\nb"}, {"a", "", "b"}},
                      SplitCase{"blanks_and_tabs_are_kept", {" \ta \r\n"}, {" \ta "}},
                      SplitCase{"NUL_is_kept", {std::string("a\0b\r\n", 5)}, {std::string("a\0b", 3)}}),
    testsupport::rowName);

// Bytes 1 to 255 hold LF at position 9 and CR at position 12, not adjacent, so one append makes
// three lines and two make six. The first append ends without a break, and the second still starts
// a line of its own. NUL is left to the line rules above.
TEST(LogStoreText, EveryByteDecodesAsTheCodecDoes)
{
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        bytes.push_back(char(b));
    LogStore store;
    store.append(bytes);
    store.append(bytes);

    // CR and LF among the bytes break lines; every other byte stays in place.
    QString oneAppend = fromW1251(bytes);
    // The text gives each break as '\n', so a lone CR must read back as LF.
    oneAppend.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // The added '\n' stands for the end of the first append, at position 255; the whole is 255 + 1
    // + 255 = 511 characters.
    const QString expected = oneAppend + QLatin1Char('\n') + oneAppend;
    EXPECT_EQ(store.text(0, store.characterCount()), expected);
    EXPECT_EQ(store.lineCount(), 6);
    // The starts lie around the breaks at 9 and 12 and around the join at 255. The store takes an
    // end where mid() takes a length, and 300 + 300 runs past the 511 characters, so both must cut
    // the range at the end of the text.
    for (qsizetype start : {0, 1, 9, 10, 11, 200, 254, 255, 300})
        for (qsizetype length : {0, 1, 2, 17, 300})
            EXPECT_EQ(store.text(start, start + length), expected.mid(start, length)) << start << "+" << length;
    EXPECT_EQ(store.text(0, store.characterCount() + 10), expected);
    // ASSERT stops at the first wrong character instead of reporting hundreds that follow from it.
    for (qsizetype p = 0; p < expected.size(); ++p)
        ASSERT_EQ(store.charAt(p), expected[p]) << p;
}

// Chunks of a little over 64 KiB go in first, then one append that ends with a 3 MiB line and a
// short one behind it, so both the usual filling of blocks and a line too long for them are
// followed by more text.
TEST(LogStoreText, LinesAcrossStorageBlocks)
{
    // Enough text to fill several storage blocks, with lines of many lengths.
    LogStore store;
    std::vector<std::string> lines;
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        // The letters vary from 0 to 96 and the number adds up to 5 digits, so lines are 1 to 101
        // bytes long. The number makes each line different, which lets a lost or swapped line
        // show.
        lines.push_back(std::string(std::size_t(i % 97), char('a' + i % 26)) + std::to_string(i));
        text += lines.back() + "\r\n";
        if (text.size() > 65536) {
            store.append(text);
            text.clear();
        }
    }
    lines.push_back(std::string(3 << 20, 'z')); // longer than a block
    text += lines.back() + "\r\n";
    lines.push_back("after");
    text += "after\r\n";
    store.append(text);

    expectConsistent(store, lines);
    // The text is plain ASCII, so Latin-1 decodes it to the same characters as the log's code
    // page.
    const QString plain = QString::fromLatin1(joined(lines));
    // Slices around where blocks end: a block ends with the last line that fits its
    // large page, a line's length at most before it.
    for (qsizetype block = 1; block <= 2; ++block)
        for (qsizetype delta : {-300, -1, 0, 1, 300}) {
            // Each slice is 40 characters, 20 on either side of the position, compared with the
            // same range of the expected text.
            const qsizetype at = block * qsizetype(platform::largePageBytes) + delta;
            EXPECT_EQ(store.text(at - 20, at + 20), plain.mid(at - 20, 40)) << at;
        }
}

// -------------------------------------------------------------------- bound

struct BoundCase {
    const char* name;
    // In bytes, where a line costs its length plus one for its break, even if CR LF was appended.
    qsizetype bound;
    std::vector<std::string> appends;
    std::vector<std::string> kept;
    // Counts lines that went whole. A line that only lost its beginning to fit the bound is not
    // counted.
    qsizetype droppedLines;
};

class LogStoreBound : public ::testing::TestWithParam<BoundCase> {};

// The store must hold exactly the expected lines, stay within the bound, and announce drops if and
// only if it counted some.
TEST_P(LogStoreBound, KeepsTheNewestLinesThatFit)
{
    const BoundCase& c = GetParam();
    LogStore store(c.bound);
    // Collected inside the callback, because after the drop position 0 is already the start of the
    // next line left.
    std::vector<std::string> seenDropped;
    // What goes can still be read when the store says so.
    store.setBeforeDrop([&](qsizetype bytes) { seenDropped.push_back(store.text(0, bytes).toStdString()); });
    for (const std::string& a : c.appends)
        store.append(a);
    expectConsistent(store, c.kept);
    EXPECT_LE(store.heldBytes(), c.bound);
    EXPECT_EQ(store.droppedLines(), c.droppedLines);
    EXPECT_EQ(!seenDropped.empty(), c.droppedLines > 0);
    // The announced bytes include the breaks, so even a dropped empty line reads as "\n" and not
    // as nothing.
    for (const std::string& going : seenDropped)
        EXPECT_FALSE(going.empty());
}

// "aaa" and "bbb" cost 4 bytes each: a bound of 8 keeps both, 7 drops the first whole. With a
// bound of 6 the lines a, b and c fill it at 2 bytes each; "dddd" needs 5, and even c alone beside
// it would make 7, so all three go. A line too long for a bound of 4 keeps its last 3 bytes and
// its break.
INSTANTIATE_TEST_SUITE_P(
    , LogStoreBound,
    ::testing::Values(
        BoundCase{"under_the_bound_keeps_everything", 100, {"aaa\r\nbbb\r\n"}, {"aaa", "bbb"}, 0},
        BoundCase{"exactly_the_bound_keeps_everything", 8, {"aaa\r\nbbb\r\n"}, {"aaa", "bbb"}, 0},
        BoundCase{"one_byte_over_drops_the_oldest_line_whole", 7, {"aaa\r\nbbb\r\n"}, {"bbb"}, 1},
        BoundCase{"as_many_old_lines_go_as_the_new_one_needs", 6, {"a\r\nb\r\nc\r\n", "dddd\r\n"}, {"dddd"}, 3},
        BoundCase{"within_one_append", 6, {"1\r\n2\r\n3\r\n4\r\n5\r\n"}, {"3", "4", "5"}, 2},
        BoundCase{"empty_lines_count_their_break", 3, {"\r\n\r\n\r\n\r\n"}, {"", "", ""}, 1},
        BoundCase{"a_line_longer_than_the_bound_keeps_its_end", 4, {"x\r\n", "abcdefg\r\n"}, {"efg"}, 1},
        BoundCase{"a_line_as_long_as_the_bound_less_its_break_is_whole", 4, {"x\r\n", "abc\r\n"}, {"abc"}, 1}),
    testsupport::rowName);

struct ModelCase {
    const char* name;
    qsizetype bound;
};

class LogStoreBoundQueue : public ::testing::TestWithParam<ModelCase> {};

// Appends of random lines in random chunks, across many blocks, against a plain
// queue of lines that keeps the newest ones fitting the bound; then a clear. Past its
// first megabytes the log's blocks are mapped on their own, and go as they came.
TEST_P(LogStoreBoundQueue, MatchesAQueueOfTheNewestLines)
{
    const qsizetype bound = GetParam().bound;
    // A fixed seed gives the same chunks on each run, so a chunk number in a failure can be
    // reached again.
    std::mt19937 random(12);
    LogStore store(bound);
    std::deque<std::string> model;
    // Kept by the store's own measure, length plus one for each line, so that it can be compared
    // with heldBytes() directly.
    qsizetype modelBytes = 0;
    qsizetype modelDropped = 0;
    for (int chunk = 0; chunk < 400; ++chunk) {
        std::string text;
        const int lines = int(random() % 900) + 1;
        for (int i = 0; i < lines; ++i) {
            // Mostly short lines, now and then one of tens of kilobytes.
            const std::size_t length = random() % 50 == 0 ? random() % 60000 : random() % 40;
            std::string line(length, char('a' + random() % 26));
            text += line + "\r\n";
            model.push_back(std::move(line));
            // The size is read from the queue, since line has been moved from and its content is
            // no longer defined.
            modelBytes += qsizetype(model.back().size()) + 1;
            // One long line can push out many short ones, hence a loop. The queue can't run empty
            // here: a line is under 60000 bytes and both bounds are at least 3 MiB.
            while (modelBytes > bound) {
                modelBytes -= qsizetype(model.front().size()) + 1;
                model.pop_front();
                ++modelDropped;
            }
        }
        store.append(text);
        // The cheap counters are compared after each chunk, which points to the append that went
        // wrong; the full text is compared once, after the last.
        ASSERT_EQ(store.lineCount(), qsizetype(model.size())) << "chunk " << chunk;
        ASSERT_EQ(store.droppedLines(), modelDropped);
        ASSERT_EQ(store.heldBytes(), modelBytes);
    }
    // Without a drop the run would never have reached the bound and the comparison would prove
    // little.
    ASSERT_GT(modelDropped, 0);
    expectConsistent(store, std::vector<std::string>(model.begin(), model.end()));
    // Clearing after many drops must leave nothing of the old positions behind: the next line
    // starts at 0 again.
    store.clear();
    store.append("again\r\n");
    expectConsistent(store, {"again"});
}

// The first bound is 3 MiB; the second lies 4 MiB above platform::largePagesFrom, so that the log
// grows past that size before it starts to drop.
INSTANTIATE_TEST_SUITE_P(Bounds, LogStoreBoundQueue,
                         ::testing::Values(ModelCase{"blocks_on_small_pages", qsizetype(3) << 20},
                                           ModelCase{"blocks_past_the_first_megabytes_mapped",
                                                     qsizetype(platform::largePagesFrom) + (qsizetype(4) << 20)}),
                         testsupport::rowName);

// The index keeps lengths a byte each in groups of 64 lines, long lengths apart:
// lines of either kind go from the front while a group is only partly dropped.
TEST(LogStoreBoundModel, TheIndexHoldsAsLongAndShortLinesGo)
{
    constexpr qsizetype bound = 20000;
    std::mt19937 random(5);
    LogStore store(bound);
    std::deque<std::string> model;
    qsizetype modelBytes = 0;
    for (int chunk = 0; chunk < 60; ++chunk) {
        std::string text;
        const int lines = int(random() % 150) + 1;
        for (int i = 0; i < lines; ++i) {
            // One line in three is 250 to 649 bytes, on both sides of 255, the largest length a
            // byte can hold; the others are 0 to 19.
            std::string line(random() % 3 == 0 ? 250 + random() % 400 : random() % 20, char('a' + random() % 26));
            text += line + "\n";
            model.push_back(std::move(line));
            modelBytes += qsizetype(model.back().size()) + 1;
            while (modelBytes > bound) {
                modelBytes -= qsizetype(model.front().size()) + 1;
                model.pop_front();
            }
        }
        store.append(text);
        // The wrapper stops the test when the helper's own ASSERT fails; otherwise the loop would
        // go on with a store already known to be wrong.
        ASSERT_NO_FATAL_FAILURE(expectConsistent(store, std::vector<std::string>(model.begin(), model.end())))
            << "chunk " << chunk;
    }
    // More than 64 drops means that the front has passed a whole group of the index, not only part
    // of one.
    ASSERT_GT(store.droppedLines(), 64);
}

// The lines cost 4, 4 and 6 bytes, 14 in all. A bound of 10 needs only "one" to go, and it must go
// in setBound() itself, with no append to trigger it, and through the same callback.
TEST(LogStoreBoundModel, ASmallerBoundDropsAtOnce)
{
    LogStore store;
    store.append("one\r\ntwo\r\nthree\r\n");
    qsizetype told = 0;
    store.setBeforeDrop([&](qsizetype bytes) { told += bytes; });
    store.setBound(10);
    expectConsistent(store, {"two", "three"});
    EXPECT_EQ(told, 4);
    EXPECT_EQ(store.droppedCharacters(), 4);
    EXPECT_EQ(store.bound(), 10);
}

TEST(LogStoreClear, EmptiesAndStartsAfresh)
{
    LogStore store(8);
    store.append("aaa\r\nbbb\r\nccc\r\n");
    // Makes sure that the counters are above zero before the clear, so that the zeros checked
    // below come from clear().
    ASSERT_GT(store.droppedLines(), 0);
    store.clear();
    expectConsistent(store, {});
    EXPECT_EQ(store.droppedLines(), 0);
    EXPECT_EQ(store.droppedCharacters(), 0);
    EXPECT_EQ(store.heldBytes(), 0);
    store.append("again\r\n");
    expectConsistent(store, {"again"});
}

#if !defined(TESTS_UNDER_ASAN)
namespace {
// The second number in statm is the resident size in pages, taken here as 4096 bytes each. If it
// can't be read the result is 0, and the test below then fails at its growth check instead of
// passing unnoticed.
qsizetype residentBytes()
{
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return qsizetype(resident) * 4096;
}
} // namespace

// Fills 96 MiB, then expects clear() to return most of it to the system. AddressSanitizer holds
// freed memory in quarantine, so resident size means something else in such a build.
TEST(LogStoreClear, GivesTheMemoryBack)
{
    constexpr qsizetype size = qsizetype(96) << 20;
    const qsizetype before = residentBytes();
    {
        LogStore store;
        std::string chunk;
        for (int i = 0; i < 1000; ++i)
            chunk += "\t\t\xD3\xEB\xE8\xF6\xE0 " + std::to_string(i) + "\r\n";
        while (store.heldBytes() < size)
            store.append(chunk);
        const qsizetype full = residentBytes();
        // At least 72 MiB of growth must show, or the measure itself is no use for the check after
        // the clear.
        ASSERT_GT(full - before, size * 3 / 4);
        store.clear();
        // The store is still alive here, so the fall to under 24 MiB is the work of clear() and
        // not of the destructor.
        EXPECT_LT(residentBytes() - before, size / 4) << "resident before " << before << ", full " << full;
    }
}
#endif

// ------------------------------------------------------------------- search

struct FindCase {
    const char* name;
    std::string text; // appended as it stands
    std::string needle;
    // Forward, a match may start at this position; backward, it must start before it, though it
    // may end beyond it.
    qsizetype from;
    LogStore::Direction direction;
    // A character position in the text, where a CR LF counts as one.
    qsizetype expected; // -1: nothing
};

class LogStoreFind : public ::testing::TestWithParam<FindCase> {};

TEST_P(LogStoreFind, FindsWithLetterCaseIgnored)
{
    const FindCase& c = GetParam();
    LogStore store;
    store.append(c.text);
    const std::optional<qsizetype> at = store.find(c.needle, c.from, c.direction);
    EXPECT_EQ(at.value_or(-1), c.expected);
}

constexpr auto F = LogStore::Direction::Forward;
constexpr auto B = LogStore::Direction::Backward;

// In "abcabcabc" backward from 8 the last start before 8 is 6. "c\n" is not found in "abc\r\n",
// since the break after the last line isn't part of the text. In long_line_backward the second
// needle starts at 5006, past 5005, so the search must go all the way back to 0.
INSTANTIATE_TEST_SUITE_P(
    , LogStoreFind,
    ::testing::Values(FindCase{"latin_any_case", "one Two three\r\n", "tWO", 0, F, 4},
                      FindCase{"cyrillic_small_finds_capital", "\xD3\xCB\xC8\xD6\xC0 \xCB\xC5\xCD\xC8\xCD\xC0\r\n",
                               "\xeb\xe5\xed\xe8\xed\xe0", 0, F, 6},
                      FindCase{"cyrillic_capital_finds_small", "\xf3\xeb\xe8\xf6\xe0\r\n", "\xD3\xCB", 0, F, 0},
                      FindCase{"yo_both_ways", "\xB8\xEB\xEA\xE0 \xA8\xCB\xCA\xC0\r\n", "\xA8\xEB", 1, F, 5},
                      FindCase{"short_u_of_the_code_page", "x\xA2y\r\n", "\xA1", 0, F, 1},
                      FindCase{"no_match", "abc\r\n", "abd", 0, F, -1},
                      FindCase{"needle_longer_than_the_log", "ab", "abc", 0, F, -1},
                      FindCase{"empty_needle", "abc", "", 0, F, -1},
                      FindCase{"a_match_at_from_counts_forward", "abcabc", "abc", 3, F, 3},
                      FindCase{"forward_goes_past_an_earlier_match", "abcabc", "abc", 1, F, 3},
                      FindCase{"forward_from_past_the_last_match", "abcabc", "abc", 4, F, -1},
                      FindCase{"backward_finds_the_last_before_from", "abcabcabc", "ABC", 8, B, 6},
                      FindCase{"backward_leaves_a_match_starting_at_from", "abcabc", "abc", 3, B, 0},
                      FindCase{"backward_may_end_past_from", "xxabc", "abc", 3, B, 2},
                      FindCase{"backward_from_the_start", "abc", "abc", 0, B, -1},
                      FindCase{"over_a_line_break", "ab\r\ncd\r\n", "b\ncd", 0, F, 1},
                      FindCase{"not_into_the_break_after_the_last_line", "abc\r\n", "c\n", 0, F, -1},
                      FindCase{"at_the_very_end", "xyz abc", "ABC", 0, F, 4},
                      FindCase{"at_the_very_end_backward", "xyz abc", "ABC", 7, B, 4},
                      FindCase{"one_byte_needle", "a\xE0\xC0", "\xE0", 2, F, 2},
                      FindCase{"punctuation_is_itself", "a.b,c", ",", 0, F, 3},
                      FindCase{"long_line_with_a_late_match", std::string(5000, 'q') + "needle" + std::string(70, 'q'),
                               "NEEDLE", 17, F, 5000},
                      FindCase{"long_line_backward",
                               "needle" + std::string(5000, 'q') + "needle" + std::string(70, 'q'), "NEEDLE", 5005, B,
                               0}),
    testsupport::rowName);

namespace {

// The reference: every start compared byte for byte by the code page's capitals.
qsizetype naiveFind(const std::string& upperText, const std::string& upperNeedle, qsizetype from, bool forward)
{
    const qsizetype n = qsizetype(upperNeedle.size());
    // Negative when the needle is longer than the text; then neither loop runs and the result is
    // -1.
    const qsizetype last = qsizetype(upperText.size()) - n;
    if (forward) {
        for (qsizetype p = std::max<qsizetype>(from, 0); p <= last; ++p)
            if (upperText.compare(std::size_t(p), std::size_t(n), upperNeedle) == 0)
                return p;
    } else {
        // Starting at from - 1 leaves out a match at from itself: "ABC" in "ABCABC" backward from
        // 3 tries 2, 1 and 0, and finds 0.
        for (qsizetype p = std::min(from - 1, last); p >= 0; --p)
            if (upperText.compare(std::size_t(p), std::size_t(n), upperNeedle) == 0)
                return p;
    }
    return -1;
}

// The a to z letters and the bytes from 0xE0 up lie 32 above their capitals; 0xB8 and 0xA8 are
// only 16 apart and need their own case. Other pairs of the code page, such as 0xA2 and 0xA1, are
// not mapped, so text given to this reference must not hold them.
std::string upper(std::string s)
{
    for (char& c : s) {
        // A plain char may be signed, and 0xE0 would then compare as a negative number.
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || b >= 0xE0)
            c = char(b - 32);
        else if (b == 0xB8)
            c = char(0xA8);
    }
    return s;
}

} // namespace

// A log of several blocks whose oldest lines have been dropped, searched from many
// places both ways, against the reference. Needles with a line break can cross the
// end of a block.
TEST(LogStoreFindModel, MatchesAPlainScanOverManyBlocks)
{
    std::mt19937 random(7);
    LogStore store(qsizetype(3) << 20);
    // Few letters, in both cases, make short needles match in many places, so a search that skips
    // a match is likely to show.
    const char letters[] = {'a', 'B', 'c', '\xE0', '\xC1', '\xB8', '\xA8', ' '};
    // 96000 lines of 45 bytes on average come to about 4.4 million bytes, well over the 3 MiB
    // bound, so the front is dropped.
    for (int chunk = 0; chunk < 120; ++chunk) {
        std::string text;
        for (int i = 0; i < 800; ++i) {
            std::string line(random() % 90, ' ');
            for (char& c : line)
                c = letters[random() % sizeof letters];
            text += line + "\r\n";
        }
        store.append(text);
    }
    ASSERT_GT(store.droppedLines(), 0);
    const QString plain = store.text(0, store.characterCount());
    std::string bytes = joined(linesOf(store));
    // One byte is one character, so positions in the byte string and in the store's text are the
    // same.
    ASSERT_EQ(qsizetype(bytes.size()), plain.size());
    const std::string upperText = upper(bytes);

    for (int i = 0; i < 300; ++i) {
        // Needles cut from the text itself, so that most are found somewhere.
        const std::size_t length = 1 + random() % 6;
        const std::size_t at = random() % (bytes.size() - length);
        std::string needle = bytes.substr(at, length);
        // A third of the needles are put in capitals, and as direction alternates with i, both
        // directions get some of them.
        if (i % 3 == 0)
            needle = upper(needle);
        const qsizetype from = qsizetype(random() % bytes.size());
        const bool forward = i % 2 == 0;
        const qsizetype expected = naiveFind(upperText, upper(needle), from, forward);
        const auto found = store.find(needle, from, forward ? F : B);
        ASSERT_EQ(found.value_or(-1), expected)
            << "needle of " << length << " bytes from " << from << (forward ? " forward" : " backward");
    }
    // Across every end of a block: a needle that holds the line break at the end of
    // the block and the start of the next block's first line.
    for (qsizetype line = 1; line < store.lineCount(); ++line) {
        // The test doesn't know where blocks end, so it tries the join of each pair of
        // neighbouring lines that are long enough.
        const qsizetype start = store.lineStart(line);
        if (store.lineLength(line - 1) < 2 || store.lineLength(line) < 2)
            continue;
        // The four bytes are the last of the line before, its break and the first two of this
        // line.
        const std::string needle = bytes.substr(std::size_t(start - 2), 4);
        for (bool forward : {true, false}) {
            // The needle starts at start - 2. Forward may begin right there; backward has to begin
            // one further on, because it leaves out a match at its own starting position. Both
            // must give start - 2.
            const qsizetype from = forward ? start - 2 : start - 1;
            ASSERT_EQ(store.find(needle, from, forward ? F : B).value_or(-1),
                      naiveFind(upperText, upper(needle), from, forward))
                << "line " << line;
        }
    }
}
