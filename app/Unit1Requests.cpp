// The window's requests: the connect button and the four request buttons, each with
// the status line's word on what it did or why nothing was sent. The answers they
// bring are taken by Unit1Answers.cpp and shown by Unit1Handlers.cpp.
#include "Unit1.h"

#include "AddressTreeModel.h"
#include "HouseListModel.h"
#include "RequestWatch.h"
#include "RouteAddress.h"
#include "RouteEditor.h"
#include "StatusTexts.h"
#include "codepage/Windows1251.h"
#include "net/ConnectCommand.h"
#include "protocol/Answers.h"
#include "protocol/Exception.h"
#include "protocol/Requests.h"
#include "protocol/Text.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <utility>

void TForm1::sendRequest(std::string_view request)
{
    // The connection sends nothing while none is established.
    const bool written = ClientSocket->Active() && !request.empty();
    ClientSocket->Socket().SendText(request);
    if (written)
        requestWatch_->sent(request);
}

void TForm1::cancelAnswer()
{
    // The answer arriving, and a tree still being built; what waited behind that tree
    // is shown, and the line then says what Esc did.
    const std::optional<AnswerReader::Cancelled> cancelled = reader_->cancel();
    const bool discarded = discardPending();
    if (cancelled)
        showStatus(statustext::cancelled(cancelled->id, cancelled->bytes, cancelled->lines));
    else if (discarded)
        showStatus(statustext::treeDiscarded());
}

void TForm1::Button1Click()
{
    const std::string port = cp1251::encode(ServerPort->text());
    if (net::connectCommand(*ClientSocket, cp1251::encode(Edit1->text()), port) == net::ConnectStart::portOutOfRange)
        showStatus(statustext::portOutOfRange(protocol::StrToInt(port)));
}

void TForm1::Button2Click()
{
    if (!ClientSocket->Active()) {
        showStatus(statustext::notSent(statustext::Request::list));
        return;
    }
    sendRequest(protocol::listRequest());
}

void TForm1::Button3Click()
{
    const std::optional<Street> s = selectedStreet();
    if (!s || !ClientSocket->Active()) {
        showStatus(!s ? statustext::chooseStreet() : statustext::notSent(statustext::Request::houses));
        return;
    }
    const protocol::AddressTree& tree = treeModel_->tree();
    protocol::Address asked{std::string(tree.text(s->region)), std::string(tree.text(s->settlement)),
                            std::string(tree.text(s->street))};
    const std::string request = protocol::housesRequest(asked.region, asked.settlement, asked.street);
    setCaption(Label5, QStringLiteral("Дома на ") + cp1251::decodeBounded(asked.street, cp1251::boundInBox));
    sendRequest(request);
    housesAsked_.push_back(routeaddress::Listed{s->street, std::move(asked)});
    ++housesAskedCount_;
}

void TForm1::Button4Click()
{
    const int row = ComboBox1->currentIndex();
    const std::string_view house = row >= 0 ? houseModel_->houses()[std::size_t(row)] : std::string_view();

    std::optional<protocol::Address> address;
    protocol::NodeId street = protocol::noNode;
    if (const std::optional<Street> s = selectedStreet(); s && ClientSocket->Active()) {
        street = s->street;
        const protocol::AddressTree& tree = treeModel_->tree();
        address = protocol::Address{std::string(tree.text(s->region)), std::string(tree.text(s->settlement)),
                                    std::string(tree.text(s->street))};
    }
    // An address the server did not list, or a line the editor cannot show, is not
    // added; the request is still started afresh as it would have been.
    std::optional<std::string> refusal;
    if (address && !house.empty()) {
        refusal = routeaddress::refusal(street, *address, houseModel_->listedFor());
        if (!refusal && !(RouteEditor::fits(address->region) && RouteEditor::fits(address->settlement) &&
                          RouteEditor::fits(address->street) && RouteEditor::fits(house)))
            refusal = RouteEditor::refusal();
    }
    const std::string before = routeEditor_->requestText();
    if (const std::optional<std::string> text =
            protocol::addToRoute(before, house, address && !refusal ? &*address : nullptr))
        routeEditor_->setRequestText(*text);
    if (refusal)
        throw protocol::Exception(*refusal);
    using statustext::RouteRefusal;
    if (house.empty())
        showStatus(statustext::routeNotAdded(RouteRefusal::noHouse));
    else if (address)
        showStatus(statustext::routeAdded(protocol::routeLines(before)));
    else
        showStatus(statustext::routeNotAdded(selectedStreet() ? RouteRefusal::noConnection : RouteRefusal::noStreet));
}

void TForm1::Button5Click()
{
    // Sent all the same: the connection sends nothing while none is established.
    const std::string request = routeEditor_->requestText();
    if (!ClientSocket->Active())
        showStatus(statustext::notSent(statustext::Request::route));
    // Houses asked for by hand: their answer is one of no node, and it keeps its place
    // among the answers to come.
    else if (protocol::UpperCase(protocol::answerLine(request, 1)) == "RCTH")
        housesAsked_.emplace_back();
    sendRequest(request);
}
