// The answer handlers: a complete answer's value shown in the element of its kind
// (the tree, the house list, the route length label), and what became of it worded
// for the status line from the same value.
#include "Unit1.h"

#include "AddressTreeModel.h"
#include "HouseListModel.h"
#include "StatusTexts.h"
#include "WidgetGuards.h"
#include "codepage/Windows1251.h"

#include <QComboBox>
#include <QLabel>
#include <QTreeView>

#include <utility>
#include <variant>

AnswerReader::Outcome TForm1::parseAnswer(protocol::Answer answer, const Received& received,
                                          std::optional<routeaddress::Listed> asked)
{
    using Kind = AnswerReader::Outcome::Kind;
    const std::string& id = received.id;
    AnswerReader::Outcome outcome{Kind::shown, {}};
    std::visit(protocol::Overloaded{
                   [&](protocol::TreeLoad& load) {
                       parseRCT(std::move(load));
                       const protocol::AddressTree& tree = treeModel_->tree();
                       if (received.worded)
                           outcome.text = statustext::treeShown(id, tree.childCount(protocol::noNode), tree.size(),
                                                                reader_->now() - received.since);
                   },
                   [&](protocol::HouseList& houses) {
                       parseRCTH(std::move(houses), std::move(asked));
                       const protocol::HouseList& shown = houseModel_->houses();
                       if (received.worded)
                           outcome.text = statustext::housesShown(id, shown.size(), statustext::held(shown.street()));
                   },
                   [&](const protocol::RouteCaption& route) {
                       parseROUTE(route);
                       // Of a route without a length the server's reason is kept all the
                       // same, should the read's message sum it up with others.
                       if (!route.reason.empty())
                           outcome.kept = statustext::routeShown(id, route.caption, route.reason);
                       if (received.worded)
                           outcome.text = statustext::routeShown(id, route.caption, route.reason);
                   },
                   [&](const protocol::NotShown& nothing) {
                       if (answer.keyword == protocol::Keyword::IMGFRGPS)
                           parseIMGFRGPS(nothing);
                       outcome.kind = Kind::notShown;
                       if (received.worded)
                           outcome.text = statustext::notShown(id);
                   },
               },
               answer.value);
    return outcome;
}

void TForm1::treeReplaced()
{
    // The nodes asked about were those of the tree gone: their houses are of no node now.
    for (std::optional<routeaddress::Listed>& asked : housesAsked_)
        if (asked)
            asked->node = protocol::noNode;
    houseModel_->forgetNode();
}

void TForm1::parseRCT(protocol::TreeLoad load)
{
    {
        const UpdatesSuspended suspended(TreeView1);
        // The tree replaced is freed on the worker: a national tree's arrays take a
        // while to give back.
        treeBuilder_->dispose(treeModel_->replaceTree(std::move(load.tree)));
    }
    treeReplaced();
    // The nodes before a line that was too deep stay in the tree.
    if (load.error)
        throw *load.error;
}

void TForm1::parseRCTH(protocol::HouseList houses, std::optional<routeaddress::Listed> listedFor)
{
    houseModel_->setHouses(std::move(houses), std::move(listedFor));
    ComboBox1->setCurrentIndex(0);
}

void TForm1::parseROUTE(const protocol::RouteCaption& route)
{
    setCaption(Label7, cp1251::decodeBounded(route.caption, cp1251::boundInBox));
}

void TForm1::parseIMGFRGPS(const protocol::NotShown&) {}

void TForm1::parseIMGFRADR(const protocol::NotShown&) {}
