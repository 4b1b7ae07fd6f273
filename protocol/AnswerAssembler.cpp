#include "AnswerAssembler.h"

#include "BreakScanner.h"
#include "LargePages.h"
#include "Text.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace protocol {

namespace {

// "IMGFRGPS", the longest keyword.
constexpr std::size_t maxKeyword = 8;
// A pending answer is appended and scanned a slice at a time, so it outgrows its
// limit by one slice at most before it is dropped.
constexpr std::size_t pendingSlice = std::size_t(1) << 20;
// While idle a slice is appended only to be let go again but for its tail; small
// slices keep the buffer small.
constexpr std::size_t idleSlice = std::size_t(16) << 10;

bool isKeyword(const char* p, std::size_t n)
{
    if (n < 3 || n > maxKeyword)
        return false;
    // Upper-casing by the code page makes a Latin capital of no other byte, so folding
    // the Latin letters matches what dispatch compares.
    char upper[maxKeyword];
    for (std::size_t i = 0; i < n; ++i)
        upper[i] = (p[i] >= 'a' && p[i] <= 'z') ? static_cast<char>(p[i] - ('a' - 'A')) : p[i];
    const std::string_view k(upper, n);
    return k == "RCT" || k == "RCTH" || k == "ROUTE" || k == "IMGFRGPS";
}

bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// What a tree line's level is counted in.
bool isIndent(char c)
{
    return c == '\t' || c == ' ';
}

} // namespace

AnswerAssembler::Fed AnswerAssembler::feed(std::string_view chunk)
{
    Fed out;
    if (paused_ && !chunk.empty() && chunk.front() != '\0' && chunk.front() != '\r' && chunk.front() != '\n') {
        // The line the pause took for a closing line goes on: the answer handed over
        // may have been cut short. What comes now is only idle text.
        out.notices.push_back(continuedText(text_));
        paused_ = false;
        text_.clear();
        lineStart_ = 0;
        prev_ = {};
    }
    // The NUL that ends the stream's part of the chunk is found by the scan for breaks,
    // so each byte is looked at once.
    bool cut = false;
    for (std::size_t at = 0; at < chunk.size();) {
        const std::size_t n = std::min(chunk.size() - at, pending_ ? pendingSlice : idleSlice);
        const std::size_t from = text_.size();
        if (pending_)
            makeRoom(n);
        text_.append(chunk.data() + at, n);
        at += n;
        cut = scan(from, out);
        if (cut || at == chunk.size())
            break;
        if (chunk[at] == '\0') {
            cut = true;
            break;
        }
        dropIfTooLarge(out);
        compact();
    }
    endRead(cut, out);
    return out;
}

char* AnswerAssembler::readInto(std::size_t n)
{
    reading_ = true;
    if (!pending_ || text_.size() + n > std::max(text_.capacity(), limit_ + pendingSlice)) {
        // Idle text is mostly let go of, and a read that would take a pending answer
        // past its bound must not make the buffer grow: such a read is fed from a
        // buffer of its own, slice by slice, as a chunk.
        aside_ = true;
        readAside_.resize(n);
        return readAside_.data();
    }
    aside_ = false;
    makeRoom(n);
    readFrom_ = text_.size();
    // std::string gives no room that is not written first: the read overwrites these
    // zeros while they are still in the cache.
    text_.resize(readFrom_ + n);
    return text_.data() + readFrom_;
}

AnswerAssembler::Fed AnswerAssembler::feedRead(std::size_t got)
{
    if (!reading_)
        return feed({});
    reading_ = false;
    if (aside_) {
        readAside_.resize(std::min(got, readAside_.size()));
        Fed out = feed(readAside_);
        if (readAside_.capacity() > 4 * idleSlice)
            std::string().swap(readAside_);
        return out;
    }
    text_.resize(readFrom_ + std::min(got, text_.size() - readFrom_));
    unscanned_ = text_.size() - readFrom_;
    Fed out;
    bool cut = false;
    while (unscanned_ > 0) {
        // As feed() would have appended it, a slice at a time.
        const std::size_t from = text_.size() - unscanned_;
        unscanned_ -= std::min(unscanned_, pendingSlice);
        cut = scan(from, out);
        if (cut || unscanned_ == 0)
            break;
        if (text_[text_.size() - unscanned_] == '\0') {
            text_.resize(text_.size() - unscanned_);
            unscanned_ = 0;
            cut = true;
            break;
        }
        dropIfTooLarge(out);
        if (!pending_) {
            feedUnscanned(out);
            return out;
        }
        compact();
    }
    endRead(cut, out);
    return out;
}

void AnswerAssembler::feedUnscanned(Fed& out)
{
    // Idle text is let go of but for a tail, slice by slice: fed as a chunk of its
    // own, it is copied once rather than moved along at every slice.
    const std::string rest(text_, text_.size() - unscanned_);
    text_.resize(text_.size() - unscanned_);
    unscanned_ = 0;
    compact();
    Fed more = feed(rest);
    std::move(more.answers.begin(), more.answers.end(), std::back_inserter(out.answers));
    std::move(more.notices.begin(), more.notices.end(), std::back_inserter(out.notices));
}

void AnswerAssembler::endRead(bool cut, Fed& out)
{
    if (cut)
        endCutLine(out);
    dropIfTooLarge(out);
    completeAtReadEnd(out);
    compact();
}

void AnswerAssembler::makeRoom(std::size_t n)
{
    const std::size_t needed = text_.size() + n;
    if (needed <= text_.capacity() || needed <= pendingSlice)
        return;
    // An answer past its first slice may be a national tree: the buffer is reserved
    // at once for the largest answer there can be. Only the pages the answer fills are
    // ever touched, nothing it holds is copied again as it grows, and no buffer it
    // outgrew is left behind in the allocator while the answer is handled.
    text_.reserve(std::max(needed, limit_ + pendingSlice));
    if (text_.capacity() >= ownMappingFrom)
        adviseLargePages(text_.data() + largePagesFrom, text_.capacity() - largePagesFrom);
}

bool AnswerAssembler::awaitsBreak() const
{
    return pending_ && splitAt_ == text_.size();
}

AnswerAssembler::Fed AnswerAssembler::completeWaiting()
{
    Fed out;
    if (!awaitsBreak())
        return out;
    std::string line(text_, lineStart_);
    complete(text_.size(), out);
    // The line is held on: its late break ends it as the closing line it was.
    text_ = std::move(line);
    lineStart_ = 0;
    prev_ = {};
    paused_ = true;
    return out;
}

void AnswerAssembler::clear()
{
    pending_ = false;
    id_.clear();
    std::string().swap(text_);
    answerBegin_ = lineStart_ = 0;
    closerEnd_ = trailingEnd_ = splitAt_ = npos;
    prev_ = {};
    afterCr_ = overlong_ = overlongNonBlank_ = paused_ = reading_ = aside_ = false;
    std::string().swap(readAside_);
    unscanned_ = 0;
}

bool AnswerAssembler::scan(std::size_t from, Fed& out)
{
    const std::size_t size = text_.size() - unscanned_;
    const char* const t = text_.data();
    if (afterCr_ && from < size && t[from] != '\0') {
        afterCr_ = false;
        if (t[from] == '\n')
            lineStart_ = ++from;
    }
    // Nothing a line's end does moves the buffer, so one scanner serves the slice.
    BreakScanner breaks(t + from, t + size, BreakScanner::Nul::Stops);
    while (from < size) {
        const char* const brk = breaks.next(t + from);
        if (brk == t + size)
            break;
        const auto end = static_cast<std::size_t>(brk - t);
        if (*brk == '\0') {
            text_.resize(end);
            unscanned_ = 0;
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
        endLine(lineStart_, end, out);
        lineStart_ = from = next;
    }
    return false;
}

bool AnswerAssembler::mayBeIdentifier(std::size_t begin, std::size_t end) const
{
    // Inside an answer an indented line is a tree line, never an identifier.
    return end - begin <= maxIdentifier && !(pending_ && begin < end && isIndent(text_[begin]));
}

void AnswerAssembler::endLine(std::size_t begin, std::size_t end, Fed& out)
{
    const char* const t = text_.data();
    const bool overlong = overlong_;
    const std::size_t length = overlong ? npos : end - begin;
    overlong_ = false;
    const bool closed = paused_;
    const bool isId = pending_ && length == id_.size() && std::memcmp(t + begin, id_.data(), length) == 0;
    std::size_t split = npos;
    if (paused_ || splitAt_ != npos) {
        paused_ = false;
        split = pending_ && splitAt_ < end ? splitAt_ : npos;
        splitAt_ = npos;
    }
    if (isKeyword(t + begin, length) && endKeywordLine(begin, end, isId, out))
        return;
    bool tooLong = false;
    if (overlong || length > maxIdentifier) {
        const std::size_t from = overlong ? 0 : begin;
        tooLong = (overlong && overlongNonBlank_) || std::any_of(t + from, t + end, [](char c) { return !isBlank(c); });
        tooLong = tooLong && (overlong || !pending_ || !isIndent(t[begin]));
        overlongNonBlank_ = false;
    }
    if (!pending_) {
        prev_ = {begin, end, length <= maxIdentifier, tooLong, false, closed, false, npos};
        return;
    }
    ++lines_;
    // The line before stops being a possible start: if it is a closing line, it is
    // where a start from here on ends the answer.
    if (prev_.isId)
        closerEnd_ = prev_.end;
    if (isId)
        trailingEnd_ = end;
    else if (trailingEnd_ != npos && std::any_of(t + begin, t + end, [](char c) { return !isBlank(c); }))
        trailingEnd_ = npos;
    // Whether it may be an identifier is only asked should a keyword line follow.
    prev_ = {begin, end, true, tooLong, isId, false, prev_.isId, split};
}

bool AnswerAssembler::endKeywordLine(std::size_t begin, std::size_t end, bool isId, Fed& out)
{
    const char* const t = text_.data();
    const std::size_t length = end - begin;
    if (pending_ && prev_.split != npos && !isId && mayBeIdentifier(prev_.split, prev_.end) &&
        !Trim(std::string_view(t + prev_.split, prev_.end - prev_.split)).empty()) {
        // The line a read ended inside went on to be the next answer's identifier:
        // the answer ended where the read did.
        take(prev_.split, out);
        startAnswer(prev_.split, prev_.end, begin, end);
        return true;
    }
    if (isId && prev_.isId) {
        // Two closing lines in a row, the second a keyword line: the first closes,
        // the second may be the next answer's identifier.
        take(prev_.end, out);
        goIdle();
        prev_ = {begin, end, mayBeIdentifier(begin, end), false, false, false, false, npos};
        return true;
    }
    const bool sameAsClosed =
        prev_.closed && prev_.end - prev_.begin == length && std::memcmp(t + prev_.begin, t + begin, length) == 0;
    if ((isId && !prev_.afterCloser) || sameAsClosed || !(prev_.mayStart || prev_.tooLong))
        return false;
    if (prev_.tooLong) {
        out.notices.push_back(longIdentifierText());
        return false;
    }
    const std::string_view line(t + prev_.begin, prev_.end - prev_.begin);
    if ((pending_ && !mayBeIdentifier(prev_.begin, prev_.end)) || Trim(line).empty())
        return false;
    // A pending answer with no closing line before this start was cut short: it is
    // dropped, never merged into the next.
    if (pending_) {
        if (closerEnd_ != npos)
            take(closerEnd_, out);
        else
            out.notices.push_back(cutShortText(id_, line));
    }
    startAnswer(prev_.begin, prev_.end, begin, end);
    return true;
}

void AnswerAssembler::startAnswer(std::size_t idBegin, std::size_t idEnd, std::size_t keywordBegin,
                                  std::size_t keywordEnd)
{
    pending_ = true;
    lines_ = 2;
    answerBegin_ = idBegin;
    id_.assign(text_, idBegin, idEnd - idBegin);
    closerEnd_ = trailingEnd_ = splitAt_ = npos;
    // The keyword line is line 1: never a start, and never a closing line.
    prev_ = {keywordBegin, keywordEnd, false, false, false, false, false, npos};
}

void AnswerAssembler::endCutLine(Fed& out)
{
    // The rest of the chunk after the NUL is lost, so the line it cut is over: the
    // next chunk begins a line of its own instead of lengthening this one.
    if (!overlong_ && lineStart_ == text_.size())
        return;
    text_.push_back('\n');
    endLine(lineStart_, text_.size() - 1, out);
    lineStart_ = text_.size();
}

void AnswerAssembler::dropIfTooLarge(Fed& out)
{
    if (!pending_ || text_.size() - unscanned_ - answerBegin_ <= limit_)
        return;
    out.notices.push_back(tooLargeText(limit_));
    // What follows is skipped as any text before a start is; the last line may be
    // the beginning of the next start.
    goIdle();
    // Idle, an indented line may be an identifier too.
    const char* const t = text_.data();
    prev_.tooLong = prev_.tooLong || (prev_.end - prev_.begin > maxIdentifier &&
                                      std::any_of(t + prev_.begin, t + prev_.end, [](char c) { return !isBlank(c); }));
    prev_.isId = prev_.afterCloser = false;
    prev_.split = npos;
    prev_.mayStart = prev_.end - prev_.begin <= maxIdentifier;
}

void AnswerAssembler::completeAtReadEnd(Fed& out)
{
    if (!pending_)
        return;
    if (lineStart_ != text_.size()) {
        // A closing line whose break has not arrived may still grow ("124" of a house
        // "1245"): the caller's pause decides, unless more comes first.
        const std::size_t unfinished = text_.size() - lineStart_;
        if (splitAt_ == npos && unfinished == id_.size() && text_.compare(lineStart_, unfinished, id_) == 0)
            splitAt_ = text_.size();
        return;
    }
    if (trailingEnd_ == npos)
        return;
    // The read ends right after a closing line, or after blank lines that follow one.
    // The server gives no other end mark, so a body line equal to the identifier ends
    // the answer here too. A closing line that is the read's last line may as well be
    // the next answer's identifier: it is held, as an idle tail is, in case a keyword
    // line follows.
    const bool last = trailingEnd_ == prev_.end;
    std::string tail = last ? std::string(text_, prev_.begin) : std::string();
    const std::size_t length = prev_.end - prev_.begin;
    complete(trailingEnd_, out);
    text_ = std::move(tail);
    lineStart_ = text_.size();
    prev_ = last ? Ended{0, length, true, false, false, true, false, npos} : Ended{};
}

void AnswerAssembler::complete(std::size_t end, Fed& out)
{
    if (answerBegin_ == 0 && end - answerBegin_ <= limit_) {
        // Most often the whole buffer is the answer: handed over, not copied.
        std::string answer = std::move(text_);
        answer.resize(end);
        const std::string_view trimmed = Trim(answer);
        const auto head = static_cast<std::size_t>(trimmed.data() - answer.data());
        answer.resize(head + trimmed.size());
        answer.erase(0, head);
        out.answers.push_back(std::move(answer));
        text_.clear();
        lineStart_ = 0;
        prev_ = {};
    } else {
        take(end, out);
    }
    goIdle();
    answerBegin_ = 0;
}

void AnswerAssembler::goIdle()
{
    pending_ = false;
    id_.clear();
    closerEnd_ = trailingEnd_ = splitAt_ = npos;
}

void AnswerAssembler::take(std::size_t end, Fed& out)
{
    if (end - answerBegin_ > limit_) {
        out.notices.push_back(tooLargeText(limit_));
        return;
    }
    out.answers.emplace_back(Trim(std::string_view(text_).substr(answerBegin_, end - answerBegin_)));
}

void AnswerAssembler::compact()
{
    std::size_t keep = answerBegin_;
    if (!pending_) {
        const std::size_t unfinished = text_.size() - lineStart_;
        if (overlong_ || unfinished > maxIdentifier) {
            // No identifier is this long, and no keyword: neither this line nor the
            // one before it can take part in a start.
            const std::size_t from = overlong_ ? 0 : lineStart_;
            overlongNonBlank_ = overlongNonBlank_ || std::any_of(text_.begin() + static_cast<std::ptrdiff_t>(from),
                                                                 text_.end(), [](char c) { return !isBlank(c); });
            overlong_ = true;
            prev_.mayStart = prev_.tooLong = false;
            keep = text_.size();
        } else if ((prev_.mayStart || prev_.tooLong) && unfinished <= maxKeyword) {
            keep = prev_.mayStart ? prev_.begin : lineStart_;
        } else {
            prev_.mayStart = prev_.tooLong = false;
            keep = lineStart_;
        }
    }
    if (keep > 0) {
        text_.erase(0, keep);
        shift(keep);
    }
    // Idle, a few KiB are held at most: what an answer or a long read left behind goes back.
    if (!pending_ && text_.capacity() > 4 * idleSlice)
        std::string(text_).swap(text_);
}

void AnswerAssembler::shift(std::size_t by)
{
    lineStart_ -= by;
    answerBegin_ = 0;
    if (pending_ || prev_.mayStart) {
        prev_.begin -= by;
        prev_.end -= by;
        if (prev_.split != npos)
            prev_.split -= by;
    } else {
        const bool tooLong = prev_.tooLong;
        prev_ = {};
        prev_.tooLong = tooLong;
    }
    for (std::size_t* at : {&closerEnd_, &trailingEnd_, &splitAt_})
        if (*at != npos)
            *at -= by;
}

} // namespace protocol
