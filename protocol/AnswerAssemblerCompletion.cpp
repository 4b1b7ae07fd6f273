// The assembly's completions: an answer handed over when its closing line ends, at a
// read's end or when the pause passes; the pause, a cancel (the rules of
// AnswerAssembler.h, numbered as there); and the notices, placed among the answers
// they come between.
#include "AnswerAssembler.h"

#include "Text.h"

namespace protocol {

// --- notices -------------------------------------------------------------------

void AnswerAssembler::Fed::append(Fed&& later)
{
    for (Notice& n : later.notices) {
        n.answersBefore += answers.size();
        notices.push_back(std::move(n));
    }
    std::move(later.answers.begin(), later.answers.end(), std::back_inserter(answers));
}

void AnswerAssembler::notify(Fed& out, Notice notice)
{
    notice.answersBefore = out.answers.size();
    out.notices.push_back(std::move(notice));
}

// --- completion ----------------------------------------------------------------

std::size_t AnswerAssembler::completed(Closes frame, Fed& out)
{
    const auto index = static_cast<std::size_t>(frame.frame);
    // Each frame before the one that completed was cut short by the next one's start.
    for (std::size_t j = 0; j < index; ++j)
        notify(out, Notice{.kind = Notice::Kind::CutShort,
                           .id = frames_[j].id,
                           .by = frames_[j + 1].id,
                           .keyword = frames_[j].keyword});
    const Frame& f = frames_[index];
    if (index == 0 && (frame.alt || f.partOnly))
        notify(out, Notice{.kind = Notice::Kind::BeforePause,
                           .id = frame.alt ? f.alt : f.id,
                           .by = f.beforePause,
                           .keyword = f.keyword});
    return frame.alt ? f.altBegin : f.begin;
}

void AnswerAssembler::complete(Closes frame, std::size_t end, Fed& out)
{
    if (state_ != State::Cancelled) {
        const std::size_t begin = completed(frame, out);
        handOver(frames_[static_cast<std::size_t>(frame.frame)], begin, end, out);
    }
    forgetFrames();
}

void AnswerAssembler::completeAtReadEnd(Closes frame, std::size_t end, std::size_t keepFrom, Fed& out)
{
    if (state_ != State::Cancelled) {
        const std::size_t begin = completed(frame, out);
        if (begin == 0 && end <= limit_) {
            // Most often the whole buffer is the answer: handed over, not copied, and
            // the assembly goes on in a buffer of its own.
            const std::string_view trimmed = Trim(textOf(0, end));
            const auto head = static_cast<std::size_t>(trimmed.data() - text_.data());
            out.answers.push_back(text_.shareAndLeave(head, head + trimmed.size(), keepFrom));
            forgetFrames();
            shift(keepFrom);
            return;
        }
        handOver(frames_[static_cast<std::size_t>(frame.frame)], begin, end, out);
    }
    forgetFrames();
    text_.eraseFront(keepFrom);
    shift(keepFrom);
}

void AnswerAssembler::handOver(const Frame& frame, std::size_t begin, std::size_t end, Fed& out)
{
    if (end - begin > limit_) {
        notify(out, Notice{.kind = Notice::Kind::TooLarge, .id = frame.id, .limit = limit_, .keyword = frame.keyword});
        return;
    }
    try {
        const std::string_view trimmed = Trim(textOf(begin, end));
        if (trimmed.size() >= shareFrom) {
            // Handed over where it lies: the assembly writes no byte of it again.
            const auto at = static_cast<std::size_t>(trimmed.data() - text_.data());
            out.answers.push_back(text_.share(at, at + trimmed.size()));
        } else {
            // A short answer is copied, so that it keeps no large buffer alive.
            out.answers.emplace_back(std::string(trimmed));
        }
    } catch (const std::bad_alloc&) {
        notify(out, Notice{.kind = Notice::Kind::OutOfMemory,
                           .id = frame.id,
                           .received = end - begin,
                           .keyword = frame.keyword});
    }
}

void AnswerAssembler::forgetFrames()
{
    frames_.clear();
    trailing_ = {};
    beforePrev_ = {};
    waitFrame_ = {};
    splitAt_ = npos;
    state_ = State::Idle;
}

void AnswerAssembler::becomeIdleAfter(const Line& line)
{
    // What follows is read as text before a start is; the line may begin one.
    state_ = State::Idle;
    prev_ = line;
    prev_.fits = line.end - line.begin <= maxIdentifier;
    prev_.closes = {};
    prev_.split = npos;
    prev_.pauseAt = npos;
    prev_.wholeLetGo = false;
}

void AnswerAssembler::atReadEnd(Fed& out)
{
    waiting_ = Waiting::Nothing;
    const bool unfinished = overlong_ || lineStart_ < text_.size();
    switch (state_) {
    case State::Pending:
    case State::PendingWithCandidates:
    case State::Cancelled:
        if (unfinished) {
            const Closes closes = !overlong_ && text_.size() - lineStart_ <= maxIdentifier
                                      ? closerOf(lineStart_, text_.size())
                                      : Closes{};
            if (closes.any()) {
                // Rule 13.
                if (splitAt_ == npos) {
                    splitAt_ = text_.size();
                    splitCloses_ = closes;
                }
                waiting_ = Waiting::CloserBreak;
                waitFrame_ = closes;
            } else if (trailing_.any()) {
                waiting_ = Waiting::AfterCloser; // rule 14
            }
            return;
        }
        if (trailing_.any()) {
            // Rule 12.
            const bool held = trailing_.last;
            completeAtReadEnd(trailing_.closes, trailing_.end, held ? prev_.begin : lineStart_, out);
            if (held) {
                becomeIdleAfter(prev_);
                state_ = State::HeldCloser;
            } else {
                prev_ = {};
            }
        }
        return;
    case State::Idle:
    case State::HeldCloser:
        if (unfinished)
            waiting_ = Waiting::UnfinishedIdle; // rule 14
        return;
    case State::HeldThenKeyword:
    case State::PausedCloser: return;
    }
}

AnswerAssembler::Fed AnswerAssembler::completeWaiting()
{
    Fed out;
    const Waiting waiting = waiting_;
    waiting_ = Waiting::Nothing;
    switch (waiting) {
    case Waiting::Nothing: return out;
    case Waiting::UnfinishedIdle: markPause(); return out;
    case Waiting::CloserBreak: {
        // Rule 15: the line is held on; its late break ends it as the closing line it was.
        const bool skipped = state_ == State::Cancelled;
        const auto waited = static_cast<std::size_t>(waitFrame_.frame);
        pausedKeyword_ = waitFrame_.any() && waited < frames_.size() ? frames_[waited].keyword : Keyword::None;
        completeAtReadEnd(waitFrame_, text_.size(), lineStart_, out);
        prev_ = {};
        // A skipped answer's closing line is held on all the same, or what comes next
        // would go on with it; nothing was handed over that more of it could have cut.
        state_ = State::PausedCloser;
        pausedSkipped_ = skipped;
        break;
    }
    case Waiting::AfterCloser:
        // Rule 16.
        completeAtReadEnd(trailing_.closes, trailing_.end, lineStart_, out);
        prev_ = {};
        markPause();
        break;
    }
    compact();
    return out;
}

void AnswerAssembler::markPause()
{
    // Rule 17: only the last pause counts.
    if (overlong_) {
        // What came before is let go of already: only the part after can be an identifier.
        overlong_ = overlongNonBlank_ = false;
        wholeLetGo_ = true;
        beforePause_.clear();
        lineStart_ = text_.size();
    } else if (wholeLetGo_) {
        // More came before this pause than is held.
        beforePause_.clear();
    }
    pauseAt_ = text_.size();
}

void AnswerAssembler::cancel()
{
    if (!pending())
        return;
    while (frames_.size() > 1)
        forget(static_cast<int>(frames_.size()) - 1);
    state_ = State::Cancelled;
    // What the pause would complete may have been a candidate's.
    if ((waiting_ == Waiting::CloserBreak && !waitFrame_.any()) || waiting_ == Waiting::AfterCloser)
        waiting_ = trailing_.any() ? Waiting::AfterCloser : Waiting::Nothing;
    compact();
}

} // namespace protocol
