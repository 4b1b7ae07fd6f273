/*
 * Compares each update with the stored answer to decide whether that answer continues or another
 * has begun, while a repeating timer reports the pending one once it is old enough.
 */
#include "AnswerProgress.h"

AnswerProgress::AnswerProgress(QObject* parent) : QObject(parent)
{
    clock_.start();
    timer_.setInterval(interval);
    connect(&timer_, &QTimer::timeout, this, &AnswerProgress::tick);
}

std::optional<std::int64_t> AnswerProgress::pendingSince() const
{
    if (!pending())
        return std::nullopt;
    return since_;
}

void AnswerProgress::update(std::string_view id, std::uint64_t bytes, std::uint64_t lines, bool fresh)
{
    const bool same = pending() && !fresh && id == id_ && bytes >= bytes_;
    if (!same) {
        const bool wasReported = reported_;
        id_.assign(id);
        since_ = now();
        reported_ = false;
        if (wasReported && onEnded)
            onEnded();
    }
    bytes_ = bytes;
    lines_ = lines;
    if (!pending()) {
        timer_.stop();
        return;
    }
    // Starting a running timer would begin its interval anew, and reads arriving faster than every
    // 250 ms would then hold back every report.
    if (!timer_.isActive())
        timer_.start();
}

void AnswerProgress::clear()
{
    update({}, 0, 0, true);
}

void AnswerProgress::tick()
{
    if (!pending() || now() - since_ < patience)
        return;
    reported_ = true;
    if (onReport)
        onReport();
}
