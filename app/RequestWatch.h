#pragma once
// The request last sent, as the status line follows it: that it went out, and then,
// while nothing comes back, once a second for how long nothing has. The wait ends
// when any byte arrives, when the connection ends, or when the next request goes out.
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>

class QTimer;
class QWidget;

class RequestWatch : public QObject {
    Q_OBJECT
public:
    // Milliseconds between two tellings of the wait.
    static constexpr int interval = 1000;

    struct Calls {
        // That the request went out; then, each second, the same with the wait.
        std::function<void(const QString& text)> sent;
        std::function<void(const QString& text)> waiting;
    };

    // An error in telling the wait goes to `window`'s error report; the window is
    // the watch's parent.
    RequestWatch(QWidget* window, Calls calls);

    // A request written to an established connection, in Windows-1251 bytes: its
    // lines 0 and 1 (identifier and command) name it.
    void sent(std::string_view request);
    // A byte arrived, or the connection ended: nothing more is told of the wait.
    void stop();
    bool waiting() const;

private:
    void tick();

    Calls calls_;
    QTimer* timer_ = nullptr;
    // What names the request, each line no longer than the line shows and one byte
    // over, so that the cut is marked.
    std::string id_, command_;
    int seconds_ = 0;
};
