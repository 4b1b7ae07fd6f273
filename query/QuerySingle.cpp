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

#include <QCoreApplication>

#include <utility>

namespace query {

void Query::sendSingle()
{
    std::string request;
    switch (command_) {
    case Command::tree: request = protocol::listRequest(); break;
    case Command::houses: request = protocol::housesRequest(wire_[0], wire_[1], wire_[2]); break;
    case Command::route: {
        std::string lines;
        for (const std::string& name : wire_)
            lines += name + "\r\n";
        appendRouteRequest(request, "125", lines);
        break;
    }
    case Command::routes: return;
    }
    awaiting_ = true;
    answerTimer_.start();
    socket_.Socket().SendText(request);
}

void Query::singleAnswer(protocol::SharedText answer)
{
    if (!awaiting_)
        return; // nothing was asked that this could answer
    awaiting_ = false;
    answerTimer_.stop();
    const protocol::Keyword want = command_ == Command::tree     ? protocol::Keyword::RCT
                                   : command_ == Command::houses ? protocol::Keyword::RCTH
                                                                 : protocol::Keyword::ROUTE;
    const protocol::Keyword got = protocol::keywordOf(answer);
    if (got != want) {
        fail(exitPairing, where(false) + ": на запрос " + keywordName(want) + " пришёл ответ " + keywordName(got));
        return;
    }
    if (command_ == Command::tree) {
        treeAnswer(std::move(answer));
        return;
    }
    if (command_ == Command::houses) {
        try {
            const protocol::HouseList houses = protocol::parseRCTH(std::move(answer));
            for (std::size_t i = 0; i < houses.size(); ++i) {
                out_ += utf8(houses[i]);
                out_ += '\n';
                writeOut(false);
            }
        } catch (const protocol::EListError&) {
            fail(exitPairing, where(false) + ": ответ RCTH короче заголовка списка домов");
            return;
        }
        succeed();
        return;
    }
    std::string length, reason;
    routeResult(answer, length, reason);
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

void Query::treeAnswer(protocol::SharedText answer)
{
    protocol::TreeLoad load = protocol::parseRCT(std::move(answer));
    const auto drain = [this] { writeOut(true); };
    if (options_.json)
        appendTreeJson(out_, load.tree, drain);
    else
        appendTreeLeaves(out_, load.tree, drain);
    if (!load.error) {
        succeed();
        return;
    }
    writeOut(true);
    ended_ = true;
    say(utf8(load.error->what()));
    socket_.Close();
    QCoreApplication::exit(exitNoResult);
}

void Query::routeResult(std::string_view answer, std::string& length, std::string& reason) const
{
    std::vector<std::string_view>& lines = lines_;
    lines.clear();
    protocol::forEachLine(answer, [&](std::string_view line) { lines.push_back(line); });
    if (lines.size() == 12) {
        length = utf8(lines[10]);
        reason.clear();
        return;
    }
    length.clear();
    std::string joined;
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
        if (i > 2)
            joined += " / ";
        joined.append(lines[i]);
    }
    reason = utf8(joined);
}

} // namespace query
