#pragma once
// What a key does in the answer log, with no widget: one of its commands (copy,
// select all, find, save as), or a motion of the cursor (LogCursor) with or without
// selecting, by the platform's standard keys. The view (LogView) runs what it names.
#include "LogCursor.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <optional>

enum class LogCommand { None, Copy, SelectAll, Find, FindNext, FindPrevious, SaveAs };

// F3 and Shift+F3 (a keypad modifier aside), the standard Copy, Select All and Find,
// and Ctrl+Shift+S; None for every other key.
LogCommand logCommandOf(const QKeyEvent& key);
// The key the view's menu shows for saving as.
const QKeySequence& logSaveAsKey();

struct LogMotionKey {
    LogCursor::Motion motion;
    bool select = false; // the key extends the selection (the standard Select… keys)
};
// Nothing for a key that moves nothing.
std::optional<LogMotionKey> logMotionOf(const QKeyEvent& key);
