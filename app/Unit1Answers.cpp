// The window's answers in their order: each complete answer read from the connection
// is made into its value and handed to the handlers (Unit1Handlers.cpp), a houses
// answer taking its request; a large tree is built on a worker and the answers behind
// it wait their turn; what failed is reported and worded.
#include "Unit1.h"

#include "RequestWatch.h"
#include "RouteAddress.h"
#include "StatusCaptions.h"
#include "StatusLine.h"
#include "StatusTexts.h"
#include "WidgetGuards.h"
#include "codepage/Windows1251.h"
#include "errorreport/ErrorReport.h"
#include "protocol/Answers.h"
#include "protocol/Dispatch.h"

#include <memory>
#include <new>
#include <utility>

namespace {

// Answers from this size on take long enough to load that the user should see why
// the window does not answer for a moment.
constexpr std::size_t busyAnswerSize = 1 << 20;

} // namespace

void TForm1::ClientSocketConnect(net::TClientSocket&, net::TCustomWinSocket& Socket)
{
    setCaption(Label3, cp1251::decode(statuscaption::connected(Socket.RemoteHost())));
}

void TForm1::ClientSocketDisconnect(net::TClientSocket&, net::TCustomWinSocket&)
{
    // Every byte that arrived has been read by now.
    requestWatch_->stop();
    reader_->connectionEnded();
    if (treeBuilder_->building()) {
        // The answers of this connection still waiting take their streets first; the
        // streets asked for on a later connection are kept.
        const std::size_t askedBefore = housesAskedCount_;
        waiting_.push_back([this, askedBefore] {
            while (housesAsked_.size() > housesAskedCount_ - askedBefore)
                housesAsked_.pop_front();
        });
    } else {
        housesAsked_.clear();
    }
    setCaption(Label3, cp1251::decode(statuscaption::disconnected));
}

void TForm1::ClientSocketRead(net::TClientSocket&, net::TCustomWinSocket& Socket)
{
    requestWatch_->stop();
    reader_->read(Socket);
}

AnswerReader::Outcome TForm1::takeAnswer(protocol::SharedText answer, std::int64_t since, bool worded)
{
    if (!treeBuilder_->building())
        return handleAnswer(std::move(answer), since, worded);
    auto held = std::make_shared<protocol::SharedText>(std::move(answer));
    waiting_.push_back([this, held, since] {
        waitingTally_.answered(handleAnswer(std::move(*held), since, waitingTally_.wordsNext()));
    });
    return {AnswerReader::Outcome::Kind::later, {}};
}

AnswerReader::Outcome TForm1::handleAnswer(protocol::SharedText answer, std::int64_t since, bool worded)
{
    using Kind = AnswerReader::Outcome::Kind;
    // What the outcome names is taken before the answer is handed on: an answer that
    // fails is named too.
    const Received received{statustext::held(protocol::answerLine(answer, 0)), since, worded};
    const std::size_t size = answer.size();
    try {
        const protocol::Keyword keyword = protocol::keywordOf(answer);
        if (keyword == protocol::Keyword::RCT && size >= busyAnswerSize) {
            // Told when it is shown, on its own.
            buildTree(std::move(answer), received.id, since);
            return {Kind::later, {}};
        }
        const BusyCursor busy(size >= busyAnswerSize);
        // Answers come in the order of their requests: a houses answer takes its own
        // whether or not it can be shown.
        std::optional<routeaddress::Listed> asked;
        if (keyword == protocol::Keyword::RCTH)
            asked = takeHousesAsked();
        return parseAnswer(protocol::dispatch(keyword, std::move(answer), statustext::heldBytes), received,
                           std::move(asked));
    } catch (const std::bad_alloc&) {
        errorreport::show(this, std::current_exception());
        // Nothing of it is shown; the answers after it are handled as usual.
        return {Kind::dropped, statustext::outOfMemory(size)};
    } catch (...) {
        errorreport::show(this, std::current_exception());
        return {Kind::notShown, worded ? statustext::answerFailed(received.id) : QString()};
    }
}

std::optional<routeaddress::Listed> TForm1::takeHousesAsked()
{
    // One that came unasked has no street.
    if (housesAsked_.empty())
        return std::nullopt;
    std::optional<routeaddress::Listed> asked = std::move(housesAsked_.front());
    housesAsked_.pop_front();
    return asked;
}

void TForm1::answerLost(protocol::Keyword keyword)
{
    // A drop that comes while a tree is being built takes its request in its turn,
    // after the answers that waited before it.
    if (treeBuilder_->building()) {
        waiting_.push_back([this, keyword] { answerLost(keyword); });
        return;
    }
    if (keyword == protocol::Keyword::RCTH)
        takeHousesAsked();
}

void TForm1::buildTree(protocol::SharedText answer, std::string id, std::int64_t since)
{
    buildingCursor_ = std::make_unique<BusyCursor>(true);
    treeBuilder_->build(std::move(answer), [this, id = std::move(id), since](TreeBuilder::Built built) {
        buildingCursor_.reset();
        showBuiltTree(std::move(built), id, since);
        showWaiting();
    });
}

void TForm1::treeGrew(const protocol::SharedText& lines)
{
    // Begun only where the answer will be built on the worker: a smaller one is walked
    // whole, at once, when it is complete.
    if (lines.size() >= busyAnswerSize) {
        treeGrowing_ = true;
        treeBuilder_->grow(lines);
    } else if (treeGrowing_) {
        treeGrowing_ = false;
        treeBuilder_->dropGrowing();
    }
}

void TForm1::showBuiltTree(TreeBuilder::Built built, const std::string& id, std::int64_t since)
{
    std::optional<AnswerReader::Outcome> outcome;
    guard([&] {
        if (built.error)
            std::rethrow_exception(built.error);
        outcome = parseAnswer({protocol::Keyword::RCT, std::move(*built.load)}, {id, since, true});
    });
    showStatus(outcome ? outcome->text : statustext::answerFailed(id));
}

void TForm1::showWaiting()
{
    while (!waiting_.empty() && !treeBuilder_->building()) {
        const std::function<void()> step = std::move(waiting_.front());
        waiting_.pop_front();
        step();
    }
    tell(waitingTally_.take());
}

void TForm1::tell(const AnswerReader::Told& told)
{
    if (!told.message.isEmpty()) {
        statusText_ = told.message;
        statusLine_->showMessage(told.message, told.kept);
    }
    if (!told.notices.isEmpty())
        emit answerDropped(told.notices);
}

bool TForm1::discardPending()
{
    if (!treeBuilder_->discardPending())
        return false;
    buildingCursor_.reset();
    showWaiting();
    return true;
}

void TForm1::ClientSocketError(net::TClientSocket&, net::TCustomWinSocket&, net::TErrorEvent, int& ErrorCode)
{
    ErrorCode = 0;
}
