// The log view's inner state: its store's layout, the sight, the cursor and the
// drag, and the steps that keep them and the scroll bar in one another's terms.
// Shared by the view's own parts (LogView.cpp and its pointer input,
// LogViewInput.cpp); nothing outside the view includes it.
#pragma once

#include "LogCursor.h"
#include "LogKeys.h"
#include "LogNewLinesMark.h"
#include "LogView.h"
#include "LogViewAccessible.h"
#include "LogViewport.h"

#include <QAccessible>
#include <QScrollBar>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>

struct LogView::Private {
    using Pos = LogLayout::Pos;
    static constexpr int kMargin = LogViewport::kMargin;

    static int toInt(qsizetype v) { return int(std::clamp<qsizetype>(v, 0, std::numeric_limits<int>::max())); }

    Private(LogView* view, LogStore& log) : q(view), store(log), layout(log), sight(log, layout), cursor(log, layout) {}

    LogView* q;
    LogNewLinesMark* mark = nullptr;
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

    // Runs a change of the store that may drop its oldest lines (an append, a lower
    // bound): while it runs, beforeDrop tells screen readers which of the text they
    // know goes; after it, the cursor and the top are back on their text. The number
    // of lines dropped; endChange() once what the change needs told is told.
    template <class Change>
    qsizetype changeStore(Change&& change)
    {
        const qsizetype linesBefore = store.droppedLines();
        const qsizetype charsBefore = store.droppedCharacters();
        announcedLeft = lines() > 0 ? chars() + 1 : 0;
        change();
        const qsizetype lostLines = store.droppedLines() - linesBefore;
        if (lostLines > 0) {
            cursor.followDrop(store.droppedCharacters() - charsBefore);
            sight.followDrop(lostLines);
        }
        return lostLines;
    }

    // A change whose removals were too many to copy is told as one of the whole
    // text; true when it was.
    bool tellReplaced()
    {
        if (!std::exchange(replaced, false))
            return false;
        logaccessible::textReplaced(q);
        return true;
    }

    void endChange()
    {
        announcedLeft = 0;
        toldRemoved = 0;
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

    // After the top was set: the scroll bar and the screen show it; at the end, no
    // line is left to mark.
    void showTop()
    {
        syncScrollBar();
        q->viewport()->update();
        if (mark && sight.showsEnd())
            mark->hide();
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
        const int page = q->verticalScrollBar()->pageStep();
        // A page key scrolls the page first, so the cursor stays where it was on the screen.
        if (key.motion == LogCursor::Motion::NextPage)
            scrollRows(page);
        else if (key.motion == LogCursor::Motion::PreviousPage)
            scrollRows(-page);
        cursor.move(key.motion, key.select, page);
        showCursor();
        // To the end of the log is back to following it, whatever row the cursor's
        // line ends in.
        if (key.motion == LogCursor::Motion::End)
            refollow(true);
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
