#include "AnswerAssembler.h"

#include "StringList.h"
#include "Text.h"

#include <algorithm>
#include <cstring>

namespace protocol {

namespace {

constexpr std::size_t npos = std::string::npos;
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

} // namespace

std::string AnswerAssembler::tooLargeText(std::size_t limit)
{
    const bool mebibytes = limit % (std::size_t(1) << 20) == 0;
    std::string text =
        "\xCE\xF2\xE2\xE5\xF2 \xF1\xE5\xF0\xE2\xE5\xF0\xE0 \xEF\xF0\xE5\xE2\xFB\xF1\xE8\xEB "; // "Ответ сервера
                                                                                               // превысил "
    text += std::to_string(mebibytes ? limit >> 20 : limit);
    text += mebibytes ? " \xCC\xC1" : " \xE1\xE0\xE9\xF2"; // " МБ", " байт"
    text += " \xE8 \xEF\xF0\xEE\xEF\xF3\xF9\xE5\xED \xE4\xEE \xF1\xEB\xE5\xE4\xF3\xFE\xF9\xE5\xE3\xEE "
            "\xEE\xF2\xE2\xE5\xF2\xE0"; // " и пропущен до следующего ответа"
    return text;
}

AnswerAssembler::Fed AnswerAssembler::feed(std::string_view chunk)
{
    Fed out;
    const std::string_view text = cutAtNul(chunk);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = std::min(text.size() - at, pending_ ? pendingSlice : idleSlice);
        const std::size_t from = text_.size();
        text_.append(text.data() + at, n);
        at += n;
        scan(from, out);
        if (at < text.size()) {
            dropIfTooLarge(out);
            compact();
        }
    }
    if (text.size() < chunk.size())
        endCutLine(out);
    dropIfTooLarge(out);
    completeAtReadEnd(out);
    compact();
    return out;
}

void AnswerAssembler::clear()
{
    pending_ = false;
    id_.clear();
    std::string().swap(text_);
    answerBegin_ = lineStart_ = 0;
    closerEnd_ = npos;
    prev_ = {};
    afterCr_ = overlong_ = false;
}

void AnswerAssembler::scan(std::size_t from, Fed& out)
{
    const std::size_t size = text_.size();
    if (afterCr_ && from < size) {
        afterCr_ = false;
        if (text_[from] == '\n')
            lineStart_ = ++from;
    }
    while (from < size) {
        const char* const t = text_.data();
        const char* const brk = findLineBreak(t + from, t + size);
        if (brk == t + size)
            break;
        const auto end = static_cast<std::size_t>(brk - t);
        std::size_t next = end + 1;
        if (*brk == '\r') {
            if (next == size)
                afterCr_ = true;
            else if (t[next] == '\n')
                ++next;
        }
        endLine(lineStart_, end, out);
        lineStart_ = from = next;
    }
}

void AnswerAssembler::endLine(std::size_t begin, std::size_t end, Fed& out)
{
    const char* const t = text_.data();
    const std::size_t length = overlong_ ? npos : end - begin;
    overlong_ = false;
    if (prev_.mayStart && isKeyword(t + begin, length) &&
        !Trim(std::string_view(t + prev_.begin, prev_.end - prev_.begin)).empty()) {
        startAnswer(begin, end, out);
        return;
    }
    if (!pending_) {
        prev_ = {begin, end, length <= maxIdentifier, false};
        return;
    }
    // The line before stops being a possible start: if it repeats the identifier, it
    // is where a start from here on ends the answer.
    if (prev_.isId)
        closerEnd_ = prev_.end;
    const bool isId = length == id_.size() && std::memcmp(t + begin, id_.data(), length) == 0;
    prev_ = {begin, end, length <= maxIdentifier, isId};
}

void AnswerAssembler::startAnswer(std::size_t keywordBegin, std::size_t keywordEnd, Fed& out)
{
    // A pending answer with no line repeating its identifier before this start was
    // cut short: it is dropped, never merged into the next.
    if (pending_ && closerEnd_ != npos)
        take(closerEnd_, out);
    pending_ = true;
    answerBegin_ = prev_.begin;
    id_.assign(text_, prev_.begin, prev_.end - prev_.begin);
    closerEnd_ = npos;
    const std::string_view keyword(text_.data() + keywordBegin, keywordEnd - keywordBegin);
    // The keyword line is line 1: never a start. It closes the answer only where
    // the identifier is a keyword too, a message of two lines.
    prev_ = {keywordBegin, keywordEnd, false, keyword == id_};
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
    if (!pending_ || text_.size() - answerBegin_ <= limit_)
        return;
    out.status = tooLargeText(limit_);
    // What follows is skipped as any text before a start is; the last line may be
    // the beginning of the next start.
    pending_ = false;
    id_.clear();
    closerEnd_ = npos;
    prev_.isId = false;
    prev_.mayStart = prev_.end - prev_.begin <= maxIdentifier;
}

void AnswerAssembler::completeAtReadEnd(Fed& out)
{
    // The closing line completes the answer only once its break has arrived: while it
    // is the unfinished end of a read it may still grow ("124" of a house "1245").
    // This is the one place to revisit should a server turn up that never ends its
    // closing line: its answers would then wait for the next answer's start.
    if (!pending_ || lineStart_ != text_.size() || !prev_.isId)
        return;
    // The read ends right after a line repeating the identifier. The server gives no
    // other end mark, so a body line equal to the identifier ends the answer here too.
    // The line may as well be the next answer's identifier: it is held, as an idle
    // tail is, in case a keyword line follows.
    std::string tail(text_, prev_.begin);
    if (answerBegin_ == 0) {
        // Most often the whole buffer is the answer: handed over, not copied.
        std::string answer = std::move(text_);
        answer.resize(prev_.end);
        const std::string_view trimmed = Trim(answer);
        const auto head = static_cast<std::size_t>(trimmed.data() - answer.data());
        answer.resize(head + trimmed.size());
        answer.erase(0, head);
        out.answers.push_back(std::move(answer));
    } else {
        take(prev_.end, out);
    }
    pending_ = false;
    id_.clear();
    closerEnd_ = npos;
    answerBegin_ = 0;
    text_ = std::move(tail);
    lineStart_ = text_.size();
    prev_ = {0, prev_.end - prev_.begin, true, false};
}

void AnswerAssembler::take(std::size_t end, Fed& out)
{
    if (end - answerBegin_ > limit_) {
        out.status = tooLargeText(limit_);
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
            overlong_ = true;
            prev_.mayStart = false;
            keep = text_.size();
        } else if (prev_.mayStart && unfinished <= maxKeyword) {
            keep = prev_.begin;
        } else {
            prev_.mayStart = false;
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
    } else {
        prev_ = {};
    }
    if (closerEnd_ != npos)
        closerEnd_ -= by;
}

} // namespace protocol
