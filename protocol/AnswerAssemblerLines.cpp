// The assembly's rules for each line as it ends: what the line is, and what it starts,
// continues or closes (the rules of AnswerAssembler.h, numbered as there).
#include "AnswerAssembler.h"

#include "AnswerAssemblerBytes.h"
#include "BreakScanner.h"
#include "Text.h"
#include "platform/Simd.h"

#include <cstdint>
#include <cstring>

namespace protocol {

using assembly::allBlank;
using assembly::isIndent;
using assembly::isKeywordLine;

// --- lines ---------------------------------------------------------------------

namespace {

// A run of lines that their length alone tells plain, from a line's start: most of a
// large answer, walked 64 bytes at a time (walkLines64). Stops before the first line
// its length cannot tell, and where the masks cannot decide: a NUL, a line longer than
// a look, the last 64 bytes of the text (a CR there may be followed by its LF only in
// the next read). The scan goes on from there.
struct PlainRun {
    std::size_t next;  // the line after the run
    std::size_t count; // lines in it
    std::size_t lastBegin, lastEnd;
};

template <class PlainLength>
PlainRun plainRun(const char* t, std::size_t from, std::size_t size, const PlainLength& plainLength)
{
    PlainRun run{from, 0, 0, 0};
    while (size - run.next > 64) {
        const char* const p = t + run.next;
        const platform::simd::BreakMasks m = platform::simd::breakMasks64(p);
        // A NUL right after a CR at the 64th byte ends the read's stream there too.
        if (m.nul != 0 || (m.cr | m.lf) == 0 || p[64] == '\0')
            return run;
        bool stopped = false;
        const unsigned next = walkLines64(p, m, [&](unsigned begin, unsigned end, unsigned) {
            if (!plainLength(std::size_t{end - begin})) {
                stopped = true;
                return false;
            }
            ++run.count;
            run.lastBegin = run.next + begin;
            run.lastEnd = run.next + end;
            return true;
        });
        run.next += next;
        if (stopped)
            return run;
    }
    return run;
}

} // namespace

bool AnswerAssembler::scan(std::size_t from, Fed& out)
{
    const std::size_t size = text_.size();
    const char* const t = text_.data();
    if (afterCr_ && from < size && t[from] != '\0') {
        afterCr_ = false;
        if (t[from] == '\n')
            lineStart_ = ++from;
    }
    // Nothing a line's end does moves the buffer, so one scanner serves the slice.
    BreakScanner breaks(t + from, t + size, BreakScanner::Nul::Stops);
    // A run of plain lines is counted as it comes and told once, before the next line
    // of another kind and at the scan's end: most lines of a large answer cost their
    // break and a look at their length.
    bool inAnswer = false, plain = false;
    // With one frame open, a line of neither a keyword's length nor a closing line's
    // is told plain by its length alone.
    std::size_t idLength = 0, altLength = 0;
    bool byLength = false;
    const auto readState = [&] {
        inAnswer = pending() || state_ == State::Cancelled;
        plain = plainState(inAnswer);
        byLength = plain && (!inAnswer || frames_.size() == 1);
        if (byLength && inAnswer) {
            idLength = frames_[0].id.size();
            altLength = frames_[0].altBegin != npos ? frames_[0].alt.size() : idLength;
        }
    };
    readState();
    std::size_t plainCount = 0, plainBegin = 0, plainEnd = 0;
    const auto endPlain = [&] {
        if (plainCount > 0)
            endPlainLines(plainBegin, plainEnd, plainCount, inAnswer);
        plainCount = 0;
    };
    // Neither a keyword's length nor a closing line's.
    const auto plainByLength = [&](std::size_t length) {
        return length <= maxIdentifier && (length < 3 || length > longestKeyword) &&
               (!inAnswer || (length != idLength && length != altLength));
    };
    while (from < size) {
        // From a line's start only: the first line may have begun in an earlier read.
        if (byLength && from == lineStart_) {
            const PlainRun run = plainRun(t, from, size, plainByLength);
            if (run.count > 0) {
                plainCount += run.count;
                plainBegin = run.lastBegin;
                plainEnd = run.lastEnd;
                lineStart_ = from = run.next;
            }
        }
        const char* const brk = breaks.next(t + from);
        if (brk == t + size)
            break;
        const auto end = static_cast<std::size_t>(brk - t);
        if (*brk == '\0') {
            endPlain();
            text_.truncate(end);
            return true;
        }
        std::size_t next = end + 1;
        if (*brk == '\r') {
            // A NUL right after it ends the stream's part of the read there too.
            if (next == size || t[next] == '\0')
                afterCr_ = true;
            else if (t[next] == '\n')
                ++next;
        }
        const std::size_t length = end - lineStart_;
        const bool lengthSays = byLength && plainByLength(length);
        if (lengthSays || (plain && plainLine(lineStart_, end, inAnswer))) {
            ++plainCount;
            plainBegin = lineStart_;
            plainEnd = end;
        } else {
            endPlain();
            endLine(lineStart_, end, out);
            readState();
        }
        lineStart_ = from = next;
    }
    endPlain();
    return false;
}

AnswerAssembler::Line AnswerAssembler::describe(std::size_t begin, std::size_t end)
{
    const char* const t = text_.data();
    const bool inAnswer = pending() || state_ == State::Cancelled;
    Line line;
    line.begin = begin;
    line.end = end;
    const bool overlong = overlong_;
    const std::size_t length = end - begin;
    line.fits = !overlong && length <= maxIdentifier;
    line.keyword = !overlong && isKeywordLine(t + begin, length);
    if (overlong || length > maxIdentifier) {
        const bool nonBlank = (overlong && overlongNonBlank_) || !allBlank(t + begin, t + end);
        line.tooLong = nonBlank && (overlong || !inAnswer || !isIndent(t[begin]));
    }
    overlong_ = overlongNonBlank_ = false;
    line.pauseAt = pauseAt_;
    line.wholeLetGo = wholeLetGo_;
    pauseAt_ = npos;
    wholeLetGo_ = false;
    if (splitAt_ != npos && splitAt_ < end && inAnswer) {
        line.split = splitAt_;
        line.splitCloses = splitCloses_;
    }
    splitAt_ = npos;
    return line;
}

bool AnswerAssembler::plainState(bool inAnswer) const
{
    return !overlong_ && (inAnswer ? splitAt_ == npos && !prev_.closes.any() && !trailing_.any()
                                   : state_ == State::Idle && pauseAt_ == npos);
}

bool AnswerAssembler::plainLine(std::size_t begin, std::size_t end, bool inAnswer) const
{
    const std::size_t length = end - begin;
    return length <= maxIdentifier && !isKeywordLine(text_.data() + begin, length) &&
           (!inAnswer || !mayClose(length, begin, end));
}

void AnswerAssembler::endPlainLines(std::size_t begin, std::size_t end, std::size_t count, bool inAnswer)
{
    lines_ += inAnswer ? count : 0;
    pauseAt_ = npos;
    wholeLetGo_ = overlongNonBlank_ = false;
    prev_.begin = begin;
    prev_.end = end;
    prev_.fits = true;
    prev_.tooLong = prev_.keyword = prev_.wholeLetGo = false;
    prev_.closes = {};
    prev_.pauseAt = prev_.split = npos;
    beforePrev_ = {};
}

void AnswerAssembler::endLine(std::size_t begin, std::size_t end, Fed& out)
{
    const bool inAnswer = pending() || state_ == State::Cancelled;
    if (plainState(inAnswer) && plainLine(begin, end, inAnswer)) {
        endPlainLines(begin, end, 1, inAnswer);
        return;
    }
    const Line line = describe(begin, end);
    switch (state_) {
    case State::PausedCloser:
        // Rule 1: the late break of the closing line the pause completed.
        state_ = State::HeldCloser;
        prev_ = line;
        return;
    case State::HeldCloser:
        // Rule 2.
        if (line.keyword) {
            if (!sameText(prev_.begin, prev_.end, begin, end)) {
                heldBegin_ = prev_.begin;
                heldEnd_ = prev_.end;
                prev_ = line;
                state_ = State::HeldThenKeyword;
                return;
            }
            state_ = State::Idle;
            prev_ = line;
            return;
        }
        state_ = State::Idle;
        idleLine(line, out);
        return;
    case State::HeldThenKeyword: {
        state_ = State::Idle;
        if (line.keyword) {
            startAnswer(prev_.begin, prev_.end, line);
            return;
        }
        const Line keyword = prev_;
        startAnswer(heldBegin_, heldEnd_, keyword);
        pendingLine(line, out);
        return;
    }
    case State::Idle: idleLine(line, out); return;
    case State::Pending:
    case State::PendingWithCandidates:
    case State::Cancelled: pendingLine(line, out); return;
    }
}

void AnswerAssembler::idleLine(const Line& line, Fed& out)
{
    if (line.keyword && startFromIdle(prev_, line, out))
        return;
    prev_ = line;
}

bool AnswerAssembler::startFromIdle(Line start, const Line& keyword, Fed& out)
{
    // Rules 3 and 4: the whole line and, where the pause fell inside it, its part after.
    const char* const t = text_.data();
    const bool wholeOk = !start.wholeLetGo && start.fits && !allBlank(t + start.begin, t + start.end);
    const std::size_t part = start.pauseAt;
    const bool partOk = part != npos && (start.wholeLetGo || part > start.begin) && part < start.end &&
                        start.end - part <= maxIdentifier && !allBlank(t + part, t + start.end);
    if (!wholeOk && !partOk) {
        if (start.tooLong)
            notify(out, Notice{.kind = Notice::Kind::LongIdentifier, .limit = maxIdentifier});
        return false;
    }
    if (wholeOk) {
        startAnswer(start.begin, start.end, keyword);
        if (partOk) {
            Frame& f = frames_[0];
            f.altBegin = part;
            f.alt.assign(textOf(part, start.end));
            f.beforePause.assign(textOf(start.begin, part));
        }
    } else {
        startAnswer(part, start.end, keyword);
        frames_[0].beforePause = start.wholeLetGo ? beforePause_ : std::string(textOf(start.begin, part));
        frames_[0].partOnly = true;
    }
    return true;
}

void AnswerAssembler::pendingLine(Line line, Fed& out)
{
    ++lines_;
    if (line.fits)
        line.closes = closerOf(line.begin, line.end);
    if (line.keyword && keywordLineInside(line, out))
        return;
    if (state_ == State::PendingWithCandidates && !line.keyword && prev_.closes.any() &&
        beforePrev_.frame == prev_.closes.frame) {
        // Rule 11: two closing lines in a row decide between the frames.
        Line closer = prev_;
        complete(prev_.closes, prev_.end, out);
        becomeIdleAfter(closer);
        idleLine(line, out);
        return;
    }
    // The line before stops being the last one: if it is a closing line, it is where a
    // start from here on ends its frame (rule 8).
    if (prev_.closes.any()) {
        Frame& f = frames_[static_cast<std::size_t>(prev_.closes.frame)];
        f.closerEnd = prev_.end;
        f.closerIsAlt = prev_.closes.alt;
    }
    if (line.closes.any())
        trailing_ = {line.closes, line.end, true};
    else if (trailing_.any() && !allBlank(text_.data() + line.begin, text_.data() + line.end))
        trailing_ = {};
    else
        trailing_.last = false;
    beforePrev_ = prev_.closes;
    prev_ = line;
}

bool AnswerAssembler::keywordLineInside(const Line& line, Fed& out)
{
    const char* const t = text_.data();
    if (line.closes.any() && prev_.closes.frame == line.closes.frame) {
        // Rule 7: two closing lines in a row, keyword lines: the first closes, the
        // second may be the next answer's identifier.
        complete(prev_.closes, prev_.end, out);
        becomeIdleAfter(line);
        return true;
    }
    if (!line.closes.any() && prev_.split != npos && prev_.splitCloses.any() && !anyCloserBefore()) {
        // Rule 9: the line the read ended inside went on to be the next identifier.
        const std::string_view rest = textOf(prev_.split, prev_.end);
        if (rest.size() <= maxIdentifier && !isIndent(rest.front()) && !Trim(rest).empty()) {
            const std::size_t split = prev_.split, idEnd = prev_.end;
            complete(prev_.splitCloses, split, out);
            startAnswer(split, idEnd, line);
            return true;
        }
    }
    if (state_ == State::PendingWithCandidates && frames_.back().keywordBegin == prev_.begin &&
        frames_.back().idCloses >= 0 && prev_.begin < prev_.end) {
        // Rule 7: a closing line, then two keyword lines. The candidate the closing line
        // opened goes; its frame ends there, and the first keyword line starts the next.
        const Frame& candidate = frames_.back();
        const Closes closed{candidate.idCloses, false};
        const std::size_t closerEnd = candidate.begin + candidate.id.size();
        const std::size_t idBegin = prev_.begin, idEnd = prev_.end;
        forget(static_cast<int>(frames_.size()) - 1);
        complete(closed, closerEnd, out);
        startAnswer(idBegin, idEnd, line);
        return true;
    }
    // Rule 7: a keyword closing line makes a start only right after another closing line.
    const bool closesOk = !line.closes.any() || beforePrev_.frame == line.closes.frame;
    const bool startable = closesOk && prev_.fits && prev_.begin < prev_.end && !isIndent(t[prev_.begin]) &&
                           !allBlank(t + prev_.begin, t + prev_.end);
    if (startable) {
        for (std::size_t i = 0; i < frames_.size(); ++i) {
            if (frames_[i].closerEnd == npos)
                continue;
            // Rule 8.
            const std::size_t idBegin = prev_.begin, idEnd = prev_.end;
            complete({static_cast<int>(i), frames_[i].closerIsAlt}, frames_[i].closerEnd, out);
            startAnswer(idBegin, idEnd, line);
            return true;
        }
        if (state_ != State::Cancelled) {
            openCandidate(line);
            return true;
        }
    }
    if (closesOk && prev_.tooLong && state_ != State::Cancelled)
        notify(out, Notice{.kind = Notice::Kind::LongIdentifier, .limit = maxIdentifier});
    return false;
}

void AnswerAssembler::openCandidate(const Line& keyword)
{
    // Rule 10.
    if (frames_.size() > maxCandidates)
        forget(1);
    Frame candidate;
    candidate.begin = prev_.begin;
    candidate.id.assign(textOf(prev_.begin, prev_.end));
    candidate.keyword = keywordOfLine(keyword);
    candidate.keywordBegin = keyword.begin;
    candidate.idCloses = prev_.closes.alt ? -1 : prev_.closes.frame;
    frames_.push_back(std::move(candidate));
    state_ = State::PendingWithCandidates;
    // Its keyword line: its line 1, and for the frames before it a body line.
    trailing_ = {};
    beforePrev_ = {};
    prev_ = keyword;
    prev_.fits = false;
    prev_.closes = {};
}

void AnswerAssembler::forget(int frame)
{
    frames_.erase(frames_.begin() + frame);
    for (Frame& f : frames_) {
        if (f.idCloses == frame)
            f.idCloses = -1;
        else if (f.idCloses > frame)
            --f.idCloses;
    }
    for (Closes* c : {&prev_.closes, &beforePrev_, &trailing_.closes, &waitFrame_, &splitCloses_, &prev_.splitCloses}) {
        if (c->frame == frame)
            *c = {};
        else if (c->frame > frame)
            --c->frame;
    }
}

AnswerAssembler::Closes AnswerAssembler::closerOf(std::size_t begin, std::size_t end) const
{
    // Rule 6: the newest frame of that identifier.
    const std::size_t n = end - begin;
    const char* const line = text_.data() + begin;
    for (std::size_t i = frames_.size(); i-- > 0;) {
        const Frame& f = frames_[i];
        if (f.id.size() == n && std::memcmp(f.id.data(), line, n) == 0)
            return {static_cast<int>(i), false};
        if (f.altBegin != npos && f.alt.size() == n && std::memcmp(f.alt.data(), line, n) == 0)
            return {static_cast<int>(i), true};
    }
    return {};
}

bool AnswerAssembler::mayClose(std::size_t length, std::size_t begin, std::size_t end) const
{
    // The pending answer alone is the common case: its identifier's length rules out
    // most lines before any byte is compared.
    const Frame& pending = frames_[0];
    if (frames_.size() == 1 && length != pending.id.size() &&
        (pending.altBegin == npos || length != pending.alt.size()))
        return false;
    return closerOf(begin, end).any();
}

bool AnswerAssembler::anyCloserBefore() const
{
    return std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) { return f.closerEnd != npos; });
}

Keyword AnswerAssembler::keywordOfLine(const Line& line) const
{
    return assembly::keywordOfLine(text_.data() + line.begin, line.end - line.begin);
}

void AnswerAssembler::startAnswer(std::size_t idBegin, std::size_t idEnd, const Line& keyword)
{
    frames_.clear();
    Frame f;
    f.begin = idBegin;
    f.id.assign(textOf(idBegin, idEnd));
    f.keyword = keywordOfLine(keyword);
    frames_.push_back(std::move(f));
    state_ = State::Pending;
    lines_ = 2;
    trailing_ = {};
    beforePrev_ = {};
    triedReserve_ = false;
    // The keyword line is line 1: never a start, and never a closing line (rule 5).
    prev_ = keyword;
    prev_.fits = false;
    prev_.closes = {};
    prev_.split = npos;
}

} // namespace protocol
