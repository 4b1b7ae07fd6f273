#include "LogView.h"

#include "ErrorReport.h"
#include "FindField.h"
#include "LogViewAccessible.h"
#include "Windows1251.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QSaveFile>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

// Space between the frame and the text.
constexpr int kMargin = 2;

// The file is written in pieces of about this size, so saving a giant log takes no
// second copy of it.
constexpr std::size_t kSaveChunk = std::size_t(1) << 20;

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

int toInt(qsizetype v)
{
    return int(std::clamp<qsizetype>(v, 0, std::numeric_limits<int>::max()));
}

const QKeySequence& saveAsKey()
{
    static const QKeySequence key(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    return key;
}

enum class LogKey { None, Copy, SelectAll, Find, FindNext, FindPrevious, SaveAs };

LogKey logKeyOf(const QKeyEvent* key)
{
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_F3) {
        if (mods == Qt::NoModifier)
            return LogKey::FindNext;
        return mods == Qt::ShiftModifier ? LogKey::FindPrevious : LogKey::None;
    }
    if (key->matches(QKeySequence::Copy))
        return LogKey::Copy;
    if (key->matches(QKeySequence::SelectAll))
        return LogKey::SelectAll;
    if (key->matches(QKeySequence::Find))
        return LogKey::Find;
    if (QKeySequence(key->keyCombination()) == saveAsKey())
        return LogKey::SaveAs;
    return LogKey::None;
}

[[noreturn]] void saveFailed(const QString& path, const QString& reason)
{
    throw std::runtime_error(cp1251::encode(QStringLiteral("Не удалось сохранить журнал в файл ") +
                                            QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason));
}

} // namespace

struct LogView::Private {
    using Row = LogLayout::Row;
    using Pos = LogLayout::Pos;

    Private(LogView* view, LogStore& log) : q(view), store(log), layout(log) {}

    LogView* q;
    LogStore& store;
    LogLayout layout;

    Pos top;    // first row in sight
    Pos bottom; // the top that shows the end of the log

    qsizetype anchor = 0;
    qsizetype cursor = 0;
    qreal desiredX = -1;
    bool dragging = false;
    bool settingScrollBar = false;
    QPoint dragPoint;
    int wheelRemainder = 0;

    // While text is appended: how many bytes of the text screen readers were last
    // told about (the old lines with their breaks) the store still holds.
    qsizetype announcedLeft = 0;
    // A drop too large to copy into an event: told as a change of the whole text.
    bool replaced = false;

    qsizetype lines() const { return store.lineCount(); }
    qsizetype chars() const { return store.characterCount(); }

    qreal textWidth() const { return std::max(1, q->viewport()->width() - 2 * kMargin); }
    qreal textHeight() const { return std::max(1, q->viewport()->height() - 2 * kMargin); }

    // Called by the store before it drops the oldest lines: tells screen readers
    // which of the text they know goes, while it can still be read.
    void beforeDrop(qsizetype bytes)
    {
        if (announcedLeft <= 0)
            return; // only text appended in this same call, never announced
        const qsizetype gone = std::min(bytes, announcedLeft);
        // All of the known text going is its whole plain text, without the break
        // that the store keeps after the last line.
        const qsizetype length = gone < announcedLeft ? gone : announcedLeft - 1;
        announcedLeft -= gone;
        replaced = replaced || length > logaccessible::copiedChangeLimit;
        if (length > 0 && !replaced && QAccessible::isActive()) {
            QAccessibleTextRemoveEvent event(q, 0, store.text(0, length));
            QAccessible::updateAccessibility(&event);
        }
    }

    // Keeps the view's places on their text after the store dropped lines.
    void followDrop(qsizetype lostLines, qsizetype lostChars)
    {
        if (lostLines == 0)
            return;
        anchor = std::max<qsizetype>(anchor - lostChars, 0);
        cursor = std::max<qsizetype>(cursor - lostChars, 0);
        top = top.line >= lostLines ? Pos{top.line - lostLines, top.col} : Pos{};
    }

    void computeBottom() { bottom = lines() == 0 ? Pos{} : layout.topShowingAtBottom(layout.lastRow(), textHeight()); }

    // Where row r's top lies in the viewport, if it is among the rows in sight.
    std::optional<qreal> rowY(const Row& target) const
    {
        if (lines() == 0 || Pos{target.line, layout.posOf(target).col} < top)
            return std::nullopt;
        Row r = layout.rowAt(top);
        qreal y = kMargin;
        const int height = q->viewport()->height();
        for (;;) {
            if (r == target)
                return y;
            y += layout.rowHeight(r);
            if (y >= height || !layout.nextRow(r))
                return std::nullopt;
        }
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
            pos = layout.posOf(layout.rowAt(pos));
        top = pos;
        syncScrollBar();
        q->viewport()->update();
    }

    void scrollRows(int n)
    {
        if (lines() == 0)
            return;
        Row r = layout.rowAt(top);
        for (; n > 0 && layout.nextRow(r); --n) {
        }
        for (; n < 0 && layout.prevRow(r); ++n) {
        }
        setTop(layout.posOf(r));
    }

    void ensureVisible(qsizetype position)
    {
        if (lines() == 0)
            return;
        const Row r = layout.rowAt(layout.posAt(position));
        const Pos start = layout.posOf(r);
        if (start < top) {
            setTop(start);
            return;
        }
        const auto y = rowY(r);
        if (!y || *y + layout.rowHeight(r) > q->viewport()->height() - kMargin)
            setTop(std::max(top, layout.topShowingAtBottom(r, textHeight())));
    }

    qsizetype positionOfRow(const Row& r, qreal x) const
    {
        const LogLayout::Piece& p = layout.piece(r.line, r.seg);
        const QTextLine tl = p.layout.lineAt(r.idx);
        qsizetype col = p.segStart + tl.xToCursor(x);
        const qsizetype rowEnd = p.segStart + tl.textStart() + tl.textLength();
        // The end of a wrapped row is the start of the next: stay on this row.
        const bool moreRows = r.idx + 1 < p.layout.lineCount() || r.seg + 1 < layout.segments(r.line);
        if (moreRows && col >= rowEnd && tl.textLength() > 0)
            col = rowEnd - 1;
        return store.lineStart(r.line) + col;
    }

    qsizetype positionAt(QPoint point) const
    {
        if (lines() == 0)
            return 0;
        const int height = q->viewport()->height();
        const int py = std::clamp(point.y(), 0, std::max(0, height - 1));
        const qreal x = point.x() - kMargin;
        Row r = layout.rowAt(top);
        qreal y = kMargin;
        for (;;) {
            const qreal h = layout.rowHeight(r);
            if (py < y + h || y + h >= height) {
                const QTextLine tl = layout.textLine(r);
                const LogLayout::Piece& p = layout.piece(r.line, r.seg);
                return store.lineStart(r.line) + p.segStart + tl.xToCursor(x);
            }
            y += h;
            if (!layout.nextRow(r))
                return chars();
        }
    }

    qreal cursorX(qsizetype position) const
    {
        const Pos pos = layout.posAt(position);
        const Row r = layout.rowAt(pos);
        const LogLayout::Piece& p = layout.piece(r.line, r.seg);
        return p.layout.lineAt(r.idx).cursorToX(int(pos.col - p.segStart));
    }

    qsizetype verticalMove(qsizetype position, int rows)
    {
        if (lines() == 0)
            return 0;
        if (desiredX < 0)
            desiredX = cursorX(position);
        Row r = layout.rowAt(layout.posAt(position));
        for (; rows > 0; --rows)
            if (!layout.nextRow(r))
                return chars();
        for (; rows < 0; ++rows)
            if (!layout.prevRow(r))
                return 0;
        return positionOfRow(r, desiredX);
    }

    qsizetype rowEdge(qsizetype position, bool end) const
    {
        if (lines() == 0)
            return 0;
        const Row r = layout.rowAt(layout.posAt(position));
        const Pos start = layout.posOf(r);
        if (!end)
            return store.lineStart(r.line) + start.col;
        return positionOfRow(r, layout.textLine(r).naturalTextWidth() + 1);
    }

    qsizetype wordMove(qsizetype position, bool forward) const
    {
        const qsizetype n = chars();
        if (forward) {
            while (position < n && !isWordChar(store.charAt(position)))
                ++position;
            while (position < n && isWordChar(store.charAt(position)))
                ++position;
        } else {
            while (position > 0 && !isWordChar(store.charAt(position - 1)))
                --position;
            while (position > 0 && isWordChar(store.charAt(position - 1)))
                --position;
        }
        return position;
    }

    std::pair<qsizetype, qsizetype> wordAround(qsizetype position) const
    {
        const qsizetype n = chars();
        if (position >= n)
            return {n, n};
        if (!isWordChar(store.charAt(position)) || store.charAt(position) == QLatin1Char('\n'))
            return {position, position + 1};
        qsizetype s = position;
        qsizetype e = position;
        while (s > 0 && isWordChar(store.charAt(s - 1)))
            --s;
        while (e < n && isWordChar(store.charAt(e)))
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
        const Pos cursorPos = layout.posAt(cursor);
        const qsizetype cursorSeg = layout.segmentOf(cursorPos.line, cursorPos.col);
        const qreal breakWidth = QFontMetricsF(q->font()).horizontalAdvance(QLatin1Char(' '));
        const int height = q->viewport()->height();

        Row r = layout.rowAt(top);
        qreal y = kMargin;
        for (;;) {
            const LogLayout::Piece& p = layout.piece(r.line, r.seg);
            const qreal pieceTop = y - p.layout.lineAt(r.idx).y();
            const QPointF origin(kMargin, pieceTop);
            const qsizetype base = store.lineStart(r.line) + p.segStart;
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

            const bool lastSegment = r.seg + 1 == layout.segments(r.line);
            const qsizetype lineBreak = base + length;
            if (lastSegment && r.line + 1 < lines() && selStart <= lineBreak && lineBreak < selEnd) {
                const QTextLine last = p.layout.lineAt(p.layout.lineCount() - 1);
                painter.fillRect(
                    QRectF(kMargin + last.naturalTextWidth(), pieceTop + last.y(), breakWidth, last.height()),
                    pal.brush(QPalette::Highlight));
            }
            if (showCursor && r.line == cursorPos.line && r.seg == cursorSeg)
                p.layout.drawCursor(&painter, origin, int(cursorPos.col - p.segStart));

            y = pieceTop + p.height;
            if (y >= height)
                break;
            if (r.seg + 1 < layout.segments(r.line))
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

// --- LogView -----------------------------------------------------------------

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), d(std::make_unique<Private>(this, store_))
{
    logaccessible::install();
    store_.setBeforeDrop([this](qsizetype bytes) { d->beforeDrop(bytes); });
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    d->layout.setFont(font());
    d->layout.setWidth(d->textWidth());

    findField_ = new FindField(this, QStringLiteral("Найти в журнале"), [this](int height) {
        setViewportMargins(0, 0, 0, height);
        relayout();
    });
    connect(findField_, &FindField::textEdited, this, [this] { find(true, true); });
    connect(findField_, &FindField::findNext, this, &LogView::findNext);
    connect(findField_, &FindField::findPrevious, this, &LogView::findPrevious);
    d->syncScrollBar();
}

LogView::~LogView()
{
    // The find field filters the viewport's events and asks this view for its
    // viewport there. It goes first, while this is still a whole scroll area: the
    // viewport's own destruction later would reach it through a half-destroyed view.
    delete findField_;
    findField_ = nullptr;
}

void LogView::appendText(std::string_view text)
{
    const bool following = d->top == d->bottom;
    const bool hadLines = d->lines() > 0;
    const qsizetype linesBefore = store_.droppedLines();
    const qsizetype charsBefore = store_.droppedCharacters();
    d->announcedLeft = hadLines ? d->chars() + 1 : 0;
    store_.append(text);
    if (!hadLines && d->lines() == 0)
        return;
    d->followDrop(store_.droppedLines() - linesBefore, store_.droppedCharacters() - charsBefore);
    d->layout.trim();
    d->computeBottom();
    d->setTop(following ? d->bottom : d->top);
    if (std::exchange(d->replaced, false)) {
        logaccessible::textReplaced(this);
    } else if (QAccessible::isActive()) {
        // Past what is left of the known text: the "\n" that now ends its last line,
        // then the new lines.
        const qsizetype from = d->announcedLeft > 0 ? d->announcedLeft - 1 : 0;
        if (d->chars() > from) {
            QAccessibleTextInsertEvent event(this, toInt(from), d->store.text(from, d->chars()));
            QAccessible::updateAccessibility(&event);
        }
    }
    d->announcedLeft = 0;
}

void LogView::setBound(qsizetype bytes)
{
    const qsizetype linesBefore = store_.droppedLines();
    const qsizetype charsBefore = store_.droppedCharacters();
    d->announcedLeft = d->lines() > 0 ? d->chars() + 1 : 0;
    store_.setBound(bytes);
    d->announcedLeft = 0;
    if (store_.droppedLines() == linesBefore)
        return;
    const bool following = d->top == d->bottom;
    d->followDrop(store_.droppedLines() - linesBefore, store_.droppedCharacters() - charsBefore);
    d->layout.trim();
    d->computeBottom();
    d->setTop(following ? d->bottom : d->top);
    if (std::exchange(d->replaced, false))
        logaccessible::textReplaced(this);
}

void LogView::clear()
{
    const bool replaced = d->chars() > logaccessible::copiedChangeLimit;
    if (QAccessible::isActive() && d->chars() > 0 && !replaced) {
        QAccessibleTextRemoveEvent event(this, 0, d->store.text(0, d->chars()));
        QAccessible::updateAccessibility(&event);
    }
    d->layout.drop();
    store_.clear();
    d->anchor = d->cursor = 0;
    d->desiredX = -1;
    d->top = d->bottom = {};
    d->syncScrollBar();
    viewport()->update();
    if (replaced)
        logaccessible::textReplaced(this);
}

QString LogView::toPlainText() const
{
    return store_.text(0, store_.characterCount());
}

qsizetype LogView::lineCount() const
{
    return store_.lineCount();
}

std::string_view LogView::line(qsizetype i) const
{
    if (i < 0 || i >= store_.lineCount())
        return {};
    return store_.line(i);
}

qsizetype LogView::characterCount() const
{
    return store_.characterCount();
}

QString LogView::text(qsizetype start, qsizetype end) const
{
    return store_.text(start, end);
}

QString LogView::selectedText() const
{
    return store_.text(selectionStart(), selectionEnd());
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
    d->layout.trim();
    using Row = Private::Row;
    const LogLayout& layout = d->layout;
    Row r = layout.rowAt(d->top);
    qreal y = kMargin;
    // Rows of the top line above the view still count towards its rectangle.
    if (i == d->top.line)
        for (Row up = r; up.line == i && layout.prevRow(up) && up.line == i;)
            y -= layout.rowHeight(up);
    else
        for (;;) {
            y += layout.rowHeight(r);
            if (y >= viewport()->height() || !layout.nextRow(r))
                return {};
            if (r.line == i)
                break;
        }
    qreal h = 0;
    for (qsizetype seg = 0; seg < layout.segments(i); ++seg)
        h += layout.piece(i, seg).height;
    return QRectF(kMargin, y, d->textWidth(), h).toAlignedRect();
}

qsizetype LogView::positionAt(QPoint viewportPoint) const
{
    d->layout.trim();
    return d->positionAt(viewportPoint);
}

QRect LogView::characterRect(qsizetype position) const
{
    if (d->lines() == 0 || position < 0 || position > d->chars())
        return {};
    d->layout.trim();
    const Private::Pos pos = d->layout.posAt(position);
    const Private::Row r = d->layout.rowAt(pos);
    const auto y = d->rowY(r);
    if (!y)
        return {};
    const LogLayout::Piece& p = d->layout.piece(r.line, r.seg);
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
    d->layout.trim();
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

void LogView::openFind()
{
    findField_->open();
}

void LogView::findNext()
{
    find(true, false);
}

void LogView::findPrevious()
{
    find(false, false);
}

void LogView::find(bool forward, bool typing)
{
    const QString wanted = findField_->text();
    if (wanted.isEmpty()) {
        findField_->setStatus(QString());
        if (!typing)
            openFind();
        return;
    }
    const std::string needle = cp1251::encode(wanted);
    std::optional<qsizetype> at;
    QString status;
    // A character the code page lacks never stands in the log.
    if (cp1251::decode(needle) == wanted) {
        using Direction = LogStore::Direction;
        const Direction direction = forward ? Direction::Forward : Direction::Backward;
        // Typing extends the match in hand; Enter and F3 go on past it.
        const qsizetype from = forward && !typing ? selectionEnd() : selectionStart();
        at = store_.find(needle, from, direction);
        if (!at) {
            at = store_.find(needle, forward ? 0 : d->chars(), direction);
            if (at)
                status = forward ? QStringLiteral("Продолжено с начала") : QStringLiteral("Продолжено с конца");
        }
    }
    if (!at) {
        findField_->setStatus(QStringLiteral("Не найдено"));
        return;
    }
    const qsizetype end = *at + qsizetype(needle.size());
    setSelection(*at, end);
    scrollToRange(*at, end);
    findField_->setStatus(status);
}

QString LogView::filterFor(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? QStringLiteral("Текст в UTF-8 (*.txt)")
                                      : QStringLiteral("Текст в Windows-1251 (*.txt)");
}

void LogView::saveTo(const QString& path, Encoding encoding) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        saveFailed(path, file.errorString());
    std::string chunk;
    chunk.reserve(kSaveChunk + 2);
    auto write = [&](const char* bytes, qint64 size) {
        // A short write sets no error; the next attempt meets the cause (a full
        // disk, the file size limit) and names it.
        while (size > 0) {
            const qint64 written = file.write(bytes, size);
            if (written <= 0)
                saveFailed(path, file.errorString());
            bytes += written;
            size -= written;
        }
    };
    auto flush = [&] {
        if (chunk.empty())
            return;
        if (encoding == Encoding::Utf8) {
            const QByteArray utf8 = cp1251::decode(chunk).toUtf8();
            write(utf8.constData(), utf8.size());
        } else {
            write(chunk.data(), qint64(chunk.size()));
        }
        chunk.clear();
    };
    store_.forEachLine([&](std::string_view line) {
        if (chunk.size() + line.size() + 2 > kSaveChunk)
            flush();
        if (line.size() + 2 > kSaveChunk) {
            // A line longer than a piece goes on its own.
            chunk.append(line).append("\r\n");
            flush();
            return;
        }
        chunk.append(line).append("\r\n");
    });
    flush();
    if (!file.commit())
        saveFailed(path, file.errorString());
}

void LogView::saveAs()
{
    auto* dialog = new QFileDialog(window(), QStringLiteral("Сохранить журнал"));
    dialog->setObjectName(QStringLiteral("LogSaveDialog"));
    dialog->setOptions(fileDialogOptions_);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({filterFor(Encoding::Windows1251), filterFor(Encoding::Utf8)});
    dialog->setDefaultSuffix(QStringLiteral("txt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& path) {
        const Encoding encoding =
            dialog->selectedNameFilter() == filterFor(Encoding::Utf8) ? Encoding::Utf8 : Encoding::Windows1251;
        errorreport::guard(window(), [&] { saveTo(path, encoding); });
    });
    // Not exec(): no nested event loop, so the connection's notifications are not
    // handled inside this call.
    dialog->open();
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
    d->layout.setFont(font());
    d->layout.setWidth(d->textWidth());
    d->layout.drop();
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
        // The log's keys win over the window's shortcuts while it has focus: copying,
        // and its own find rather than the window's (the tree's) find.
        if (logKeyOf(static_cast<QKeyEvent*>(event)) != LogKey::None) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogView::paintEvent(QPaintEvent* event)
{
    d->layout.trim();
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
    switch (logKeyOf(event)) {
    case LogKey::Copy: copy(); return;
    case LogKey::SelectAll: selectAll(); return;
    case LogKey::Find: openFind(); return;
    case LogKey::FindNext: findNext(); return;
    case LogKey::FindPrevious: findPrevious(); return;
    case LogKey::SaveAs: saveAs(); return;
    case LogKey::None: break;
    }
    enum class Motion {
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        NextRow,
        PreviousRow,
        NextPage,
        PreviousPage,
        RowStart,
        RowEnd,
        Start,
        End
    };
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

    d->layout.trim();
    const qsizetype c = d->cursor;
    const int page = verticalScrollBar()->pageStep();
    const Motion m = binding->motion;
    // Moving up and down keeps to the column where the vertical moves began.
    const bool vertical =
        m == Motion::NextRow || m == Motion::PreviousRow || m == Motion::NextPage || m == Motion::PreviousPage;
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
    case Motion::NextPage:
        d->scrollRows(page);
        to = d->verticalMove(c, page);
        break;
    case Motion::PreviousPage:
        d->scrollRows(-page);
        to = d->verticalMove(c, -page);
        break;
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
    d->layout.trim();
    d->dragging = true;
    d->desiredX = -1;
    moveCursor(d->positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::dragTo(QPoint viewportPoint)
{
    d->layout.trim();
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
    d->layout.trim();
    const auto [s, e] = d->wordAround(d->positionAt(event->position().toPoint()));
    setSelection(s, e);
}

void LogView::wheelEvent(QWheelEvent* event)
{
    d->layout.trim();
    d->wheelRemainder += event->angleDelta().y();
    const int notches = d->wheelRemainder / 120;
    d->wheelRemainder -= notches * 120;
    if (notches != 0)
        d->scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    // Shown with popup(), not exec(): no nested event loop. It deletes itself once
    // closed, after the chosen action has run.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("LogMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto add = [menu](const QString& text, const QKeySequence& key, bool enabled, auto&& slot) {
        QAction* action = menu->addAction(text);
        action->setShortcut(key);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, menu, slot);
        return action;
    };
    add(QStringLiteral("Копировать"), QKeySequence::Copy, hasSelection(), [this] { copy(); });
    add(QStringLiteral("Выделить всё"), QKeySequence::SelectAll, d->chars() > 0, [this] { selectAll(); });
    menu->addSeparator();
    add(QStringLiteral("Найти…"), QKeySequence::Find, true, [this] { openFind(); });
    add(QStringLiteral("Сохранить как…"), saveAsKey(), true, [this] { saveAs(); });
    menu->addSeparator();
    add(QStringLiteral("Очистить"), QKeySequence(), d->lines() > 0, [this] { clear(); });
    menu->popup(event->globalPos());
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
