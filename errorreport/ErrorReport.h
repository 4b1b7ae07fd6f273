#pragma once
// The error report: the one place where an error raised while a click or a
// connection notification is handled ends up. It ends that handling and shows the
// error in a message box; the program goes on. Memory that ran out (std::bad_alloc)
// is told as "Не хватило памяти", whatever the library's own text says.
#include <QString>

#include <cstddef>
#include <exception>
#include <string_view>

class QWidget;

namespace errorreport {

// The box's text for an error message of Windows-1251 bytes: the message, and a full
// stop when it is not empty and its last character's code is above that of ".".
// At most cp1251::boundInBox characters of it, "…" where it was cut: inside the
// closing quotation mark when the message ends in one.
QString text(std::string_view what);

// The box's caption: the program file's name without folder and extension, every
// letter after the first in lower case.
QString title(const QString& programFile);
QString title(); // of the running program

// The box's informative text when `others` more errors came while it waited to be
// shown: "и ещё N ошибок", the noun in the form its number asks for.
QString moreErrors(std::size_t others);

// Shows the box (stop icon, OK button, plain text) for the error, window-modal on
// parent (application-modal without one), and returns at once: no nested event loop
// runs, so no socket notification re-enters a handler while the box is up.
// The box's object name is "ErrorReport"; it deletes itself when closed.
//
// One box at a time: an error that comes while a box is up waits, and only the latest
// waiting error is kept, with a count of the others. When the box is closed the
// latest is shown, the count in the informative text, so a flood of failing answers
// takes two boxes, not one each. A waiting error whose window has gone is dropped.
// The box that stands for several errors lists them in its details, the last 100,
// each cut to cp1251::boundInBox characters; OK stays its one standard button and
// its default.
void show(QWidget* parent, std::exception_ptr error);

// Runs handler; an error it raises ends it and is shown.
template <class F>
void guard(QWidget* parent, F&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        show(parent, std::current_exception());
    }
}

} // namespace errorreport
