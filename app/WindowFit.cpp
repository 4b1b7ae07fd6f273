#include "WindowFit.h"

#include "ScreenPlacement.h"
#include "findfield/FindField.h"
#include "log/LogView.h"
#include "log/LogViewport.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextDocument>
#include <QTimerEvent>
#include <QTreeView>

#include <cmath>

namespace windowfit {

int rowsHigh(const QTreeView& tree, int rows)
{
    // A row as the view's items are drawn: the style's size for a line of text.
    QStyleOptionViewItem item;
    item.initFrom(&tree);
    item.font = tree.font();
    item.features |= QStyleOptionViewItem::HasDisplay;
    item.text = QStringLiteral("Ёу");
    const int row = tree.style()->sizeFromContents(QStyle::CT_ItemViewItem, &item, QSize(), &tree).height();
    const int scrollBar = tree.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &tree);
    return rows * row + 2 * tree.frameWidth() + scrollBar;
}

int rowsHigh(const QPlainTextEdit& editor, int rows)
{
    const int margin = int(std::ceil(editor.document()->documentMargin()));
    return rows * editor.fontMetrics().lineSpacing() + 2 * margin + 2 * editor.frameWidth();
}

int rowsHigh(const LogView& log, int rows)
{
    const int row = int(std::ceil(QFontMetricsF(log.font()).lineSpacing()));
    // The find field's strip counted in, so that it never leaves fewer rows in sight.
    return rows * row + 2 * LogViewport::kMargin + 2 * log.frameWidth() + log.findField()->sizeHint().height();
}

Placer::Placer(QWidget* window, QPoint designedPlace, QSize designedClient, QSize smallestClient,
               QMargins designedFrame)
    : QObject(window),
      window_(window),
      designedPlace_(designedPlace),
      designedClient_(designedClient),
      smallestClient_(smallestClient),
      designedFrame_(designedFrame)
{
    window->installEventFilter(this);
}

void Placer::placeAsDesigned()
{
    window_->setMinimumSize(designedClient_);
    if (const QScreen* screen = window_->screen())
        fitInto(screen->availableGeometry(), designedFrame_);
}

void Placer::fitInto(const QRect& available, const QMargins& frame)
{
    const placement::Placed placed = placement::fit(designedPlace_, designedClient_, smallestClient_, frame, available);
    // The least size first: a resize below the least one would not take.
    window_->setMinimumSize(placed.client);
    // The window's position is its frame's corner.
    window_->move(placed.frameTopLeft);
    window_->resize(placed.client);
}

QMargins Placer::frameOf(const QWidget& window)
{
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                   outer.bottom() - inner.bottom());
    // At a fractional scale Qt rounds the frame and the client area to whole
    // device-independent pixels, each either way (a 5-pixel border at 1.5 is 3); one
    // more at the bottom and the right keeps the screen's pixels enough for both.
    const qreal ratio = window.devicePixelRatioF();
    if (!frame.isNull() && ratio != std::floor(ratio))
        frame += QMargins(0, 0, 1, 1);
    return frame;
}

bool Placer::eventFilter(QObject* watched, QEvent* event)
{
    // The window manager's frame shows in the geometry Qt reports once the window is
    // mapped, and the manager may move and resize it in several steps (a resize,
    // then a move): the window is placed once they have settled.
    const QEvent::Type type = event->type();
    if (watched == window_ && !placedInItsFrame_ &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show))
        settling_.start(settleMs, this);
    return QObject::eventFilter(watched, event);
}

void Placer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != settling_.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    settling_.stop();
    const QMargins frame = frameOf(*window_);
    const QScreen* screen = window_->screen();
    // No frame yet, or none at all (no window manager): the designed one stands.
    if (frame.isNull() || !screen || !window_->isVisible())
        return;
    placedInItsFrame_ = true;
    const QRect available = screen->availableGeometry();
    // Out of the area in its real frame, or made lower than designed for a frame
    // that was only reckoned; a window the manager maximised is its to place.
    const bool managed = window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    const bool lower = window_->height() < designedClient_.height();
    const bool inside = available.contains(QRect(window_->pos(), window_->size().grownBy(frame)));
    if (!managed && (lower || !inside))
        fitInto(available, frame);
}

} // namespace windowfit
