#pragma once
// Cuts whole answers out of the byte stream the server sends, fed one chunk (one read
// notification's text) at a time. Owns no socket.
//
// The stream is the chunks' text, each chunk up to its first NUL; a NUL cut ends the
// line it falls in. Lines are those of the line list (CR, LF or CR LF), and a line
// exists once its break has arrived.
//
// - A start is a line, not blank and at most maxIdentifier bytes long, followed by a
//   keyword line: "RCT", "RCTH", "ROUTE" or "IMGFRGPS", compared upper-cased and not
//   trimmed, as dispatch compares it. The start line is the answer's identifier.
// - With nothing pending, an answer begins at the first start; what comes before it
//   is dropped. Only the tail that may still become a start is held meanwhile: the
//   last line and the unfinished one after it, each within maxIdentifier.
// - A start after the keyword line of a pending answer ends that answer at its last
//   line repeating the identifier before the start; with no such line the answer was
//   cut short and is dropped.
// - When a read ends right after a line (break included) repeating the identifier,
//   the answer is complete there. That line may still start the next answer, so it
//   is held as an idle tail is.
// - A pending answer that grows past the limit is dropped and reported once; what
//   follows is skipped up to the next start.
//
// Every byte is scanned once as it arrives, and a line is only looked at again when
// it is short enough to be an identifier or a keyword, so assembly is linear in what
// arrives however it is split; nothing collected is ever searched again.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace protocol {

class AnswerAssembler {
public:
    // About eight national trees.
    static constexpr std::size_t defaultLimit = std::size_t(256) << 20;
    // Longer lines are never identifiers, so they are never held while idle.
    static constexpr std::size_t maxIdentifier = 4096;

    struct Fed {
        // The answers the chunk completed, each trimmed, in order of arrival. The
        // assembly has moved past all of them, so a failing dispatch of one holds up
        // neither the next nor later chunks.
        std::vector<std::string> answers;
        // Windows-1251 text for the user, naming the limit, when an answer was
        // dropped for growing past it.
        std::optional<std::string> status;
    };

    explicit AnswerAssembler(std::size_t limit = defaultLimit) : limit_(limit) {}

    // Takes a chunk as it was read; the text after its first NUL is not part of the
    // stream. Never throws for what the chunk holds.
    Fed feed(std::string_view chunk);

    // Drops whatever has been collected. For the end of a connection: the rest of
    // an answer cut short there never comes, and must not be glued to the start of
    // an answer on the next connection.
    void clear();

    // The identifier of the answer being collected; empty when none is pending.
    const std::string& answerId() const { return id_; }
    // What has been collected of the pending answer, from its identifier line on;
    // empty when none is pending.
    std::string_view answerText() const { return pending_ ? std::string_view(text_) : std::string_view(); }
    bool pending() const { return pending_; }
    // Bytes of buffer the assembly holds, for checking its bounds.
    std::size_t bytesHeld() const { return text_.capacity() + id_.capacity(); }

    // The status text for an answer dropped at this limit.
    static std::string tooLargeText(std::size_t limit);

private:
    // The last line that has ended: where it lies in text_, whether it may start an
    // answer, and whether it repeats the pending answer's identifier.
    struct Ended {
        std::size_t begin = 0, end = 0;
        bool mayStart = false;
        bool isId = false;
    };

    void scan(std::size_t from, Fed& out);
    void endLine(std::size_t begin, std::size_t end, Fed& out);
    void startAnswer(std::size_t keywordBegin, std::size_t keywordEnd, Fed& out);
    void endCutLine(Fed& out);
    void dropIfTooLarge(Fed& out);
    void completeAtReadEnd(Fed& out);
    void take(std::size_t end, Fed& out);
    void compact();
    void shift(std::size_t by);

    std::size_t limit_;
    bool pending_ = false;
    std::string id_;
    // Pending: the answer, from answerBegin_ (0 between chunks). Idle: the tail that
    // may still become a start.
    std::string text_;
    std::size_t answerBegin_ = 0;
    std::size_t lineStart_ = 0;                 // the line in progress, not yet ended by a break
    std::size_t closerEnd_ = std::string::npos; // pending: end of the last line repeating the identifier before prev_
    Ended prev_;
    bool afterCr_ = false;  // the stream's last byte is a CR: an LF next is the rest of its break
    bool overlong_ = false; // idle: the line in progress outgrew maxIdentifier and was let go
};

} // namespace protocol
