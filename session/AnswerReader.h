#pragma once
// The answers that arrive on the connection, from the bytes of each read to whoever
// handles them: each read is handed over as it came and then to the assembly, and
// all that it gave (its complete answers and the assembly's notices, the answer that
// was dropped because the read could not be taken, at the connection's end the one cut
// short) is handed over at once; each notice knows its place among the answers. The progress of an answer that takes
// long is told as it goes. A closing line whose break never comes completes its answer once the server has been silent
// for a pause.
//
// A read of megabytes is taken in slices, one an event-loop turn, so that the program
// goes on answering while a national answer arrives; the assembly is told where each
// read ends, and each slice is handed over with whether it is its read's last.
//
// Knows no widget and no log: the window and the command-line tool each say what
// becomes of a read, a notice and an answer.
#include "net/ClientSocket.h"
#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"
#include "session/AnswerProgress.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTimer;

namespace session {

class AnswerReader : public QObject {
    Q_OBJECT
public:
    using Notice = protocol::AnswerAssembler::Notice;

    // An answer being assembled, as far as it had come.
    struct Pending {
        std::string id; // empty: none
        protocol::Keyword keyword = protocol::Keyword::None;
        std::size_t bytes = 0;
        std::size_t lines = 0;
    };

    // All that one read gave, or the pause's end, or the connection's end.
    struct Delivery {
        // The complete answers in order of arrival, each trimmed.
        std::vector<protocol::SharedText> answers;
        // One for each answer the assembly dropped or may have cut, in order, each
        // with its keyword and its place among `answers` (Notice::answersBefore).
        std::vector<Notice> notices;
        // Answers dropped because the read could not be taken (see Calls::read): each
        // answer of the read, then the one that was pending. `answers` is then empty,
        // and the notices' places count these instead. The assembly goes on looking
        // for the next start.
        std::vector<Pending> untaken;
        // At the connection's end, the answer it cut short.
        std::optional<Pending> cutShort;
        // When the first answer began to arrive, on now()'s clock: the pending answer's
        // start when the first of them was pending before, else when this was read.
        std::int64_t firstSince = 0;
        std::int64_t readAt = 0;
        // The last slice of its read, or the pause's end, or the connection's: what
        // the read's slices gave is whole.
        bool readEnds = true;
    };

    // Where the reader hands over; each is called on the event loop's thread. What
    // one of them raises inside read() or connectionEnded() goes to their caller.
    struct Calls {
        // The bytes of one slice of a read, as they came (a NUL and what follows it
        // included), before anything of them is assembled; with readEnds, the read's
        // last. Shared where they lie in the pending answer's buffer, which a holder
        // may keep instead of a copy; else borrowed for the call. False when they
        // could not be taken (memory ran out where they were to be kept): every answer
        // of the slice is then dropped, the one pending too.
        std::function<bool(const protocol::SharedText& bytes, bool readEnds)> read;
        // Once for each slice, pause's end and connection's end, whatever it gave.
        std::function<void(Delivery delivery)> delivered;
        // An answer that takes long, each time it is reported, and once when that
        // answer is no longer pending. May be left empty.
        std::function<void(const std::string& id, std::uint64_t bytes, std::uint64_t lines)> progress;
        std::function<void()> progressEnded;
        // After each slice, the pending "RCT" answer's lines that have ended so far
        // (AnswerAssembler::answerLinesSoFar), for building its tree while the rest
        // arrives; empty once such an answer is no longer pending, after what became of
        // it was delivered. May be left empty.
        std::function<void(const protocol::SharedText& lines)> treeGrew;
        // What a call made from the reader's own timers raised: no exception crosses
        // Qt's event dispatch.
        std::function<void(std::exception_ptr)> failed;
    };

    explicit AnswerReader(Calls calls, QObject* parent = nullptr);

    // What one read delivered: takes its first slice from the socket and hands it on;
    // the rest follows a slice an event-loop turn.
    void read(net::TCustomWinSocket& Socket);
    // The connection ended, every byte that arrived read: the slices still waiting are
    // handed on first, then an answer that lacked only its closing line's break is
    // completed, any other one still pending is handed over as cut short and forgotten.
    void connectionEnded();

    // The answer that was arriving when it was cancelled, as much of it as had come.
    struct Cancelled {
        std::string id;
        std::uint64_t bytes = 0, lines = 0;
    };
    // Cancels the answer now arriving: the rest of it is skipped up to its own closing
    // line and nothing of it is handed over; its progress is told no more. Nothing
    // when no answer is arriving.
    std::optional<Cancelled> cancel();

    // The most a turn takes of a read.
    static constexpr std::size_t sliceBytes = std::size_t(1) << 20;

    // The answer being assembled: its identifier (empty when none is pending) and the
    // text collected so far.
    const std::string& answerId() const { return assembler_.answerId(); }
    std::string_view answerText() const { return assembler_.answerText(); }
    // Milliseconds on the clock that an answer's `since` is on.
    std::int64_t now() const { return progress_.now(); }

private:
    // Takes the next slice of the oldest read not yet taken whole.
    void takeSlice();
    Pending pending() const;
    // The read could not be taken: its answers and the pending one are dropped.
    std::vector<Pending> dropUntaken(protocol::AnswerAssembler::Fed& fed);
    void deliver(protocol::AnswerAssembler::Fed fed, std::int64_t readAt, std::optional<std::int64_t> pendingSince,
                 bool readEnds, std::vector<Pending> untaken = {}, std::optional<Pending> cutShort = std::nullopt);
    // Tells treeGrew where the pending tree has come to.
    void tellTreeGrew();
    // Runs a call made from a timer, its error handed to `failed`.
    template <class F>
    void guarded(F&& work);

    Calls calls_;
    protocol::AnswerAssembler assembler_;
    QTimer* pauseTimer_ = nullptr; // runs while a closing line waits for its break
    AnswerProgress progress_;
    net::TCustomWinSocket* socket_ = nullptr; // of the last read
    std::deque<std::size_t> reads_;           // bytes of each read not yet taken, oldest first
    QTimer* sliceTimer_ = nullptr;            // runs while reads_ holds any
    bool receiving_ = false;                  // inside the socket's receive
    bool treeGrowing_ = false;                // treeGrew was last told of lines
};

} // namespace session
