#pragma once
// The status line along the bottom of the window: the latest thing that happened,
// one short sentence; a busy indicator beside it while an answer is arriving; the
// last messages with their times in its tooltip. It keeps itself below everything
// else, across the window's whole width. For screen readers its text is a status
// bar named by the message, and every message, the same one again included, is
// announced as a name change.
#include <QTime>
#include <QWidget>

#include <cstddef>
#include <deque>

class QLabel;
class QProgressBar;

class StatusLine : public QWidget {
    Q_OBJECT
public:
    // Its height in the window's face: the window grows by it.
    static constexpr int lineHeight = 20;
    // Messages the tooltip lists, the latest last.
    static constexpr std::size_t historySize = 20;

    // Docks to the bottom edge of window, whose height is meant to include it.
    explicit StatusLine(QWidget* window);

    void showMessage(const QString& text);
    // A message that updates the one before when that was progress too: the tooltip
    // keeps one entry for an answer's whole arrival.
    void showProgress(const QString& text);
    QString message() const;

    // The busy indicator, for an answer that takes long to arrive.
    void setBusy(bool busy);
    bool busy() const;

    // The label that holds the text: the status bar a screen reader sees.
    QLabel* label() const { return text_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dock();
    void post(const QString& text, bool progress);

    QLabel* text_ = nullptr;
    QProgressBar* busy_ = nullptr;
    struct Entry {
        QTime time;
        QString text;
    };
    std::deque<Entry> history_;
    bool lastWasProgress_ = false;
};
