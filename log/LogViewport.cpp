/*
 * Converts between character positions, laid-out rows and view coordinates for a scrolled log. The
 * lookups walk down from the top row, adding up row heights until they meet their target or leave
 * the view, so the walk is bounded by the view's height and not by the log's length. scrollRows
 * and ensureVisible move the top through setTop, which clamps against the stored bottom, so
 * computeBottom has to run before them once the text, layout or height has changed.
 */
#include "LogViewport.h"

#include "LogStore.h"

#include <algorithm>

void LogViewport::computeBottom()
{
    bottom_ = store_.lineCount() == 0 ? Pos{} : layout_.topShowingAtBottom(layout_.lastRow(), textHeight());
}

void LogViewport::setTop(Pos pos)
{
    if (store_.lineCount() == 0)
        pos = {};
    else if (pos > bottom_)
        pos = bottom_;
    else
        pos = layout_.posOf(layout_.rowAt(pos));
    top_ = pos;
}

// Rows still owed when the text runs out are dropped. True does not mean that the top moved:
// scrolling down from the bottom is clamped back by setTop.
bool LogViewport::scrollRows(int n)
{
    if (store_.lineCount() == 0)
        return false;
    Row r = layout_.rowAt(top_);
    for (; n > 0 && layout_.nextRow(r); --n) {
    }
    for (; n < 0 && layout_.prevRow(r); ++n) {
    }
    setTop(layout_.posOf(r));
    return true;
}

bool LogViewport::ensureVisible(qsizetype position)
{
    if (store_.lineCount() == 0)
        return false;
    const Row r = layout_.rowAt(layout_.posAt(position));
    const Pos start = layout_.posOf(r);
    if (start < top_) {
        setTop(start);
        return true;
    }
    const auto y = rowY(r);
    // The whole row must fit above the lower margin. With a height of 104 the limit is 102: a
    // 20-high row at 82 fits, one at 92 does not.
    if (y && *y + layout_.rowHeight(r) <= height_ - kMargin)
        return false;
    // The row lies below or is cut off, so the top may only move down; max keeps it from going
    // back up.
    setTop(std::max(top_, layout_.topShowingAtBottom(r, textHeight())));
    return true;
}

void LogViewport::followDrop(qsizetype lostLines)
{
    if (lostLines == 0)
        return;
    top_ = top_.line >= lostLines ? Pos{top_.line - lostLines, top_.col} : Pos{};
}

std::optional<qreal> LogViewport::rowY(const Row& target) const
{
    if (store_.lineCount() == 0 || Pos{target.line, layout_.posOf(target).col} < top_)
        return std::nullopt;
    Row r = layout_.rowAt(top_);
    qreal y = kMargin;
    for (;;) {
        if (r == target)
            return y;
        y += layout_.rowHeight(r);
        if (y >= height_ || !layout_.nextRow(r))
            return std::nullopt;
    }
}

qsizetype LogViewport::positionAt(QPoint point) const
{
    if (store_.lineCount() == 0)
        return 0;
    const int py = std::clamp(point.y(), 0, std::max(0, height_ - 1));
    const qreal x = point.x() - kMargin;
    Row r = layout_.rowAt(top_);
    qreal y = kMargin;
    for (;;) {
        const qreal h = layout_.rowHeight(r);
        // The last row in sight takes whatever is left. With height 50 and 20-high rows at 2, 22
        // and 42, the third ends at 62, so the walk stops there.
        if (py < y + h || y + h >= height_) {
            const LogLayout::Piece& p = layout_.piece(r.line, r.seg);
            return store_.lineStart(r.line) + p.segStart + p.layout.lineAt(r.idx).xToCursor(x);
        }
        y += h;
        if (!layout_.nextRow(r))
            return store_.characterCount();
    }
}

QRect LogViewport::lineRect(qsizetype i) const
{
    if (i < 0 || i >= store_.lineCount() || i < top_.line)
        return {};
    Row r = layout_.rowAt(top_);
    // Two 20-high rows of the top line hidden above the view move y from 2 to -38.
    qreal y = kMargin;
    // Rows of the top line above the view still count towards its rectangle.
    if (i == top_.line)
        for (Row up = r; up.line == i && layout_.prevRow(up) && up.line == i;)
            y -= layout_.rowHeight(up);
    else
        for (;;) {
            y += layout_.rowHeight(r);
            if (y >= height_ || !layout_.nextRow(r))
                return {};
            if (r.line == i)
                break;
        }
    qreal h = 0;
    for (qsizetype seg = 0; seg < layout_.segments(i); ++seg)
        h += layout_.piece(i, seg).height;
    return QRectF(kMargin, y, layout_.width(), h).toAlignedRect();
}

QRect LogViewport::characterRect(qsizetype position, qreal blankWidth) const
{
    if (store_.lineCount() == 0 || position < 0 || position > store_.characterCount())
        return {};
    const Pos pos = layout_.posAt(position);
    const Row r = layout_.rowAt(pos);
    const auto y = rowY(r);
    if (!y)
        return {};
    const LogLayout::Piece& p = layout_.piece(r.line, r.seg);
    const QTextLine tl = p.layout.lineAt(r.idx);
    const int col = int(pos.col - p.segStart);
    const qreal x0 = tl.cursorToX(col);
    qreal x1 = col < tl.textStart() + tl.textLength() ? tl.cursorToX(col + 1) : x0;
    // Nothing to the right within this row, as at a break or the log's end, still gets a visible
    // width.
    if (x1 <= x0)
        x1 = x0 + blankWidth;
    return QRectF(kMargin + x0, *y, x1 - x0, tl.height()).toAlignedRect();
}
