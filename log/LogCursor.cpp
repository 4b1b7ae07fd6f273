/*
 * Moves a cursor and an anchor over the log's text, the selection being what lies between them.
 * move() turns a motion into a target position through wordMove(), verticalMove() or rowEdge(),
 * and moveTo() clamps and stores it. Row motions go from a position to a layout row and back, by
 * way of an x within the row. desiredX_ carries that x from one vertical move to the next, and a
 * negative value means that no run is under way.
 */
#include "LogCursor.h"

#include "LogLayout.h"
#include "LogStore.h"

#include <algorithm>

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The position in row r nearest to x. The end of a wrapped row is the start of the
// next, so a place at or past a wrapped row's end stays on its last character.
qsizetype positionOfRow(const LogStore& store, const LogLayout& layout, const LogLayout::Row& r, qreal x)
{
    const LogLayout::Piece& p = layout.piece(r.line, r.seg);
    const QTextLine tl = p.layout.lineAt(r.idx);
    // xToCursor() counts from the start of the piece's own text, so segStart is added to get a
    // column of the line.
    qsizetype col = p.segStart + tl.xToCursor(x);
    const qsizetype rowEnd = p.segStart + tl.textStart() + tl.textLength();
    const bool moreRows = r.idx + 1 < p.layout.lineCount() || r.seg + 1 < layout.segments(r.line);
    // A wrapped row of columns 0 to 9 gives 9 for an x past its end, as 10 would show on the next
    // row. The line's last row keeps 10. An empty row is left alone, or the column would fall
    // before its start.
    if (moreRows && col >= rowEnd && tl.textLength() > 0)
        col = rowEnd - 1;
    return store.lineStart(r.line) + col;
}

} // namespace

qsizetype LogCursor::clamped(qsizetype position) const
{
    // The upper bound is included: the cursor may stand after the last character.
    return std::clamp<qsizetype>(position, 0, store_.characterCount());
}

void LogCursor::select(qsizetype anchor, qsizetype position)
{
    anchor_ = clamped(anchor);
    cursor_ = clamped(position);
    desiredX_ = -1;
}

void LogCursor::moveTo(qsizetype position, bool keepAnchor)
{
    cursor_ = clamped(position);
    if (!keepAnchor)
        anchor_ = cursor_;
    desiredX_ = -1;
}

void LogCursor::dragTo(qsizetype position)
{
    cursor_ = clamped(position);
}

void LogCursor::move(Motion motion, bool keepAnchor, int pageRows)
{
    using M = Motion;
    const bool vertical =
        motion == M::NextRow || motion == M::PreviousRow || motion == M::NextPage || motion == M::PreviousPage;
    if (!vertical)
        desiredX_ = -1;
    // With anchor 3 and cursor 8, NextChar goes to 8 and PreviousChar to 3, with no further step.
    if (!keepAnchor && hasSelection() && (motion == M::NextChar || motion == M::PreviousChar)) {
        moveTo(motion == M::NextChar ? selectionEnd() : selectionStart(), false);
        return;
    }
    const qsizetype c = cursor_;
    qsizetype to = 0;
    switch (motion) {
    // One past the end, or -1 below, is harmless here because moveTo() clamps it.
    case M::NextChar: to = c + 1; break;
    case M::PreviousChar: to = c - 1; break;
    case M::NextWord: to = wordMove(c, true); break;
    case M::PreviousWord: to = wordMove(c, false); break;
    case M::NextRow: to = verticalMove(c, 1); break;
    case M::PreviousRow: to = verticalMove(c, -1); break;
    case M::NextPage: to = verticalMove(c, pageRows); break;
    case M::PreviousPage: to = verticalMove(c, -pageRows); break;
    case M::RowStart: to = rowEdge(c, false); break;
    case M::RowEnd: to = rowEdge(c, true); break;
    case M::Start: to = 0; break;
    case M::End: to = store_.characterCount(); break;
    }
    // moveTo() ends the run of vertical moves, so the x that verticalMove() may just have set is
    // put back afterwards. For other motions it is already -1.
    const qreal keepX = desiredX_;
    moveTo(to, keepAnchor);
    desiredX_ = keepX;
}

// In "ab cd", position 1 gives {0, 2} and position 2, the space, gives {2, 3}.
std::pair<qsizetype, qsizetype> LogCursor::wordAround(qsizetype position) const
{
    const qsizetype n = store_.characterCount();
    if (position >= n)
        return {n, n};
    if (!isWordChar(store_.charAt(position)) || store_.charAt(position) == QLatin1Char('\n'))
        return {position, position + 1};
    qsizetype s = position;
    qsizetype e = position;
    while (s > 0 && isWordChar(store_.charAt(s - 1)))
        --s;
    while (e < n && isWordChar(store_.charAt(e)))
        ++e;
    return {s, e};
}

void LogCursor::followDrop(qsizetype lostChars)
{
    // With 8 characters lost, an anchor at 5 goes to 0 and a cursor at 12 to 4.
    anchor_ = std::max<qsizetype>(anchor_ - lostChars, 0);
    cursor_ = std::max<qsizetype>(cursor_ - lostChars, 0);
}

void LogCursor::reset()
{
    anchor_ = cursor_ = 0;
    desiredX_ = -1;
}

// Both directions skip what is no word first, then the word. In "ab  cd", forward from 2 stops at
// 6, the word's end, and backward from 6 stops at 4, its start.
qsizetype LogCursor::wordMove(qsizetype position, bool forward) const
{
    const qsizetype n = store_.characterCount();
    if (forward) {
        while (position < n && !isWordChar(store_.charAt(position)))
            ++position;
        while (position < n && isWordChar(store_.charAt(position)))
            ++position;
    } else {
        while (position > 0 && !isWordChar(store_.charAt(position - 1)))
            --position;
        while (position > 0 && isWordChar(store_.charAt(position - 1)))
            --position;
    }
    return position;
}

qsizetype LogCursor::verticalMove(qsizetype position, int rows)
{
    if (store_.lineCount() == 0)
        return 0;
    // Only the first move of a run measures the x, so passing through a short row does not pull
    // the cursor left for good.
    if (desiredX_ < 0)
        desiredX_ = cursorX(position);
    LogLayout::Row r = layout_.rowAt(layout_.posAt(position));
    // Running out of rows goes to the very end of the text, or to 0 upwards, even if some of the
    // asked rows were passed.
    for (; rows > 0; --rows)
        if (!layout_.nextRow(r))
            return store_.characterCount();
    for (; rows < 0; ++rows)
        if (!layout_.prevRow(r))
            return 0;
    return positionOfRow(store_, layout_, r, desiredX_);
}

qsizetype LogCursor::rowEdge(qsizetype position, bool end) const
{
    if (store_.lineCount() == 0)
        return 0;
    const LogLayout::Row r = layout_.rowAt(layout_.posAt(position));
    if (!end)
        return store_.lineStart(r.line) + layout_.posOf(r).col;
    // An x just beyond the row's text picks its end, which positionOfRow() draws back by one on a
    // wrapped row.
    return positionOfRow(store_, layout_, r, layout_.textLine(r).naturalTextWidth() + 1);
}

qreal LogCursor::cursorX(qsizetype position) const
{
    const LogLayout::Pos pos = layout_.posAt(position);
    const LogLayout::Row r = layout_.rowAt(pos);
    const LogLayout::Piece& p = layout_.piece(r.line, r.seg);
    // cursorToX() wants a column within the piece: column 130 in a piece starting at 100 is asked
    // for as 30.
    return p.layout.lineAt(r.idx).cursorToX(int(pos.col - p.segStart));
}
