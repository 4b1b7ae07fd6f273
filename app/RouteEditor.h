#pragma once
// The route request editor: a plain text editor that takes no line it could not lay
// out at once. It lays out a whole line at a time, and a line of a megabyte froze the
// window for minutes, so a paste or drop holding a longer line is refused and the
// reason goes to the error report; the commands check their lines with fits(). Its
// text goes out and comes back as the request's bytes.
#include <QPlainTextEdit>

#include <cstddef>
#include <string>
#include <string_view>

class RouteEditor : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;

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
};
