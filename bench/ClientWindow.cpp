/*
 * Drives a real TForm1 through its click handlers and measures how long an answer takes to show.
 * The constructor shows the window and connects it; each load then calls a button handler and
 * gives waitForReset a condition on the form's state, which is tested again after each wake of the
 * event loop. A processEvents pass follows the wait, inside the timed span where there is one, so
 * that pending paints count too.
 */
#include "ClientWindow.h"

#include "EventLoopTurns.h"

#include "app/AddressTreeModel.h"
#include "app/HouseListModel.h"
#include "app/Unit1.h"
#include "log/LogView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <chrono>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

constexpr int timeoutMs = 60'000;

} // namespace

ClientWindow::ClientWindow(quint16 port) : form_(std::make_unique<TForm1>())
{
    form_->show();
    if (!QTest::qWaitForWindowExposed(form_.get()))
        throw std::runtime_error("client window: not shown");
    form_->Edit1->setText(QStringLiteral("127.0.0.1"));
    form_->ServerPort->setText(QString::number(port));
    form_->Button1Click();
    // Untimed, so polling is good enough here.
    if (!QTest::qWaitFor([this] { return form_->ClientSocket->Active(); }, timeoutMs))
        throw std::runtime_error("client window: no connection to port " + std::to_string(port));
}

// Defined here, where TForm1 is complete: the header only declares it, and unique_ptr needs the
// whole type to delete it.
ClientWindow::~ClientWindow() = default;

template <class Model, class Done>
void ClientWindow::waitForReset(Model* model, Done done, const char* what)
{
    // Woken by the signal rather than polled, so that waiting adds no sleeps to what
    // is measured: the loop blocks until the socket or a reset has something.
    QEventLoop loop;
    QObject::connect(model, &QAbstractItemModel::modelReset, &loop, &QEventLoop::quit);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // The condition is tested before the loop first runs, so a reset that came during the click
    // itself is not waited for again. It is also tested once more after the timer fires, so an
    // answer that arrives just in time still counts.
    while (!done()) {
        if (!timeout.isActive())
            throw std::runtime_error(std::string("client window: timed out waiting for ") + what);
        loop.exec();
    }
}

Sample ClientWindow::loadTree(std::size_t nodes, std::size_t answerLines, EventLoopTurns* turns)
{
    return measure([&] {
        if (turns)
            turns->start();
        form_->Button2Click();
        waitForReset(
            form_->treeModel(),
            [&] {
                // One reset is not enough: the wait goes on until both the node count and the log
                // have caught up.
                return form_->treeModel()->tree().size() == nodes &&
                       std::size_t(form_->Memo2->lineCount()) >= answerLines;
            },
            "the tree");
        QCoreApplication::processEvents();
        if (turns)
            turns->stop();
    });
}

void ClientWindow::loadTreeUntimed(std::size_t nodes)
{
    form_->Button2Click();
    waitForReset(
        form_->treeModel(), [&] { return form_->treeModel()->tree().size() == nodes; }, "the tree");
    QCoreApplication::processEvents();
}

// The end is told by the item count alone, so the list must hold a different number of houses
// beforehand; otherwise the wait returns at once.
Sample ClientWindow::loadHouses(protocol::NodeId street, std::size_t houses)
{
    form_->TreeView1->setCurrentIndex(form_->treeModel()->indexOf(street));
    QCoreApplication::processEvents();
    return measure([&] {
        form_->Button3Click();
        waitForReset(
            form_->houseModel(), [&] { return std::size_t(form_->ComboBox1->count()) == houses; }, "the houses");
        QCoreApplication::processEvents();
    });
}

double ClientWindow::selectAndAsk(protocol::NodeId street, bool inSight)
{
    const QModelIndex index = form_->treeModel()->indexOf(street);
    QTreeView* view = form_->TreeView1;
    // From the nearest parent up to the top, since a row under a collapsed parent is not laid out
    // and could not be scrolled to.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        view->expand(p);
    if (inSight)
        view->scrollTo(index);
    // Lets the expanding and scrolling finish before the clock starts.
    QCoreApplication::processEvents();

    // Each answer resets the house list once; the count tells this click's from the last.
    int resets = 0;
    const QMetaObject::Connection counting =
        QObject::connect(form_->houseModel(), &QAbstractItemModel::modelReset, [&resets] { ++resets; });
    const auto start = std::chrono::steady_clock::now();
    view->setCurrentIndex(index);
    form_->Button3Click();
    waitForReset(
        form_->houseModel(), [&] { return resets > 0; }, "the houses of a click");
    QCoreApplication::processEvents();
    const double ms = msSince(start);
    // The lambda refers to the local counter, so the connection must not outlive this call.
    QObject::disconnect(counting);
    return ms;
}

} // namespace bench
