/*
 * Turns a key event into a command or a cursor motion by testing it against fixed keys and the
 * platform's standard ones, the first match winning. The two lookups do not depend on each other
 * and keep nothing between calls but constants built on first use. A key that one of them does not
 * know comes back as None or nullopt, so a caller can go on to the other.
 */
#include "LogKeys.h"

const QKeySequence& logSaveAsKey()
{
    static const QKeySequence key(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    return key;
}

LogCommand logCommandOf(const QKeyEvent& key)
{
    // The modifiers are compared as a whole below, so the keypad flag is taken off first; left on,
    // it would turn a plain F3 into None.
    const auto mods = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_F3) {
        if (mods == Qt::NoModifier)
            return LogCommand::FindNext;
        return mods == Qt::ShiftModifier ? LogCommand::FindPrevious : LogCommand::None;
    }
    if (key.matches(QKeySequence::Copy))
        return LogCommand::Copy;
    if (key.matches(QKeySequence::SelectAll))
        return LogCommand::SelectAll;
    if (key.matches(QKeySequence::Find))
        return LogCommand::Find;
    if (QKeySequence(key.keyCombination()) == logSaveAsKey())
        return LogCommand::SaveAs;
    return LogCommand::None;
}

std::optional<LogMotionKey> logMotionOf(const QKeyEvent& key)
{
    using M = LogCursor::Motion;
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        M motion;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, M::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, M::PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, M::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, M::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, M::NextRow},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, M::PreviousRow},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, M::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, M::PreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, M::RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, M::RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, M::Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, M::End},
    };
    for (const Binding& b : bindings) {
        // Where Shift+Right is the platform's SelectNextChar, it gives {NextChar, true} here;
        // plain Right fails this test and gives {NextChar, false} below.
        if (key.matches(b.select))
            return LogMotionKey{b.motion, true};
        if (key.matches(b.move))
            return LogMotionKey{b.motion, false};
    }
    return std::nullopt;
}
