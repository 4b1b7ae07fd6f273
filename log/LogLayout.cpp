#include "LogLayout.h"

#include "LogStore.h"
#include "codepage/Windows1251.h"

#include <QTextOption>

#include <algorithm>

namespace {

constexpr qsizetype kSegment = LogLayout::kSegment;
constexpr qsizetype kSegmentSlack = 128;

// Laid out segments kept between calls; dropped all at once when they hold
// more than this many characters (a laid out character costs tens of bytes), or
// when there are more of them than a tall view shows rows (each costs about 2 KB
// however short its line, and a log's lines are mostly short).
//
// All at once, not the least recently used first: there is no order to keep, and
// the rows in sight are laid out again at most once after a drop. It happens only
// in trim(), when a piece not held is asked for and before it is laid out, so a
// caller that reads what it needs from a piece before it asks for the next never
// holds one that went (LogLayout.h).
constexpr qsizetype kPieceCacheChars = qsizetype(1) << 18;
constexpr std::size_t kPieceCacheCount = 256;

qsizetype segmentCount(qsizetype length)
{
    return length <= kSegment ? 1 : (length + kSegment - 1) / kSegment;
}

// Start of segment k of a line (k == count gives the line's length).
qsizetype segmentStart(std::string_view line, qsizetype k)
{
    const auto length = qsizetype(line.size());
    if (k <= 0)
        return 0;
    if (k >= segmentCount(length))
        return length;
    const qsizetype nominal = k * kSegment;
    for (qsizetype p = nominal - 1; p >= nominal - kSegmentSlack; --p)
        if (line[std::size_t(p)] == ' ')
            return p + 1;
    return nominal;
}

} // namespace

void LogLayout::setFont(const QFont& font)
{
    if (font == font_)
        return;
    font_ = font;
    drop();
}

void LogLayout::setWidth(qreal width)
{
    width = std::max<qreal>(1, width);
    if (width == width_)
        return;
    width_ = width;
    drop();
}

void LogLayout::trim() const
{
    if (cachedChars_ > kPieceCacheChars || pieces_.size() > kPieceCacheCount)
        drop();
}

void LogLayout::drop() const
{
    pieces_.clear();
    cachedChars_ = 0;
}

qsizetype LogLayout::segments(qsizetype line) const
{
    return segmentCount(store_.lineLength(line));
}

// A segment never starts after its nominal start, so only the next one can hold col.
qsizetype LogLayout::segmentOf(qsizetype line, qsizetype col) const
{
    const std::string_view bytes = store_.line(line);
    const qsizetype count = segmentCount(qsizetype(bytes.size()));
    qsizetype k = std::min(col / kSegment, count - 1);
    if (k + 1 < count && col >= segmentStart(bytes, k + 1))
        ++k;
    return k;
}

const LogLayout::Piece& LogLayout::piece(qsizetype line, qsizetype seg) const
{
    const quint64 key = (quint64(store_.droppedLines() + line) << 20) | quint64(seg);
    auto it = pieces_.find(key);
    if (it != pieces_.end())
        return *it->second;
    trim();
    const std::string_view bytes = store_.line(line);
    auto p = std::make_unique<Piece>();
    p->segStart = segmentStart(bytes, seg);
    const qsizetype segEnd = segmentStart(bytes, seg + 1);
    p->layout.setText(cp1251::decode(bytes.substr(std::size_t(p->segStart), std::size_t(segEnd - p->segStart))));
    p->layout.setFont(font_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    p->layout.setTextOption(option);
    p->layout.setCacheEnabled(true);
    p->layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine tl = p->layout.createLine();
        if (!tl.isValid())
            break;
        tl.setLeadingIncluded(true);
        tl.setLineWidth(width_);
        tl.setPosition(QPointF(0, y));
        y += tl.height();
    }
    p->layout.endLayout();
    p->height = y;
    cachedChars_ += p->layout.text().size() + 1;
    return *pieces_.emplace(key, std::move(p)).first->second;
}

LogLayout::Pos LogLayout::posOf(const Row& r) const
{
    const Piece& p = piece(r.line, r.seg);
    return {r.line, p.segStart + p.layout.lineAt(r.idx).textStart()};
}

LogLayout::Row LogLayout::rowAt(Pos pos) const
{
    pos.col = std::clamp<qsizetype>(pos.col, 0, store_.lineLength(pos.line));
    const qsizetype seg = segmentOf(pos.line, pos.col);
    const Piece& p = piece(pos.line, seg);
    QTextLine tl = p.layout.lineForTextPosition(int(pos.col - p.segStart));
    const int idx = tl.isValid() ? tl.lineNumber() : p.layout.lineCount() - 1;
    return {pos.line, seg, std::max(idx, 0)};
}

LogLayout::Pos LogLayout::posAt(qsizetype position) const
{
    const qsizetype l = store_.lineAt(position);
    return {l, position - store_.lineStart(l)};
}

bool LogLayout::nextRow(Row& r) const
{
    if (r.idx + 1 < piece(r.line, r.seg).layout.lineCount()) {
        ++r.idx;
        return true;
    }
    if (r.seg + 1 < segments(r.line)) {
        r = {r.line, r.seg + 1, 0};
        return true;
    }
    if (r.line + 1 < store_.lineCount()) {
        r = {r.line + 1, 0, 0};
        return true;
    }
    return false;
}

bool LogLayout::prevRow(Row& r) const
{
    if (r.idx > 0) {
        --r.idx;
        return true;
    }
    if (r.seg > 0) {
        --r.seg;
    } else if (r.line > 0) {
        --r.line;
        r.seg = segments(r.line) - 1;
    } else {
        return false;
    }
    r.idx = std::max(0, piece(r.line, r.seg).layout.lineCount() - 1);
    return true;
}

LogLayout::Row LogLayout::lastRow() const
{
    const qsizetype last = store_.lineCount() - 1;
    Row r{last, segments(last) - 1, 0};
    r.idx = std::max(0, piece(r.line, r.seg).layout.lineCount() - 1);
    return r;
}

LogLayout::Pos LogLayout::topShowingAtBottom(Row r, qreal height) const
{
    qreal total = rowHeight(r);
    for (Row up = r; prevRow(up);) {
        total += rowHeight(up);
        if (total > height)
            break;
        r = up;
    }
    return posOf(r);
}
