// The window from the keyboard: Enter in the host or port field connects, Enter on
// a button presses it, Ctrl+F opens the tree's find from anywhere but the log, and
// an open find field takes its place in the tab order right after the tree.
#include "Support.h"

#include "findfield/FindField.h"
#include "log/LogView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

namespace {

using testsupport::PrintTo;

// Sends synthetic key presses to the main window and checks where the focus ends up and what bytes
// the loopback server receives. The fixture first makes the window active, because Qt gives
// keyboard focus only to widgets of an active window. The parameterised suites find their widget
// by the object name in the row, fill in or connect what the key needs, focus the widget and then
// press. The remaining tests use the fixture directly, and the tab order test compares focus walks
// with a written-out list of names.
class Keyboard : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->activateWindow();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // check focus in an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // Each name is noted before Tab is pressed, so the first entry is the widget focused at the
    // call. Asking for one step more than the ring has widgets shows that it closes: eleven
    // widgets and twelve steps should give the eleven names and then the first again. If focus is
    // lost the list ends early and the comparison fails.
    QStringList tabChain(qsizetype steps)
    {
        QStringList visited;
        for (qsizetype i = 0; i < steps; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus)
                break;
            visited << focus->objectName();
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return visited;
    }
};

// The key and its modifiers are separate because Qt reports the main Enter as Key_Return and the
// keypad's as Key_Enter with KeypadModifier.
struct Connecting {
    const char* name;
    const char* field;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// WithParamInterface adds only the parameter, since the fixture already brings the GoogleTest base
// class.
class EnterConnects : public Keyboard, public ::testing::WithParamInterface<Connecting> {};

TEST_P(EnterConnects, AsTheConnectButtonDoes)
{
    const Connecting& c = GetParam();
    // Both fields are filled in every row, so rows differ only in where and how Enter is pressed.
    form->Edit1->setText("127.0.0.1");
    form->ServerPort->setText(QString::number(server->port()));
    auto* field = form->findChild<QLineEdit*>(c.field);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, c.key, c.modifiers);
    // The two ends may learn of the connection at different moments, so both are polled for.
    EXPECT_TRUE(waitFor([&] { return form->ClientSocket->Active() && server->hasPeer(); }));
    EXPECT_TRUE(waitFor([&] { return form->Label3->text() == "Соединение с " + loopbackName(); }));
    EXPECT_TRUE(field->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(Window, EnterConnects,
                         ::testing::Values(Connecting{"HostField", "Edit1", Qt::Key_Return, Qt::NoModifier},
                                           Connecting{"PortField", "ServerPort", Qt::Key_Return, Qt::NoModifier},
                                           Connecting{"KeypadEnter", "ServerPort", Qt::Key_Enter, Qt::KeypadModifier}),
                         testsupport::rowName);

TEST_F(Keyboard, EnterInTheHostFieldWithABadPortReportsItAsTheButtonDoes)
{
    form->ServerPort->setText("12ab");
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_Return);
    // Stops here when there is no report, since the next line dereferences it.
    ASSERT_NE(shownReport(), nullptr);
    EXPECT_EQ(shownReport()->text(), "''12ab'' is not a valid integer value / неверное целое значение.");
}

struct Pressing {
    const char* name;
    const char* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QByteArray request;
};

class KeyPresses : public Keyboard, public ::testing::WithParamInterface<Pressing> {};

TEST_P(KeyPresses, TheFocusedButton)
{
    const Pressing& p = GetParam();
    connectToServer();
    auto* button = form->findChild<QPushButton*>(p.button);
    ASSERT_NE(button, nullptr);
    button->setFocus();
    QTest::keyClick(button, p.key, p.modifiers);
    // The wait is for a byte count only; the comparison after it checks the content.
    ASSERT_TRUE(server->waitForReceived(p.request.size()));
    EXPECT_EQ(server->received(), p.request);
    EXPECT_TRUE(button->hasFocus());
}

// Thirteen lines, each ended by CR LF; the two empty ones at the end add two bare line ends. Its
// size counts Windows-1251 bytes, one for each Cyrillic letter, which is what the waits on it
// need.
QByteArray helpRequest()
{
    QByteArray bytes;
    for (const char* line : {"Формат запроса", "ID", "route", "регион 1 объекта", "населенный пункт 1 объекта",
                             "улица 1 объекта", "дом 1 объекта", "регион 2 объекта", "населенный пункт 2 объекта",
                             "улица 2 объекта", "дом 2 объекта", "", ""})
        bytes += w1251(QString::fromUtf8(line)) + "\r\n";
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Window, KeyPresses,
    ::testing::Values(Pressing{"EnterOnTheListButton", "Button2", Qt::Key_Return, Qt::NoModifier, "123\r\nrct\r\n"},
                      Pressing{"KeypadEnterOnTheListButton", "Button2", Qt::Key_Enter, Qt::KeypadModifier,
                               "123\r\nrct\r\n"},
                      Pressing{"EnterOnTheRouteButton", "Button5", Qt::Key_Return, Qt::NoModifier, helpRequest()},
                      Pressing{"SpaceAsEver", "Button2", Qt::Key_Space, Qt::NoModifier, "123\r\nrct\r\n"}),
    testsupport::rowName);

TEST_F(Keyboard, EnterWithAModifierDoesNotPressTheFocusedButton)
{
    connectToServer();
    form->Button2->setFocus();
    QTest::keyClick(form->Button2, Qt::Key_Return, Qt::AltModifier);
    QTest::keyClick(form->Button2, Qt::Key_Return, Qt::ShiftModifier);
    // The list request afterwards shows that nothing went out before it: the same
    // connection would have carried anything sent earlier first.
    QTest::keyClick(form->Button2, Qt::Key_Return);
    // Ten bytes are one list request: "123" and "rct", each with its CR LF, five and five.
    ASSERT_TRUE(server->waitForReceived(10));
    EXPECT_EQ(server->received(), "123\r\nrct\r\n");
    // Ctrl+Enter is the window's key for the route length, not the button's press.
    server->clearReceived();
    QTest::keyClick(form->Button2, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(server->waitForReceived(helpRequest().size()));
    EXPECT_EQ(server->received(), helpRequest());
}

TEST_F(Keyboard, CtrlFOpensTheTreesFindFromEveryElementButTheLog)
{
    // Memo2, the log, is left out because it has a find field of its own.
    for (const char* name : {"Edit1", "Button1", "TreeView1", "Button2", "ComboBox1", "Button3", "Memo1", "Button4",
                             "Button5", "ServerPort"}) {
        SCOPED_TRACE(name);
        auto* element = form->findChild<QWidget*>(name);
        ASSERT_NE(element, nullptr);
        element->setFocus();
        QTest::keyClick(element, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(form->treeFind()->isOpen());
        EXPECT_TRUE(form->treeFind()->lineEdit()->hasFocus());
        // Closing the field here lets the next element start with it shut; left open, it would
        // satisfy the isOpen check whatever the key did.
        QTest::keyClick(form->treeFind()->lineEdit(), Qt::Key_Escape);
        EXPECT_FALSE(form->treeFind()->isOpen());
    }
}

TEST_F(Keyboard, AnOpenFindFieldComesInTheTabOrderRightAfterTheTree)
{
    // The expected ring of eleven names, in tab order; the log, Memo2, comes right after Button2.
    const QStringList designed = {"Edit1",   "Button1", "TreeView1", "Button2", "Memo2",     "ComboBox1",
                                  "Button3", "Memo1",   "Button4",   "Button5", "ServerPort"};
    form->treeFind()->open();
    form->Edit1->setFocus();
    QStringList open = designed;
    // Index 3 is the place after TreeView1, which follows Edit1 at 0 and Button1 at 1.
    open.insert(3, form->treeFind()->lineEdit()->objectName());
    EXPECT_EQ(tabChain(open.size() + 1), open + QStringList{"Edit1"});
    // And back again.
    form->Button2->setFocus();
    QTest::keyClick(form->Button2, Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(form->treeFind()->lineEdit()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(form->TreeView1));

    // Closing must take the field out of the ring again, leaving the designed order.
    form->treeFind()->close();
    form->Edit1->setFocus();
    EXPECT_EQ(tabChain(designed.size() + 1), designed + QStringList{"Edit1"});

    // Both open: each right after its own view.
    form->treeFind()->open();
    form->Memo2->openFind();
    form->Edit1->setFocus();
    QStringList both = open;
    // The place is looked up because the tree's field has already shifted the log from index 4 to
    // 5. The log's field goes in at 6, making thirteen names and a walk of fourteen steps.
    both.insert(both.indexOf("Memo2") + 1, form->Memo2->findField()->lineEdit()->objectName());
    EXPECT_EQ(tabChain(both.size() + 1), both + QStringList{"Edit1"});
}

} // namespace
