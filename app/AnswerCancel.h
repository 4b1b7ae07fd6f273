#pragma once
// The ways the operator cancels the answer now arriving: Esc anywhere in the window
// where nothing else takes it, and the status line's cancel control. A find field,
// an editor in place, a popup and a dialog take Esc first, each to close itself.
#include <functional>

class QWidget;
class StatusLine;

namespace answercancel {

// Calls `cancel` for Esc in `window` and for a click on the line's control; an error
// it raises goes to the window's error report.
void bind(QWidget* window, StatusLine* line, std::function<void()> cancel);

} // namespace answercancel
