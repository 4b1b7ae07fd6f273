// The window's keys for its main actions, through the real window against a loopback
// peer: F5 and Ctrl+Enter from anywhere, Insert where the address is chosen, the
// focus handed to a tree once it arrives, and every button's tooltip naming its key.
#include "Support.h"

#include "log/LogView.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <vector>

namespace {

using testsupport::PrintTo;

// Rows can write {Qt::Key_F5} for a bare key; a modifier is given just where the stroke needs one.
struct Stroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

struct KeyRow {
    const char* name;
    const char* focus; // the element with the focus when the keys are pressed
    std::vector<Stroke> keys;
    // Its length sets how many bytes the test waits for, and its content is then compared whole,
    // so one byte too many fails a row just as one missing does.
    QByteArray sent; // what the peer receives, all of it
};

// Each row starts from the same state: the window active, the server connected, the sample tree
// loaded and the houses of one street listed. A fatal failure in SetUp keeps the test body from
// running on a half-built state.
class Keys : public WindowTest, public ::testing::WithParamInterface<KeyRow> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, and the
        // strokes below are sent to whatever it returns.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        connectToServer();
        loadTree(sampleTreeAnswer());
        // The answer brings two houses, 1 and 2а, which is the 2 passed last. The first of them is
        // the chosen one, so the address that Insert adds ends in 1.
        askHouses(
            {"Московская область", "Подольск", "улица Ленина"},
            w1251(QStringLiteral("8\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n2а\r\n8\r\n")),
            2);
        // Bytes that reached the server during the setup would otherwise stand in front of the
        // row's own and make the exact comparison fail.
        server->clearReceived();
    }
};

// Ten bytes: two lines of three characters, each closed by a carriage return and a line feed.
const QByteArray listRequest = "123\r\nrct\r\n";
// The text Memo1 starts with, as it goes over the wire. It ends in two empty lines, hence three
// line ends in a row.
const QByteArray helpRequest = w1251(QStringLiteral("Формат запроса\r\nID\r\nroute\r\nрегион 1 объекта\r\n"
                                                    "населенный пункт 1 объекта\r\nулица 1 объекта\r\nдом 1 объекта\r\n"
                                                    "регион 2 объекта\r\nнаселенный пункт 2 объекта\r\n"
                                                    "улица 2 объекта\r\nдом 2 объекта\r\n\r\n\r\n"));
// The route request after one Insert: the address of the first house.
const QByteArray oneAddress =
    w1251(QStringLiteral("125\r\nroute\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n"));

constexpr Stroke F5{Qt::Key_F5};
constexpr Stroke CtrlReturn{Qt::Key_Return, Qt::ControlModifier};
// Qt gives the Enter of the keypad its own key code and sets KeypadModifier with it, so a shortcut
// for Key_Return does not cover it and it needs rows of its own.
constexpr Stroke CtrlKeypadEnter{Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier};
constexpr Stroke Insert{Qt::Key_Insert};

// Puts the focus on the row's element, presses the keys there and compares what the server got
// with the request the matching button sends.
TEST_P(Keys, SendWhatTheirButtonSends)
{
    const KeyRow& row = GetParam();
    auto* focus = form->findChild<QWidget*>(row.focus);
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    // An element that is disabled or hidden does not take the focus; the strokes would then go
    // elsewhere and the row would prove nothing.
    ASSERT_TRUE(focus->hasFocus());
    const QString editorBefore = form->Memo1->toPlainText();
    for (const Stroke& s : row.keys)
        QTest::keyClick(QApplication::focusWidget(), s.key, s.modifiers);
    // The wait covers the expected number of bytes. Draining the events afterwards gives surplus
    // bytes time to arrive, so the comparison below sees them too.
    ASSERT_TRUE(server->waitForReceived(row.sent.size()));
    drainEvents();
    EXPECT_EQ(fromW1251(server->received()), fromW1251(row.sent));
    // A key of the window is not typed into the editor as well.
    if (row.focus == std::string_view("Memo1")) {
        // For the row that presses Insert in Memo1 this also shows that no address was added to
        // the editor.
        EXPECT_EQ(form->Memo1->toPlainText(), editorBefore);
    }
    // Neither key moves the focus by itself; it moves when a tree arrives, and the server sends
    // none here.
    EXPECT_TRUE(focus->hasFocus());
}

// Insert sends nothing, so those rows add Ctrl+Enter to make the editor's content visible to the
// server. After an accepted Insert the route request holds the header and one address; after an
// ignored one it is still the help text.
INSTANTIATE_TEST_SUITE_P(
    Window, Keys,
    ::testing::Values(KeyRow{"F5InTheHostField", "Edit1", {F5}, listRequest},
                      KeyRow{"F5InTheRouteEditor", "Memo1", {F5}, listRequest},
                      KeyRow{"F5InTheLog", "Memo2", {F5}, listRequest},
                      KeyRow{"F5OnTheHouseList", "ComboBox1", {F5}, listRequest},
                      KeyRow{"CtrlReturnInTheRouteEditor", "Memo1", {CtrlReturn}, helpRequest},
                      KeyRow{"CtrlKeypadEnterInTheRouteEditor", "Memo1", {CtrlKeypadEnter}, helpRequest},
                      // Not the connect that Enter alone makes there.
                      KeyRow{"CtrlReturnInThePortField", "ServerPort", {CtrlReturn}, helpRequest},
                      KeyRow{"CtrlReturnOnTheTree", "TreeView1", {CtrlReturn}, helpRequest},
                      KeyRow{"CtrlKeypadEnterOnTheListButton", "Button2", {CtrlKeypadEnter}, helpRequest},
                      KeyRow{"InsertInTheTreeAddsTheChosenHouse", "TreeView1", {Insert, CtrlReturn}, oneAddress},
                      KeyRow{"InsertInTheHouseListAddsTheChosenHouse", "ComboBox1", {Insert, CtrlReturn}, oneAddress},
                      // Elsewhere Insert is left to the element: the help text goes out as it was.
                      KeyRow{"InsertInTheRouteEditorAddsNothing", "Memo1", {Insert, CtrlReturn}, helpRequest},
                      KeyRow{"InsertOnTheAddButtonAddsNothing", "Button4", {Insert, CtrlReturn}, helpRequest}),
    testsupport::rowName);

struct FocusRow {
    const char* name;
    const char* before; // where the focus is when the tree arrives
    const char* after;
};

// Stops before connecting, unlike Keys: the tree that moves the focus has to be the one the test
// itself loads.
class FocusOnTree : public WindowTest, public ::testing::WithParamInterface<FocusRow> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
};

TEST_P(FocusOnTree, MovesThereFromTheWayToIt)
{
    const FocusRow& row = GetParam();
    connectToServer();
    auto* before = form->findChild<QWidget*>(row.before);
    ASSERT_NE(before, nullptr);
    before->setFocus();
    // F5 sends the list request and leaves the focus where it is, so the row's starting element
    // still has it when the answer comes.
    QTest::keyClick(before, Qt::Key_F5);
    ASSERT_TRUE(server->waitForReceived(listRequest.size()));
    loadTree(sampleTreeAnswer());
    // The sample has two regions at the top level. The count proves that the tree was filled
    // before the focus is judged.
    ASSERT_EQ(form->treeModel()->rowCount(), 2);
    drainEvents();
    // With no active window there is no focus widget, and the next line reads its name.
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), row.after);
}

INSTANTIATE_TEST_SUITE_P(Window, FocusOnTree,
                         ::testing::Values(FocusRow{"FromTheHostField", "Edit1", "TreeView1"},
                                           FocusRow{"FromThePortField", "ServerPort", "TreeView1"},
                                           FocusRow{"FromTheConnectButton", "Button1", "TreeView1"},
                                           FocusRow{"FromTheListButton", "Button2", "TreeView1"},
                                           FocusRow{"FromTheRouteButton", "Button5", "TreeView1"},
                                           // Where the user types or reads, the focus stays.
                                           FocusRow{"NotFromTheRouteEditor", "Memo1", "Memo1"},
                                           FocusRow{"NotFromTheLog", "Memo2", "Memo2"},
                                           FocusRow{"NotFromTheHouseList", "ComboBox1", "ComboBox1"}),
                         testsupport::rowName);

// The answer is its identifier 7, the keyword and the closing line with no node between. There is
// no row to wait for, so the status text tells when it has been handled.
TEST_F(WindowTest, AnEmptyTreeTakesNoFocus)
{
    connectToServer();
    form->Edit1->setFocus();
    answer("7\r\nRCT\r\n7\r\n", [&] { return form->statusText().contains("7"); });
    drainEvents();
    EXPECT_TRUE(form->Edit1->hasFocus());
}

struct TipRow {
    const char* name;
    const char* button;
    const char* key; // named in its tooltip
};

// Tooltips belong to the window's initial state, so these rows need neither a connection nor a
// tree.
class ButtonTips : public WindowTest, public ::testing::WithParamInterface<TipRow> {};

TEST_P(ButtonTips, NameTheirKey)
{
    auto* button = form->findChild<QPushButton*>(GetParam().button);
    ASSERT_NE(button, nullptr);
    // Looks for the key's text anywhere in the tooltip, so the wording around it may change
    // without breaking the row.
    EXPECT_TRUE(button->toolTip().contains(QString::fromUtf8(GetParam().key))) << button->toolTip().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Window, ButtonTips,
                         ::testing::Values(TipRow{"Connect", "Button1", "(Enter в поле сервера или порта)"},
                                           TipRow{"List", "Button2", "(F5)"},
                                           TipRow{"Houses", "Button3", "(Enter на улице в дереве)"},
                                           TipRow{"AddToRoute", "Button4", "(Insert в дереве или в списке домов)"},
                                           TipRow{"RouteLength", "Button5", "(Ctrl+Enter)"}),
                         testsupport::rowName);

} // namespace
