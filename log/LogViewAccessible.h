#pragma once
// How screen readers and UI test tools see the answer log: a read-only, multi-line
// text field (role EditableText) whose text interface reaches the whole log,
// answered from the store without building the log's text. Its value is the whole
// log up to 4 Mi characters and the last 4 Mi characters of a longer one.
//
// Offsets are the log view's positions (LogView.h). When the oldest lines are
// dropped, the view reports their removal at offset 0 before it reports the new
// text, so a tool that follows the events keeps its offsets on the same text.
//
// A removal event carries the text that went, as a UTF-16 copy: for a cleared log of
// a quarter gigabyte that doubled the memory for a moment. A clear, or the drops of
// one append, of more than copiedChangeLimit characters in all is told as a change of
// the whole text instead, with no copy; screen readers read the new text through the
// text interface.
#include <QtGlobal>

class QObject;

namespace logaccessible {

inline constexpr qsizetype copiedChangeLimit = qsizetype(64) << 10;

// Tells screen readers that the view's text changed as a whole, once it has: an
// update event with no text in it.
void textReplaced(QObject* view);

// The factory Qt asks for a LogView's interface; installed once, by the first view.
void install();

} // namespace logaccessible
