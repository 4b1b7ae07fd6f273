#pragma once
// Cuts whole answers out of the byte stream the server sends, fed one chunk (one read
// notification's text) at a time. Owns no socket and no timer.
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
// - A closing line is a line of the pending answer, from line 2 on, equal to its
//   identifier. It is not the keyword line of a start, so an identifier that is a
//   keyword works like any other, unless the line before the start line is a closing
//   line too: the start then ends the answer there. Where a closing line is followed by another line
//   equal to the identifier that is a keyword, the first closes the answer and the
//   second is tested as the next answer's identifier.
// - Inside an answer a line that begins with a tab or a space is never a start: a
//   server's identifiers do not, and tree lines do.
// - A start after the keyword line of a pending answer ends that answer at its last
//   closing line before the start; with none the answer was cut short and is dropped
//   with a notice naming the start line.
// - When a read ends right after a closing line (break included), or after one
//   followed only by blank lines, the answer is complete there. A closing line that
//   is the read's last line may still start the next answer, so it is held as an
//   idle tail is.
// - When a read ends with a closing line whose break has not arrived, the answer
//   waits for the caller: awaitsBreak() says so, and completeWaiting() completes it
//   once nothing more has arrived for `pause`, or when the connection ends. Should
//   more arrive first and the line go on, it is a longer line; if the line so
//   continued is followed by a keyword line, the answer ends where the read ended and
//   the continuation is the next answer's identifier. After completeWaiting() a late
//   break continues nothing, and late characters are idle text and a notice.
// - A pending answer that grows past the limit is dropped with a notice; what
//   follows is skipped up to the next start. A line that would be a start but for
//   its length is a notice.
//
// Every byte is scanned once as it arrives, and a line is only looked at again when
// it is short enough to be an identifier or a keyword, so assembly is linear in what
// arrives however it is split; nothing collected is ever searched again. An answer
// that outgrows its first slice gets room for the largest answer at once, of which
// only the pages it fills are ever touched (past its first megabytes, large pages): it
// grows without being copied again, and the answer handed over is that buffer itself.
#include <chrono>
#include <cstddef>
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
    // How long a closing line without its break waits for more before it completes
    // the answer: far longer than the gaps inside one answer, short for the user.
    static constexpr std::chrono::milliseconds pause{2000};

    struct Fed {
        // The answers completed, each trimmed, in order of arrival. The assembly has
        // moved past all of them, so a failing dispatch of one holds up neither the
        // next nor later chunks.
        std::vector<std::string> answers;
        // Windows-1251 sentences for the user, one for each answer dropped or
        // possibly cut short, in order of occurrence.
        std::vector<std::string> notices;
    };

    explicit AnswerAssembler(std::size_t limit = defaultLimit) : limit_(limit) {}

    // Takes a chunk as it was read; the text after its first NUL is not part of the
    // stream. Never throws for what the chunk holds.
    Fed feed(std::string_view chunk);
    // A read straight into the assembly, so that a large answer's bytes are written
    // once, where the answer handed over holds them: readInto(n) gives room for n
    // bytes at the end of what is held, valid until the next call on the assembly;
    // feedRead(got) then feeds the first `got` of them as feed() feeds a chunk. A
    // clear() in between drops the room, and feedRead() then feeds nothing.
    char* readInto(std::size_t n);
    Fed feedRead(std::size_t got);

    // Whether the last chunk ended with a closing line whose break has not arrived:
    // the caller then calls completeWaiting() after `pause` with nothing more read.
    bool awaitsBreak() const;
    // Completes the answer whose closing line awaits its break; nothing otherwise.
    // For the pause's end, and for the end of a connection before clear().
    Fed completeWaiting();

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
    // The lines of the pending answer that have ended so far, its identifier and
    // keyword lines included; counted as they are scanned, so nothing is read again.
    std::size_t answerLines() const { return pending_ ? lines_ : 0; }
    // Bytes of buffer the assembly holds (room reserved and not yet touched included),
    // for checking its bounds.
    std::size_t bytesHeld() const { return text_.capacity() + id_.capacity() + readAside_.capacity(); }

    // The notices, for an answer dropped at this limit, for one cut short by the start
    // line `by`, for a start line too long to be an identifier, and for an answer that
    // completeWaiting() completed before its last line went on. Server text is quoted
    // in short.
    static std::string tooLargeText(std::size_t limit);
    static std::string cutShortText(std::string_view id, std::string_view by);
    static std::string longIdentifierText();
    static std::string continuedText(std::string_view id);

private:
    static constexpr std::size_t npos = std::string::npos;

    // The last line that has ended: where it lies in text_ and what it may still be
    // once the line after it ends.
    struct Ended {
        std::size_t begin = 0, end = 0;
        bool mayStart = false;    // idle: a start if a keyword line follows (pending: asked then)
        bool tooLong = false;     // a start but for its length
        bool isId = false;        // a closing line of the pending answer
        bool closed = false;      // idle: the closing line of the answer just completed
        bool afterCloser = false; // pending: the line before it is a closing line
        std::size_t split = npos; // pending: where a read ended inside it, the line then a closing line
    };

    // True when it met a NUL, the buffer then cut there.
    bool scan(std::size_t from, Fed& out);
    void makeRoom(std::size_t n);
    void endRead(bool cut, Fed& out);
    void feedUnscanned(Fed& out);
    void endLine(std::size_t begin, std::size_t end, Fed& out);
    // A keyword line has ended: whether it was taken into a start, or closed the answer.
    bool endKeywordLine(std::size_t begin, std::size_t end, bool isId, Fed& out);
    void startAnswer(std::size_t idBegin, std::size_t idEnd, std::size_t keywordBegin, std::size_t keywordEnd);
    void endCutLine(Fed& out);
    void dropIfTooLarge(Fed& out);
    void completeAtReadEnd(Fed& out);
    void complete(std::size_t end, Fed& out);
    void goIdle();
    void take(std::size_t end, Fed& out);
    bool mayBeIdentifier(std::size_t begin, std::size_t end) const;
    void compact();
    void shift(std::size_t by);

    std::size_t limit_;
    bool pending_ = false;
    std::string id_;
    // Pending: the answer, from answerBegin_ (0 between chunks). Idle: the tail that
    // may still become a start.
    std::string text_;
    std::size_t answerBegin_ = 0;
    std::size_t lineStart_ = 0;    // the line in progress, not yet ended by a break
    std::size_t closerEnd_ = npos; // pending: end of the last closing line before prev_
    // Pending: the end of the last closing line, when only blank lines have ended after it.
    std::size_t trailingEnd_ = npos;
    std::size_t splitAt_ = npos; // pending: a read ended here inside the line in progress,
                                 //   the line a closing line then
    Ended prev_;
    bool afterCr_ = false;          // the stream's last byte is a CR: an LF next is the rest of its break
    bool overlong_ = false;         // idle: the line in progress outgrew maxIdentifier and was let go
    bool overlongNonBlank_ = false; //   and what was let go of it was not all blank
    bool paused_ = false;           // idle: the line in progress closed an answer at the pause's end
    bool reading_ = false;          // readInto() gave room: from readFrom_ on, or in readAside_
    bool aside_ = false;            //   in readAside_: idle, or past what the answer's room holds
    std::size_t readFrom_ = 0;
    std::string readAside_;     // a read fed as a chunk, kept only while small
    std::size_t lines_ = 0;     // pending: the answer's lines ended so far
    std::size_t unscanned_ = 0; // a read's bytes at the end of text_ that are not yet part of the stream
};

} // namespace protocol
