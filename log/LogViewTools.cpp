// The answer log's tools, as its context menu and keys offer them: copy, select all,
// find and save as, and the menu itself. They reach the log through the view's
// public functions, its store and its find field (LogView.h); the cursor, the
// scrolling, painting and input are LogView.cpp's.
#include "LogView.h"

#include "LogFind.h"
#include "LogKeys.h"
#include "errorreport/ErrorReport.h"
#include "findfield/FindField.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>

// Gives the log view its clipboard, search and save commands, and builds the context menu that
// runs them. A search is handed the current selection and shows its match by selecting it, so the
// next search carries on from there. Saving spans two turns of the event loop: the dialog is
// opened and control returns, then the chosen path and filter reach the export through a signal
// handler, which announces the result by signals. Copying with nothing selected leaves the
// clipboard as it was.
void LogView::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void LogView::selectAll()
{
    setSelection(0, characterCount());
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

// Both search commands come here with typing false. With an empty field such a command opens the
// field for input, while typing merely clears the status.
void LogView::find(bool forward, bool typing)
{
    const QString wanted = findField_->text();
    if (wanted.isEmpty()) {
        findField_->setStatus(QString());
        if (!typing)
            openFind();
        return;
    }
    const auto match = findInLog(store_, wanted, selectionStart(), selectionEnd(),
                                 forward ? LogStore::Direction::Forward : LogStore::Direction::Backward, typing);
    // A miss changes only the status: selection and scrolling stay, so the next search starts from
    // the same place.
    if (!match) {
        findField_->setStatus(QStringLiteral("Не найдено"));
        return;
    }
    setSelection(match->start, match->end);
    scrollToRange(match->start, match->end);
    // An ordinary match wipes the message an earlier miss or wrap left behind.
    if (!match->wrapped)
        findField_->setStatus(QString());
    else
        findField_->setStatus(forward ? QStringLiteral("Продолжено с начала") : QStringLiteral("Продолжено с конца"));
}

// The text is also the key by which saveAs recognises the chosen encoding, so the filter list and
// the comparison must both take it from here.
QString LogView::filterFor(Encoding encoding)
{
    return encoding == Encoding::Utf8 ? QStringLiteral("Текст в UTF-8 (*.txt)")
                                      : QStringLiteral("Текст в Windows-1251 (*.txt)");
}

void LogView::saveTo(const QString& path, Encoding encoding) const
{
    exportLog(store_, path, encoding);
}

// Precise to the minute: 09:07 appears as 0907, without the colon that Windows forbids in file
// names. Two saves within one minute propose the same name.
QString LogView::proposedFileName(const QDateTime& at)
{
    return QString::fromUtf16(u"журнал-") + at.toString(QStringLiteral("yyyy-MM-dd-HHmm")) + QStringLiteral(".txt");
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
    dialog->setDirectory(saveFolder_.isEmpty() ? QDir::homePath() : saveFolder_);
    dialog->selectFile(proposedFileName(QDateTime::currentDateTime()));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this, dialog](const QString& path) {
        const Encoding encoding =
            dialog->selectedNameFilter() == filterFor(Encoding::Utf8) ? Encoding::Utf8 : Encoding::Windows1251;
        // Remembered before the export is tried, so the next dialog opens in this folder even if
        // this save fails.
        saveFolder_ = QFileInfo(path).absolutePath();
        errorreport::guard(window(), [&] {
            try {
                saveTo(path, encoding);
            } catch (const LogExportError& e) {
                // Rethrowing passes the failure on to the guard and skips the saved signal below,
                // so one attempt does not announce both results.
                emit saveFailed(path, e.reason());
                throw;
            }
            emit saved(path, lineCount());
        });
    });
    // Not exec(): no nested event loop, so the connection's notifications are not
    // handled inside this call.
    dialog->open();
}

void LogView::contextMenuEvent(QContextMenuEvent* event)
{
    // Shown with popup(), not exec(): no nested event loop. It deletes itself once
    // closed, after the chosen action has run.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("LogMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Whether an entry is enabled is settled once, as the menu is built. The menu is the
    // connection's context, so the connection ends with it.
    auto add = [menu](const QString& text, const QKeySequence& key, bool enabled, auto&& slot) {
        QAction* action = menu->addAction(text);
        action->setShortcut(key);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, menu, slot);
        return action;
    };
    add(QStringLiteral("Копировать"), QKeySequence::Copy, hasSelection(), [this] { copy(); });
    add(QStringLiteral("Выделить всё"), QKeySequence::SelectAll, characterCount() > 0, [this] { selectAll(); });
    menu->addSeparator();
    add(QStringLiteral("Найти…"), QKeySequence::Find, true, [this] { openFind(); });
    add(QStringLiteral("Сохранить как…"), logSaveAsKey(), true, [this] { saveAs(); });
    menu->addSeparator();
    add(QStringLiteral("Очистить"), QKeySequence(), lineCount() > 0, [this] { clear(); });
    menu->popup(event->globalPos());
}
