#include "AnswerCancel.h"

#include "StatusLine.h"
#include "errorreport/ErrorReport.h"

#include <QShortcut>

#include <memory>
#include <utility>

namespace answercancel {

void bind(QWidget* window, StatusLine* line, std::function<void()> cancel)
{
    auto guarded = std::make_shared<std::function<void()>>(
        [window, cancel = std::move(cancel)] { errorreport::guard(window, [&] { cancel(); }); });
    // A window shortcut: it fires only when the widget with focus has not claimed
    // the key (ShortcutOverride), as the find fields and the tree's editor do, and
    // never while a popup or another window, a dialog, has the keyboard.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setObjectName(QStringLiteral("cancelAnswerShortcut"));
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, [guarded] { (*guarded)(); });
    QObject::connect(line, &StatusLine::cancelRequested, window, [guarded] { (*guarded)(); });
}

} // namespace answercancel
