#pragma once
// Cuts whole answers out of the byte stream the server sends, fed one read (what one
// read notification delivers) at a time, in one slice or several. Owns no socket and
// no timer.
//
// The stream is each read's text up to its first NUL; a NUL ends the line it falls
// in. Lines are those of the line list (CR, LF or CR LF); a line exists once its break
// has arrived. The server marks an answer's end only by repeating its first line, and
// names of streets, houses and regions may look like identifiers or keywords, so
// where the stream alone cannot tell, the read ends and the pause are the signals the
// rules use: a read ending right after a line equal to an identifier (a line that a
// keyword line follows somewhere), or after such a line and blank lines only; a read
// ending inside a line while what has come of it equals an identifier; the pause
// passing. Away from them, the answers and notices do not depend on where the stream
// was split, nor on how a read was handed on in slices.
//
// Words of the rules:
// - A keyword line is one that dispatch would read as a keyword ("RCT", "RCTH",
//   "ROUTE", "IMGFRGPS", upper-cased, not trimmed: protocol/Answers.h).
// - A start is a line, not blank and at most maxIdentifier bytes long, followed by a
//   keyword line; inside an answer it must not begin with a tab or a space either (a
//   server's identifiers do not, tree lines do). The start line is the identifier.
// - A closing line of an answer is a line after its keyword line equal to its
//   identifier, byte for byte.
// - The pending answer is the one being collected; a candidate is a start inside it
//   that may prove to be the real answer, the pending one then having been cut short.
//   A candidate's candidates form one chain with it.
// - A frame completes (the pending answer or a candidate) at the first of: a read ends
//   right after one of its closing lines, or after one and only blank lines; the pause
//   passes while its closing line awaits its break, or while only an unfinished line
//   follows a closing line; a start follows one of its closing lines; two of its
//   closing lines come in a row, keyword lines (rule 7), or any lines while candidates
//   are open (rule 11).
//
// The rules, in the order they are tried; the first that applies decides.
//
// When a line ends, with nothing pending:
//  1. After a closing line completed at the pause (state PausedCloser): the line is
//     that closing line, its break late; it is held as at a read's end (rule 2).
//  2. After a closing line held at a read's end (HeldCloser): a keyword line other
//     than it waits for one more line (HeldThenKeyword). Should that line be a keyword
//     line too, the first keyword line is the identifier (an operator's route
//     identifier "ROUTE" after any answer); otherwise the held line is, and that line
//     is the new answer's line 2. A line equal to the held one is taken as the server
//     repeating it: the held line starts nothing.
//  3. A start begins the pending answer; what came before it is dropped. A line that
//     would be a start but for its length is a notice (LongIdentifier).
//  4. A line that spanned the pause (rule 17) has two readings as an identifier: the
//     whole line, and its part after the pause, kept even where the whole is too long
//     to be one. A closing line equal to either closes the answer, and the answer then
//     begins with it; the bytes before the pause, when the part wins, are a notice
//     (BeforePause). Until a closing line decides, the whole line names the answer.
// When a line ends in the pending answer (states Pending, PendingWithCandidates):
//  5. Its keyword line is line 1: never a start nor a closing line.
//  6. A line that two frames' identifiers equal closes the newest of them: a start
//     of the same identifier inside an answer is a candidate that ends first.
//  7. A keyword line that is a closing line (identifiers may be keywords) makes no
//     start of the line before it, unless a closing line of the same frame comes right
//     before that line. Two closing lines in a row that are keyword lines: the frame
//     ends at the first, and the second may start the next answer. A closing line
//     followed by two keyword lines, as in rule 2 but inside a read: the frame ends at
//     the closing line, and the first keyword line is the next answer's identifier
//     (a route or tree the operator identified "ROUTE" after any answer), not the
//     keyword line of a candidate that the closing line would start.
//  8. A start when some frame has a closing line before the start line: the oldest
//     such frame completes at its last closing line before it (a candidate completing
//     drops the pending answer and the candidates before it, each as CutShort naming
//     the next one's line); what came after that closing line is dropped, and the
//     start begins the next pending answer.
//  9. A line that went on after a read ended inside it while it equalled an
//     identifier, followed by a keyword line that closes nothing, with no frame that
//     has a closing line before it: that frame ends where the read ended, and the
//     line's rest is the next answer's identifier (the server sent the next answer
//     right after a closing line without its break). In any other case the line is a
//     line like any other (houses "123", "124", "125" of an answer "124", a read
//     ending inside "125").
// 10. Any other start opens a candidate at the end of the chain; past maxCandidates
//     the oldest candidate is forgotten. The progress is still the pending answer's,
//     and a candidate costs no copy: an answer handed over may begin anywhere in the
//     buffer.
// 11. With candidates, two closing lines in a row of one frame, the second followed by
//     a line that is no keyword line: the frame completes at the second.
// When a read ends:
// 12. The last line a closing line of a frame, or one followed only by blank lines:
//     that frame completes. It is the pending answer: a body line equal to the
//     identifier at a read's end ends the answer there, as the server gives no other
//     end mark (so the same identifier twice in a row at a read's end leaves the first
//     answer one line longer). A candidate: as in rule 8. A closing line that is the
//     read's last line is held, as it may be the next answer's identifier (rule 2).
// 13. The read ends inside a line equal to an identifier ("124" of a house "1245"):
//     the closing line awaits its break, and the pause decides (rule 15) unless more
//     comes first.
// 14. A read ending inside any other line, after a closing line and blank lines only,
//     waits for the pause too (rule 16); so does an unfinished line while idle (17).
// When the pause passes with nothing read (completeWaiting(); also at the end of a
// connection, before clear()):
// 15. A closing line awaiting its break completes its frame with it (state
//     PausedCloser), a cancelled answer's too. More characters after it are a notice
//     (Continued; none for a cancelled answer): the answer may have been cut short,
//     and they begin a line of their own.
// 16. A closing line followed only by an unfinished line: its frame completes there,
//     and the unfinished line is an idle line that spans the pause.
// 17. An unfinished idle line: the pause is marked in it (rule 4); only the last pause
//     counts.
// Always:
// 18. A pending answer longer than the limit, counted from its identifier line, is
//     dropped with its candidates (TooLarge); what follows is skipped up to the next
//     start. An answer that memory cannot hold is dropped the same way (OutOfMemory).
// 19. cancel() drops the pending answer and its candidates (state Cancelled): the rest
//     is skipped as the answer would be collected, up to its completion by rules 7, 8,
//     9, 12, 15 or 16, and nothing of it is handed over; starts inside it open no
//     candidate.
// 20. At the end of a connection (clear()) the pending answer and its candidates are
//     lost; the caller tells it as cut short.
//
// Every byte is scanned once as it arrives (64 at a time where the lines' lengths alone
// tell them plain), and a line is only looked at again when it is short enough to be
// an identifier or a keyword, so assembly is linear in what
// arrives however it is split; nothing collected is ever searched again. An answer
// that outgrows its first slice is given room for the largest answer at once where the
// system grants it, of which only the pages it fills are touched (large pages);
// where it does not, the room grows as the answer does. A
// read while an answer is pending goes straight into that buffer behind what it holds,
// never initialised, and is scanned there; the answer handed over is that buffer
// itself when it ends a read, and the bytes handed over are never written again
// (AnswerBuffer.h). Any other read goes into room of its own and is appended from
// there; what has been appended of a long read's room goes back to the system as the
// rest is.
#include "AnswerBuffer.h"
#include "Answers.h"
#include "SharedText.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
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
    // Names that look like starts, in one answer, before the oldest is forgotten.
    static constexpr std::size_t maxCandidates = 16;
    // How long a closing line without its break waits for more before it completes
    // the answer: far longer than the gaps inside one answer, short for the user.
    static constexpr std::chrono::milliseconds pause{2000};

    // What happened to an answer that was not handed over whole; the window words it.
    struct Notice {
        enum class Kind {
            TooLarge,       // dropped at `limit` bytes; skipped up to the next start
            CutShort,       // `id` cut short by the start line `by`
            LongIdentifier, // a start but that its line is longer than `limit`
            Continued,      // `id` completed at the pause, then its last line went on
            BeforePause,    // `id` began after the pause inside its line; `by` came before
            OutOfMemory,    // `id` dropped when memory ran out, `received` bytes in
        };
        Kind kind = Kind::TooLarge;
        std::string id = {};
        std::string by = {};
        std::size_t limit = 0;
        std::size_t received = 0;
        // The keyword of `id`'s keyword line; None for LongIdentifier.
        Keyword keyword = Keyword::None;
        // Its place in its Fed: the answers of the same Fed handed over before it. A
        // houses answer dropped between two shown ones is then paired with its request
        // in the order the answers came.
        std::size_t answersBefore = 0;
        // The same fact, wherever the reads split: the place is not compared.
        bool operator==(const Notice& o) const
        {
            return kind == o.kind && id == o.id && by == o.by && limit == o.limit && received == o.received &&
                   keyword == o.keyword;
        }
    };

    struct Fed {
        // The answers completed, each trimmed, in order of arrival. The assembly has
        // moved past all of them, so a failing dispatch of one holds up neither the
        // next nor later reads; it never writes their bytes again.
        std::vector<SharedText> answers;
        // One for each answer dropped or possibly cut short, in order of occurrence.
        std::vector<Notice> notices;
        // What a later slice of the same read gave, after this: the places of its
        // notices count the answers before them here too.
        void append(Fed&& later);
    };

    explicit AnswerAssembler(std::size_t limit = defaultLimit);
    ~AnswerAssembler();
    AnswerAssembler(const AnswerAssembler&) = delete;
    AnswerAssembler& operator=(const AnswerAssembler&) = delete;

    // Takes bytes of a read; `readEnds` false for every slice of a read but its last.
    // After a NUL, the rest of the read is not part of the stream. Never throws for
    // what the bytes hold.
    Fed feed(std::string_view chunk, bool readEnds = true);
    // A read straight into the assembly: readInto(n) gives room for n bytes, not
    // initialised, valid until the next call on the assembly; feedRead(got) then feeds
    // the first `got` of them as feed() would. A clear() in between drops the room,
    // and feedRead() then feeds nothing. Where memory for the room is short, the
    // pending answer is let go (OutOfMemory); where it is short even then, the room is
    // a smaller one the assembly holds from its start (fallbackRoom), and the caller
    // reads the rest through it, slice by slice of the same read: the socket is still
    // drained, and the answers after it found. A read that fell back stays on the
    // small room to its end. Never throws.
    std::span<char> readInto(std::size_t n);
    // The first `got` bytes of that room, for whoever keeps the read as it came (the
    // log), asked before feedRead(). Where the room lies in the pending answer's
    // buffer they are shared: never written again, kept as long as any holder keeps
    // them. Elsewhere they are borrowed, valid until feedRead().
    SharedText readText(std::size_t got);
    Fed feedRead(std::size_t got, bool readEnds = true);
    static constexpr std::size_t fallbackRoom = std::size_t(64) << 10;
    // An answer handed over from inside the buffer is shared from this size on, and
    // copied below it.
    static constexpr std::size_t shareFrom = std::size_t(64) << 10;

    // Whether the pause decides something now (rules 13, 14): the caller then calls
    // completeWaiting() once nothing more has been read for `pause`.
    bool awaitsBreak() const { return waiting_ != Waiting::Nothing; }
    // The pause has passed with nothing read (rules 15 to 17); nothing otherwise.
    Fed completeWaiting();

    // Drops the pending answer (rule 19); nothing when none is pending.
    void cancel();
    // Whether a cancelled answer is being skipped.
    bool cancelled() const { return state_ == State::Cancelled; }

    // Drops whatever has been collected. For the end of a connection: the rest of
    // an answer cut short there never comes, and must not be glued to the start of
    // an answer on the next connection.
    void clear();

    // Whether an answer is being collected, and its identifier (the whole line where
    // it has two readings); empty when none is, a cancelled one included.
    bool pending() const { return state_ == State::Pending || state_ == State::PendingWithCandidates; }
    const std::string& answerId() const;
    // The keyword of the pending answer's keyword line; None when none is pending.
    Keyword answerKeyword() const { return pending() ? frames_[0].keyword : Keyword::None; }
    // What has been collected of the pending answer, from its identifier line on.
    std::string_view answerText() const;
    // The pending answer's lines that have ended so far, from its identifier line on,
    // shared (never written again), for a reader that builds from them while the rest
    // arrives. Empty when none is pending, and where the answer's buffer may still move
    // as it grows: held by a reader, the buffer it left would stay behind.
    SharedText answerLinesSoFar();
    // The lines of the pending answer that have ended so far, its identifier and
    // keyword lines included; counted as they are scanned, so nothing is read again.
    std::size_t answerLines() const { return pending() ? lines_ : 0; }
    // Bytes of buffer the assembly holds (room reserved and not yet touched included),
    // for checking its bounds.
    std::size_t bytesHeld() const;

    // For tests of memory that runs out: from now on, in every assembly, growing a
    // buffer to more than `bytes` fails as when the system refuses it. SIZE_MAX: never.
    static void refuseGrowthBeyond(std::size_t bytes);

private:
    static constexpr std::size_t npos = std::string::npos;

    enum class State {
        Idle,                  // looking for a start: only the tail that may become one is held
        HeldCloser,            // the last line closed an answer at a read's end (rule 2)
        HeldThenKeyword,       // that line, then a keyword line: the next line decides (rule 2)
        PausedCloser,          // the unfinished line closed an answer at the pause (rules 1, 15)
        Pending,               // an answer is collected
        PendingWithCandidates, // with starts inside it that may be the answer (rules 8 to 11)
        Cancelled,             // the rest of a cancelled answer is skipped (rule 19)
    };
    // What the pause would do, as the last read left things.
    enum class Waiting {
        Nothing,
        CloserBreak,    // rule 15: the unfinished line closes `wait_.frame`
        AfterCloser,    // rule 16: the closing line in trailing_ is followed by an unfinished line
        UnfinishedIdle, // rule 17
    };

    // The pending answer (frames_[0]) or one of its candidates.
    struct Frame {
        std::size_t begin = 0; // its identifier line in text_
        std::string id = {};
        Keyword keyword = Keyword::None;
        // The pending answer's line that spanned the pause: its part after the pause.
        std::size_t altBegin = npos;
        std::string alt;
        std::string beforePause; // what came before the pause (empty where more than was held)
        bool partOnly = false;   // only the part after the pause is an identifier: it begins there
        // Its last closing line before the last line that has ended.
        std::size_t closerEnd = npos;
        bool closerIsAlt = false;
        // A candidate: where its keyword line begins, and the frame its identifier
        // line was a closing line of (rule 7).
        std::size_t keywordBegin = npos;
        int idCloses = -1;
    };
    // A closing line's frame, and whether it matched the part after the pause.
    struct Closes {
        int frame = -1;
        bool alt = false;
        bool any() const { return frame >= 0; }
    };
    // A line that has ended, as the lines after it judge it.
    struct Line {
        std::size_t begin = 0, end = 0;
        bool fits = false;    // short enough to be an identifier
        bool tooLong = false; // a start but for its length: longer, and not blank
        bool keyword = false;
        Closes closes;              // pending: the frame it is a closing line of
        std::size_t pauseAt = npos; // idle: where the pause fell inside it
        bool wholeLetGo = false;    //   and its part before the pause was let go
        std::size_t split = npos;   // pending: where a read ended inside it while it equalled
        Closes splitCloses;         //   this frame's identifier
    };
    struct Trailing {
        Closes closes; // the closing line that only blank lines have followed
        std::size_t end = npos;
        bool last = false; // no line has followed it yet
        bool any() const { return closes.any(); }
    };
    class Room;

    Fed feedBytes(const char* data, std::size_t n, bool readEnds, Room* room = nullptr, bool inPlace = false);
    bool scan(std::size_t from, Fed& out);
    void endCutLine(Fed& out);
    Line describe(std::size_t begin, std::size_t end);
    void endLine(std::size_t begin, std::size_t end, Fed& out);
    // A plain line changes nothing but which line was the last and how many have
    // ended: neither a keyword line nor a closing line, after a line that closes
    // nothing (most lines of a large answer, or of text skipped). plainState() tells
    // whether what the assembly is in lets a line be one, and stays so across plain
    // lines; endPlainLines() does what `count` of them in a row do.
    bool plainState(bool inAnswer) const;
    bool plainLine(std::size_t begin, std::size_t end, bool inAnswer) const;
    void endPlainLines(std::size_t begin, std::size_t end, std::size_t count, bool inAnswer);
    void idleLine(const Line& line, Fed& out);
    bool startFromIdle(Line start, const Line& keyword, Fed& out); // start by value: it is prev_
    void pendingLine(Line line, Fed& out);
    bool keywordLineInside(const Line& line, Fed& out);
    void openCandidate(const Line& keyword);
    void forget(int frame);
    Closes closerOf(std::size_t begin, std::size_t end) const;
    bool mayClose(std::size_t length, std::size_t begin, std::size_t end) const;
    bool anyCloserBefore() const;
    void startAnswer(std::size_t idBegin, std::size_t idEnd, const Line& keyword);
    Keyword keywordOfLine(const Line& line) const;
    // The frame completes at `end`: the answers and notices of rules 8 and 12 (none
    // while cancelled); nothing is left pending.
    std::size_t completed(Closes frame, Fed& out);
    void complete(Closes frame, std::size_t end, Fed& out);
    void completeAtReadEnd(Closes frame, std::size_t end, std::size_t keepFrom, Fed& out);
    void handOver(const Frame& frame, std::size_t begin, std::size_t end, Fed& out);
    // Every notice goes out here, at its place among the answers handed over so far.
    static void notify(Fed& out, Notice notice);
    void forgetFrames();
    void becomeIdleAfter(const Line& line);
    void atReadEnd(Fed& out);
    void markPause();
    void dropIfTooLarge(Fed& out);
    void dropForMemory(Fed& out);
    void makeRoom(std::size_t n);
    void compact();
    void shift(std::size_t by);
    bool sameText(std::size_t aBegin, std::size_t aEnd, std::size_t bBegin, std::size_t bEnd) const;
    std::string_view textOf(std::size_t begin, std::size_t end) const;

    std::size_t limit_;
    State state_ = State::Idle;
    bool pausedSkipped_ = false; // PausedCloser: the answer the pause ended was a cancelled one
    Waiting waiting_ = Waiting::Nothing;
    Closes waitFrame_; // CloserBreak: the frame the unfinished line closes
    std::vector<Frame> frames_;
    // Pending: the answer from frames_[0].begin on. Idle: the tail that may still
    // become a start.
    AnswerBuffer text_;
    std::size_t lineStart_ = 0; // the line in progress, not yet ended by a break
    Line prev_;                 // the last line that has ended
    Closes beforePrev_;         // pending: the frame the line before it closed
    Trailing trailing_;
    std::size_t heldBegin_ = 0, heldEnd_ = 0; // HeldThenKeyword: the held closing line
    // The line in progress: where the last pause fell in it (idle), whether its part
    // before the pause was let go, and where a read ended in it while it equalled an
    // identifier (pending).
    std::size_t pauseAt_ = npos;
    bool wholeLetGo_ = false;
    std::string beforePause_;
    std::size_t splitAt_ = npos;
    Closes splitCloses_;
    bool afterCr_ = false;          // the stream's last byte is a CR: an LF next is the rest of its break
    bool overlong_ = false;         // the line in progress outgrew maxIdentifier and was let go
    bool overlongNonBlank_ = false; //   and what was let go of it was not all blank
    bool readCut_ = false;          // a NUL ended the stream's part of the read in progress
    bool triedReserve_ = false;     // the room for the largest answer was asked for
    std::size_t lines_ = 0;         // pending: the answer's lines ended so far
    std::unique_ptr<Room> room_;    // where readInto() reads go
    bool roomGiven_ = false;        // readInto() gave room of roomBytes_, which feedRead() takes
    bool inPlace_ = false;          //   behind the pending answer in text_
    std::size_t roomBytes_ = 0;
    const char* roomData_ = nullptr;
    std::unique_ptr<char[]> fallback_;      // fallbackRoom bytes, had while memory was there
    bool fallingBack_ = false;              // the read in progress goes through fallback_ to its end
    Keyword pausedKeyword_ = Keyword::None; // PausedCloser: the keyword of the answer completed
    std::vector<Notice> deferred_;          // noticed in readInto(), reported by the next feed
};

} // namespace protocol
