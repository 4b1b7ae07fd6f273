#pragma once
// The answer log: a read-only, wrapping text view for logs of millions of lines.
// It keeps the log as Windows-1251 bytes with a line index and lays out only the
// lines in sight, so appending costs time in proportion to what is appended.
//
// Positions (cursor, selection, accessibility offsets) count characters of the
// log's plain text, toPlainText(): the lines joined by "\n". Every Windows-1251
// byte decodes to exactly one UTF-16 unit, so a position is also a byte count.
//
// Screen readers and UI test tools see it as a read-only, multi-line text field
// (role EditableText) through Qt's accessibility interface; its text interface
// reaches the whole log, its value is the whole log up to 4 Mi characters and
// the last 4 Mi characters of a longer one.
#include <QAbstractScrollArea>
#include <QBasicTimer>

#include <memory>
#include <string_view>

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Appends text whose lines end in CR LF (CR or LF alone also break a line) and
    // scrolls to the end. The text is split on its own, as a line list splits a
    // text: a break at its very end starts no further line, an empty text adds
    // no line, and a CR that ends one call is never paired with an LF that starts
    // the next ("a\r" then "\nb" gives the lines "a", "", "b"). Callers append
    // whole lines. Bytes are kept as they are, NUL included.
    void appendText(std::string_view windows1251);
    void clear();

    // The log as a plain text field would give it: lines joined by "\n".
    QString toPlainText() const;
    qsizetype lineCount() const;

    // Line i's bytes, without its break (empty for an index out of range); valid
    // until the next clear().
    std::string_view line(qsizetype i) const;
    // Length of toPlainText(), without building it.
    qsizetype characterCount() const;
    // toPlainText().mid(start, end - start), built from the lines in the range only.
    QString text(qsizetype start, qsizetype end) const;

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
    // Scrolls as little as needed to bring the characters [start, end) into sight.
    void scrollToRange(qsizetype start, qsizetype end);

public slots:
    void copy() const;
    void selectAll();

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
    struct Private;
    friend class LogViewAccessible;

    void moveCursor(qsizetype position, bool keepAnchor);
    void dragTo(QPoint viewportPoint);
    void relayout();

    std::unique_ptr<Private> d;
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
