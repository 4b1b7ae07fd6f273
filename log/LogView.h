#pragma once
// The answer log: a read-only, wrapping text view for logs of millions of lines,
// with its operator's tools: copy, select all, find, save and clear, from a Russian
// context menu and the usual keys. The text lives in a LogStore (Windows-1251
// bytes, a line index, at most its bound kept); the view lays out only the lines in
// sight (LogLayout), so appending costs time in proportion to what is appended.
//
// Positions (cursor, selection, accessibility offsets) count characters of the
// log's plain text, toPlainText(): the lines joined by "\n" (LogStore.h).
//
// Scrolling: a view that shows the end of the log follows it as text arrives;
// scrolled elsewhere, it stays on the lines it shows, also when the oldest lines
// are dropped under it (then only when its own lines go does it move, to the top).
// The cursor and the selection stay on their text the same way. Lines that arrive
// while it does not follow show a mark, "↓ новые строки", until the view shows the
// end again; a click on the mark and Ctrl+End take it there (followEnd()).
//
// Keys while the log has focus: Ctrl+C, Ctrl+A, Ctrl+F (opens its find field),
// F3 and Shift+F3 (next and previous match), Ctrl+Shift+S (save as), and the
// cursor's keys, Ctrl+End among them, which also follows the end again. It claims them
// before any window shortcut sees them, so a window's Ctrl+F for another view's find
// does not fire while the log has focus.
//
// Screen readers see it as a read-only text field (LogViewAccessible.h).
//
// What needs no widget lives apart and is tested without one: the cursor's motions
// (LogCursor), where it is scrolled to (LogViewport), the drawing of its rows
// (LogPainter), what a key does (LogKeys), the find (LogFind) and the saving
// (LogExport). LogView.cpp ties them to the screen and the input; LogViewTools.cpp
// holds the tools and the context menu.
#include "LogExport.h"
#include "LogLayout.h"
#include "LogStore.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QFileDialog>

#include <functional>
#include <memory>
#include <string_view>

class FindField;
class LogNewLinesMark;
class QAbstractButton;
class QDateTime;

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Appends text by the store's line rules (LogStore::append; callers append whole
    // lines) and follows the end if the view was showing it.
    void appendText(std::string_view windows1251);
    // The same for bytes the store may keep a share of instead of a copy.
    void appendShared(const protocol::SharedText& windows1251);
    // Empties the log and gives its memory back.
    void clear();

    const LogStore& store() const { return store_; }
    // The most the log keeps, in bytes (LogStore's bound); 256 MiB unless set.
    qsizetype bound() const { return store_.bound(); }
    void setBound(qsizetype bytes);

    // The log as a plain text field would give it: lines joined by "\n".
    QString toPlainText() const { return store_.text(0, store_.characterCount()); }
    qsizetype lineCount() const { return store_.lineCount(); }

    // Line i's bytes, without its break (empty for an index out of range); valid
    // until the next clear() or the next append that drops lines.
    std::string_view line(qsizetype i) const { return i < 0 || i >= lineCount() ? std::string_view() : store_.line(i); }
    // Length of toPlainText(), without building it.
    qsizetype characterCount() const { return store_.characterCount(); }
    // toPlainText().mid(start, end - start), built from the lines in the range only.
    QString text(qsizetype start, qsizetype end) const { return store_.text(start, end); }

    QString selectedText() const;
    bool hasSelection() const;
    qsizetype selectionStart() const;
    qsizetype selectionEnd() const;
    qsizetype cursorPosition() const;
    // Puts the cursor at `position` with the selection running from `anchor` to it.
    void setSelection(qsizetype anchor, qsizetype position);

    // The rectangle line i takes in the viewport's coordinates (all its rows, so
    // it lays out the whole line), or a null rectangle when no row of it is in sight.
    QRect lineRect(qsizetype i) const;
    // The position of the character under a viewport point (the nearest one).
    qsizetype positionAt(QPoint viewportPoint) const;
    // The rectangle of the character at `position` in viewport coordinates, or a
    // null rectangle when it is out of sight.
    QRect characterRect(qsizetype position) const;
    // First line in sight; the vertical scroll bar's value is this line.
    qsizetype firstVisibleLine() const;
    // Whether the view shows the end of the log, and so follows it.
    bool followsEnd() const;
    // The mark that lines arrived below the view, shown while they are out of sight.
    QAbstractButton* newLinesMark() const;
    // Scrolls as little as needed to bring the characters [start, end) into sight.
    void scrollToRange(qsizetype start, qsizetype end);

    // The find field at the log's bottom edge, accessible name "Найти в журнале".
    // Its text is found with letter case ignored by the Windows-1251 rules; the
    // match is selected and scrolled into sight, and the field's status says when
    // the search went on from the other end ("Продолжено с начала", "Продолжено с
    // конца") or found nothing ("Не найдено").
    FindField* findField() const { return findField_; }

    // Writes the log to a file, each line followed by CR LF, in Windows-1251 bytes or
    // in UTF-8, through QSaveFile: either the whole file is there under `path`
    // afterwards, or what was there before. Throws LogExportError (a std::runtime_error
    // whose Windows-1251 message names the file and the reason) when it cannot.
    using Encoding = LogEncoding;
    void saveTo(const QString& path, Encoding encoding) const;
    // The save dialog's filters, by encoding.
    static QString filterFor(Encoding encoding);
    // Options for the save dialog (tests ask for Qt's own dialog).
    void setFileDialogOptions(QFileDialog::Options options) { fileDialogOptions_ = options; }
    // The name the save dialog proposes for a log saved at `at`: the date and the
    // time to the minute, "журнал-2026-12-19-0130.txt".
    static QString proposedFileName(const QDateTime& at);

signals:
    // After the save dialog: the log was written to `path` with its `lines`, or it
    // was not, for `reason` (the error report has the whole message too).
    void saved(const QString& path, qsizetype lines);
    void saveFailed(const QString& path, const QString& reason);

public slots:
    void copy() const;
    void selectAll();
    // Opens the find field, or puts the focus back in it.
    void openFind();
    // The next match after the selection, the previous one before it; with no text
    // to find, both open the field.
    void findNext();
    void findPrevious();
    // Opens the save dialog (window-modal, no nested event loop) on the proposed name,
    // in the folder saved to last, at first the home folder; the file is written when
    // the user accepts it, and a failure goes to the error report.
    void saveAs();
    // Scrolls to the end, so that the view follows it again.
    void followEnd();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // What an append does around the store's own, which `append` makes.
    void appendWith(const std::function<void()>& append, bool anyText);
    struct Private;

    void dragTo(QPoint viewportPoint);
    void relayout();
    void find(bool forward, bool typing);

    LogStore store_;
    std::unique_ptr<Private> d;
    FindField* findField_ = nullptr;
    QFileDialog::Options fileDialogOptions_;
    QString saveFolder_; // the folder of the last save in this run; empty before one
    LogNewLinesMark* newLines_ = nullptr;
    QBasicTimer dragScrollTimer;
};

// Appends what one read of the connection delivered, already cut at its first NUL:
// its lines by appendText's rules, then one empty line, so that the log shows where
// each read ended and a read of no line shows as one empty line.
inline void appendRead(LogView& log, std::string_view readText)
{
    log.appendText(readText);
    log.appendText("\r\n");
}
