/*
 * Measures the answer now arriving and reports on it once it has been pending for the set
 * patience. update() is given the whole text so far and counts just the new tail; timer ticks then
 * call onReport, and onEnded follows only if a report was made.
 */
#include "AnswerProgress.h"

#include "protocol/StringList.h"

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

void AnswerProgress::update(std::string_view id, std::string_view text, bool fresh)
{
    // Counting goes on only for the same id with a text no shorter than what was already counted;
    // otherwise it restarts from zero.
    const bool same = pending() && !fresh && id == id_ && text.size() >= bytes_;
    if (!same) {
        const bool wasReported = reported_;
        id_.assign(id);
        since_ = now();
        bytes_ = lines_ = 0;
        afterCr_ = false;
        reported_ = false;
        if (wasReported && onEnded)
            onEnded();
    }
    if (!pending()) {
        timer_.stop();
        return;
    }
    count(text.substr(bytes_));
    if (!timer_.isActive())
        timer_.start();
}

void AnswerProgress::clear()
{
    update({}, {}, true);
}

void AnswerProgress::count(std::string_view added)
{
    // Line breaks by the line list's rules: CR, LF, or CR LF as one.
    const char* p = added.data();
    const char* const end = p + added.size();
    if (afterCr_ && p != end && *p == '\n')
        ++p;
    afterCr_ = false;
    while ((p = protocol::findLineBreak(p, end)) != end) {
        ++lines_;
        if (*p++ == '\r') {
            // The CR is already counted, so a LF opening the next piece is skipped: "a\r" then
            // "\nb" make one line.
            if (p == end)
                afterCr_ = true;
            else if (*p == '\n')
                ++p;
        }
    }
    bytes_ += added.size();
}

void AnswerProgress::tick()
{
    if (!pending() || now() - since_ < patience)
        return;
    reported_ = true;
    if (onReport)
        onReport();
}
