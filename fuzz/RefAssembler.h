/*
 * Feeds a stream in pieces to a plain model of the assembler and returns the answers and notices
 * that each step yields. feed() cuts a read at its first NUL, adds the rest a character at a time
 * to lines_, then applies the size limit and, when the read ends, the rules for a read's end. A
 * decision that has to wait for a pause is left in waiting_, and completeWaiting() settles it.
 * Frames, closers and the trailing closer refer to lines_ and frames_ by index, so whatever
 * shortens frames_ must also clear the indices past its new end, as cancel() does.
 */
#pragma once
// The reference form of answer assembly that the assembler's fuzz target holds
// protocol/AnswerAssembler.h to: it keeps every line of the stream and applies the
// rules of that header to them as they are written there, numbered as there. Slow
// and plain, so that it can be right by inspection.
#include "FuzzCheck.h"

#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"
#include "protocol/Text.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz::ref {

using namespace protocol;

using Notice = AnswerAssembler::Notice;
using Kind = Notice::Kind;
constexpr std::size_t maxId = AnswerAssembler::maxIdentifier;
constexpr std::size_t npos = std::string::npos;

inline Notice notice(Kind kind, Keyword keyword, std::string id = {}, std::string by = {}, std::size_t limit = 0,
                     std::size_t received = 0)
{
    Notice n;
    n.kind = kind;
    n.keyword = keyword;
    n.id = std::move(id);
    n.by = std::move(by);
    n.limit = limit;
    n.received = received;
    return n;
}

// The line is upper-cased before the lookup, so "rct" is found like "RCT".
inline bool isKeyword(const std::string& line)
{
    return keywordNamed(UpperCase(line)) != Keyword::None;
}
inline bool blank(std::string_view text)
{
    return Trim(text).empty();
}
// Looks at the first character alone; an empty text is not indented.
inline bool indented(std::string_view text)
{
    return !text.empty() && (text[0] == '\t' || text[0] == ' ');
}

// The rules of the header, numbered as there, over every line that has arrived.
class RefAssembler {
public:
    struct Out {
        std::vector<std::string> answers;
        std::vector<Notice> notices;
    };

    explicit RefAssembler(std::size_t limit) : limit_(limit) {}

    Out feed(std::string_view chunk, bool readEnds)
    {
        Out out;
        if (!readCut_) {
            const std::size_t nul = chunk.find('\0');
            // With no NUL, nul is npos and substr takes the whole chunk. For "AB\0CD" only "AB" is
            // added, and readCut_ then skips the rest of the read, later slices included.
            const std::string_view text = chunk.substr(0, nul);
            // The answer was completed on a closer whose break had not come. A break or a NUL now
            // would still end that line, but any other character shows that the line went on.
            if (state_ == S::PausedCloser && !chunk.empty() && chunk[0] != '\r' && chunk[0] != '\n' &&
                chunk[0] != '\0') {
                if (!pausedSkipped_)
                    out.notices.push_back(notice(Kind::Continued, pausedKeyword_, lines_.back().text));
                // Marking the line dropped ends it without a break, so what follows becomes a line
                // of its own. prev_ is reset so that it no longer refers to an earlier line.
                lines_.back().dropped = true;
                state_ = S::Idle;
                prev_ = npos;
            }
            for (char c : text)
                add(c, out);
            if (nul != npos) {
                readCut_ = true;
                // A NUL also ends the line it falls in. The line gets "\n" as its break, because
                // an empty brk would leave it unfinished.
                if (unfinished()) {
                    lines_.back().brk = "\n";
                    afterCr_ = false;
                    endLine(lines_.size() - 1, out);
                }
            }
            dropIfTooLarge(out);
            decideEarly();
        }
        if (readEnds) {
            // Cleared only where the read ends: a NUL cuts the rest of its own read and nothing of
            // the next.
            readCut_ = false;
            atReadEnd(out);
            decideEarly();
        }
        return out;
    }

    Out completeWaiting()
    {
        Out out;
        // The wait is taken and cleared first, so a call with nothing waiting changes nothing and
        // returns an empty Out.
        const W w = waiting_;
        waiting_ = W::Nothing;
        if (w == W::UnfinishedIdle) {
            lines_.back().pauseAt = lines_.back().text.size();
        } else if (w == W::CloserBreak) {
            // Read before state_ becomes PausedCloser below. feed() needs it later, since a
            // skipped answer gives no Continued notice when its closer line goes on.
            const bool skipped = state_ == S::Cancelled;
            const std::size_t last = lines_.size() - 1;
            if (waitFrame_.any())
                pausedKeyword_ = frames_[static_cast<std::size_t>(waitFrame_.frame)].keyword;
            // The closer's break has not arrived, so the size passed is that of the line's text
            // alone.
            complete(waitFrame_, last, lines_[last].text.size(), out);
            prev_ = npos;
            state_ = S::PausedCloser;
            pausedSkipped_ = skipped;
        } else if (w == W::AfterCloser) {
            complete(trailing_.closes, trailing_.line, lines_[trailing_.line].text.size(), out);
            prev_ = npos;
            // Records how much of the last line had arrived when the pause passed.
            lines_.back().pauseAt = lines_.back().text.size();
        }
        return out;
    }

    void cancel()
    {
        if (!pending())
            return;
        // Only the outermost frame outlives a cancel. Each reference to a higher frame is reset
        // below: a closes.frame of 2 becomes -1, while 0 stays and can still end the cancelled
        // answer.
        frames_.resize(1);
        for (Line& l : lines_) {
            if (l.closes.frame > 0)
                l.closes = {};
            if (l.splitCloses.frame > 0)
                l.splitCloses = {};
        }
        if (beforePrev_.frame > 0)
            beforePrev_ = {};
        if (trailing_.closes.frame > 0)
            trailing_ = {};
        state_ = S::Cancelled;
        // Must follow the reset of trailing_, which decides the outcome. A wait on the outermost
        // frame's own closer stays; a wait on a candidate's closer falls back to the trailing
        // closer if one is left, else it ends.
        if ((waiting_ == W::CloserBreak && waitFrame_.frame > 0) || waiting_ == W::AfterCloser)
            waiting_ = trailing_.any() ? W::AfterCloser : W::Nothing;
    }

    void clear() { *this = RefAssembler(limit_); }

    bool pending() const { return state_ == S::Pending || state_ == S::PendingWithCandidates; }
    bool cancelled() const { return state_ == S::Cancelled; }
    bool awaitsBreak() const { return waiting_ != W::Nothing; }
    std::string answerId() const { return pending() ? frames_[0].id : std::string(); }
    std::string answerText() const
    {
        if (!pending())
            return {};
        const Frame& f = frames_[0];
        // The first line counts from the frame's offset, later lines in full. Breaks are added as
        // they arrived, so the text is the stream's own.
        std::string text = lines_[f.line].text.substr(f.offset) + lines_[f.line].brk;
        for (std::size_t i = f.line + 1; i < lines_.size(); ++i)
            text += lines_[i].text + lines_[i].brk;
        return text;
    }

private:
    // The length answerText() would have, without building it. With an offset of 1, the line "xAB"
    // and CR LF give 5 - 1 = 4. It reads frames_[0] unchecked, so there must be a frame.
    std::size_t answerSize() const
    {
        const Frame& f = frames_[0];
        std::size_t size = 0;
        for (std::size_t i = f.line; i < lines_.size(); ++i)
            size += lines_[i].text.size() + lines_[i].brk.size();
        return size - f.offset;
    }

    enum class S { Idle, HeldCloser, HeldThenKeyword, PausedCloser, Pending, PendingWithCandidates, Cancelled };
    enum class W { Nothing, CloserBreak, AfterCloser, UnfinishedIdle };
    // The frame a line closes, as an index into frames_; 0 is the outermost answer and -1 means
    // none.
    struct Closes {
        int frame = -1;
        bool alt = false;
        bool any() const { return frame >= 0; }
    };
    // The break is kept apart from the text, so sizes and comparisons of text leave it out. An
    // empty brk means that no break has come yet.
    struct Line {
        std::string text, brk;
        bool dropped = false; // its characters went on after the pause: a line of its own follows
        bool keywordOf = false;
        Closes closes;
        std::size_t pauseAt = npos, split = npos;
        Closes splitCloses;
        bool ended() const { return !brk.empty() || dropped; }
    };
    // An answer begun at a line and an offset into its text. frames_[0] is the answer that
    // answerId() and answerText() report; those above it are candidates inside it.
    struct Frame {
        std::size_t line = 0, offset = 0;
        std::string id, alt;
        Keyword keyword = Keyword::None;
        std::size_t altOffset = npos;
        std::string beforePause;
        bool partOnly = false;
        std::size_t closerLine = npos;
        bool closerAlt = false;
        // A candidate: its keyword line, and the frame its identifier line closed.
        std::size_t keywordLine = npos;
        int idCloses = -1;
    };
    // A closer that may still end the answer although lines have followed it; line has a meaning
    // only while any() holds.
    struct Trailing {
        Closes closes;
        std::size_t line = npos;
        bool any() const { return closes.any(); }
    };

    bool unfinished() const { return !lines_.empty() && !lines_.back().ended(); }
    // Unlike pending(), this holds for a cancelled answer too, whose lines still arrive until it
    // ends.
    bool inAnswer() const { return pending() || state_ == S::Cancelled; }

    // The rules, as each line and each read end applies them (RefAssembler.cpp).
    void add(char c, Out& out);
    // The limit is inclusive: a text of exactly maxId characters fits.
    bool fits(std::size_t i) const { return lines_[i].text.size() <= maxId; }
    bool tooLong(std::size_t i) const;
    Closes closerOf(const std::string& text) const;
    void endLine(std::size_t i, Out& out);
    void idleLine(std::size_t i, Out& out);
    bool startFromIdle(std::size_t s, std::size_t keyword, Out& out);
    void pendingLine(std::size_t i, Out& out);
    bool keywordLineInside(std::size_t i, Out& out);
    void forget(int frame);
    void start(std::size_t s, std::size_t offset, std::size_t keyword);
    void complete(Closes closes, std::size_t last, std::size_t size, Out& out);
    void becomeIdleAfter(std::size_t line);
    void dropIfTooLarge(Out& out);
    void decideEarly();
    void atReadEnd(Out& out);

    std::size_t limit_;
    std::vector<Line> lines_;
    // readCut_ lasts from a NUL to the end of its read, across the calls to feed() that make up
    // the read.
    bool afterCr_ = false, readCut_ = false;
    S state_ = S::Idle;
    bool pausedSkipped_ = false;
    Keyword pausedKeyword_ = Keyword::None; // PausedCloser: the keyword of the answer completed
    W waiting_ = W::Nothing;
    // The closer that a CloserBreak wait is about; an AfterCloser wait uses trailing_ instead.
    Closes waitFrame_;
    std::vector<Frame> frames_;
    // Indices into lines_, npos when there is no such line.
    std::size_t prev_ = npos, held_ = npos;
    Closes beforePrev_;
    Trailing trailing_;
};

} // namespace fuzz::ref
