// The window's answers: each complete answer read from the connection is shown
// (the tree, the houses, the route's caption) and the status line worded from it;
// a large tree is built on a worker and the answers behind it wait their turn.
#include "Unit1.h"

#include "AddressTreeModel.h"
#include "HouseListModel.h"
#include "RequestWatch.h"
#include "RouteAddress.h"
#include "StatusCaptions.h"
#include "StatusLine.h"
#include "StatusTexts.h"
#include "WidgetGuards.h"
#include "codepage/Windows1251.h"
#include "errorreport/ErrorReport.h"
#include "protocol/Answers.h"
#include "protocol/Text.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeView>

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
    constexpr std::string_view lengthPrefix = protocol::texts::routeLengthPrefix;
    // What the outcome names is taken before the answer is handed on; one byte over
    // the bound, so that the line shows where a text was cut.
    const auto cut = [](std::string_view text) { return std::string(text.substr(0, cp1251::boundInStatus + 1)); };
    const std::string id = worded ? cut(protocol::answerLine(answer, 0)) : std::string();
    const std::size_t received = answer.size();
    AnswerReader::Outcome outcome;
    try {
        const protocol::Keyword keyword = protocol::keywordOf(answer);
        if (keyword == protocol::Keyword::RCT && answer.size() >= busyAnswerSize) {
            // Told when it is shown, on its own.
            std::string treeId = cut(protocol::answerLine(answer, 0));
            buildTree(std::move(answer), std::move(treeId), since);
            return {Kind::later, {}};
        }
        const std::string street =
            worded && keyword == protocol::Keyword::RCTH ? cut(protocol::answerLine(answer, 4)) : "";
        const std::string route = keyword == protocol::Keyword::ROUTE ? protocol::parseROUTE(answer) : "";
        const std::string reason = keyword == protocol::Keyword::ROUTE && !route.starts_with(lengthPrefix)
                                       ? statustext::routeReason(answer)
                                       : "";
        const std::string routeId = reason.empty() || !id.empty() ? id : cut(protocol::answerLine(answer, 0));
        parseAnswer(std::move(answer));
        outcome.kind =
            keyword == protocol::Keyword::None || keyword == protocol::Keyword::IMGFRGPS ? Kind::notShown : Kind::shown;
        // Of a route without a length the server's reason is kept all the same, should
        // the read's message sum it up with others.
        if (!reason.empty())
            outcome.kept = statustext::routeShown(routeId, route, reason);
        if (!worded)
            return outcome;
        const protocol::AddressTree& tree = treeModel_->tree();
        switch (keyword) {
        case protocol::Keyword::RCT:
            outcome.text =
                statustext::treeShown(id, tree.childCount(protocol::noNode), tree.size(), reader_->now() - since);
            break;
        case protocol::Keyword::RCTH:
            outcome.text = statustext::housesShown(id, houseModel_->houses().size(), street);
            break;
        case protocol::Keyword::ROUTE: outcome.text = statustext::routeShown(id, route, reason); break;
        default: outcome.text = statustext::notShown(id); break;
        }
    } catch (const std::bad_alloc&) {
        errorreport::show(this, std::current_exception());
        // Nothing of it is shown; the answers after it are handled as usual.
        outcome = {Kind::dropped, statustext::outOfMemory(received)};
    } catch (...) {
        errorreport::show(this, std::current_exception());
        outcome = {Kind::notShown, worded ? statustext::answerFailed(id) : QString()};
    }
    return outcome;
}

void TForm1::answerLost(protocol::Keyword keyword)
{
    // A drop that comes while a tree is being built takes its request in its turn,
    // after the answers that waited before it.
    if (treeBuilder_->building()) {
        waiting_.push_back([this, keyword] { answerLost(keyword); });
        return;
    }
    if (keyword == protocol::Keyword::RCTH && !housesAsked_.empty())
        housesAsked_.pop_front();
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

void TForm1::showBuiltTree(TreeBuilder::Built built, const std::string& id, std::int64_t since)
{
    QString outcome;
    bool handled = false;
    guard([&] {
        if (built.error)
            std::rethrow_exception(built.error);
        {
            const UpdatesSuspended suspended(TreeView1);
            treeBuilder_->dispose(treeModel_->replaceTree(std::move(built.load->tree)));
        }
        treeReplaced();
        // The nodes before a line that was too deep stay in the tree.
        if (built.load->error)
            throw *built.load->error;
        const protocol::AddressTree& tree = treeModel_->tree();
        outcome = statustext::treeShown(id, tree.childCount(protocol::noNode), tree.size(), reader_->now() - since);
        handled = true;
    });
    showStatus(handled ? outcome : statustext::answerFailed(id));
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

void TForm1::treeReplaced()
{
    // The nodes asked about were those of the tree gone: their houses are of no node now.
    for (std::optional<routeaddress::Listed>& asked : housesAsked_)
        if (asked)
            asked->node = protocol::noNode;
    houseModel_->forgetNode();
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

void TForm1::parseAnswer(protocol::SharedText answerText)
{
    switch (protocol::keywordOf(answerText)) {
    case protocol::Keyword::RCT: parseRCT(std::move(answerText)); break;
    case protocol::Keyword::RCTH: parseRCTH(std::move(answerText)); break;
    case protocol::Keyword::ROUTE: parseROUTE(answerText); break;
    case protocol::Keyword::IMGFRGPS: parseIMGFRGPS(answerText); break;
    case protocol::Keyword::None: break;
    }
}

void TForm1::parseRCT(protocol::SharedText answerText)
{
    const BusyCursor busy(answerText.size() >= busyAnswerSize);
    const UpdatesSuspended suspended(TreeView1);
    // A too short answer fails here, before the tree is touched.
    protocol::TreeLoad load = protocol::parseRCT(std::move(answerText));
    treeModel_->setTree(std::move(load.tree));
    treeReplaced();
    // The nodes before a line that was too deep stay in the tree.
    if (load.error)
        throw *load.error;
}

void TForm1::parseRCTH(protocol::SharedText answerText)
{
    const BusyCursor busy(answerText.size() >= busyAnswerSize);
    // Answers come in the order of their requests; one that came unasked has no street.
    std::optional<routeaddress::Listed> listedFor;
    if (!housesAsked_.empty()) {
        listedFor = std::move(housesAsked_.front());
        housesAsked_.pop_front();
    }
    houseModel_->setHouses(protocol::parseRCTH(std::move(answerText)), std::move(listedFor));
    ComboBox1->setCurrentIndex(0);
}

void TForm1::parseROUTE(std::string_view answerText)
{
    setCaption(Label7, cp1251::decodeBounded(protocol::parseROUTE(answerText), cp1251::boundInBox));
}

void TForm1::parseIMGFRGPS(std::string_view) {}

void TForm1::parseIMGFRADR(std::string_view) {}
