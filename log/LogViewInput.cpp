// The log view's pointer input: pressing, dragging (with the timer that scrolls
// while the pointer is outside), double clicks and the wheel, and the scroll bar
// moved by hand. The keys, painting and the text's changes are LogView.cpp's.
#include "LogViewPrivate.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QWheelEvent>

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    d->dragging = true;
    // With Shift the anchor stays, so the press extends the selection instead of starting a new
    // one.
    d->moveCursor(d->sight.positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

// Keeps the point so that timerEvent() can repeat the drag while the pointer rests outside and
// sends no moves. A running timer is left alone, as start() would begin its 50 ms anew at each
// move.
void LogView::dragTo(QPoint viewportPoint)
{
    d->dragPoint = viewportPoint;
    d->cursor.dragTo(d->sight.positionAt(viewportPoint));
    viewport()->update();
    const int h = viewport()->height();
    if (viewportPoint.y() < 0 || viewportPoint.y() >= h) {
        if (!dragScrollTimer.isActive())
            dragScrollTimer.start(50, this);
    } else {
        dragScrollTimer.stop();
    }
}

void LogView::mouseMoveEvent(QMouseEvent* event)
{
    if (!d->dragging) {
        event->ignore();
        return;
    }
    dragTo(event->position().toPoint());
}

void LogView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !d->dragging) {
        event->ignore();
        return;
    }
    dragTo(event->position().toPoint());
    d->dragging = false;
    // The dragTo() above may have started the timer, if the button was released outside the view.
    dragScrollTimer.stop();
    d->notifySelection();
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void LogView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const auto [s, e] = d->cursor.wordAround(d->sight.positionAt(event->position().toPoint()));
    setSelection(s, e);
}

void LogView::wheelEvent(QWheelEvent* event)
{
    // Fine wheels send parts of a notch, which add up here: three deltas of 50 make 150, one
    // notch, and 30 stay for the next event. Turning the other way works alike, as the division
    // rounds toward zero.
    d->wheelRemainder += event->angleDelta().y();
    const int notches = d->wheelRemainder / 120;
    d->wheelRemainder -= notches * 120;
    if (notches != 0)
        d->scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void LogView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != dragScrollTimer.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    if (!d->dragging) {
        dragScrollTimer.stop();
        return;
    }
    d->scrollRows(d->dragPoint.y() < 0 ? -1 : 1);
    // The same point now lies over another row, so the selection grows by what was scrolled in.
    dragTo(d->dragPoint);
}

void LogView::scrollContentsBy(int, int)
{
    // syncScrollBar() moves the bar itself; answering that would put the top at a line's start and
    // lose its place inside a tall line.
    if (d->settingScrollBar)
        return;
    const QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    if (value >= bar->maximum())
        d->setTop(d->sight.bottom());
    else
        d->setTop({value, 0});
}
