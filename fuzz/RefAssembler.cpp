// The rules of protocol/AnswerAssembler.h, numbered as there, as the reference form
// applies them to every line that has arrived (RefAssembler.h).
#include "RefAssembler.h"

namespace fuzz::ref {

void RefAssembler::add(char c, Out& out)
{
    // A CR has already ended its line, so the LF after it only joins that line's break. "1\r\n" is
    // thus one line with the break "\r\n", and endLine() runs once for it, at the CR.
    if (c == '\n' && afterCr_) {
        lines_.back().brk += c;
        afterCr_ = false;
        return;
    }
    afterCr_ = c == '\r';
    // A new line is made only when its first byte arrives, so text that stops right after a break
    // leaves no unfinished line behind. A break on its own still makes an empty line and ends it
    // at once.
    if (lines_.empty() || lines_.back().ended())
        lines_.emplace_back();
    if (c == '\r' || c == '\n') {
        lines_.back().brk = std::string(1, c);
        endLine(lines_.size() - 1, out);
    } else {
        lines_.back().text += c;
    }
}

// A blank line is never reported as too long, nor is an indented line inside an answer, since
// neither is taken there as an identifier.
bool RefAssembler::tooLong(std::size_t i) const
{
    const std::string& t = lines_[i].text;
    return t.size() > maxId && !blank(t) && !(inAnswer() && indented(t));
}

RefAssembler::Closes RefAssembler::closerOf(const std::string& text) const
{
    // Searches from the newest frame back, so when two frames have the same identifier the inner
    // one is closed.
    for (std::size_t i = frames_.size(); i-- > 0;) {
        if (frames_[i].id == text)
            return {static_cast<int>(i), false};
        // Without the altOffset test, the empty alt of a frame that has no second reading would
        // match an empty line.
        if (frames_[i].altOffset != npos && frames_[i].alt == text)
            return {static_cast<int>(i), true};
    }
    return {};
}

void RefAssembler::endLine(std::size_t i, Out& out)
{
    Line& line = lines_[i];
    // A split counts only if more text followed it in the same line. If the line ended right
    // there, the whole line is the closer and needs no split.
    if (line.split != npos && (line.split >= line.text.size() || !inAnswer()))
        line.split = npos;
    switch (state_) {
    case S::PausedCloser:
        state_ = S::HeldCloser;
        prev_ = i;
        return;
    case S::HeldCloser:
        if (isKeyword(line.text)) {
            // A keyword line that repeats the held line is not taken as its keyword: after a held
            // "ROUTE", a second "ROUTE" just becomes prev_. The first case of keywordLineInside()
            // ends the same way.
            state_ = prev_ != npos && lines_[prev_].text == line.text ? S::Idle : S::HeldThenKeyword;
            if (state_ == S::HeldThenKeyword)
                held_ = prev_;
            prev_ = i;
            return;
        }
        state_ = S::Idle;
        idleLine(i, out);
        return;
    case S::HeldThenKeyword:
        state_ = S::Idle;
        // Two keyword lines after the held line make the first of them the identifier: "12",
        // "RCT", "ROUTE" starts an answer named "RCT". With any other third line, "12" is the
        // identifier and that line is the first of the body.
        if (isKeyword(line.text)) {
            start(prev_, 0, i);
            return;
        } else {
            const std::size_t keyword = prev_;
            start(held_, 0, keyword);
            pendingLine(i, out);
            return;
        }
    case S::Idle: idleLine(i, out); return;
    default: pendingLine(i, out); return;
    }
}

// prev_ is the line that a following keyword line would take as its identifier. A keyword line
// that starts nothing becomes prev_ itself, so it can still name the next answer.
void RefAssembler::idleLine(std::size_t i, Out& out)
{
    if (isKeyword(lines_[i].text) && prev_ != npos && startFromIdle(prev_, i, out))
        return;
    prev_ = i;
}

// Rules 3 and 4.
bool RefAssembler::startFromIdle(std::size_t s, std::size_t keyword, Out& out)
{
    const Line& line = lines_[s];
    // An identifier line may have two readings, whole or from pauseAt on. For "7124" with pauseAt
    // 1, the frame gets id "7124", alt "124" and beforePause "7", and either text can close it. If
    // the whole line is over maxId, only the part is used and partOnly is set.
    const bool wholeOk = line.text.size() <= maxId && !blank(line.text);
    const std::size_t p = line.pauseAt;
    const bool partOk =
        p != npos && p > 0 && p < line.text.size() && line.text.size() - p <= maxId && !blank(line.text.substr(p));
    if (!wholeOk && !partOk) {
        if (tooLong(s))
            out.notices.push_back(notice(Kind::LongIdentifier, Keyword::None, {}, {}, maxId));
        return false;
    }
    const std::string before = partOk ? line.text.substr(0, p) : std::string();
    start(s, wholeOk ? 0 : p, keyword);
    Frame& f = frames_[0];
    if (wholeOk && partOk) {
        f.altOffset = p;
        f.alt = line.text.substr(p);
    }
    if (partOk)
        f.beforePause = before.size() <= maxId ? before : std::string();
    f.partOnly = !wholeOk;
    return true;
}

void RefAssembler::pendingLine(std::size_t i, Out& out)
{
    Line& line = lines_[i];
    if (line.text.size() <= maxId)
        line.closes = closerOf(line.text);
    if (isKeyword(line.text) && keywordLineInside(i, out))
        return;
    const Line& pl = lines_[prev_];
    // Two lines in a row closed the same frame and no keyword followed, so the second is the real
    // end and the first belongs to the body. The current line is then read again as an idle one.
    if (state_ == S::PendingWithCandidates && !isKeyword(line.text) && pl.closes.any() &&
        beforePrev_.frame == pl.closes.frame) {
        // Rule 11.
        const std::size_t closer = prev_;
        complete(pl.closes, closer, pl.text.size(), out);
        becomeIdleAfter(closer);
        idleLine(i, out);
        return;
    }
    // A closer is recorded in its frame one line late, when the line after it has been seen. For
    // "12", "7", "RCT" it is recorded at "7", so that at "RCT" rule 8 can end the answer at "12"
    // and start one named "7".
    if (pl.closes.any()) {
        frames_[static_cast<std::size_t>(pl.closes.frame)].closerLine = prev_;
        frames_[static_cast<std::size_t>(pl.closes.frame)].closerAlt = pl.closes.alt;
    }
    // trailing_ keeps the last closer as long as only blank lines follow it; atReadEnd() completes
    // the answer from it.
    if (line.closes.any())
        trailing_ = {line.closes, i};
    else if (trailing_.any() && !blank(line.text))
        trailing_ = {};
    beforePrev_ = pl.closes;
    prev_ = i;
}

bool RefAssembler::keywordLineInside(std::size_t i, Out& out)
{
    const Line& line = lines_[i];
    const Line& pl = lines_[prev_];
    if (line.closes.any() && pl.closes.frame == line.closes.frame) {
        // Rule 7.
        const std::size_t closer = prev_;
        complete(pl.closes, closer, lines_[closer].text.size(), out);
        becomeIdleAfter(i);
        return true;
    }
    const bool anyCloser =
        std::any_of(frames_.begin(), frames_.end(), [](const Frame& f) { return f.closerLine != npos; });
    if (!line.closes.any() && pl.split != npos && pl.splitCloses.any() && !anyCloser) {
        // Rule 9.
        const std::string rest = pl.text.substr(pl.split);
        if (rest.size() <= maxId && !indented(rest) && !blank(rest)) {
            // Both are copied first because complete() resets every split. With identifier "12"
            // and a line "127" split at 2, the old answer ends after "12" and the new one is named
            // "7".
            const std::size_t s = prev_, at = pl.split;
            complete(pl.splitCloses, s, at, out);
            start(s, at, i);
            return true;
        }
    }
    if (state_ == S::PendingWithCandidates && frames_.back().keywordLine == prev_ && frames_.back().idCloses >= 0 &&
        !pl.text.empty()) {
        // Rule 7: a closing line, then two keyword lines.
        const Frame c = frames_.back();
        // Rule 10 took the closing line as a candidate's identifier, and the second keyword line
        // shows that it was a closer. The candidate goes first; it is the last frame, so the index
        // in idCloses stays right.
        const std::size_t s = prev_;
        forget(static_cast<int>(frames_.size()) - 1);
        complete({c.idCloses, false}, c.line, lines_[c.line].text.size(), out);
        start(s, 0, i);
        return true;
    }
    // A keyword line that also closes a frame counts as a keyword only if the line before prev_
    // closed that same frame. With identifier "ROUTE", the lines "ROUTE", "7", "ROUTE" end one
    // answer and start "7"; otherwise the line is just a closer.
    const bool closesOk = !line.closes.any() || beforePrev_.frame == line.closes.frame;
    if (closesOk && !pl.keywordOf && fits(prev_) && !indented(pl.text) && !blank(pl.text)) {
        for (std::size_t f = 0; f < frames_.size(); ++f) {
            if (frames_[f].closerLine == npos)
                continue;
            // Rule 8.
            const std::size_t s = prev_;
            complete({static_cast<int>(f), frames_[f].closerAlt}, frames_[f].closerLine,
                     lines_[frames_[f].closerLine].text.size(), out);
            start(s, 0, i);
            return true;
        }
        if (state_ != S::Cancelled) {
            // Rule 10.
            if (frames_.size() > AnswerAssembler::maxCandidates)
                forget(1);
            // Built after forget(1), which drops the oldest candidate but keeps frame 0, the
            // answer itself. That call renumbers pl.closes, so reading idCloses earlier could name
            // the wrong frame.
            Frame c;
            c.line = prev_;
            c.id = pl.text;
            c.keyword = keywordNamed(UpperCase(lines_[i].text));
            c.keywordLine = i;
            c.idCloses = pl.closes.alt ? -1 : pl.closes.frame;
            frames_.push_back(c);
            state_ = S::PendingWithCandidates;
            trailing_ = {};
            beforePrev_ = {};
            lines_[prev_].closes = {};
            lines_[i].keywordOf = true;
            lines_[i].closes = {};
            prev_ = i;
            return true;
        }
    }
    if (closesOk && tooLong(prev_) && state_ != S::Cancelled)
        out.notices.push_back(notice(Kind::LongIdentifier, Keyword::None, {}, {}, maxId));
    return false;
}

// Frames are referred to by index, so each stored index must be corrected after the erase. For
// forget(1), a reference to 1 becomes none and 3 becomes 2.
void RefAssembler::forget(int frame)
{
    frames_.erase(frames_.begin() + frame);
    const auto fix = [frame](Closes& c) {
        if (c.frame == frame)
            c = {};
        else if (c.frame > frame)
            --c.frame;
    };
    for (Line& l : lines_) {
        fix(l.closes);
        fix(l.splitCloses);
    }
    fix(beforePrev_);
    fix(trailing_.closes);
    fix(waitFrame_);
    for (Frame& f : frames_) {
        if (f.idCloses == frame)
            f.idCloses = -1;
        else if (f.idCloses > frame)
            --f.idCloses;
    }
}

void RefAssembler::start(std::size_t s, std::size_t offset, std::size_t keyword)
{
    frames_.clear();
    Frame f;
    f.line = s;
    f.offset = offset;
    f.id = lines_[s].text.substr(offset);
    f.keyword = keywordNamed(UpperCase(lines_[keyword].text));
    frames_.push_back(f);
    state_ = S::Pending;
    trailing_ = {};
    beforePrev_ = {};
    // The keyword line must not serve as an identifier, a closer or a split line of the answer it
    // has just opened, even if its text fits.
    lines_[keyword].keywordOf = true;
    lines_[keyword].closes = {};
    lines_[keyword].split = npos;
    prev_ = keyword;
}

// The frame's answer, up to `size` bytes of line `last`; its notices first.
void RefAssembler::complete(Closes closes, std::size_t last, std::size_t size, Out& out)
{
    if (state_ != S::Cancelled && closes.any()) {
        const auto index = static_cast<std::size_t>(closes.frame);
        // Closing an inner frame means the outer ones never got their closer. If frame 2 closes,
        // frame 0 is reported as cut short by 1, and 1 by 2.
        for (std::size_t j = 0; j < index; ++j)
            out.notices.push_back(notice(Kind::CutShort, frames_[j].keyword, frames_[j].id, frames_[j + 1].id));
        const Frame& f = frames_[index];
        if (index == 0 && (closes.alt || f.partOnly))
            out.notices.push_back(notice(Kind::BeforePause, f.keyword, closes.alt ? f.alt : f.id, f.beforePause));
        const std::size_t offset = closes.alt ? f.altOffset : f.offset;
        std::string text;
        // `size` counts from the start of the line, not from the offset, hence the subtraction
        // when the answer lies in one line. In the other case the breaks are kept as they arrived,
        // except the closer's own.
        if (last == f.line) {
            text = lines_[last].text.substr(offset, size - offset);
        } else {
            text = lines_[f.line].text.substr(offset) + lines_[f.line].brk;
            for (std::size_t k = f.line + 1; k < last; ++k)
                text += lines_[k].text + lines_[k].brk;
            text += lines_[last].text.substr(0, size);
        }
        if (text.size() > limit_)
            out.notices.push_back(notice(Kind::TooLarge, f.keyword, f.id, {}, limit_));
        else
            out.answers.push_back(fuzz::trimmed(text));
    }
    frames_.clear();
    trailing_ = {};
    beforePrev_ = {};
    waitFrame_ = {};
    state_ = S::Idle;
    // These marks hold indices into the frames just cleared; left in place, they would point at
    // frames of the next answer. prev_ is not touched, so the caller sets it where it must change.
    for (Line& l : lines_) {
        l.closes = {};
        l.splitCloses = {};
        l.split = npos;
    }
}

void RefAssembler::becomeIdleAfter(std::size_t line)
{
    state_ = S::Idle;
    prev_ = line;
    // Without its pause, the line can name the next answer only as a whole.
    lines_[line].pauseAt = npos;
}

void RefAssembler::dropIfTooLarge(Out& out)
{
    if (!pending() || answerSize() <= limit_)
        return;
    out.notices.push_back(notice(Kind::TooLarge, frames_[0].keyword, frames_[0].id, {}, limit_));
    const std::size_t last = prev_;
    complete({}, 0, 0, out); // no frame: nothing handed over, the frames cleared
    becomeIdleAfter(last);
}

void RefAssembler::decideEarly()
{
    // Rule 2, decided as soon as the line after the keyword line cannot be one.
    if (state_ == S::HeldThenKeyword && unfinished() && lines_.back().text.size() > longestKeyword) {
        // The state is then the one endLine() would reach, so when the long line ends it goes to
        // pendingLine() as body text.
        const std::size_t keyword = prev_;
        start(held_, 0, keyword);
    }
}

void RefAssembler::atReadEnd(Out& out)
{
    waiting_ = W::Nothing;
    if (inAnswer()) {
        if (unfinished()) {
            Line& u = lines_.back();
            const Closes c = u.text.size() <= maxId ? closerOf(u.text) : Closes{};
            if (c.any()) {
                // Rule 13.
                if (u.split == npos) {
                    // Only the first pause on a closer is kept as the split; later reads that end
                    // in the same line do not move it.
                    u.split = u.text.size();
                    u.splitCloses = c;
                }
                waiting_ = W::CloserBreak;
                waitFrame_ = c;
            } else if (trailing_.any()) {
                waiting_ = W::AfterCloser;
            }
            return;
        }
        if (trailing_.any()) {
            // Rule 12.
            const bool held = trailing_.line == prev_;
            const std::size_t last = trailing_.line;
            complete(trailing_.closes, last, lines_[last].text.size(), out);
            if (held) {
                becomeIdleAfter(last);
                // Must come after becomeIdleAfter(), which sets the state to Idle.
                state_ = S::HeldCloser;
            } else {
                prev_ = npos;
            }
        }
        return;
    }
    if ((state_ == S::Idle || state_ == S::HeldCloser) && unfinished())
        waiting_ = W::UnfinishedIdle;
}

} // namespace fuzz::ref
