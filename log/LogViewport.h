#pragma once
// Where the answer log is scrolled to, with no widget: the first row in sight, the
// top that shows the log's end, and what lies where in a view of a given height over
// the store's text (LogStore) as the layout breaks it into rows (LogLayout). The
// view (LogView) gives the height, keeps its scroll bar in step and paints.
//
// Places are in the view's coordinates: the text starts kMargin from each edge.
// A top is always the start of a row, and never past the top that shows the end,
// so the view is filled down to the last row when there is enough text to fill it.
#include "LogLayout.h"

#include <QPoint>
#include <QRect>

#include <optional>

class LogStore;

class LogViewport {
public:
    using Row = LogLayout::Row;
    using Pos = LogLayout::Pos;

    // Space between the frame and the text.
    static constexpr int kMargin = 2;

    LogViewport(const LogStore& store, const LogLayout& layout) : store_(store), layout_(layout) {}

    void setHeight(int height) { height_ = height; }
    int height() const { return height_; }
    // The height the text has, inside the margins; at least 1.
    qreal textHeight() const { return std::max(1, height_ - 2 * kMargin); }

    Pos top() const { return top_; }
    Pos bottom() const { return bottom_; }
    // Whether the end of the log is in sight, so that the view follows new text.
    bool showsEnd() const { return top_ == bottom_; }

    // Works out the top that shows the end again, after the text, the layout or
    // the height changed.
    void computeBottom();
    // Clamped to the text and to the bottom, and moved back to the start of its row.
    void setTop(Pos pos);
    // Scrolls n rows down (up when negative), as far as the text goes; false, with
    // nothing changed, in an empty log.
    bool scrollRows(int n);
    // Scrolls as little as needed to bring the row of `position` into sight; true
    // when the top was set.
    bool ensureVisible(qsizetype position);
    // Keeps the top on its text after the store dropped `lostLines` lines from the
    // front; a top among them goes to the start.
    void followDrop(qsizetype lostLines);
    void reset() { top_ = bottom_ = {}; }

    // Where row r's top lies, if it is among the rows in sight.
    std::optional<qreal> rowY(const Row& r) const;
    // The position of the character under a point (the nearest one); points above
    // or below the view count as on its first or last row.
    qsizetype positionAt(QPoint point) const;
    // The rectangle line i takes, all its rows (so it lays out the whole line), or a
    // null rectangle when no row of it is in sight.
    QRect lineRect(qsizetype i) const;
    // The rectangle of the character at `position`, or a null rectangle when it is
    // out of sight; a break or the end is `blankWidth` wide.
    QRect characterRect(qsizetype position, qreal blankWidth) const;

private:
    const LogStore& store_;
    const LogLayout& layout_;
    int height_ = 0;
    Pos top_;    // first row in sight
    Pos bottom_; // the top that shows the end of the log
};
