#include "AnswerAssembler.h"

#include "StringList.h"
#include "Text.h"

namespace protocol {

AnswerAssembler::Fed AnswerAssembler::feed(std::string_view chunk)
{
    chunk = cutAtNul(chunk);

    Fed out;
    out.log.reserve(chunk.size() + 4);
    forEachLine(chunk, [&](std::string_view line) {
        out.log += line;
        out.log += "\r\n";
    });
    out.log += "\r\n";

    if (!pending()) {
        // With no answer pending, what arrives starts a new one once it holds two
        // lines. A first line that arrives in pieces, or alone, is kept for the next
        // chunk, so an answer is never lost to where the network split it; an empty
        // or blank chunk starts nothing.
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
    answerText_.append(bytes);
    const char* text = answerText_.data();
    const std::size_t size = answerText_.size();
    for (std::size_t p = scanned_; p < size; ++p) {
        const char c = text[p];
        if (c != '\r' && c != '\n')
            continue;
        // The LF of a CR LF pair, possibly split between two chunks, ends no line.
        if (c == '\n' && p == lineStart_ && p > 0 && text[p - 1] == '\r') {
            lineStart_ = p + 1;
            continue;
        }
        if (endedLines_ == 0)
            firstLineEnd_ = p;
        if (endedLines_ < 2)
            ++endedLines_;
        lastEndedBegin_ = lineStart_;
        lastEndedEnd_ = p;
        lineStart_ = p + 1;
    }
    scanned_ = size;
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
    scanned_ = lineStart_ = lastEndedBegin_ = lastEndedEnd_ = firstLineEnd_ = 0;
    endedLines_ = 0;
    idleHeld_ = false;
}

} // namespace protocol
