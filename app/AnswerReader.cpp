#include "AnswerReader.h"

#include "StatusTexts.h"
#include "errorreport/ErrorReport.h"
#include "log/LogView.h"

#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

AnswerReader::AnswerReader(LogView& log, QWidget* window, Calls calls)
    : QObject(window),
      window_(window),
      log_(log),
      readLog_([this](const protocol::SharedText& text) { log_.appendShared(text); }),
      calls_(std::move(calls))
{
    setObjectName(QStringLiteral("answerReader"));
    session::AnswerReader::Calls loop;
    loop.read = [this](const protocol::SharedText& bytes, bool readEnds) {
        try {
            readLog_.append(bytes, readEnds);
            return true;
        } catch (const std::bad_alloc&) {
            // The read is still assembled, so that the answers after it are found.
            return false;
        }
    };
    loop.delivered = [this](session::AnswerReader::Delivery d) { deliver(std::move(d)); };
    loop.progress = [this](const std::string& id, std::uint64_t bytes, std::uint64_t lines) {
        calls_.progress(statustext::receiving(id, bytes, lines));
    };
    loop.progressEnded = [this] { calls_.progressEnded(); };
    if (calls_.treeGrew)
        loop.treeGrew = calls_.treeGrew;
    // What the loop's timers raise (the pause, a slice, the progress report) is the
    // window's to show, as an error in a notification is.
    loop.failed = [window](std::exception_ptr error) { errorreport::show(window, std::move(error)); };
    loop_ = new session::AnswerReader(std::move(loop), this);
}

std::optional<AnswerReader::Cancelled> AnswerReader::cancel()
{
    return loop_->cancel();
}

std::vector<AnswerReader::Dropped> AnswerReader::droppedOf(const std::vector<Notice>& notices)
{
    std::vector<Dropped> dropped;
    dropped.reserve(notices.size());
    for (const Notice& notice : notices) {
        Dropped d{statustext::dropped(notice), notice.keyword};
        d.lost = notice.kind != Notice::Kind::Continued && notice.kind != Notice::Kind::BeforePause;
        d.answersBefore = notice.answersBefore;
        // Only a drop takes a request with it; an answer that may have been cut was shown.
        if (!d.lost)
            d.keyword = protocol::Keyword::None;
        dropped.push_back(std::move(d));
    }
    return dropped;
}

void AnswerReader::deliver(session::AnswerReader::Delivery d)
{
    std::vector<Dropped> dropped = droppedOf(d.notices);
    // Answers the log had no room for: memory ran out in the window's own hands. Each
    // comes after the notices placed before it, as the answer it was would have.
    for (std::size_t i = 0; i < d.untaken.size(); ++i) {
        const session::AnswerReader::Pending& p = d.untaken[i];
        Dropped x{statustext::outOfMemory(p.bytes), p.keyword, true};
        x.answersBefore = i;
        const auto at = std::upper_bound(dropped.begin(), dropped.end(), i,
                                         [](std::size_t place, const Dropped& y) { return place < y.answersBefore; });
        dropped.insert(at, std::move(x));
    }
    // That is an error and goes to the error report too, once however many answers it
    // took; the assembly's own refusal is a notice only, as an answer past the limit is.
    if (std::any_of(dropped.begin(), dropped.end(), [](const Dropped& x) { return x.reported; }))
        errorreport::show(window_, std::make_exception_ptr(std::bad_alloc()));

    std::optional<QString> ended;
    if (d.cutShort)
        ended = statustext::cutShort(d.cutShort->id, d.cutShort->bytes, d.cutShort->lines);
    // Only a message that may stay the read's one is worth its words.
    const bool alone = tally_.wordsNext() && d.answers.size() + dropped.size() + (ended ? 1 : 0) == 1;
    // Each drop is told at its place among the answers, so that a houses answer
    // dropped takes its own request, not the next answer's.
    auto nextDrop = dropped.begin();
    const auto dropsUpTo = [&](std::size_t answers) {
        for (; nextDrop != dropped.end() && nextDrop->answersBefore <= answers; ++nextDrop) {
            calls_.dropped(nextDrop->keyword);
            tally_.dropped(std::move(nextDrop->notice), nextDrop->lost);
        }
    };
    // Each answer on its own: the window reports one that fails, and the next one of
    // the same read is still handed over.
    for (std::size_t i = 0; i < d.answers.size(); ++i) {
        dropsUpTo(i);
        tally_.answered(calls_.answer(std::move(d.answers[i]), i == 0 ? d.firstSince : d.readAt, alone));
    }
    dropsUpTo(SIZE_MAX);
    if (ended)
        tally_.endedShort(*ended);
    if (!d.readEnds)
        return;
    const Told told = tally_.take();
    if (!told.message.isEmpty() || !told.notices.isEmpty())
        calls_.told(told);
}

void AnswerReader::Tally::dropped(QString notice, bool lost)
{
    ++messages_;
    lost_ += lost;
    if (messages_ == 1)
        told_.message = notice;
    told_.notices.push_back(std::move(notice));
}

void AnswerReader::Tally::answered(Outcome outcome)
{
    switch (outcome.kind) {
    case Outcome::Kind::later: return;
    case Outcome::Kind::shown: ++shown_; break;
    case Outcome::Kind::dropped:
        ++lost_;
        told_.notices.push_back(outcome.text);
        break;
    case Outcome::Kind::notShown: break;
    }
    if (!outcome.kept.isEmpty())
        told_.kept.push_back(std::move(outcome.kept));
    if (++messages_ == 1)
        told_.message = std::move(outcome.text);
}

void AnswerReader::Tally::endedShort(QString text)
{
    ++lost_;
    if (++messages_ == 1)
        told_.message = std::move(text);
}

AnswerReader::Told AnswerReader::Tally::take()
{
    Told told = std::move(told_);
    if (messages_ > 1)
        told.message = statustext::readSummary(messages_, shown_, lost_);
    else
        told.kept.clear(); // the one message says it itself
    *this = Tally();
    return told;
}
