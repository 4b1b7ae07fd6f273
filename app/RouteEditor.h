#pragma once
// The route request editor: a plain text editor that takes no line it could not lay
// out at once. It lays out a whole line at a time, and a line of a megabyte froze the
// window for minutes, so a line longer than longestLine is refused whichever way it
// comes: typed, pasted, dropped, from an input method, through the accessibility
// text interface, or set by the program; the editor keeps the text it had and the
// reason goes to the error report. The commands check their lines with fits() first.
// Its text goes out and comes back as the request's bytes.
#include <QPlainTextEdit>
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

class RouteEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit RouteEditor(QWidget* parent = nullptr);

    // The longest line, in characters, the editor takes.
    static constexpr std::size_t longestLine = 4096;
    static bool fits(std::string_view line) { return line.size() <= longestLine; }
    // Why a line was refused, in Windows-1251 as every error message is.
    static std::string refusal();

    // The text with every line break as CR LF, in Windows-1251.
    std::string requestText() const;
    // Shows a text in Windows-1251 whose lines end in CR LF.
    void setRequestText(std::string_view crlfText);

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    // Told of every change before the editor lays it out: a change that made a line
    // too long is taken back at once.
    void checkLines(int from, int removed, int added);
    void refuse();

    // The text as it was after the last change that was taken, for a change that
    // cannot be undone (a text set whole keeps no undo step).
    QString accepted_;
    bool takingBack_ = false;
};
