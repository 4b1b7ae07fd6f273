#pragma once
// The window's side of the read loop it shares with the command-line tool
// (session/AnswerReader.h), which takes each read from the socket, in slices, to the
// assembly: each read goes to the log as it came;
// each complete answer is handed to the window on its own, and all that one read gave
// (each answer dropped, each outcome, one that the end of the connection cut short)
// is told at once, so that a burst of thousands of small answers costs the status line
// one message. The progress of an answer that takes long is told as it goes. A
// closing line whose break never comes completes its answer once the server has been
// silent for a pause.
//
// A read of megabytes is taken in slices, one an event-loop turn, so that the window
// goes on answering while a national answer arrives; the log lays each read out
// whole, and what the read's slices gave is told once, after its last.
#include "log/ReadLog.h"
#include "net/ClientSocket.h"
#include "protocol/AnswerAssembler.h"
#include "protocol/Answers.h"
#include "session/AnswerReader.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LogView;
class QTimer;
class QWidget;

class AnswerReader : public QObject {
    Q_OBJECT
public:
    // What became of one complete answer in the window.
    struct Outcome {
        // `later`: the window holds it back (behind a tree being built) and tells it
        // when it is shown; it is no part of this read's message.
        enum class Kind { shown, notShown, dropped, later };
        Kind kind = Kind::notShown;
        // Its sentence for the status line; for a dropped answer, its notice too.
        // May be empty when the answer was not asked to be worded.
        QString text;
        // What the history entry keeps of it even when the read's message does not
        // word it: a route answer's reason for having no length.
        QString kept = {};
    };
    // All that one read gave (or the pause's end, or the connection's end), told at
    // once: the status line's one message and, for each answer dropped, its notice.
    struct Told {
        QString message;     // empty when nothing happened that the line tells
        QStringList notices; // in order of occurrence
        QStringList kept;    // what the message's history entry keeps besides it
    };
    // Counts what one read gave, message by message, into what is told of it: the one
    // message itself, or for more than one the read's counts.
    class Tally {
    public:
        // Whether the next message would be the only one so far, so worth wording.
        bool wordsNext() const { return messages_ == 0; }
        // A drop's notice; `lost` unless the answer was shown all the same.
        void dropped(QString notice, bool lost);
        void answered(Outcome outcome);
        // The end of the connection cut the pending answer short.
        void endedShort(QString text);
        // What to tell of all counted since the last take; the tally starts afresh.
        Told take();

    private:
        std::size_t messages_ = 0, shown_ = 0, lost_ = 0;
        Told told_;
    };

    // Where the reader hands over; each is called on the event loop's thread.
    struct Calls {
        // A complete answer, taken by value so that megabytes are moved, and when its
        // first byte arrived on now()'s clock. `worded` says whether the outcome's
        // sentence will be shown: of many answers in one read only the counts are.
        std::function<Outcome(protocol::SharedText answer, std::int64_t since, bool worded)> answer;
        // An answer the assembly dropped, at its place among the answers of the same
        // read, just before the first that came after it: the keyword of its keyword
        // line, None where it had none or was shown all the same.
        std::function<void(protocol::Keyword keyword)> dropped;
        // Once after each read that gave anything to tell.
        std::function<void(const Told& told)> told;
        // The progress of an answer that takes long, each time it is reported, and
        // once when that answer is no longer pending.
        std::function<void(const QString& text)> progress;
        std::function<void()> progressEnded;
        // The pending tree's lines so far, or none once it is no longer pending
        // (session::AnswerReader::Calls::treeGrew). May be left empty.
        std::function<void(const protocol::SharedText& lines)> treeGrew;
    };

    // Appends to `log`; an error in the pause's handling goes to `window`'s error
    // report. The window is the reader's parent.
    AnswerReader(LogView& log, QWidget* window, Calls calls);

    // What one read delivered: takes its first slice from the socket and hands it on;
    // the rest follows a slice an event-loop turn.
    void read(net::TCustomWinSocket& Socket) { loop_->read(Socket); }
    // The connection ended, every byte that arrived read: the slices still waiting are
    // handed on first, then an answer that lacked only its closing line's break is
    // completed, any other one still pending is told as cut short and forgotten.
    void connectionEnded() { loop_->connectionEnded(); }

    using Cancelled = session::AnswerReader::Cancelled;
    // Cancels the answer now arriving: the rest of it is skipped up to its own closing
    // line and nothing of it is handed over; its progress is told no more. Nothing
    // when no answer is arriving.
    std::optional<Cancelled> cancel();

    // The most a turn takes of a read.
    static constexpr std::size_t sliceBytes = session::AnswerReader::sliceBytes;

    // The answer being assembled: its identifier (empty when none is pending) and the
    // text collected so far.
    const std::string& answerId() const { return loop_->answerId(); }
    std::string_view answerText() const { return loop_->answerText(); }
    // Milliseconds on the clock that an answer's `since` is on.
    std::int64_t now() const { return loop_->now(); }

private:
    // An answer the assembly dropped: what the status line says of it, and its keyword
    // where known.
    struct Dropped {
        QString notice;
        protocol::Keyword keyword = protocol::Keyword::None;
        bool reported = false;         // memory ran out in the window: the error report tells it too
        bool lost = true;              // else the answer was shown, and the notice says it may be cut
        std::size_t answersBefore = 0; // the answers of the same slice handed over before it
    };
    using Notice = protocol::AnswerAssembler::Notice;
    // The assembly's notices as the window tells them, each with the keyword of the
    // answer it dropped and its place.
    static std::vector<Dropped> droppedOf(const std::vector<Notice>& notices);
    // What one slice gave: each answer, each drop at its place among them, counted;
    // after a read's last slice (the pause's end, the connection's end), all counted
    // since is told.
    void deliver(session::AnswerReader::Delivery d);

    QWidget* window_;
    LogView& log_;
    ReadLog readLog_;
    Calls calls_;
    Tally tally_; // of the read whose slices are being taken
    session::AnswerReader* loop_ = nullptr;
};
