#pragma once
// The status line along the bottom of the window: the latest thing that happened,
// one short sentence; a busy indicator beside it while an answer is arriving, with a
// small control that cancels that answer (cancelRequested()); the
// last messages with their times in its tooltip. It keeps itself below everything
// else, across the window's whole width. For screen readers its text is a status
// bar named by the message, and every message, the same one again included, is
// announced as a name change; a wait told again each second is announced once.
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <cstddef>
#include <deque>

class QAbstractButton;
class QLabel;
class QProgressBar;
class QToolButton;

class StatusLine : public QWidget {
    Q_OBJECT
public:
    // Its height in the window's face: the window grows by it.
    static constexpr int lineHeight = 20;
    // Messages the tooltip lists, the latest last.
    static constexpr std::size_t historySize = 20;

    // Docks to the bottom edge of window, whose height is meant to include it.
    explicit StatusLine(QWidget* window);

    // `kept` are sentences the message's history entry holds after it, where the
    // message sums up what they tell.
    void showMessage(const QString& text, const QStringList& kept = {});
    // A message that updates the one before when that was progress too: the tooltip
    // keeps one entry for an answer's whole arrival.
    void showProgress(const QString& text);
    // A message that updates the one before when that was a wait too, in the
    // tooltip and on the line, and is announced only when the wait begins: a screen
    // reader is not told the time again each second, though it reads the latest.
    void showWaiting(const QString& text);
    QString message() const;

    // The busy indicator and the cancel control, for an answer that takes long to
    // arrive.
    void setBusy(bool busy);
    bool busy() const;
    QAbstractButton* cancelControl() const;

    // The label that holds the text: the status bar a screen reader sees.
    QLabel* label() const { return text_; }

signals:
    // The cancel control was clicked.
    void cancelRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dock();
    // What a message updates: one of the same series before it is replaced.
    enum class Series { none, progress, waiting };
    void post(const QString& text, Series series, const QStringList& kept = {});

    QLabel* text_ = nullptr;
    QProgressBar* busy_ = nullptr;
    QToolButton* cancel_ = nullptr;
    struct Entry {
        QTime time;
        QString text;
    };
    std::deque<Entry> history_;
    Series last_ = Series::none;
};
