/*
 * Walks from the row at the top of the view down to its lower edge, a laid out piece at a time
 * rather than a row at a time. The selection and the cursor are positions in the whole log, so
 * each piece first turns them into offsets of its own. The text is drawn first, then the highlight
 * of a selected line break, then the cursor over both.
 */
#include "LogPainter.h"

#include "LogCursor.h"
#include "LogLayout.h"
#include "LogStore.h"
#include "LogViewport.h"

#include <QPainter>

#include <algorithm>

void paintLog(QPainter& painter, const QRect& clip, const LogStore& store, const LogLayout& layout,
              const LogViewport& sight, const LogCursor& cursor, const LogPaintStyle& style)
{
    using Row = LogLayout::Row;
    constexpr int kMargin = LogViewport::kMargin;
    const qsizetype lines = store.lineCount();
    if (lines == 0)
        return;
    const QPalette& pal = style.palette;
    painter.setPen(pal.color(QPalette::Text));
    const qsizetype selStart = cursor.selectionStart();
    const qsizetype selEnd = cursor.selectionEnd();
    const LogLayout::Pos cursorPos = layout.posAt(cursor.position());
    const qsizetype cursorSeg = layout.segmentOf(cursorPos.line, cursorPos.col);
    const int height = sight.height();

    Row r = layout.rowAt(sight.top());
    qreal y = kMargin;
    for (;;) {
        // This reference lasts until the next piece is asked for; the segments() calls further
        // down read only the store, so they leave it valid.
        const LogLayout::Piece& p = layout.piece(r.line, r.seg);
        // The top row may lie inside its piece: if it starts 48 below the piece's top, the piece
        // is drawn from kMargin - 48. Later pieces are entered at row 0.
        const qreal pieceTop = y - p.layout.lineAt(r.idx).y();
        const QPointF origin(kMargin, pieceTop);
        const qsizetype base = store.lineStart(r.line) + p.segStart;
        const qsizetype length = p.layout.text().size();

        QList<QTextLayout::FormatRange> selections;
        // Clips the selection to this piece: with base 4096, a selection of 4000 to 4100 gives s =
        // 0 and e = 4.
        const qsizetype s = std::max(selStart - base, qsizetype(0));
        const qsizetype e = std::min(selEnd - base, length);
        if (s < e) {
            QTextLayout::FormatRange range;
            range.start = int(s);
            range.length = int(e - s);
            range.format.setBackground(pal.brush(QPalette::Highlight));
            range.format.setForeground(pal.brush(QPalette::HighlightedText));
            selections.append(range);
        }
        p.layout.draw(&painter, origin, selections, clip);

        const bool lastSegment = r.seg + 1 == layout.segments(r.line);
        const qsizetype lineBreak = base + length;
        // The break takes the position just after the line's text, so only the last segment can
        // show it, and the log's last line shows none.
        if (lastSegment && r.line + 1 < lines && selStart <= lineBreak && lineBreak < selEnd) {
            const QTextLine last = p.layout.lineAt(p.layout.lineCount() - 1);
            painter.fillRect(
                QRectF(kMargin + last.naturalTextWidth(), pieceTop + last.y(), style.breakWidth, last.height()),
                pal.brush(QPalette::Highlight));
        }
        if (style.drawCursor && r.line == cursorPos.line && r.seg == cursorSeg)
            p.layout.drawCursor(&painter, origin, int(cursorPos.col - p.segStart));

        y = pieceTop + p.height;
        if (y >= height)
            break;
        if (r.seg + 1 < layout.segments(r.line))
            r = {r.line, r.seg + 1, 0};
        else if (r.line + 1 < lines)
            r = {r.line + 1, 0, 0};
        else
            break;
    }
}
