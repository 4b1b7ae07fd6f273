#pragma once
// How long the window's event loop is held at a time: a 1 ms precise timer runs
// while a load is measured, and the longest gap between its ticks (the start and the
// stop counted as ticks) is the longest turn the loop took for anything else.
#include <QElapsedTimer>
#include <QTimer>

namespace bench {

class EventLoopTurns {
public:
    EventLoopTurns();

    void start();
    // Ends the watch; the longest gap then includes the one up to now.
    void stop();

    double longestMs() const { return double(longestNs_) / 1e6; }
    int ticks() const { return ticks_; }

private:
    void tick();

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 lastNs_ = 0;
    qint64 longestNs_ = 0;
    int ticks_ = 0;
};

} // namespace bench
