#pragma once
// Cuts whole answers out of the byte stream the server sends, fed one chunk (one read
// notification's text) at a time. Owns no socket.
//
// An answer starts with its identifier line and is complete when the last line of
// what has been collected repeats it exactly. Only the end of the collected text is
// ever tested, and each byte is looked at a bounded number of times, so assembly is
// linear in the size of the answer however it is split.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace protocol {

class AnswerAssembler {
public:
    struct Fed {
        // The chunk's lines, each followed by CR LF, and one more CR LF: what the
        // answer log shows for it.
        std::string log;
        // A complete answer, trimmed, to dispatch. The assembly is idle again by the
        // time it is returned, so a failing dispatch cannot block later answers.
        std::optional<std::string> answer;
    };

    Fed feed(std::string_view chunk);

    // Drops whatever has been collected. For the end of a connection: the rest of
    // an answer cut short there never comes, and must not be glued to the start of
    // an answer on the next connection.
    void clear() { reset(); }

    // Line 0 of the answer being collected; empty when none is pending.
    const std::string& answerId() const { return answerId_; }
    // What has been collected: the chunks' bytes, each cut at its first NUL.
    const std::string& answerText() const { return answerText_; }
    bool pending() const { return !answerId_.empty(); }

private:
    void append(std::string_view bytes);
    void endLineAt(std::size_t at);
    std::string_view lastLine() const;
    std::size_t lineCountUpTo2() const;
    void reset();

    std::string answerId_;
    std::string answerText_;
    // Line bookkeeping over answerText_, advanced only over the bytes appended.
    // Once two lines have ended, only the last breaks are looked for.
    std::size_t lineStart_ = 0;      // start of the line not yet ended by a break
    std::size_t lastEndedBegin_ = 0; // the most recently ended line: [begin, end)
    std::size_t lastEndedEnd_ = 0;
    std::size_t firstLineEnd_ = 0;
    std::size_t endedLines_ = 0;     // counted up to 2, then no more
    bool idleHeld_ = false;          // answerText_ holds the start of a first line while idle
};

} // namespace protocol
