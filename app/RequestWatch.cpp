/*
 * Names a request by its first two lines, counts the seconds since it was sent on a repeating
 * timer, and passes the texts for both to the owner's callbacks until stop() ends the count.
 */
#include "RequestWatch.h"

#include "StatusTexts.h"
#include "codepage/Windows1251.h"
#include "errorreport/ErrorReport.h"
#include "protocol/Answers.h"

#include <QTimer>
#include <QWidget>

#include <utility>

RequestWatch::RequestWatch(QWidget* window, Calls calls) : QObject(window), calls_(std::move(calls))
{
    setObjectName(QStringLiteral("requestWatch"));
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("requestWaitTimer"));
    timer_->setInterval(interval);
    connect(timer_, &QTimer::timeout, this, [this, window] { errorreport::guard(window, [&] { tick(); }); });
}

void RequestWatch::sent(std::string_view request)
{
    const auto named = [&](std::size_t line) {
        // Copied, since later ticks still use the names when the caller's request bytes may be
        // gone.
        return std::string(protocol::answerLine(request, line).substr(0, cp1251::boundInStatus + 1));
    };
    id_ = named(0);
    command_ = named(1);
    seconds_ = 0;
    // Starting a running timer restarts it, so a request sent mid-wait gets its own full first
    // second.
    timer_->start();
    calls_.sent(statustext::requestSent(id_, command_));
}

void RequestWatch::stop()
{
    timer_->stop();
}

bool RequestWatch::waiting() const
{
    return timer_->isActive();
}

void RequestWatch::tick()
{
    ++seconds_;
    calls_.waiting(statustext::requestWaiting(id_, command_, seconds_));
}
