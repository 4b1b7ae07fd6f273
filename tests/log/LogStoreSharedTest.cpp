// The log's pieces: text appended from shared bytes, which the store points into with
// their own line breaks, must show, find, drop and clear as the same text copied does.
// The copying store is the reference throughout.
#include "log/LogStore.h"
#include "log/ReadLog.h"
#include "tests/common/NamedRow.h"
#include "tests/common/Windows1251Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using testsupport::PrintTo;

namespace {

using testsupport::PrintTo;

std::vector<std::string> linesOf(const LogStore& store)
{
    std::vector<std::string> lines;
    store.forEachLine([&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

// Lines "<stem><i>" each followed by `brk` until the text is at least `bytes` long:
// long enough that the store keeps it as a piece, not a copy.
std::string lines(const std::string& stem, const std::string& brk, std::size_t bytes = 6000)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += stem + std::to_string(i) + brk;
    return text;
}

// One append: the text, and whether it comes shared or borrowed.
struct Append {
    std::string text;
    bool shared = true;
};

void appendTo(LogStore& store, const Append& a)
{
    if (a.shared)
        store.appendShared(protocol::SharedText(a.text));
    else
        store.appendShared(protocol::SharedText::borrowed(a.text));
}

// Everything the store shows of its text agrees with the copying store's.
void expectSameAs(const LogStore& store, const LogStore& copied)
{
    ASSERT_EQ(store.lineCount(), copied.lineCount());
    ASSERT_EQ(linesOf(store), linesOf(copied));
    EXPECT_EQ(store.characterCount(), copied.characterCount());
    EXPECT_EQ(store.heldBytes(), copied.heldBytes());
    EXPECT_EQ(store.droppedLines(), copied.droppedLines());
    EXPECT_EQ(store.droppedCharacters(), copied.droppedCharacters());
    EXPECT_EQ(store.text(0, store.characterCount()), copied.text(0, copied.characterCount()));
    for (qsizetype i = 0; i < store.lineCount(); ++i) {
        ASSERT_EQ(store.lineStart(i), copied.lineStart(i)) << "line " << i;
        ASSERT_EQ(store.line(i), copied.line(i)) << "line " << i;
        ASSERT_EQ(store.lineAt(store.lineStart(i)), i) << "line " << i;
    }
    for (qsizetype p = 0; p < store.characterCount(); p += 97)
        ASSERT_EQ(store.charAt(p), copied.charAt(p)) << "at " << p;
}

} // namespace

struct SharedCase {
    const char* name;
    std::vector<Append> appends;
    qsizetype bound = LogStore::defaultBound;
};

class LogStoreShared : public ::testing::TestWithParam<SharedCase> {};

TEST_P(LogStoreShared, ShowsWhatTheSameTextCopiedShows)
{
    const SharedCase& row = GetParam();
    LogStore store(row.bound), copied(row.bound);
    for (const Append& a : row.appends) {
        appendTo(store, a);
        copied.append(a.text);
    }
    expectSameAs(store, copied);
}

INSTANTIATE_TEST_SUITE_P(
    , LogStoreShared,
    ::testing::Values(
        SharedCase{"CR_LF", {{lines("street ", "\r\n")}}}, SharedCase{"CR", {{lines("house ", "\r")}}},
        SharedCase{"LF", {{lines("region ", "\n")}}},
        SharedCase{"mixed_breaks", {{lines("a", "\r\n") + lines("b", "\r") + lines("c", "\n") + "\n\r\r\n\r\n"}}},
        SharedCase{"no_break_after_the_last_line", {{lines("x", "\r\n") + "last"}}},
        SharedCase{"empty_lines_and_LF_CR", {{lines("", "\r\n") + lines("y", "\n\r")}}},
        SharedCase{"a_CR_ending_a_share_is_not_joined_to_the_next_LF",
                   {{lines("a", "\r\n") + "end\r"}, {"\n" + lines("b", "\r\n")}}},
        SharedCase{"shares_and_copies_in_turn",
                   {{lines("s", "\r\n")}, {"\r\n", false}, {lines("t", "\n")}, {"own\r\nlines\r\n", false}}},
        SharedCase{"a_short_share_is_copied", {{"short\r\nshare\r\n"}, {lines("long", "\r\n")}}},
        SharedCase{"lines_of_255_bytes_and_more",
                   {{std::string(255, 'p') + "\r\n" + std::string(300, 'q') + "\r\n" + lines("z", "\r\n")}}},
        SharedCase{"NUL_is_text", {{lines(std::string("n\0ul", 4), "\r\n")}}},
        SharedCase{"a_line_longer_than_the_bound_keeps_its_tail",
                   {{lines("a", "\r\n", 3000) + std::string(9000, 'L') + "\r\n" + lines("b", "\r\n", 3000)}},
                   5000},
        SharedCase{"the_bound_drops_across_own_blocks_and_pieces",
                   {{lines("one", "\r\n")},
                    {"between\r\n", false},
                    {lines("two", "\r")},
                    {"\r\n", false},
                    {lines("three", "\n")},
                    {lines("four", "\r\n", 20000)}},
                   15000},
        SharedCase{"a_bound_smaller_than_one_share", {{lines("big", "\r\n", 50000)}}, 7000}),
    testsupport::rowName);

// A piece holds its bytes while any of its lines is kept, and lets go of them once
// its last line is dropped or the log is cleared.
TEST(LogStoreSharedOwner, HeldWhileALineIsKept)
{
    LogStore store(20000);
    std::weak_ptr<const void> first;
    {
        const protocol::SharedText text(lines("first", "\r\n", 8000));
        first = text.owner();
        store.appendShared(text);
    }
    EXPECT_FALSE(first.expired()) << "the log keeps what it shows";
    store.appendShared(protocol::SharedText(lines("second", "\r\n", 8000)));
    EXPECT_FALSE(first.expired()) << "some of its lines are still kept";
    store.appendShared(protocol::SharedText(lines("third", "\r\n", 19000)));
    EXPECT_GT(store.droppedLines(), 0);
    EXPECT_TRUE(first.expired()) << "all its lines were dropped";

    std::weak_ptr<const void> last;
    {
        const protocol::SharedText text(lines("last", "\r\n", 8000));
        last = text.owner();
        store.appendShared(text);
    }
    store.clear();
    EXPECT_TRUE(last.expired());
    EXPECT_EQ(store.lineCount(), 0);
}

// A read handed to the log in slices of one shared buffer, cut anywhere: a line cut
// by a slice's end lies in two slices' bytes, and shows whole, as the read appended
// whole would give; slices of buffers of their own are copied where they must.
TEST(LogStoreSharedReads, ALineAcrossTwoSlicesShowsWhole)
{
    const std::string read = lines("a", "\r\n", 5000) + "mid\r" + lines("b", "\n", 5000) + "tail";
    LogStore whole;
    whole.append(read);
    whole.append("\r\n");
    std::mt19937 random(27);
    for (int round = 0; round < 60; ++round) {
        const std::size_t cut = 1 + random() % (read.size() - 1);
        for (const bool oneBuffer : {true, false}) {
            LogStore store;
            ReadLog log([&](const protocol::SharedText& text) { store.appendShared(text); });
            if (oneBuffer) {
                const protocol::SharedText bytes{std::string(read)};
                log.append(bytes.substr(0, cut), false);
                log.append(bytes.substr(cut), true);
            } else {
                log.append(protocol::SharedText(read.substr(0, cut)), false);
                log.append(protocol::SharedText(read.substr(cut)), true);
            }
            ASSERT_EQ(linesOf(store), linesOf(whole)) << "cut at " << cut << (oneBuffer ? " in one buffer" : "");
        }
    }
}

// Finding, over own blocks and pieces whose oldest lines have been dropped, from many
// places both ways, agrees with the copying store; so does text() of any range.
TEST(LogStoreSharedFind, AcrossPiecesAndOwnBlocks)
{
    std::mt19937 random(5);
    const qsizetype bound = qsizetype(400) << 10;
    LogStore store(bound), copied(bound);
    const char letters[] = {'a', 'B', 'c', '\xE0', '\xC1', '\xB8', ' '};
    const char* const breaks[] = {"\r\n", "\r", "\n"};
    for (int chunk = 0; chunk < 90; ++chunk) {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            std::string line(random() % 40, ' ');
            for (char& c : line)
                c = letters[random() % sizeof letters];
            text += line + breaks[random() % 3];
        }
        const Append a{text, chunk % 3 != 2};
        appendTo(store, a);
        copied.append(text);
        appendTo(store, {"\r\n", false});
        copied.append("\r\n");
    }
    ASSERT_GT(store.droppedLines(), 0);
    expectSameAs(store, copied);
    std::string plain;
    copied.forEachLine([&](std::string_view l) { plain.append(l).push_back('\n'); });
    plain.pop_back();
    const qsizetype chars = store.characterCount();
    ASSERT_EQ(qsizetype(plain.size()), chars);
    for (int i = 0; i < 400; ++i) {
        // Needles cut from the text, so most are found; some hold a line break, which
        // may be a piece's own CR LF or the border between two blocks.
        const std::size_t at = random() % (plain.size() - 8);
        const std::string needle = plain.substr(at, 1 + random() % 6);
        const qsizetype from = qsizetype(random() % plain.size());
        for (const auto direction : {LogStore::Direction::Forward, LogStore::Direction::Backward})
            ASSERT_EQ(store.find(needle, from, direction), copied.find(needle, from, direction))
                << "needle at " << at << " from " << from;
        const qsizetype a = qsizetype(random() % plain.size());
        const qsizetype b = a + qsizetype(random() % 3000);
        ASSERT_EQ(store.text(a, b), copied.text(a, b)) << a << ".." << b;
    }
}
