/*
 * Keeps the longest gap between neighbouring ticks of a 1 ms timer as a running maximum, from
 * start() through stop().
 */
#include "EventLoopTurns.h"

#include <algorithm>

namespace bench {

EventLoopTurns::EventLoopTurns()
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

void EventLoopTurns::start()
{
    ticks_ = 0;
    longestNs_ = 0;
    clock_.start();
    // clock_ has just restarted, so zero makes the first gap run from start().
    lastNs_ = 0;
    timer_.start();
}

void EventLoopTurns::tick()
{
    const qint64 now = clock_.nsecsElapsed();
    longestNs_ = std::max(longestNs_, now - lastNs_);
    lastNs_ = now;
    ++ticks_;
}

void EventLoopTurns::stop()
{
    timer_.stop();
    const qint64 now = clock_.nsecsElapsed();
    longestNs_ = std::max(longestNs_, now - lastNs_);
}

} // namespace bench
