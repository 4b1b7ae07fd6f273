// The log's find with no window: where it looks from the selection, typing and the
// keys that go on, going on from the other end, letter case, and text the log
// cannot hold.
#include "log/LogFind.h"
#include "tests/common/Windows1251Text.h"

#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Direction = LogStore::Direction;
constexpr Direction F = Direction::Forward;
constexpr Direction B = Direction::Backward;

// The selection stands for the match in hand, and its two ends are given in text order whatever
// the direction.
struct LogFindCase {
    const char* name;
    QString text;
    QString wanted;
    qsizetype selectionStart;
    qsizetype selectionEnd;
    Direction direction;
    // Matters going forward: typing looks from the selection's start, so the match in hand can
    // grow, while going on looks from its end.
    bool typing;
    std::optional<LogMatch> want;
};

using testsupport::PrintTo;

class LogFindFrom : public ::testing::TestWithParam<LogFindCase> {};

// The text is stored as Windows-1251, one byte a character, so places counted in the QString hold
// in the log as well.
TEST_P(LogFindFrom, TheSelectionOnward)
{
    const LogFindCase& c = GetParam();
    LogStore store;
    store.append(testsupport::w1251s(c.text));
    const auto got = findInLog(store, c.wanted, c.selectionStart, c.selectionEnd, c.direction, c.typing);
    // Both must agree on whether there is a match before either is read; reading an empty optional
    // is undefined.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (!got)
        return;
    EXPECT_EQ(got->start, c.want->start);
    EXPECT_EQ(got->end, c.want->end);
    EXPECT_EQ(got->wrapped, c.want->wrapped);
}

LogMatch at(qsizetype start, qsizetype end, bool wrapped = false)
{
    return {start, end, wrapped};
}

// After "ab" at 0 to 2 in "abx abc", typing "abc" no longer fits at 0 and moves on to 4. A search
// that runs off one end continues from the other and sets wrapped, even if it comes back to the
// match in hand, as in "abc xyz". The last row's log holds "abc?" because a conversion that put a
// question mark for the unknown character would find a false match there.
INSTANTIATE_TEST_SUITE_P(
    , LogFindFrom,
    ::testing::Values(
        LogFindCase{"next_goes_past_the_match_in_hand", "abc abc abc", "abc", 0, 3, F, false, at(4, 7)},
        LogFindCase{"typing_grows_the_match_in_hand", "abx abc", "ab", 0, 2, F, true, at(0, 2)},
        LogFindCase{"typing_moves_on_when_the_match_in_hand_no_longer_fits", "abx abc", "abc", 0, 2, F, true, at(4, 7)},
        LogFindCase{"previous_looks_before_the_selection", "abc abc abc", "abc", 8, 11, B, false, at(4, 7)},
        LogFindCase{"typing_backward_also_looks_before_the_selection", "abc abc abc", "abc", 8, 11, B, true, at(4, 7)},
        LogFindCase{"next_goes_on_from_the_start", "abc xyz", "abc", 0, 3, F, false, at(0, 3, true)},
        LogFindCase{"previous_goes_on_from_the_end", "abc xyz abc", "abc", 0, 3, B, false, at(8, 11, true)},
        LogFindCase{"found_across_lines_after_the_selection", "one\ntwo\none", "one", 0, 3, F, false, at(8, 11)},
        LogFindCase{"letter_case_is_ignored", "say Hello", "hELLO", 0, 0, F, false, at(4, 9)},
        LogFindCase{"cyrillic_letter_case_is_ignored", QStringLiteral("Улица Ленина"), QStringLiteral("лЕНИНА"), 0, 0,
                    F, false, at(6, 12)},
        LogFindCase{"nothing_for_text_not_in_the_log", "abc", "abd", 0, 0, F, false, std::nullopt},
        LogFindCase{"nothing_for_a_character_windows_1251_lacks", "abc?", QStringLiteral("abc中"), 0, 0, F, false,
                    std::nullopt}),
    testsupport::rowName);

} // namespace
