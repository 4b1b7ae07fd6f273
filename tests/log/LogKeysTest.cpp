// What a key does in the log, with no widget: the commands the log claims before
// any window shortcut, and the platform's standard keys as cursor motions.
#include "log/LogKeys.h"

#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using Motion = LogCursor::Motion;

// No row expects both a command and a motion, and a key the log leaves alone expects neither:
// LogCommand::None and an empty motion.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    LogCommand command;
    std::optional<LogMotionKey> motion;
};

using testsupport::PrintTo;

class LogKeys : public ::testing::TestWithParam<KeyCase> {};

// Both functions are asked about each event, so a row also shows that a command key is not taken
// for a motion, nor a motion key for a command. The event is built by hand and passed straight to
// them, with no focus or event loop involved.
TEST_P(LogKeys, AreACommandOrAMotion)
{
    const KeyCase& c = GetParam();
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_EQ(logCommandOf(event), c.command);
    const auto motion = logMotionOf(event);
    // Comparing presence first keeps the reads below from touching an empty optional when only one
    // side has a motion.
    ASSERT_EQ(motion.has_value(), c.motion.has_value());
    if (!motion)
        return;
    EXPECT_EQ(motion->motion, c.motion->motion);
    EXPECT_EQ(motion->select, c.motion->select);
}

// This None is the absence of modifiers; the table's LogCommand::None is a separate value.
constexpr auto None = Qt::NoModifier;
constexpr auto Ctrl = Qt::ControlModifier;
constexpr auto Shift = Qt::ShiftModifier;
// Qt sets this flag on keys of the numeric keypad. It must not hide a command, so F3 with it still
// finds the next match.
constexpr auto Keypad = Qt::KeypadModifier;

// Other modifiers have to match exactly: Ctrl+Shift+S is the log's, but Ctrl+S and Ctrl+F3 are
// left for others. For a motion, Shift changes only the select flag: Ctrl+End would go to the end
// of the log, and Ctrl+Shift+End makes the same motion while selecting. The motions follow the
// platform's standard keys, so these rows hold where those are the usual arrow, Home, End and Page
// keys.
INSTANTIATE_TEST_SUITE_P(
    , LogKeys,
    ::testing::Values(
        KeyCase{"f3_finds_the_next", Qt::Key_F3, None, LogCommand::FindNext, std::nullopt},
        KeyCase{"shift_f3_finds_the_previous", Qt::Key_F3, Shift, LogCommand::FindPrevious, std::nullopt},
        KeyCase{"f3_of_the_keypad_modifier_still_finds", Qt::Key_F3, Keypad, LogCommand::FindNext, std::nullopt},
        KeyCase{"ctrl_f3_is_not_the_log_s", Qt::Key_F3, Ctrl, LogCommand::None, std::nullopt},
        KeyCase{"ctrl_c_copies", Qt::Key_C, Ctrl, LogCommand::Copy, std::nullopt},
        KeyCase{"ctrl_a_selects_all", Qt::Key_A, Ctrl, LogCommand::SelectAll, std::nullopt},
        KeyCase{"ctrl_f_opens_the_find", Qt::Key_F, Ctrl, LogCommand::Find, std::nullopt},
        KeyCase{"ctrl_shift_s_saves_as", Qt::Key_S, Ctrl | Shift, LogCommand::SaveAs, std::nullopt},
        KeyCase{"ctrl_s_alone_is_not_the_log_s", Qt::Key_S, Ctrl, LogCommand::None, std::nullopt},
        KeyCase{"right_moves", Qt::Key_Right, None, LogCommand::None, LogMotionKey{Motion::NextChar, false}},
        KeyCase{"shift_left_selects", Qt::Key_Left, Shift, LogCommand::None, LogMotionKey{Motion::PreviousChar, true}},
        KeyCase{"ctrl_right_moves_a_word", Qt::Key_Right, Ctrl, LogCommand::None,
                LogMotionKey{Motion::NextWord, false}},
        KeyCase{"down_moves_a_row", Qt::Key_Down, None, LogCommand::None, LogMotionKey{Motion::NextRow, false}},
        KeyCase{"shift_page_up_selects_a_page", Qt::Key_PageUp, Shift, LogCommand::None,
                LogMotionKey{Motion::PreviousPage, true}},
        KeyCase{"end_goes_to_the_row_end", Qt::Key_End, None, LogCommand::None, LogMotionKey{Motion::RowEnd, false}},
        KeyCase{"ctrl_home_goes_to_the_start", Qt::Key_Home, Ctrl, LogCommand::None,
                LogMotionKey{Motion::Start, false}},
        KeyCase{"ctrl_shift_end_selects_to_the_end", Qt::Key_End, Ctrl | Shift, LogCommand::None,
                LogMotionKey{Motion::End, true}},
        KeyCase{"a_letter_does_nothing", Qt::Key_X, None, LogCommand::None, std::nullopt}),
    testsupport::rowName);

} // namespace
