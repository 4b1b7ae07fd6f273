#pragma once
// C: the client's own window, TForm1, shown on the screen (offscreen) and connected
// to a server, driven through its click handlers as a user drives it.
#include "Measure.h"
#include "protocol/AddressTree.h"

#include <QtGlobal>

#include <memory>

class TForm1;

namespace bench {

class EventLoopTurns;

class ClientWindow {
public:
    // Shows a fresh window and connects it to 127.0.0.1:port (Button1Click), waiting
    // until the connection is established. Throws std::runtime_error.
    explicit ClientWindow(quint16 port);
    ~ClientWindow();
    ClientWindow(const ClientWindow&) = delete;
    ClientWindow& operator=(const ClientWindow&) = delete;

    TForm1& form() { return *form_; }

    // Button2Click until the tree holds `nodes` nodes and the log at least
    // `answerLines` lines, then one pass of the event loop to paint; `turns`, when
    // given, watches the event loop from the click until then.
    Sample loadTree(std::size_t nodes, std::size_t answerLines, EventLoopTurns* turns = nullptr);
    // Untimed.
    void loadTreeUntimed(std::size_t nodes);

    // The street selected (untimed), then Button3Click until the house list holds
    // `houses` items, then one pass to paint.
    Sample loadHouses(protocol::NodeId street, std::size_t houses);

    // One click on a street: the street selected (setCurrentIndex) and Button3Click
    // until the answer is in the house list and painted. Its parents are expanded
    // beforehand, untimed; with inSight, as for a user who clicks a street they see,
    // the view is also scrolled to it beforehand, otherwise selecting it scrolls the
    // view. Milliseconds.
    double selectAndAsk(protocol::NodeId street, bool inSight);

private:
    // Spins the event loop until done() holds, woken by each modelReset of the model.
    template <class Model, class Done>
    void waitForReset(Model* model, Done done, const char* what);

    std::unique_ptr<TForm1> form_;
};

} // namespace bench
