// The assembly's buffer and its bounds: a line a NUL cut, what is let go of at the
// buffer's front, and the answers too large to keep (the rules of AnswerAssembler.h,
// numbered as there).
#include "AnswerAssembler.h"

#include "AnswerAssemblerBytes.h"
#include "Text.h"

#include <algorithm>
#include <cstring>

namespace protocol {

using assembly::allBlank;
using assembly::idleSlice;

const std::string& AnswerAssembler::answerId() const
{
    static const std::string none;
    return pending() ? frames_[0].id : none;
}

std::string_view AnswerAssembler::answerText() const
{
    return pending() ? text_.view().substr(frames_[0].begin) : std::string_view();
}

SharedText AnswerAssembler::answerLinesSoFar()
{
    // The room for the largest answer is the only one it never leaves.
    if (!pending() || text_.bytesHeld() < limit_ || lineStart_ <= frames_[0].begin)
        return {};
    return text_.share(frames_[0].begin, lineStart_);
}

void AnswerAssembler::endCutLine(Fed& out)
{
    // The rest of the read after the NUL is lost, so the line it cut is over: the
    // next read begins a line of its own instead of lengthening this one.
    if (!overlong_ && lineStart_ == text_.size())
        return;
    text_.push_back('\n');
    endLine(lineStart_, text_.size() - 1, out);
    lineStart_ = text_.size();
}

// --- bounds and memory ---------------------------------------------------------

void AnswerAssembler::dropIfTooLarge(Fed& out)
{
    if (!pending() || text_.size() - frames_[0].begin <= limit_)
        return;
    // Rule 18.
    notify(out,
           Notice{.kind = Notice::Kind::TooLarge, .id = frames_[0].id, .limit = limit_, .keyword = frames_[0].keyword});
    const Line last = prev_;
    forgetFrames();
    becomeIdleAfter(last);
    // Idle, an indented line may be an identifier too.
    const char* const t = text_.data();
    prev_.tooLong =
        prev_.tooLong || (prev_.end - prev_.begin > maxIdentifier && !allBlank(t + prev_.begin, t + prev_.end));
}

void AnswerAssembler::dropForMemory(Fed& out)
{
    if (pending())
        notify(out, Notice{.kind = Notice::Kind::OutOfMemory,
                           .id = frames_[0].id,
                           .received = text_.size() - std::min(text_.size(), frames_[0].begin),
                           .keyword = frames_[0].keyword});
    forgetFrames();
    waiting_ = Waiting::Nothing;
    text_.dropText();
    lineStart_ = 0;
    prev_ = {};
    pauseAt_ = npos;
    wholeLetGo_ = overlong_ = overlongNonBlank_ = afterCr_ = false;
}

void AnswerAssembler::compact()
{
    if (state_ == State::HeldThenKeyword && text_.size() - lineStart_ > longestKeyword) {
        // Rule 2, decided early: the line after the keyword line cannot be one.
        const Line keyword = prev_;
        startAnswer(heldBegin_, heldEnd_, keyword);
    }
    std::size_t keep = 0;
    switch (state_) {
    case State::Pending:
    case State::PendingWithCandidates: keep = frames_[0].begin; break;
    case State::HeldThenKeyword: keep = heldBegin_; break;
    case State::PausedCloser: keep = lineStart_; break;
    case State::Idle:
    case State::HeldCloser:
    case State::Cancelled: {
        // Only the tail that may still take part in a start is held.
        const std::size_t unfinished = text_.size() - lineStart_;
        const bool spansPause = pauseAt_ != npos && !wholeLetGo_ && text_.size() - pauseAt_ <= maxIdentifier;
        if (!overlong_ && unfinished > maxIdentifier && spansPause) {
            // Rule 4: the whole line is too long to be an identifier; its part after the
            // pause may still be one.
            beforePause_.assign(textOf(lineStart_, std::min(pauseAt_, lineStart_ + maxIdentifier)));
            wholeLetGo_ = true;
            lineStart_ = pauseAt_;
            prev_.fits = prev_.tooLong = false;
            keep = lineStart_;
        } else if (overlong_ || unfinished > maxIdentifier) {
            // No identifier is this long, and no keyword: neither this line nor the
            // one before it can take part in a start.
            const std::size_t from = overlong_ ? 0 : lineStart_;
            overlongNonBlank_ = overlongNonBlank_ || !allBlank(text_.data() + from, text_.data() + text_.size());
            overlong_ = true;
            pauseAt_ = npos;
            wholeLetGo_ = false;
            prev_.fits = prev_.tooLong = false;
            lineStart_ = keep = text_.size();
        } else if ((prev_.fits || prev_.tooLong || prev_.split != npos) && unfinished <= longestKeyword) {
            keep = prev_.fits || prev_.split != npos ? prev_.begin : lineStart_;
        } else {
            prev_.fits = prev_.tooLong = false;
            keep = lineStart_;
        }
        break;
    }
    }
    if (keep > 0) {
        text_.eraseFront(keep);
        shift(keep);
    }
    // Idle, a few KiB are held at most: what an answer or a long read left behind goes back.
    // A read still to be taken is carried along as it is: it is not copied a slice at a time.
    if (!pending() && state_ != State::HeldThenKeyword && text_.input() == 0 && text_.capacity() > 4 * idleSlice)
        text_.shrink();
}

void AnswerAssembler::shift(std::size_t by)
{
    if (by == 0)
        return;
    const auto move = [by](std::size_t& at) {
        if (at != npos)
            at = at >= by ? at - by : 0;
    };
    move(lineStart_);
    for (Frame& f : frames_) {
        move(f.begin);
        move(f.altBegin);
        move(f.closerEnd);
        move(f.keywordBegin);
    }
    if (prev_.begin >= by) {
        move(prev_.begin);
        move(prev_.end);
        move(prev_.pauseAt);
        move(prev_.split);
    } else {
        // Let go of: what it may still be for the lines after it is kept.
        const bool tooLong = prev_.tooLong;
        const Closes closes = prev_.closes;
        prev_ = {};
        prev_.tooLong = tooLong;
        prev_.closes = closes;
    }
    move(heldBegin_);
    move(heldEnd_);
    move(trailing_.end);
    move(pauseAt_);
    move(splitAt_);
}

bool AnswerAssembler::sameText(std::size_t aBegin, std::size_t aEnd, std::size_t bBegin, std::size_t bEnd) const
{
    return aEnd - aBegin == bEnd - bBegin &&
           std::memcmp(text_.data() + aBegin, text_.data() + bBegin, aEnd - aBegin) == 0;
}

std::string_view AnswerAssembler::textOf(std::size_t begin, std::size_t end) const
{
    return text_.view().substr(begin, end - begin);
}

} // namespace protocol
