// The batch, routes: its rows sent within the window, answers paired with their rows
// by identifier (or in order, for a server that does not echo them), and the rows
// written out in the order they were read.
#include "Query.h"

#include "Wording.h"
#include "codepage/Windows1251.h"
#include "protocol/Answers.h"
#include "protocol/Dispatch.h"
#include "session/NoticeTexts.h"

#include <cstdint>
#include <utility>

namespace query {
namespace {

// Rows that are done but wait behind one still outstanding, read ahead at most.
constexpr std::size_t readAhead = 4096;
constexpr std::size_t answeredKept = 4096;

std::string quoted(std::string_view cp1251Text)
{
    return "«" + cp1251::decodeBounded(cp1251Text, cp1251::boundInBox).toStdString() + "»";
}

// An identifier as this tool writes them: decimal, no sign, no leading zero.
std::optional<std::uint64_t> numberOf(std::string_view id)
{
    if (id.empty() || id.size() > 19 || (id[0] == '0' && id.size() > 1))
        return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : id) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + std::uint64_t(c - '0');
    }
    return n;
}

} // namespace

void Query::queueAnswer(std::string answer)
{
    queued_.push_back({std::nullopt, std::move(answer)});
    if (!drainTimer_.isActive())
        drainTimer_.start();
}

void Query::drain(std::size_t most)
{
    for (std::size_t i = 0; i < most && !queued_.empty() && !ended_; ++i) {
        Queued item = std::move(queued_.front());
        queued_.pop_front();
        if (item.notice)
            noticeNow(*item.notice);
        else
            batchAnswer(item.answer);
    }
    if (queued_.empty())
        drainTimer_.stop();
    fill();
}

void Query::noticeNow(const Notice& notice)
{
    const std::string text = session::noticeText(notice).toStdString();
    // An answer dropped in a batch is its row's, by the identifier the notice names:
    // the row is done with the notice as its reason. Any other goes to standard error.
    if (command_ == Command::routes && echoes_.value_or(false)) {
        const std::optional<std::uint64_t> number = numberOf(notice.id);
        if (const auto it = number ? outstanding_.find(*number) : outstanding_.end(); it != outstanding_.end()) {
            Row& row = *it->second;
            row.reason = text;
            finishRow(row);
            return;
        }
    }
    say("address-query: " + where(false) + ": " + text);
}

std::uint64_t Query::idFor(const Row& row)
{
    for (std::uint64_t n = row.number;; ++n)
        if (!outstanding_.count(n) && !row.fields.hasField(std::to_string(n)))
            return n;
}

void Query::fill()
{
    if (ended_)
        return;
    const std::size_t window = echoes_.value_or(false) ? std::size_t(options_.window) : 1;
    std::string requests;
    while (outstanding_.size() < window && rows_.size() < window + readAhead) {
        Row next;
        if (!prepareNext(next))
            break;
        Row& row = rows_.emplace_back(std::move(next));
        if (!row.fields.reason.empty()) {
            row.done = true;
            row.reason = row.fields.reason;
            continue;
        }
        row.id = idFor(row);
        outstanding_.emplace(row.id, &row);
        answered_.erase(row.id);
        appendRouteRequest(requests, std::to_string(row.id), row.fields.wire);
        row.fields.wire = std::string();
    }
    if (!requests.empty()) {
        if (!answerTimer_.isActive())
            answerTimer_.start();
        socket_.Socket().SendText(requests);
    }
    flushRows();
    if (rows_.empty() && inputDone()) {
        finishBatch();
        return;
    }
    // Waiting for input with nothing asked: what is done is written out meanwhile, so
    // that a pipeline's rows come as they are answered.
    if (outstanding_.empty() && !inputDone())
        writeOut(true);
}

void Query::flushRows()
{
    std::vector<std::string_view> fields;
    while (!rows_.empty() && rows_.front().done) {
        const Row& row = rows_.front();
        if (!row.fields.asRead.empty()) {
            out_.append(row.fields.asRead);
            fields.assign({row.length, row.reason});
            out_ += ',';
        } else {
            fields.assign(row.fields.shown.begin(), row.fields.shown.end());
            fields.push_back(row.length);
            fields.push_back(row.reason);
        }
        appendCsvRecord(out_, fields);
        rows_.pop_front();
        ++written_;
    }
    progress_.set(written_);
    writeOut(false);
}

void Query::finishBatch()
{
    succeed();
}

void Query::batchAnswer(std::string_view answer)
{
    if (rows_.empty() || rows_.front().done || outstanding_.empty()) {
        const std::string_view id = protocol::answerLine(answer, 0);
        fail(exitPairing, where(false) + ": ответ с идентификатором " + quoted(id) +
                              " пришёл, когда ответа не ждала ни одна строка");
        return;
    }
    Row* const expected = &rows_.front();
    const std::string_view id = protocol::answerLine(answer, 0);
    if (!echoes_) {
        // The first answer, awaited alone, says whether answers can be told by their
        // identifiers; if not, requests go one at a time and answers pair in order.
        echoes_ = numberOf(id) == std::optional(expected->id);
    }
    Row* row = expected;
    if (*echoes_) {
        const std::optional<std::uint64_t> number = numberOf(id);
        const auto it = number ? outstanding_.find(*number) : outstanding_.end();
        if (it == outstanding_.end()) {
            const auto seen = number ? answered_.find(*number) : answered_.end();
            if (seen != answered_.end())
                fail(exitPairing, where(false) + ": ответ с идентификатором " + quoted(id) +
                                      " повторён: " + rowName(seen->second) + " уже получила ответ, ждали ответа на " +
                                      rowTarget(expected->number));
            else
                fail(exitPairing, where(false) + ": ответ с идентификатором " + quoted(id) +
                                      " не относится ни к одной строке, ждали ответа на " +
                                      rowTarget(expected->number));
            return;
        }
        if (it->second != expected) {
            fail(exitPairing, where(false) + ": ответ на " + rowTarget(it->second->number) +
                                  " пришёл раньше ответа на " + rowTarget(expected->number));
            return;
        }
    }
    if (const protocol::Keyword k = protocol::keywordOf(answer); k != protocol::Keyword::ROUTE) {
        fail(exitPairing,
             where(false) + ": на " + rowTarget(row->number) + " пришёл ответ " + keywordName(k) + ", а не ROUTE");
        return;
    }
    routeResult(protocol::routeCaption(answer, SIZE_MAX), row->length, row->reason);
    finishRow(*row);
}

void Query::finishRow(Row& finished)
{
    Row* const row = &finished;
    row->done = true;
    outstanding_.erase(row->id);
    // Only recent identifiers are kept to tell a repeat: an older one is unknown.
    if (answered_.size() >= answeredKept)
        answered_.clear();
    answered_[row->id] = row->number;
    if (outstanding_.empty())
        answerTimer_.stop();
    flushRows();
}

} // namespace query
