#pragma once
// The answer log's layout: how the stored lines (LogStore) break into rows at a
// width and a font, laid out only for the lines asked about, so that a log of
// millions of lines costs what is in sight. No widget: the view (LogView) gives the
// width and the font, and keeps where it is scrolled to.
//
// A line longer than a segment is laid out in segments of about kSegment
// characters, so that a megabyte-long line costs a few segments' layout to paint,
// not its whole. A segment ends after a blank near its nominal end when there is
// one. Each laid out segment is a piece; a row is one QTextLine of one piece.
//
// The layout keeps itself current: a piece it does not hold yet is laid out when it
// is asked for, and the pieces it holds go all at once when they have grown past
// what is worth keeping. So a piece (piece(), and the QTextLine that textLine()
// gives) is valid only until the layout's next call: read what is needed from it
// before asking for another.
#include <QFont>
#include <QTextLayout>

#include <compare>
#include <memory>
#include <string_view>
#include <unordered_map>

class LogStore;

class LogLayout {
public:
    static constexpr qsizetype kSegment = 4096;

    // A row on screen: one QTextLine of one segment of one line.
    struct Row {
        qsizetype line = 0;
        qsizetype seg = 0;
        int idx = 0;
        bool operator==(const Row&) const = default;
    };
    // A place in the log: the line and the column where a row starts.
    struct Pos {
        qsizetype line = 0;
        qsizetype col = 0;
        auto operator<=>(const Pos&) const = default;
    };
    struct Piece {
        QTextLayout layout;
        qsizetype segStart = 0;
        qreal height = 0;
    };

    explicit LogLayout(const LogStore& store) : store_(store) {}

    // Either drops every piece when it changes.
    void setFont(const QFont& font);
    void setWidth(qreal width);
    qreal width() const { return width_; }

    void drop() const;

    const Piece& piece(qsizetype line, qsizetype seg) const;
    qsizetype segments(qsizetype line) const;
    // The segment of a line that holds column col.
    qsizetype segmentOf(qsizetype line, qsizetype col) const;

    QTextLine textLine(const Row& r) const { return piece(r.line, r.seg).layout.lineAt(r.idx); }
    qreal rowHeight(const Row& r) const { return textLine(r).height(); }
    Pos posOf(const Row& r) const;
    // The row holding a place (its column clamped to the line).
    Row rowAt(Pos pos) const;
    // The place of a plain-text position.
    Pos posAt(qsizetype position) const;

    // Steps to the next or previous row; false at the end or the start of the log.
    bool nextRow(Row& r) const;
    bool prevRow(Row& r) const;
    // The log's last row; the log must not be empty.
    Row lastRow() const;

    // The top that puts row r at the bottom of a view `height` tall, or as low as it goes.
    Pos topShowingAtBottom(Row r, qreal height) const;

private:
    // Drops the pieces when they have grown past what is worth keeping.
    void trim() const;

    const LogStore& store_;
    QFont font_;
    qreal width_ = 1;

    // Pieces kept between calls, keyed by the line counted from the log's
    // beginning (so that dropping the oldest lines leaves the keys of the others
    // right) and the segment.
    mutable std::unordered_map<quint64, std::unique_ptr<Piece>> pieces_;
    mutable qsizetype cachedChars_ = 0;
};
