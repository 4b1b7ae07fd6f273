/*
 * Shows a LogStore's text in a scroll area and keeps scroll position, selection and screen readers
 * in step as lines arrive and old ones drop. Appends and bound changes run inside
 * d->changeStore(), then move the view with refollow() and close with d->endChange(), also when
 * nothing changed. Whether the end is in sight has to be read before the store or layout changes,
 * since the answer decides where the view goes afterwards. Clearing resets the layout, cursor and
 * sight instead. Keys are turned into commands or cursor motions, and painting reads the same
 * store, layout, sight and cursor.
 */
#include "LogView.h"

#include "LogViewPrivate.h"

#include "LogCursor.h"
#include "LogKeys.h"
#include "LogNewLinesMark.h"
#include "LogPainter.h"
#include "LogViewAccessible.h"
#include "LogViewport.h"
#include "findfield/FindField.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

// --- LogView -----------------------------------------------------------------

LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent), d(std::make_unique<Private>(this, store_))
{
    logaccessible::install();
    store_.setBeforeDrop([this](qsizetype bytes) { d->beforeDrop(bytes); });
    setFocusPolicy(Qt::StrongFocus);
    // Lines are laid out to d->textWidth(), so a resize lays them out again instead of scrolling
    // sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    d->layout.setFont(font());
    d->layout.setWidth(d->textWidth());
    d->sight.setHeight(viewport()->height());

    // The callback gives the field its height at the viewport's bottom edge, then lays out again
    // for the smaller viewport.
    findField_ = new FindField(this, QStringLiteral("Найти в журнале"), [this](int height) {
        setViewportMargins(0, 0, 0, height);
        relayout();
    });
    connect(findField_, &FindField::textEdited, this, [this] { find(true, true); });
    connect(findField_, &FindField::findNext, this, &LogView::findNext);
    connect(findField_, &FindField::findPrevious, this, &LogView::findPrevious);
    newLines_ = new LogNewLinesMark(this);
    d->mark = newLines_;
    connect(newLines_, &QToolButton::clicked, this, &LogView::followEnd);
    d->syncScrollBar();
}

LogView::~LogView()
{
    // The find field filters the viewport's events and asks this view for its
    // viewport there. It goes first, while this is still a whole scroll area: the
    // viewport's own destruction later would reach it through a half-destroyed view.
    delete findField_;
    // Deleting a child widget also takes it off its parent's list, so the base destructor does not
    // delete it again.
    findField_ = nullptr;
}

void LogView::appendText(std::string_view text)
{
    appendWith([&] { store_.append(text); }, !text.empty());
}

void LogView::appendShared(const protocol::SharedText& text)
{
    appendWith([&] { store_.appendShared(text); }, !text.empty());
}

// Both ways of appending come through here; `append` does the store's part only. An exception
// other than bad_alloc passes straight through, without endChange().
void LogView::appendWith(const std::function<void()>& append, bool anyText)
{
    // Read now: once lines are added, a view that stood at the end no longer does.
    const bool following = d->sight.showsEnd();
    const bool hadLines = d->lines() > 0;
    // Memory may run out part of the way: what was kept by then is shown and told
    // all the same, and then the caller learns of it.
    std::exception_ptr outOfMemory;
    d->changeStore([&] {
        try {
            append();
        } catch (const std::bad_alloc&) {
            outOfMemory = std::current_exception();
        }
    });
    // An empty text put into an empty log leaves nothing to scroll to or announce, but the change
    // still has to be closed.
    if (!hadLines && d->lines() == 0) {
        d->endChange();
        if (outOfMemory)
            std::rethrow_exception(outOfMemory);
        return;
    }
    d->refollow(following);
    // A reader who has scrolled up stays there and gets the mark instead; one already showing is
    // left as it is.
    if (!following && anyText && newLines_->isHidden()) {
        newLines_->place();
        newLines_->show();
    }
    if (!d->tellReplaced() && QAccessible::isActive()) {
        // Past what is left of the known text: the "\n" that now ends its last line,
        // then the new lines.
        const qsizetype from = d->announcedLeft > 0 ? d->announcedLeft - 1 : 0;
        // With "a" and "b" known, 4 bytes with their breaks, `from` is 3; appending "c" gives 5
        // characters, and the event carries "\nc". When nothing was added there are 3 characters,
        // not more than `from`, and no event is sent.
        if (d->chars() > from) {
            QAccessibleTextInsertEvent event(this, Private::toInt(from), d->store.text(from, d->chars()));
            QAccessible::updateAccessibility(&event);
        }
    }
    d->endChange();
    if (outOfMemory)
        std::rethrow_exception(outOfMemory);
}

void LogView::setBound(qsizetype bytes)
{
    const bool following = d->sight.showsEnd();
    // With no lines dropped the shown text is the same, so neither the scroll position nor screen
    // readers need anything.
    if (d->changeStore([&] { store_.setBound(bytes); }) > 0) {
        d->refollow(following);
        d->tellReplaced();
    }
    d->endChange();
}

void LogView::clear()
{
    const bool replaced = d->chars() > logaccessible::copiedChangeLimit;
    // The removal event carries the removed text, so it must be sent before the store is cleared.
    // A text over the limit is not copied; it is reported as replaced once it is gone.
    if (QAccessible::isActive() && d->chars() > 0 && !replaced) {
        QAccessibleTextRemoveEvent event(this, 0, d->store.text(0, d->chars()));
        QAccessible::updateAccessibility(&event);
    }
    d->layout.drop();
    store_.clear();
    // The store's dropped totals start again after a clear, so old places cannot be shifted by
    // their change and are reset.
    d->cursor.reset();
    d->sight.reset();
    newLines_->hide();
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

// Does not scroll; scrollToRange() brings a range into view.
void LogView::setSelection(qsizetype anchor, qsizetype position)
{
    d->cursor.select(anchor, position);
    viewport()->update();
    d->notifySelection();
}

QRect LogView::lineRect(qsizetype i) const
{
    return d->sight.lineRect(i);
}

qsizetype LogView::positionAt(QPoint viewportPoint) const
{
    return d->sight.positionAt(viewportPoint);
}

QRect LogView::characterRect(qsizetype position) const
{
    // paintEvent() passes the same space width to the painter; keep the two alike.
    return d->sight.characterRect(position, QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
}

qsizetype LogView::firstVisibleLine() const
{
    return d->sight.top().line;
}

bool LogView::followsEnd() const
{
    return d->sight.showsEnd();
}

QAbstractButton* LogView::newLinesMark() const
{
    return newLines_;
}

void LogView::followEnd()
{
    d->refollow(true);
}

void LogView::scrollToRange(qsizetype start, qsizetype end)
{
    // The start comes last, so it wins when the range is taller than the viewport.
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
    // The constructor makes the mark after the find field, whose height callback also leads here.
    if (newLines_)
        newLines_->place();
    if (d->lines() == 0) {
        d->syncScrollBar();
        return;
    }
    // The bottom depends on the new font, width and height, so it is worked out before setTop()
    // may use it.
    d->sight.computeBottom();
    d->setTop(atBottom ? d->sight.bottom() : d->sight.top());
}

bool LogView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // The log's keys win over the window's shortcuts while it has focus: copying,
        // and its own find rather than the window's (the tree's) find.
        if (logCommandOf(*static_cast<QKeyEvent*>(event)) != LogCommand::None) {
            // Accepting the override makes Qt send the key as an ordinary press, which
            // keyPressEvent() then runs as a command. Cursor motions are not claimed this way.
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void LogView::paintEvent(QPaintEvent* event)
{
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
    // A key that is neither command nor motion is ignored, so that Qt offers it to the parent
    // widget.
    if (const auto motion = logMotionOf(*event))
        d->moveByKey(*motion);
    else
        event->ignore();
}

void LogView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The paint style depends on hasFocus(), so gaining or losing focus needs a repaint.
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}
