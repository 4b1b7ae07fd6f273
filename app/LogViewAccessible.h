#pragma once
// How screen readers and UI test tools see the answer log: a read-only, multi-line
// text field (role EditableText) whose text interface reaches the whole log,
// answered from the store without building the log's text. Its value is the whole
// log up to 4 Mi characters and the last 4 Mi characters of a longer one.
//
// Offsets are the log view's positions (LogView.h). When the oldest lines are
// dropped, the view reports their removal at offset 0 before it reports the new
// text, so a tool that follows the events keeps its offsets on the same text.
namespace logaccessible {

// The factory Qt asks for a LogView's interface; installed once, by the first view.
void install();

} // namespace logaccessible
