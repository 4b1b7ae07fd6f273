// The single commands, tree, houses and route: one request, its one answer written
// out. A route answer's length or reason is read here for the batch too.
#include "Query.h"

#include "TreeOutput.h"
#include "Wording.h"
#include "protocol/AddressTree.h"
#include "protocol/Answers.h"
#include "protocol/Exception.h"
#include "protocol/Requests.h"
#include "protocol/StringList.h"
#include "protocol/Text.h"

#include <QCoreApplication>

#include <cstdint>
#include <utility>
#include <variant>

namespace query {

// Builds the one request in full before any state changes. For routes it returns first, leaving
// the flag and the timer alone, since fill sends a batch's requests.
void Query::sendSingle()
{
    std::string request;
    switch (command_) {
    case Command::tree: request = protocol::listRequest(); break;
    case Command::houses: request = protocol::housesRequest(wire_[0], wire_[1], wire_[2]); break;
    case Command::route: {
        std::string lines;
        // Each name takes its own CR LF here, because appendRouteRequest adds no break after the
        // lines it is given.
        for (const std::string& name : wire_)
            lines += name + "\r\n";
        // The identifier can be fixed: one request is outstanding at a time, and singleAnswer
        // pairs by keyword without looking at the identifier.
        appendRouteRequest(request, "125", lines);
        break;
    }
    case Command::routes: return;
    }
    // Set before the send, so that singleAnswer would not ignore an answer handed over while
    // SendText still runs.
    awaiting_ = true;
    answerTimer_.start();
    socket_.Socket().SendText(request);
}

void Query::singleAnswer(protocol::SharedText answer)
{
    if (!awaiting_)
        return; // nothing was asked that this could answer
    // Cleared before the answer is examined, so one request takes one answer at most, even when
    // that answer turns out to be of the wrong kind.
    awaiting_ = false;
    answerTimer_.stop();
    const protocol::Keyword want = command_ == Command::tree     ? protocol::Keyword::RCT
                                   : command_ == Command::houses ? protocol::Keyword::RCTH
                                                                 : protocol::Keyword::ROUTE;
    // The keyword has to be read before the answer is moved into dispatch below.
    const protocol::Keyword got = protocol::keywordOf(answer);
    if (got != want) {
        fail(exitPairing, where(false) + ": на запрос " + keywordName(want) + " пришёл ответ " + keywordName(got));
        return;
    }
    protocol::Answer value;
    try {
        value = protocol::dispatch(got, std::move(answer), SIZE_MAX);
    } catch (const protocol::EListError&) {
        // A list error is turned into a pairing failure for a house list alone; for a tree or a
        // route it goes on to the caller.
        if (got != protocol::Keyword::RCTH)
            throw;
        fail(exitPairing, where(false) + ": ответ RCTH короче заголовка списка домов");
        return;
    }
    // The keyword was the one asked for, so the value is of the command's kind.
    std::visit(protocol::Overloaded{
                   [this](protocol::TreeLoad& load) { treeAnswer(std::move(load)); },
                   [this](const protocol::HouseList& houses) { housesAnswer(houses); },
                   [this](const protocol::RouteCaption& route) { routeAnswer(route); },
                   [](protocol::NotShown) {},
               },
               value.value);
}

// A tree that came with an error is still written, as far as it was loaded; the error then decides
// the message and the exit code.
void Query::treeAnswer(protocol::TreeLoad load)
{
    // Forced, since the appenders call it once their chunk is full; it empties out_, so a large
    // tree is not held whole as text.
    const auto drain = [this] { writeOut(true); };
    if (options_.json)
        appendTreeJson(out_, load.tree, drain);
    else
        appendTreeLeaves(out_, load.tree, drain);
    if (!load.error) {
        succeed();
        return;
    }
    // The last piece of the tree goes out before the message does.
    writeOut(true);
    ended_ = true;
    say(utf8(load.error->what()));
    socket_.Close();
    QCoreApplication::exit(exitNoResult);
}

// One house per line, gathered in out_ and written whenever a full chunk has built up. An empty
// list adds nothing and still succeeds.
void Query::housesAnswer(const protocol::HouseList& houses)
{
    for (std::size_t i = 0; i < houses.size(); ++i) {
        out_ += utf8(houses[i]);
        out_ += '\n';
        writeOut(false);
    }
    succeed();
}

// A reason outweighs a length: if the answer carries both, the reason is said on standard error
// and the length is not printed.
void Query::routeAnswer(const protocol::RouteCaption& route)
{
    std::string length, reason;
    routeResult(route, length, reason);
    if (!reason.empty() || length.empty()) {
        out_.clear();
        writeOut(true);
        ended_ = true;
        answerTimer_.stop();
        say(reason);
        socket_.Close();
        QCoreApplication::exit(exitNoResult);
        return;
    }
    out_ += length + "\n";
    succeed();
}

// Overwrites both results whatever they held. batchAnswer passes the strings of the row itself, so
// they must be filled before finishRow, which may write that row out and remove it.
void Query::routeResult(const protocol::RouteCaption& route, std::string& length, std::string& reason)
{
    // The caption is the length line behind its prefix; any other caption has none.
    constexpr std::string_view prefix = protocol::texts::routeLengthPrefix;
    length = route.caption.starts_with(prefix) ? utf8(std::string_view(route.caption).substr(prefix.size())) : "";
    reason = utf8(route.reason);
}

} // namespace query
