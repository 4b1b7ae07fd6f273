#pragma once
// The answer log: a read-only, wrapping text view for logs of millions of lines.
// It keeps the log as Windows-1251 bytes with a line index and lays out only the
// lines in sight, so appending costs time in proportion to what is appended.
#include <QAbstractScrollArea>

#include <string_view>

class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // Appends text whose lines end in CR LF (CR or LF alone also break a line) and
    // scrolls to the end.
    void appendText(std::string_view windows1251);
    void clear();

    // The log as a plain text field would give it: lines joined by "\n".
    QString toPlainText() const;
    qsizetype lineCount() const;
};
