#include "LogNewLinesMark.h"

#include <QAbstractScrollArea>

namespace {

// Space between the mark and the viewport's edges.
constexpr int kInset = 2;

} // namespace

LogNewLinesMark::LogNewLinesMark(QAbstractScrollArea* view) : QToolButton(view), view_(view)
{
    setObjectName(view->objectName() + QStringLiteral("NewLines"));
    setText(QString::fromUtf16(u"↓ новые строки"));
    setAccessibleName(QString::fromUtf16(u"Новые строки в конце журнала"));
    setToolTip(QString::fromUtf16(u"К новым строкам в конце журнала (Ctrl+End)"));
    // A click takes the view to its end; the focus stays where the user had it.
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setCursor(Qt::ArrowCursor);
    hide();
}

void LogNewLinesMark::place()
{
    const QRect port = view_->viewport()->geometry();
    const QSize size = sizeHint().boundedTo(port.size() - QSize(2 * kInset, 2 * kInset));
    setGeometry(port.right() + 1 - kInset - size.width(), port.bottom() + 1 - kInset - size.height(), size.width(),
                size.height());
    raise();
}
