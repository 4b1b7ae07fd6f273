#include "AnswerAssembler.h"

#include "StringList.h"
#include "Text.h"

namespace protocol {

namespace {

// The chunk's lines, each followed by CR LF, then one more CR LF. Runs of lines that
// already end in CR LF are copied whole.
std::string logText(std::string_view chunk)
{
    if (onlyCrLfBreaks(chunk)) {
        std::string log;
        log.reserve(chunk.size() + 4);
        log = chunk;
        if (!chunk.empty() && chunk.back() != '\n')
            log += "\r\n";
        log += "\r\n";
        return log;
    }
    std::string log;
    log.reserve(chunk.size() + 4);
    const char* const begin = chunk.data();
    const char* const end = begin + chunk.size();
    const char* run = begin;
    for (const char* p = findLineBreak(begin, end); p < end; p = findLineBreak(p, end)) {
        if (*p == '\r' && p + 1 < end && p[1] == '\n') {
            p += 2;
            continue;
        }
        log.append(run, p);
        log += "\r\n";
        run = ++p;
    }
    log.append(run, end);
    if (run < end && (end - run < 2 || end[-2] != '\r' || end[-1] != '\n'))
        log += "\r\n";
    log += "\r\n";
    return log;
}

} // namespace

AnswerAssembler::Fed AnswerAssembler::feed(std::string_view chunk)
{
    chunk = cutAtNul(chunk);

    Fed out;
    out.log = logText(chunk);

    if (!pending()) {
        // With no answer pending, what arrives starts a new one once it holds two
        // lines. A first line that arrives in pieces, or alone, is kept for the next
        // chunk, so an answer is never lost to where the network split it. A chunk of
        // no line, or of one empty line, starts nothing.
        if (!idleHeld_)
            reset();
        append(chunk);
        if (lineCountUpTo2() < 2) {
            idleHeld_ = lineCountUpTo2() == 1 && !lastLine().empty();
            if (!idleHeld_)
                reset();
            return out;
        }
        idleHeld_ = false;
        answerId_.assign(answerText_, 0, firstLineEnd_);
    } else {
        append(chunk);
    }

    if (lineCountUpTo2() > 0 && lastLine() == answerId_) {
        std::string answer = std::move(answerText_);
        reset();
        const std::string_view trimmed = Trim(answer);
        const std::size_t head = static_cast<std::size_t>(trimmed.data() - answer.data());
        answer.resize(head + trimmed.size());
        answer.erase(0, head);
        out.answer = std::move(answer);
    }
    // An answer whose line 0 is empty is not pending: the next chunk starts afresh.
    return out;
}

void AnswerAssembler::append(std::string_view bytes)
{
    std::size_t from = answerText_.size();
    answerText_.append(bytes);
    const char* text = answerText_.data();
    const std::size_t size = answerText_.size();

    // Until two lines have ended every break counts: they give line 0 and tell
    // whether an answer has started.
    while (endedLines_ < 2) {
        const char* b = findLineBreak(text + from, text + size);
        if (b == text + size)
            return;
        endLineAt(static_cast<std::size_t>(b - text));
        from = static_cast<std::size_t>(b - text) + 1;
    }

    // After that only the last line is ever compared, so only the last break of
    // what arrived matters, and the one before it.
    const char* last = findLastLineBreak(text + from, text + size);
    if (!last)
        return;
    const auto q = static_cast<std::size_t>(last - text);
    std::size_t lineEnd = q;
    if (text[q] == '\n' && q > 0 && text[q - 1] == '\r') {
        if (q - 1 < from) { // the CR came earlier and has already ended its line
            lineStart_ = q + 1;
            return;
        }
        lineEnd = q - 1;
    }
    const char* before = findLastLineBreak(text + from, text + lineEnd);
    lastEndedBegin_ = before ? static_cast<std::size_t>(before - text) + 1 : lineStart_;
    lastEndedEnd_ = lineEnd;
    lineStart_ = q + 1;
}

void AnswerAssembler::endLineAt(std::size_t at)
{
    const char* text = answerText_.data();
    // The LF of a CR LF pair, possibly split between two chunks, ends no line.
    if (text[at] == '\n' && at == lineStart_ && at > 0 && text[at - 1] == '\r') {
        lineStart_ = at + 1;
        return;
    }
    if (endedLines_ == 0)
        firstLineEnd_ = at;
    ++endedLines_;
    lastEndedBegin_ = lineStart_;
    lastEndedEnd_ = at;
    lineStart_ = at + 1;
}

std::size_t AnswerAssembler::lineCountUpTo2() const
{
    const std::size_t lines = endedLines_ + (lineStart_ < answerText_.size() ? 1 : 0);
    return lines < 2 ? lines : 2;
}

std::string_view AnswerAssembler::lastLine() const
{
    const std::string_view text = answerText_;
    if (lineStart_ < text.size())
        return text.substr(lineStart_);
    return text.substr(lastEndedBegin_, lastEndedEnd_ - lastEndedBegin_);
}

void AnswerAssembler::reset()
{
    answerId_.clear();
    answerText_.clear();
    lineStart_ = lastEndedBegin_ = lastEndedEnd_ = firstLineEnd_ = 0;
    endedLines_ = 0;
    idleHeld_ = false;
}

} // namespace protocol
