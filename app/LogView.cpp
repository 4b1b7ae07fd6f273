#include "LogView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <compare>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <tuple>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Storage comes in blocks so that growing the log never copies what it holds
// (a doubling buffer would briefly need three times the log's size).
constexpr qsizetype kBlockBytes = qsizetype(1) << 20;

// A line longer than this is laid out in segments of about this many characters,
// so that a megabyte-long line costs a few segments' layout to paint, not its
// whole. A segment ends after a blank near its nominal end when there is one.
constexpr qsizetype kSegment = 4096;
constexpr qsizetype kSegmentSlack = 128;

// Laid out segments kept between paints; dropped all at once when they hold
// more than this many characters (a laid out character costs tens of bytes), or
// when there are more of them than a tall view shows rows (each costs about 2 KB
// however short its line, and a log's lines are mostly short).
constexpr qsizetype kPieceCacheChars = qsizetype(1) << 18;
constexpr std::size_t kPieceCacheCount = 256;

// Space between the frame and the text.
constexpr int kMargin = 2;

// The accessible value of a giant log is its last this many characters; the
// text interface reaches all of it.
constexpr qsizetype kAccessibleValueLimit = qsizetype(1) << 22;

// Windows-1251 maps every byte to one UTF-16 unit, so one table decodes any
// slice on its own, with no decoder state carried between slices. It is taken
// from Qt's own codec so the log reads exactly as QStringDecoder decodes it.
const std::array<char16_t, 256>& cp1251Table()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            QStringDecoder decoder("windows-1251");
            const char byte = char(b);
            const QString s = decoder(QByteArrayView(&byte, 1));
            t[std::size_t(b)] = (decoder.isValid() && s.size() == 1) ? s.at(0).unicode() : char16_t(0xFFFD);
        }
        return t;
    }();
    return table;
}

void decodeInto(QChar* out, std::string_view bytes)
{
    const auto& table = cp1251Table();
    for (char c : bytes)
        *out++ = QChar(table[std::size_t(static_cast<unsigned char>(c))]);
}

QString decode(std::string_view bytes)
{
    QString s(qsizetype(bytes.size()), Qt::Uninitialized);
    decodeInto(s.data(), bytes);
    return s;
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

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

// A segment never starts after its nominal start, so only the next one can hold col.
qsizetype segmentOf(std::string_view line, qsizetype col)
{
    const qsizetype count = segmentCount(qsizetype(line.size()));
    qsizetype k = std::min(col / kSegment, count - 1);
    if (k + 1 < count && col >= segmentStart(line, k + 1))
        ++k;
    return k;
}

int toInt(qsizetype v)
{
    return int(std::clamp<qsizetype>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

struct LogView::Private {
    explicit Private(LogView* view) : q(view) {}

    LogView* q;

    // --- the text ---------------------------------------------------------
    // The blocks, one after another, hold the log's plain text with a "\n" after
    // every line, the last one included; a line never spans two blocks.
    struct Block {
        // Allocated at its full size up front and filled in place; the pages
        // are only touched as text arrives.
        std::unique_ptr<char[]> data;
        qsizetype used = 0;
        qsizetype capacity = 0;
        qsizetype firstLine = 0;
        qsizetype start = 0; // position of data[0] in the plain text
        std::string_view bytes() const { return {data.get(), std::size_t(used)}; }
    };
    std::vector<Block> blocks;
    std::deque<quint32> offsets; // each line's start within its block
    qsizetype size = 0;          // total bytes in the blocks

    qsizetype lines() const { return qsizetype(offsets.size()); }
    qsizetype chars() const { return size > 0 ? size - 1 : 0; }

    std::size_t blockOfLine(qsizetype i) const
    {
        auto it = std::upper_bound(blocks.begin(), blocks.end(), i,
                                   [](qsizetype v, const Block& b) { return v < b.firstLine; });
        return std::size_t(it - blocks.begin()) - 1;
    }
    std::size_t blockOfPosition(qsizetype pos) const
    {
        auto it = std::upper_bound(blocks.begin(), blocks.end(), pos,
                                   [](qsizetype v, const Block& b) { return v < b.start; });
        return std::size_t(it - blocks.begin()) - 1;
    }
    std::string_view line(qsizetype i) const
    {
        const std::size_t b = blockOfLine(i);
        const Block& block = blocks[b];
        const qsizetype begin = offsets[std::size_t(i)];
        const bool lastInBlock = b + 1 == blocks.size() ? i + 1 == lines() : i + 1 == blocks[b + 1].firstLine;
        const qsizetype end = lastInBlock ? block.used - 1 : qsizetype(offsets[std::size_t(i + 1)]) - 1;
        return block.bytes().substr(std::size_t(begin), std::size_t(end - begin));
    }
    qsizetype lineStart(qsizetype i) const { return blocks[blockOfLine(i)].start + offsets[std::size_t(i)]; }
    qsizetype lineLength(qsizetype i) const { return qsizetype(line(i).size()); }

    // The line holding plain-text position pos (its end, the "\n", included).
    qsizetype lineAt(qsizetype pos) const
    {
        const std::size_t b = blockOfPosition(pos);
        const Block& block = blocks[b];
        const qsizetype endLine = b + 1 == blocks.size() ? lines() : blocks[b + 1].firstLine;
        auto first = offsets.begin() + block.firstLine;
        auto last = offsets.begin() + endLine;
        auto it = std::upper_bound(first, last, quint32(pos - block.start));
        return qsizetype(it - offsets.begin()) - 1;
    }

    void appendLine(const char* text, qsizetype length)
    {
        const qsizetype need = length + 1;
        if (blocks.empty() || blocks.back().capacity - blocks.back().used < need) {
            Block block;
            block.capacity = std::max(kBlockBytes, need);
            block.data = std::make_unique_for_overwrite<char[]>(std::size_t(block.capacity));
            block.firstLine = lines();
            block.start = size;
            blocks.push_back(std::move(block));
        }
        Block& block = blocks.back();
        offsets.push_back(quint32(block.used));
        char* out = block.data.get() + block.used;
        std::memcpy(out, text, std::size_t(length));
        out[length] = '\n';
        block.used += need;
        size += need;
    }

    QString text(qsizetype start, qsizetype end) const
    {
        start = std::clamp<qsizetype>(start, 0, chars());
        end = std::clamp<qsizetype>(end, start, chars());
        QString s(end - start, Qt::Uninitialized);
        if (start == end)
            return s;
        QChar* out = s.data();
        for (std::size_t b = blockOfPosition(start); b < blocks.size() && blocks[b].start < end; ++b) {
            const Block& block = blocks[b];
            const qsizetype from = std::max(start, block.start) - block.start;
            const qsizetype to = std::min(end, block.start + block.used) - block.start;
            decodeInto(out, block.bytes().substr(std::size_t(from), std::size_t(to - from)));
            out += to - from;
        }
        return s;
    }

    // --- layout -----------------------------------------------------------
    struct Piece {
        QTextLayout layout;
        qsizetype segStart = 0;
        qreal height = 0;
    };
    mutable std::unordered_map<quint64, std::unique_ptr<Piece>> pieces;
    mutable qsizetype cachedChars = 0;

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
    Pos top;    // first row in sight
    Pos bottom; // the top that shows the end of the log

    qsizetype anchor = 0;
    qsizetype cursor = 0;
    qreal desiredX = -1;
    bool dragging = false;
    bool settingScrollBar = false;
    QPoint dragPoint;
    int wheelRemainder = 0;

    qreal textWidth() const { return std::max(1, q->viewport()->width() - 2 * kMargin); }
    qreal textHeight() const { return std::max(1, q->viewport()->height() - 2 * kMargin); }

    void trimCache() const
    {
        if (cachedChars > kPieceCacheChars || pieces.size() > kPieceCacheCount)
            dropLayouts();
    }
    void dropLayouts() const
    {
        pieces.clear();
        cachedChars = 0;
    }

    const Piece& piece(qsizetype lineIndex, qsizetype seg) const
    {
        const quint64 key = (quint64(lineIndex) << 20) | quint64(seg);
        auto it = pieces.find(key);
        if (it != pieces.end())
            return *it->second;
        const std::string_view bytes = line(lineIndex);
        auto p = std::make_unique<Piece>();
        p->segStart = segmentStart(bytes, seg);
        const qsizetype segEnd = segmentStart(bytes, seg + 1);
        p->layout.setText(decode(bytes.substr(std::size_t(p->segStart), std::size_t(segEnd - p->segStart))));
        p->layout.setFont(q->font());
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
            tl.setLineWidth(textWidth());
            tl.setPosition(QPointF(0, y));
            y += tl.height();
        }
        p->layout.endLayout();
        p->height = y;
        cachedChars += p->layout.text().size() + 1;
        return *pieces.emplace(key, std::move(p)).first->second;
    }

    qsizetype segments(qsizetype lineIndex) const { return segmentCount(lineLength(lineIndex)); }
    QTextLine textLine(const Row& r) const { return piece(r.line, r.seg).layout.lineAt(r.idx); }
    qreal rowHeight(const Row& r) const { return textLine(r).height(); }
    Pos posOf(const Row& r) const
    {
        const Piece& p = piece(r.line, r.seg);
        return {r.line, p.segStart + p.layout.lineAt(r.idx).textStart()};
    }

    Row rowAt(Pos pos) const
    {
        const std::string_view bytes = line(pos.line);
        pos.col = std::clamp<qsizetype>(pos.col, 0, qsizetype(bytes.size()));
        const qsizetype seg = segmentOf(bytes, pos.col);
        const Piece& p = piece(pos.line, seg);
        QTextLine tl = p.layout.lineForTextPosition(int(pos.col - p.segStart));
        const int idx = tl.isValid() ? tl.lineNumber() : p.layout.lineCount() - 1;
        return {pos.line, seg, std::max(idx, 0)};
    }
    Pos posAt(qsizetype position) const
    {
        const qsizetype l = lineAt(position);
        return {l, position - lineStart(l)};
    }

    bool nextRow(Row& r) const
    {
        if (r.idx + 1 < piece(r.line, r.seg).layout.lineCount()) {
            ++r.idx;
            return true;
        }
        if (r.seg + 1 < segments(r.line)) {
            r = {r.line, r.seg + 1, 0};
            return true;
        }
        if (r.line + 1 < lines()) {
            r = {r.line + 1, 0, 0};
            return true;
        }
        return false;
    }
    bool prevRow(Row& r) const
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
    Row lastRow() const
    {
        Row r{lines() - 1, segments(lines() - 1) - 1, 0};
        r.idx = std::max(0, piece(r.line, r.seg).layout.lineCount() - 1);
        return r;
    }

    // The top that puts row r at the bottom of the view, or as low as it goes.
    Pos topShowingAtBottom(Row r) const
    {
        qreal total = rowHeight(r);
        for (Row up = r; prevRow(up);) {
            total += rowHeight(up);
            if (total > textHeight())
                break;
            r = up;
        }
        return posOf(r);
    }

    // Where row r's top lies in the viewport, if it is among the rows in sight.
    std::optional<qreal> rowY(const Row& target) const
    {
        if (lines() == 0 || Pos{target.line, posOf(target).col} < top)
            return std::nullopt;
        Row r = rowAt(top);
        qreal y = kMargin;
        const int height = q->viewport()->height();
        for (;;) {
            if (r == target)
                return y;
            y += rowHeight(r);
            if (y >= height || !nextRow(r))
                return std::nullopt;
        }
    }

    void computeBottom()
    {
        bottom = lines() == 0 ? Pos{} : topShowingAtBottom(lastRow());
    }

    void syncScrollBar()
    {
        QScrollBar* bar = q->verticalScrollBar();
        settingScrollBar = true;
        // The bar counts lines; one more step stands for the bottom when that
        // starts inside a line (a line taller than the view).
        const qsizetype max = bottom.line + (bottom.col > 0 ? 1 : 0);
        bar->setRange(0, toInt(max));
        const qreal rowPx = std::max<qreal>(1, QFontMetricsF(q->font()).lineSpacing());
        bar->setPageStep(std::max(1, int(textHeight() / rowPx)));
        bar->setSingleStep(1);
        bar->setValue(top == bottom ? toInt(max) : toInt(top.line));
        settingScrollBar = false;
    }

    void setTop(Pos pos)
    {
        if (lines() == 0)
            pos = {};
        else if (pos > bottom)
            pos = bottom;
        else
            pos = posOf(rowAt(pos));
        top = pos;
        syncScrollBar();
        q->viewport()->update();
    }

    void scrollRows(int n)
    {
        if (lines() == 0)
            return;
        Row r = rowAt(top);
        for (; n > 0 && nextRow(r); --n) {
        }
        for (; n < 0 && prevRow(r); ++n) {
        }
        setTop(posOf(r));
    }

    void ensureVisible(qsizetype position)
    {
        if (lines() == 0)
            return;
        const Row r = rowAt(posAt(position));
        const Pos start = posOf(r);
        if (start < top) {
            setTop(start);
            return;
        }
        const auto y = rowY(r);
        if (!y || *y + rowHeight(r) > q->viewport()->height() - kMargin)
            setTop(std::max(top, topShowingAtBottom(r)));
    }

    qsizetype positionOfRow(const Row& r, qreal x) const
    {
        const Piece& p = piece(r.line, r.seg);
        const QTextLine tl = p.layout.lineAt(r.idx);
        qsizetype col = p.segStart + tl.xToCursor(x);
        const qsizetype rowEnd = p.segStart + tl.textStart() + tl.textLength();
        // The end of a wrapped row is the start of the next: stay on this row.
        const bool moreRows = r.idx + 1 < p.layout.lineCount() || r.seg + 1 < segments(r.line);
        if (moreRows && col >= rowEnd && tl.textLength() > 0)
            col = rowEnd - 1;
        return lineStart(r.line) + col;
    }

    qsizetype positionAt(QPoint point) const
    {
        if (lines() == 0)
            return 0;
        const int height = q->viewport()->height();
        const int py = std::clamp(point.y(), 0, std::max(0, height - 1));
        const qreal x = point.x() - kMargin;
        Row r = rowAt(top);
        qreal y = kMargin;
        for (;;) {
            const qreal h = rowHeight(r);
            if (py < y + h || y + h >= height) {
                const QTextLine tl = textLine(r);
                const Piece& p = piece(r.line, r.seg);
                return lineStart(r.line) + p.segStart + tl.xToCursor(x);
            }
            y += h;
            if (!nextRow(r))
                return chars();
        }
    }

    qreal cursorX(qsizetype position) const
    {
        const Pos pos = posAt(position);
        const Row r = rowAt(pos);
        const Piece& p = piece(r.line, r.seg);
        return p.layout.lineAt(r.idx).cursorToX(int(pos.col - p.segStart));
    }

    qsizetype verticalMove(qsizetype position, int rows)
    {
        if (lines() == 0)
            return 0;
        if (desiredX < 0)
            desiredX = cursorX(position);
        Row r = rowAt(posAt(position));
        for (; rows > 0; --rows)
            if (!nextRow(r))
                return chars();
        for (; rows < 0; ++rows)
            if (!prevRow(r))
                return 0;
        return positionOfRow(r, desiredX);
    }

    qsizetype rowEdge(qsizetype position, bool end) const
    {
        if (lines() == 0)
            return 0;
        const Row r = rowAt(posAt(position));
        const Pos start = posOf(r);
        if (!end)
            return lineStart(r.line) + start.col;
        return positionOfRow(r, textLine(r).naturalTextWidth() + 1);
    }

    QChar charAt(qsizetype position) const
    {
        const Block& block = blocks[blockOfPosition(position)];
        const auto byte = static_cast<unsigned char>(block.data[std::size_t(position - block.start)]);
        return QChar(cp1251Table()[byte]);
    }

    qsizetype wordMove(qsizetype position, bool forward) const
    {
        const qsizetype n = chars();
        if (forward) {
            while (position < n && !isWordChar(charAt(position)))
                ++position;
            while (position < n && isWordChar(charAt(position)))
                ++position;
        } else {
            while (position > 0 && !isWordChar(charAt(position - 1)))
                --position;
            while (position > 0 && isWordChar(charAt(position - 1)))
                --position;
        }
        return position;
    }

    std::pair<qsizetype, qsizetype> wordAround(qsizetype position) const
    {
        const qsizetype n = chars();
        if (position >= n)
            return {n, n};
        if (!isWordChar(charAt(position)) || charAt(position) == QLatin1Char('\n'))
            return {position, position + 1};
        qsizetype s = position;
        qsizetype e = position;
        while (s > 0 && isWordChar(charAt(s - 1)))
            --s;
        while (e < n && isWordChar(charAt(e)))
            ++e;
        return {s, e};
    }

    void paint(QPainter& painter, const QRect& clip) const
    {
        if (lines() == 0)
            return;
        const QPalette& pal = q->palette();
        painter.setPen(pal.color(QPalette::Text));
        const qsizetype selStart = std::min(anchor, cursor);
        const qsizetype selEnd = std::max(anchor, cursor);
        const bool showCursor = q->hasFocus();
        const Pos cursorPos = posAt(cursor);
        const qsizetype cursorSeg = segmentOf(line(cursorPos.line), cursorPos.col);
        const qreal breakWidth = QFontMetricsF(q->font()).horizontalAdvance(QLatin1Char(' '));
        const int height = q->viewport()->height();

        Row r = rowAt(top);
        qreal y = kMargin;
        for (;;) {
            const Piece& p = piece(r.line, r.seg);
            const qreal pieceTop = y - p.layout.lineAt(r.idx).y();
            const QPointF origin(kMargin, pieceTop);
            const qsizetype base = lineStart(r.line) + p.segStart;
            const qsizetype length = p.layout.text().size();

            QList<QTextLayout::FormatRange> selections;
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

            const bool lastSegment = r.seg + 1 == segments(r.line);
            const qsizetype lineBreak = base + length;
            if (lastSegment && r.line + 1 < lines() && selStart <= lineBreak && lineBreak < selEnd) {
                const QTextLine last = p.layout.lineAt(p.layout.lineCount() - 1);
                painter.fillRect(QRectF(kMargin + last.naturalTextWidth(), pieceTop + last.y(), breakWidth, last.height()),
                                 pal.brush(QPalette::Highlight));
            }
            if (showCursor && r.line == cursorPos.line && r.seg == cursorSeg)
                p.layout.drawCursor(&painter, origin, int(cursorPos.col - p.segStart));

            y = pieceTop + p.height;
            if (y >= height)
                break;
            if (r.seg + 1 < segments(r.line))
                r = {r.line, r.seg + 1, 0};
            else if (r.line + 1 < lines())
                r = {r.line + 1, 0, 0};
            else
                break;
        }
    }

    void notifySelection()
    {
        if (!QAccessible::isActive())
            return;
        if (anchor != cursor) {
            QAccessibleTextSelectionEvent event(q, toInt(std::min(anchor, cursor)), toInt(std::max(anchor, cursor)));
            event.setCursorPosition(toInt(cursor));
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextCursorEvent event(q, toInt(cursor));
            QAccessible::updateAccessibility(&event);
        }
    }
};

// --- accessibility -----------------------------------------------------------

// Presents the log to screen readers and UI test tools as a read-only plain text
// field: role, states and the text interface, answered from the byte store.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value) {
            const qsizetype n = view()->characterCount();
            return view()->text(std::max<qsizetype>(0, n - kAccessibleValueLimit), n);
        }
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && view()->hasSelection()) {
            *startOffset = toInt(view()->selectionStart());
            *endOffset = toInt(view()->selectionEnd());
        }
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { view()->setSelection(startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            view()->setSelection(view()->cursorPosition(), view()->cursorPosition());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            view()->setSelection(startOffset, endOffset);
    }
    int cursorPosition() const override { return toInt(view()->cursorPosition()); }
    void setCursorPosition(int position) override { view()->setSelection(position, position); }
    QString text(int startOffset, int endOffset) const override { return view()->text(startOffset, endOffset); }
    int characterCount() const override { return toInt(view()->characterCount()); }

    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (offset == -2)
            offset = cursorPosition();
        const int n = characterCount();
        if (offset <= 0 || offset > n)
            return QString();
        // The piece that ends where the piece holding offset starts (the end of
        // the text is a start of its own).
        const qsizetype pieceStart = offset == n ? n : boundary(offset, type).first;
        if (pieceStart <= 0)
            return QString();
        const auto [s, e] = boundary(pieceStart - 1, type);
        *startOffset = toInt(s);
        *endOffset = toInt(e);
        return view()->text(s, e);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (offset == -2)
            offset = cursorPosition();
        if (offset < 0 || offset >= characterCount())
            return QString();
        const auto [s0, e0] = boundary(offset, type);
        (void)s0;
        if (e0 >= characterCount())
            return QString();
        const auto [s, e] = boundary(e0, type);
        *startOffset = toInt(s);
        *endOffset = toInt(e);
        return view()->text(s, e);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = -1;
        if (offset == -2)
            offset = cursorPosition();
        if (offset < 0 || offset > characterCount())
            return QString();
        const auto [s, e] = boundary(offset, type);
        *startOffset = toInt(s);
        *endOffset = toInt(e);
        return view()->text(s, e);
    }

    QRect characterRect(int offset) const override
    {
        QRect r = view()->characterRect(offset);
        if (!r.isNull())
            r.moveTopLeft(view()->viewport()->mapToGlobal(r.topLeft()));
        return r;
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        if (!view()->viewport()->rect().contains(local))
            return -1;
        return toInt(view()->positionAt(local));
    }
    void scrollToSubstring(int startIndex, int endIndex) override { view()->scrollToRange(startIndex, endIndex); }
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // One plain run: no attribute changes anywhere in the log.
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return QString();
    }

private:
    LogView* view() const { return static_cast<LogView*>(widget()); }

    // The piece of text of the given kind around offset, found within its line
    // (a line's "\n" is a piece of its own for words and sentences); lines and
    // paragraphs are the log's lines with their "\n".
    std::pair<qsizetype, qsizetype> boundary(qsizetype offset, QAccessible::TextBoundaryType type) const
    {
        const LogView::Private& log = *view()->d;
        const qsizetype n = log.chars();
        if (n == 0)
            return {0, 0};
        offset = std::clamp<qsizetype>(offset, 0, n);
        if (type == QAccessible::NoBoundary)
            return {0, n};
        if (type == QAccessible::CharBoundary)
            return {offset, std::min(offset + 1, n)};
        const qsizetype lineIndex = log.lineAt(std::min(offset, n - 1));
        const qsizetype start = log.lineStart(lineIndex);
        const qsizetype end = start + log.lineLength(lineIndex);
        const qsizetype withBreak = std::min(end + 1, n);
        if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary)
            return {start, withBreak};
        if (offset >= end)
            return {end, withBreak};
        // Words and sentences: look no further than a window around offset, so a
        // giant line costs no more than a few segments.
        const qsizetype from = std::max(start, offset - kSegment);
        const qsizetype to = std::min(end, offset + kSegment);
        const QString window = log.text(from, to);
        const auto kind = type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, window);
        finder.setPosition(int(offset - from));
        qsizetype s = finder.isAtBoundary() ? finder.position() : finder.toPreviousBoundary();
        finder.setPosition(int(offset - from));
        qsizetype e = finder.toNextBoundary();
        if (s < 0)
            s = 0;
        if (e < 0)
            e = window.size();
        return {from + s, from + e};
    }
};

namespace {
QAccessibleInterface* logViewAccessibleFactory(const QString& key, QObject* object)
{
    if (key == QLatin1String("LogView"))
        if (auto* view = qobject_cast<LogView*>(object))
            return new LogViewAccessible(view);
    return nullptr;
}
} // namespace

// --- LogView -----------------------------------------------------------------

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), d(std::make_unique<Private>(this))
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(logViewAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    d->syncScrollBar();
}

LogView::~LogView() = default;

void LogView::appendText(std::string_view text)
{
    const qsizetype oldChars = d->chars();
    const bool hadLines = d->lines() > 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* e = p;
        // Most bytes are above CR: one comparison settles them.
        while (e < end && (static_cast<unsigned char>(*e) > '\r' || (*e != '\r' && *e != '\n')))
            ++e;
        d->appendLine(p, e - p);
        p = (e + 1 < end && e[0] == '\r' && e[1] == '\n') ? e + 2 : e + 1;
    }
    if (!hadLines && d->lines() == 0)
        return;
    d->trimCache();
    d->computeBottom();
    d->setTop(d->bottom);
    if (QAccessible::isActive() && d->chars() > oldChars) {
        // Text past the old end: the "\n" that now ends the old last line, then the new lines.
        const qsizetype from = hadLines ? oldChars : 0;
        QAccessibleTextInsertEvent event(this, toInt(from), d->text(from, d->chars()));
        QAccessible::updateAccessibility(&event);
    }
}

void LogView::clear()
{
    if (QAccessible::isActive() && d->chars() > 0) {
        QAccessibleTextRemoveEvent event(this, 0, d->text(0, d->chars()));
        QAccessible::updateAccessibility(&event);
    }
    d->blocks.clear();
    d->blocks.shrink_to_fit();
    std::deque<quint32>().swap(d->offsets);
    d->size = 0;
    d->dropLayouts();
    d->anchor = d->cursor = 0;
    d->desiredX = -1;
    d->top = d->bottom = {};
    d->syncScrollBar();
    viewport()->update();
}

QString LogView::toPlainText() const
{
    return d->text(0, d->chars());
}

qsizetype LogView::lineCount() const
{
    return d->lines();
}

std::string_view LogView::line(qsizetype i) const
{
    if (i < 0 || i >= d->lines())
        return {};
    return d->line(i);
}

qsizetype LogView::characterCount() const
{
    return d->chars();
}

QString LogView::text(qsizetype start, qsizetype end) const
{
    return d->text(start, end);
}

QString LogView::selectedText() const
{
    return d->text(selectionStart(), selectionEnd());
}

bool LogView::hasSelection() const
{
    return d->anchor != d->cursor;
}

qsizetype LogView::selectionStart() const
{
    return std::min(d->anchor, d->cursor);
}

qsizetype LogView::selectionEnd() const
{
    return std::max(d->anchor, d->cursor);
}

qsizetype LogView::cursorPosition() const
{
    return d->cursor;
}

void LogView::setSelection(qsizetype anchor, qsizetype position)
{
    d->anchor = std::clamp<qsizetype>(anchor, 0, d->chars());
    d->cursor = std::clamp<qsizetype>(position, 0, d->chars());
    d->desiredX = -1;
    viewport()->update();
    d->notifySelection();
}

QRect LogView::lineRect(qsizetype i) const
{
    if (i < 0 || i >= d->lines() || i < d->top.line)
        return {};
    d->trimCache();
    using Row = Private::Row;
    Row r = d->rowAt(d->top);
    qreal y = kMargin;
    // Rows of the top line above the view still count towards its rectangle.
    if (i == d->top.line)
        for (Row up = r; up.line == i && d->prevRow(up) && up.line == i;)
            y -= d->rowHeight(up);
    else
        for (;;) {
            y += d->rowHeight(r);
            if (y >= viewport()->height() || !d->nextRow(r))
                return {};
            if (r.line == i)
                break;
        }
    qreal h = 0;
    for (qsizetype seg = 0; seg < d->segments(i); ++seg)
        h += d->piece(i, seg).height;
    return QRectF(kMargin, y, d->textWidth(), h).toAlignedRect();
}

qsizetype LogView::positionAt(QPoint viewportPoint) const
{
    d->trimCache();
    return d->positionAt(viewportPoint);
}

QRect LogView::characterRect(qsizetype position) const
{
    if (d->lines() == 0 || position < 0 || position > d->chars())
        return {};
    d->trimCache();
    const Private::Pos pos = d->posAt(position);
    const Private::Row r = d->rowAt(pos);
    const auto y = d->rowY(r);
    if (!y)
        return {};
    const Private::Piece& p = d->piece(r.line, r.seg);
    const QTextLine tl = p.layout.lineAt(r.idx);
    const int col = int(pos.col - p.segStart);
    const qreal x0 = tl.cursorToX(col);
    qreal x1 = col < tl.textStart() + tl.textLength() ? tl.cursorToX(col + 1) : x0;
    if (x1 <= x0)
        x1 = x0 + QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' '));
    return QRectF(kMargin + x0, *y, x1 - x0, tl.height()).toAlignedRect();
}

qsizetype LogView::firstVisibleLine() const
{
    return d->top.line;
}

void LogView::scrollToRange(qsizetype start, qsizetype end)
{
    d->trimCache();
    d->ensureVisible(std::clamp<qsizetype>(end, 0, d->chars()));
    d->ensureVisible(std::clamp<qsizetype>(start, 0, d->chars()));
}

void LogView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::selectAll()
{
    setSelection(0, d->chars());
}

void LogView::moveCursor(qsizetype position, bool keepAnchor)
{
    d->cursor = std::clamp<qsizetype>(position, 0, d->chars());
    if (!keepAnchor)
        d->anchor = d->cursor;
    d->ensureVisible(d->cursor);
    viewport()->update();
    d->notifySelection();
}

void LogView::relayout()
{
    const bool atBottom = d->top == d->bottom;
    d->dropLayouts();
    if (d->lines() == 0) {
        d->syncScrollBar();
        return;
    }
    d->computeBottom();
    d->setTop(atBottom ? d->bottom : d->top);
}

bool LogView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Copying and moving in the log win over the window's shortcuts while it has focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogView::paintEvent(QPaintEvent* event)
{
    d->trimCache();
    QPainter painter(viewport());
    d->paint(painter, event->rect());
}

void LogView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void LogView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        relayout();
}

void LogView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        return;
    }
    enum class Motion { NextChar, PreviousChar, NextWord, PreviousWord, NextRow, PreviousRow, NextPage, PreviousPage, RowStart, RowEnd, Start, End };
    struct Binding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Motion motion;
    };
    static const Binding bindings[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, Motion::NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, Motion::PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, Motion::NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, Motion::PreviousWord},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, Motion::NextRow},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, Motion::PreviousRow},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, Motion::NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, Motion::PreviousPage},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, Motion::RowStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, Motion::RowEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Motion::Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, Motion::End},
    };
    const Binding* binding = nullptr;
    bool select = false;
    for (const Binding& b : bindings) {
        select = event == b.select;
        if (select || event == b.move) {
            binding = &b;
            break;
        }
    }
    if (!binding) {
        event->ignore();
        return;
    }

    d->trimCache();
    const qsizetype c = d->cursor;
    const int page = verticalScrollBar()->pageStep();
    const Motion m = binding->motion;
    // Moving up and down keeps to the column where the vertical moves began.
    const bool vertical = m == Motion::NextRow || m == Motion::PreviousRow || m == Motion::NextPage || m == Motion::PreviousPage;
    if (!vertical)
        d->desiredX = -1;
    qsizetype to = c;
    // As in a text field, a plain step sideways first ends the selection on its side.
    if (!select && hasSelection() && (m == Motion::NextChar || m == Motion::PreviousChar)) {
        moveCursor(m == Motion::NextChar ? selectionEnd() : selectionStart(), false);
        return;
    }
    switch (m) {
    case Motion::NextChar: to = c + 1; break;
    case Motion::PreviousChar: to = c - 1; break;
    case Motion::NextWord: to = d->wordMove(c, true); break;
    case Motion::PreviousWord: to = d->wordMove(c, false); break;
    case Motion::NextRow: to = d->verticalMove(c, 1); break;
    case Motion::PreviousRow: to = d->verticalMove(c, -1); break;
    case Motion::NextPage: d->scrollRows(page); to = d->verticalMove(c, page); break;
    case Motion::PreviousPage: d->scrollRows(-page); to = d->verticalMove(c, -page); break;
    case Motion::RowStart: to = d->rowEdge(c, false); break;
    case Motion::RowEnd: to = d->rowEdge(c, true); break;
    case Motion::Start: to = 0; break;
    case Motion::End: to = d->chars(); break;
    }
    const qreal keepX = d->desiredX;
    moveCursor(to, select);
    d->desiredX = keepX;
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    d->trimCache();
    d->dragging = true;
    d->desiredX = -1;
    moveCursor(d->positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::dragTo(QPoint viewportPoint)
{
    d->trimCache();
    d->dragPoint = viewportPoint;
    d->cursor = d->positionAt(viewportPoint);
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
    d->trimCache();
    const auto [s, e] = d->wordAround(d->positionAt(event->position().toPoint()));
    setSelection(s, e);
}

void LogView::wheelEvent(QWheelEvent* event)
{
    d->trimCache();
    d->wheelRemainder += event->angleDelta().y();
    const int notches = d->wheelRemainder / 120;
    d->wheelRemainder -= notches * 120;
    if (notches != 0)
        d->scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &LogView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* selectAllAction = menu.addAction(tr("Select All"), this, &LogView::selectAll);
    selectAllAction->setShortcut(QKeySequence::SelectAll);
    selectAllAction->setEnabled(d->chars() > 0);
    menu.exec(event->globalPos());
}

void LogView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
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
    dragTo(d->dragPoint);
}

void LogView::scrollContentsBy(int, int)
{
    if (d->settingScrollBar)
        return;
    const QScrollBar* bar = verticalScrollBar();
    const int value = bar->value();
    if (value >= bar->maximum())
        d->setTop(d->bottom);
    else
        d->setTop({value, 0});
}
