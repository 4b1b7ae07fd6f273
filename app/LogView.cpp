#include "LogView.h"

#include "FindField.h"
#include "LogCursor.h"
#include "LogKeys.h"
#include "LogPainter.h"
#include "LogViewAccessible.h"
#include "LogViewport.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int kMargin = LogViewport::kMargin;

int toInt(qsizetype v)
{
    return int(std::clamp<qsizetype>(v, 0, std::numeric_limits<int>::max()));
}

} // namespace

struct LogView::Private {
    using Pos = LogLayout::Pos;

    Private(LogView* view, LogStore& log) : q(view), store(log), layout(log), sight(log, layout), cursor(log, layout) {}

    LogView* q;
    LogStore& store;
    LogLayout layout;
    LogViewport sight;
    LogCursor cursor;

    bool dragging = false;
    bool settingScrollBar = false;
    QPoint dragPoint;
    int wheelRemainder = 0;

    // While text is appended: how many bytes of the text screen readers were last
    // told about (the old lines with their breaks) the store still holds.
    qsizetype announcedLeft = 0;
    // Characters copied into removal events in this call: once they would pass the
    // limit, the change is told as one of the whole text.
    qsizetype toldRemoved = 0;
    bool replaced = false;

    qsizetype lines() const { return store.lineCount(); }
    qsizetype chars() const { return store.characterCount(); }

    qreal textWidth() const { return std::max(1, q->viewport()->width() - 2 * kMargin); }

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
        // A log at its bound drops a few lines for every line appended: the drops
        // of one call are counted together.
        toldRemoved += length;
        replaced = replaced || toldRemoved > logaccessible::copiedChangeLimit;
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
        cursor.followDrop(lostChars);
        sight.followDrop(lostLines);
    }

    void syncScrollBar()
    {
        QScrollBar* bar = q->verticalScrollBar();
        settingScrollBar = true;
        // The bar counts lines; one more step stands for the bottom when that
        // starts inside a line (a line taller than the view).
        const Pos bottom = sight.bottom();
        const qsizetype max = bottom.line + (bottom.col > 0 ? 1 : 0);
        bar->setRange(0, toInt(max));
        const qreal rowPx = std::max<qreal>(1, QFontMetricsF(q->font()).lineSpacing());
        bar->setPageStep(std::max(1, int(sight.textHeight() / rowPx)));
        bar->setSingleStep(1);
        bar->setValue(sight.showsEnd() ? toInt(max) : toInt(sight.top().line));
        settingScrollBar = false;
    }

    // After the top was set: the scroll bar and the screen show it.
    void showTop()
    {
        syncScrollBar();
        q->viewport()->update();
    }

    void setTop(Pos pos)
    {
        sight.setTop(pos);
        showTop();
    }

    void scrollRows(int n)
    {
        if (sight.scrollRows(n))
            showTop();
    }

    void ensureVisible(qsizetype position)
    {
        if (sight.ensureVisible(position))
            showTop();
    }

    // After the text changed: the bottom again, and the top on its text, or on the
    // end when the view was following it.
    void refollow(bool following)
    {
        layout.trim();
        sight.computeBottom();
        setTop(following ? sight.bottom() : sight.top());
    }

    // After the cursor moved by the user: in sight, painted, and told.
    void showCursor()
    {
        ensureVisible(cursor.position());
        q->viewport()->update();
        notifySelection();
    }

    void moveCursor(qsizetype position, bool keepAnchor)
    {
        cursor.moveTo(position, keepAnchor);
        showCursor();
    }

    // The key's command run; false for a key that is none of the log's commands.
    bool runCommand(LogCommand command)
    {
        switch (command) {
        case LogCommand::Copy: q->copy(); return true;
        case LogCommand::SelectAll: q->selectAll(); return true;
        case LogCommand::Find: q->openFind(); return true;
        case LogCommand::FindNext: q->findNext(); return true;
        case LogCommand::FindPrevious: q->findPrevious(); return true;
        case LogCommand::SaveAs: q->saveAs(); return true;
        case LogCommand::None: break;
        }
        return false;
    }

    void moveByKey(LogMotionKey key)
    {
        layout.trim();
        const int page = q->verticalScrollBar()->pageStep();
        // A page key scrolls the page first, so the cursor stays where it was on the screen.
        if (key.motion == LogCursor::Motion::NextPage)
            scrollRows(page);
        else if (key.motion == LogCursor::Motion::PreviousPage)
            scrollRows(-page);
        cursor.move(key.motion, key.select, page);
        showCursor();
    }

    void notifySelection()
    {
        if (!QAccessible::isActive())
            return;
        if (cursor.hasSelection()) {
            QAccessibleTextSelectionEvent event(q, toInt(cursor.selectionStart()), toInt(cursor.selectionEnd()));
            event.setCursorPosition(toInt(cursor.position()));
            QAccessible::updateAccessibility(&event);
        } else {
            QAccessibleTextCursorEvent event(q, toInt(cursor.position()));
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
    d->sight.setHeight(viewport()->height());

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
    const bool following = d->sight.showsEnd();
    const bool hadLines = d->lines() > 0;
    const qsizetype linesBefore = store_.droppedLines();
    const qsizetype charsBefore = store_.droppedCharacters();
    d->announcedLeft = hadLines ? d->chars() + 1 : 0;
    store_.append(text);
    if (!hadLines && d->lines() == 0)
        return;
    d->followDrop(store_.droppedLines() - linesBefore, store_.droppedCharacters() - charsBefore);
    d->refollow(following);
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
    d->toldRemoved = 0;
}

void LogView::setBound(qsizetype bytes)
{
    const qsizetype linesBefore = store_.droppedLines();
    const qsizetype charsBefore = store_.droppedCharacters();
    d->announcedLeft = d->lines() > 0 ? d->chars() + 1 : 0;
    store_.setBound(bytes);
    d->announcedLeft = 0;
    d->toldRemoved = 0;
    if (store_.droppedLines() == linesBefore)
        return;
    const bool following = d->sight.showsEnd();
    d->followDrop(store_.droppedLines() - linesBefore, store_.droppedCharacters() - charsBefore);
    d->refollow(following);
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
    d->cursor.reset();
    d->sight.reset();
    d->syncScrollBar();
    viewport()->update();
    if (replaced)
        logaccessible::textReplaced(this);
}

QString LogView::selectedText() const
{
    return store_.text(selectionStart(), selectionEnd());
}

bool LogView::hasSelection() const
{
    return d->cursor.hasSelection();
}

qsizetype LogView::selectionStart() const
{
    return d->cursor.selectionStart();
}

qsizetype LogView::selectionEnd() const
{
    return d->cursor.selectionEnd();
}

qsizetype LogView::cursorPosition() const
{
    return d->cursor.position();
}

void LogView::setSelection(qsizetype anchor, qsizetype position)
{
    d->cursor.select(anchor, position);
    viewport()->update();
    d->notifySelection();
}

QRect LogView::lineRect(qsizetype i) const
{
    d->layout.trim();
    return d->sight.lineRect(i);
}

qsizetype LogView::positionAt(QPoint viewportPoint) const
{
    d->layout.trim();
    return d->sight.positionAt(viewportPoint);
}

QRect LogView::characterRect(qsizetype position) const
{
    d->layout.trim();
    return d->sight.characterRect(position, QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
}

qsizetype LogView::firstVisibleLine() const
{
    return d->sight.top().line;
}

void LogView::scrollToRange(qsizetype start, qsizetype end)
{
    d->layout.trim();
    d->ensureVisible(std::clamp<qsizetype>(end, 0, d->chars()));
    d->ensureVisible(std::clamp<qsizetype>(start, 0, d->chars()));
}

void LogView::relayout()
{
    const bool atBottom = d->sight.showsEnd();
    d->layout.setFont(font());
    d->layout.setWidth(d->textWidth());
    d->layout.drop();
    d->sight.setHeight(viewport()->height());
    if (d->lines() == 0) {
        d->syncScrollBar();
        return;
    }
    d->sight.computeBottom();
    d->setTop(atBottom ? d->sight.bottom() : d->sight.top());
}

bool LogView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The log's keys win over the window's shortcuts while it has focus: copying,
        // and its own find rather than the window's (the tree's) find.
        if (logCommandOf(*static_cast<QKeyEvent*>(event)) != LogCommand::None) {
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
    const LogPaintStyle style{palette(), QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')), hasFocus()};
    paintLog(painter, event->rect(), store_, d->layout, d->sight, d->cursor, style);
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
    if (d->runCommand(logCommandOf(*event)))
        return;
    if (const auto motion = logMotionOf(*event))
        d->moveByKey(*motion);
    else
        event->ignore();
}

void LogView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    d->layout.trim();
    d->dragging = true;
    d->moveCursor(d->sight.positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::dragTo(QPoint viewportPoint)
{
    d->layout.trim();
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
    const auto [s, e] = d->cursor.wordAround(d->sight.positionAt(event->position().toPoint()));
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
        d->setTop(d->sight.bottom());
    else
        d->setTop({value, 0});
}
