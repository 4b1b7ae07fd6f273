#include "AnswerReader.h"

#include "platform/Heap.h"
#include "protocol/StringList.h"

#include <QTimer>

#include <algorithm>
#include <numeric>
#include <span>
#include <utility>

namespace session {
namespace {

// From this size on, memory freed while an answer was assembled is handed back to
// the system before the answer is handled.
constexpr std::size_t trimAnswerSize = 1 << 18;

} // namespace

AnswerReader::AnswerReader(Calls calls, QObject* parent) : QObject(parent), calls_(std::move(calls))
{
    setObjectName(QStringLiteral("answerLoop"));
    progress_.onReport = [this] {
        guarded([&] {
            if (calls_.progress)
                calls_.progress(progress_.id(), progress_.bytes(), progress_.lines());
        });
    };
    progress_.onEnded = [this] {
        guarded([&] {
            if (calls_.progressEnded)
                calls_.progressEnded();
        });
    };
    pauseTimer_ = new QTimer(this);
    pauseTimer_->setObjectName(QStringLiteral("pauseTimer"));
    pauseTimer_->setSingleShot(true);
    pauseTimer_->setInterval(protocol::AnswerAssembler::pause);
    connect(pauseTimer_, &QTimer::timeout, this, [this] {
        guarded([&] {
            const std::optional<std::int64_t> pendingSince = progress_.pendingSince();
            deliver(assembler_.completeWaiting(), progress_.now(), pendingSince, true);
            tellTreeGrew();
        });
    });
    sliceTimer_ = new QTimer(this);
    sliceTimer_->setObjectName(QStringLiteral("sliceTimer"));
    sliceTimer_->setSingleShot(true);
    sliceTimer_->setInterval(0);
    connect(sliceTimer_, &QTimer::timeout, this, [this] { guarded([&] { takeSlice(); }); });
}

template <class F>
void AnswerReader::guarded(F&& work)
{
    try {
        work();
    } catch (...) {
        if (calls_.failed)
            calls_.failed(std::current_exception());
    }
}

AnswerReader::Pending AnswerReader::pending() const
{
    Pending p;
    if (!assembler_.pending())
        return p;
    p.id = assembler_.answerId();
    p.bytes = assembler_.answerText().size();
    p.lines = assembler_.answerLines();
    p.keyword = assembler_.answerKeyword();
    return p;
}

void AnswerReader::read(net::TCustomWinSocket& Socket)
{
    if (socket_ != &Socket)
        reads_.clear();
    socket_ = &Socket;
    const std::size_t claimed = std::accumulate(reads_.begin(), reads_.end(), std::size_t(0));
    const std::size_t length = Socket.ReceiveLength();
    // A notification with nothing new still reads, so that a failed read is told.
    if (length > claimed || reads_.empty())
        reads_.push_back(length > claimed ? length - claimed : 0);
    takeSlice();
}

void AnswerReader::takeSlice()
{
    if (reads_.empty() || socket_ == nullptr || receiving_)
        return;
    const std::int64_t readAt = progress_.now();
    const std::optional<std::int64_t> pendingSince = progress_.pendingSince();
    protocol::AnswerAssembler::Fed fed;
    bool taken = true;
    bool readEnds = true;
    {
        // Read straight into the assembly's own buffer: the bytes are copied once,
        // from the socket to where the answer handed over and the log keep them. Where memory
        // gave no room for the whole slice, the slice is what the room holds, and the
        // rest of the read follows through it as the same read.
        const std::span<char> room = assembler_.readInto(std::min(reads_.front(), sliceBytes));
        const std::size_t length = room.size();
        std::size_t got = 0;
        {
            // A receive that fails ends the connection inside the call, and
            // connectionEnded() then runs before it returns.
            receiving_ = true;
            const struct Received {
                bool& receiving;
                ~Received() { receiving = false; }
            } received{receiving_};
            try {
                got = socket_->ReceiveBuf(room.data(), length);
            } catch (...) {
                reads_.clear();
                throw;
            }
        }
        if (!reads_.empty()) {
            reads_.front() -= std::min(got, reads_.front());
            // Less than there was to take: the socket holds nothing more, whatever
            // was counted.
            readEnds = reads_.front() == 0 || got < length;
            if (got < length)
                reads_.clear();
            else if (readEnds)
                reads_.pop_front();
        }
        if (calls_.read)
            taken = calls_.read(assembler_.readText(got), readEnds);
        // Assembled even when not taken, so that the answers after it are found.
        fed = assembler_.feedRead(got, readEnds);
    }
    if (!reads_.empty())
        sliceTimer_->start();
    std::vector<Pending> untaken;
    if (!taken)
        untaken = dropUntaken(fed);
    if (assembler_.awaitsBreak())
        pauseTimer_->start();
    else
        pauseTimer_->stop();
    deliver(std::move(fed), readAt, pendingSince, readEnds, std::move(untaken));
    tellTreeGrew();
}

void AnswerReader::tellTreeGrew()
{
    if (!calls_.treeGrew)
        return;
    protocol::SharedText lines;
    if (assembler_.answerKeyword() == protocol::Keyword::RCT)
        lines = assembler_.answerLinesSoFar();
    if (lines.empty() && !treeGrowing_)
        return;
    treeGrowing_ = !lines.empty();
    calls_.treeGrew(lines);
}

std::vector<AnswerReader::Pending> AnswerReader::dropUntaken(protocol::AnswerAssembler::Fed& fed)
{
    // In the answers' order, so that the notices' places count them still.
    std::vector<Pending> dropped;
    for (const protocol::SharedText& answer : fed.answers) {
        Pending p;
        p.bytes = answer.size();
        // A short answer has no keyword line: it is dropped all the same.
        p.keyword = protocol::lineCount(answer) >= 2 ? protocol::keywordOf(answer) : protocol::Keyword::None;
        dropped.push_back(std::move(p));
    }
    fed.answers.clear();
    if (assembler_.pending()) {
        dropped.push_back(pending());
        // As for an answer past the limit, the next start is looked for.
        assembler_.clear();
    }
    return dropped;
}

std::optional<AnswerReader::Cancelled> AnswerReader::cancel()
{
    if (!assembler_.pending())
        return std::nullopt;
    Cancelled cancelled{assembler_.answerId(), assembler_.answerText().size(), assembler_.answerLines()};
    assembler_.cancel();
    // The pause may still end the skipping, as it would have ended the answer.
    if (!assembler_.awaitsBreak())
        pauseTimer_->stop();
    progress_.clear();
    tellTreeGrew();
    return cancelled;
}

void AnswerReader::connectionEnded()
{
    // What arrived before the end is handed on before the end is told; inside a
    // receive that failed there is nothing more to take.
    sliceTimer_->stop();
    while (!reads_.empty() && !receiving_)
        takeSlice();
    reads_.clear();
    sliceTimer_->stop();
    // An answer still pending was cut short and would only corrupt the first answer
    // of the next connection, unless all it lacked was its closing line's break.
    pauseTimer_->stop();
    const std::optional<std::int64_t> pendingSince = progress_.pendingSince();
    protocol::AnswerAssembler::Fed fed = assembler_.completeWaiting();
    std::optional<Pending> cut;
    if (assembler_.pending())
        cut = pending();
    assembler_.clear();
    deliver(std::move(fed), progress_.now(), pendingSince, true, {}, std::move(cut));
    tellTreeGrew();
    progress_.clear();
}

void AnswerReader::deliver(protocol::AnswerAssembler::Fed fed, std::int64_t readAt,
                           std::optional<std::int64_t> pendingSince, bool readEnds, std::vector<Pending> untaken,
                           std::optional<Pending> cutShort)
{
    const bool fresh = !fed.answers.empty() || !fed.notices.empty() || !untaken.empty();
    progress_.update(assembler_.answerId(), assembler_.answerText().size(), assembler_.answerLines(), fresh);
    // What was freed while a large answer arrived (idle reads, the structures of the
    // answer it replaces) stays with the allocator; handed back first, it is not
    // still held while this answer's own structures are built.
    if (std::any_of(fed.answers.begin(), fed.answers.end(),
                    [](const protocol::SharedText& answer) { return answer.size() >= trimAnswerSize; }))
        platform::trimHeap();
    Delivery d;
    d.answers = std::move(fed.answers);
    d.notices = std::move(fed.notices);
    d.untaken = std::move(untaken);
    d.cutShort = std::move(cutShort);
    d.readAt = readAt;
    d.firstSince = pendingSince ? *pendingSince : readAt;
    d.readEnds = readEnds;
    calls_.delivered(std::move(d));
}

} // namespace session
