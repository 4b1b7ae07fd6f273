// The address tree as a user works in a large one: finding a node by a part of its
// text (Ctrl+F, Enter, F3, Shift+F3, Escape), and the mouse: a double-click expands,
// a slow second click edits in place.
#include "Support.h"

#include "findfield/FindField.h"
#include "log/LogView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace {

// Three nodes hold "ленин" in some letter case: 2, 5 and 8.
QByteArray findTree()
{
    // The number ahead of each comment is the node's place in the tree from top to bottom; the
    // tabs give its depth. TreeMouse reads the same numbering with dumpTree(...).at(6). "улица" is
    // in four nodes, 2, 3, 8 and 9, so a change to any name here shifts the "n из m" counts
    // expected below.
    return w1251(QStringLiteral("7\r\nRCT\r\n"
                                "Московская область\r\n"      // 0
                                "\tПодольск\r\n"              // 1
                                "\t\tулица Ленина\r\n"        // 2
                                "\t\tСоветская улица\r\n"     // 3
                                "\tХимки\r\n"                 // 4
                                "\t\tЛенинградское шоссе\r\n" // 5
                                "Республика Татарстан\r\n"    // 6
                                "\tКазань\r\n"                // 7
                                "\t\tУЛИЦА ЛЕНИНА\r\n"        // 8
                                "\t\tулица Баумана\r\n"       // 9
                                "7\r\n"));
}

// Typed character by character; QTest's own keyClicks knows Latin-1 only.
void type(QWidget* widget, const QString& text)
{
    // Key_unknown leaves the event's text as the sole carrier of the letter. One press per
    // character makes the search see each prefix in turn, so a test's word must lead to the right
    // node through its prefixes as well.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Whole paths from region to street, as findNode() takes them. The first three are the matches of
// "ленин" in tree order; baumana is the last node of the tree, so a search begun there has to wrap
// round to find any of them.
const QStringList lenina = {"Московская область", "Подольск", "улица Ленина"};
const QStringList leningradskoe = {"Московская область", "Химки", "Ленинградское шоссе"};
const QStringList kazanLenina = {"Республика Татарстан", "Казань", "УЛИЦА ЛЕНИНА"};
const QStringList baumana = {"Республика Татарстан", "Казань", "улица Баумана"};

// Brings up an active window with findTree() loaded. Tests open the field through the focused
// widget, then type into it directly, and read the outcome from the view's current node and the
// field's status.
class FindInTree : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->activateWindow();
        // Without an active window QApplication::focusWidget() is null and press() has nowhere to
        // send its key. A fatal failure here in SetUp keeps the test's body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        connectToServer();
        loadTree(findTree());
        ASSERT_EQ(form->treeModel()->rowCount(), 2);
    }

    FindField* field() const { return form->treeFind(); }
    QLineEdit* text() const { return field()->lineEdit(); }

    // A key as the user presses it: to whatever has the focus.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Looked up at each call, so a key goes where the step before it left the focus; that is
        // what the tests of F3 and Ctrl+F from other widgets depend on.
        QWidget* focus = QApplication::focusWidget();
        // A failed ASSERT returns from this helper alone: the failure is recorded, and the test's
        // body goes on with its next line.
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key), modifiers);
    }

    void openAndType(const QString& typed)
    {
        press(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(field()->isOpen());
        ASSERT_TRUE(text()->hasFocus());
        type(text(), typed);
    }

    QModelIndex node(const QStringList& path) const { return findNode(*form->treeModel(), path); }
    QModelIndex current() const { return form->TreeView1->currentIndex(); }

    // The current node with its parents expanded and its whole row in sight, above the field.
    void expectInSight(const QModelIndex& index)
    {
        // Starts at the parent, since the node itself need not be expanded, and ends at the
        // invalid index above the top level. For "улица Ленина" it checks Подольск, then
        // Московская область.
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            EXPECT_TRUE(form->TreeView1->isExpanded(up)) << up.data().toString().toStdString();
        // Both rectangles are in the viewport's coordinates. A node inside a collapsed branch has
        // an empty rectangle, hence the check for that before the one for containment.
        const QRect row = form->TreeView1->visualRect(index);
        EXPECT_FALSE(row.isEmpty());
        EXPECT_TRUE(form->TreeView1->viewport()->rect().contains(row))
            << "row " << row.y() << " of " << form->TreeView1->viewport()->height();
    }
};

TEST_F(FindInTree, CtrlFOpensAFieldAtTheTreesEdgeThatMovesNothing)
{
    QList<QRect> before;
    for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        before << w->geometry();
    const QRect viewport = form->TreeView1->viewport()->geometry();
    // Focus starts outside the tree, so Ctrl+F has to reach the tree's field from another widget.
    form->Edit1->setFocus();

    press(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(field()->isOpen());
    // Lets pending layout work finish before the geometry is read.
    QApplication::processEvents();
    EXPECT_TRUE(text()->hasFocus());
    EXPECT_EQ(field()->parentWidget(), form->TreeView1);
    // The field is a child of the view, as the viewport is, so both geometries are in the view's
    // coordinates and can be compared as they are.
    EXPECT_TRUE(form->TreeView1->rect().contains(field()->geometry()));
    EXPECT_FALSE(form->TreeView1->viewport()->geometry().intersects(field()->geometry()))
        << "the viewport gives up the strip, so no row is hidden under the field";
    EXPECT_EQ(form->TreeView1->viewport()->geometry().height(), viewport.height() - field()->height());
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(text());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), "Найти в дереве");

    QList<QRect> after;
    for (QWidget* w : form->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        after << w->geometry();
    EXPECT_EQ(after, before);
}

TEST_F(FindInTree, TypingSelectsTheFirstMatchInACollapsedBranchLetterCaseAside)
{
    // Makes sure the branch starts collapsed; otherwise expectInSight() would pass without the
    // search having expanded anything.
    ASSERT_FALSE(form->TreeView1->isExpanded(node({"Московская область"})));
    openAndType("ЛЕНИН");
    EXPECT_EQ(current(), node(lenina));
    expectInSight(current());
    EXPECT_EQ(field()->status(), "1 из 3");
    EXPECT_TRUE(text()->hasFocus()) << "typing goes on in the field";
    EXPECT_TRUE(form->TreeView1->selectionModel()->isSelected(current()));
}

TEST_F(FindInTree, EnterF3AndShiftF3StepThroughTheMatchesAndWrapRound)
{
    // Leaves the first of the three matches current. Each row below goes on from the node the row
    // before it reached: 1, then 2, 3, 1, 3, 2, 3. Rows can't be reordered or removed alone.
    openAndType("ленин");
    struct Step {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QStringList node;
        QString status;
    } const steps[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, leningradskoe, "2 из 3"},
        {"F3", Qt::Key_F3, Qt::NoModifier, kazanLenina, "3 из 3"},
        {"F3 wraps round", Qt::Key_F3, Qt::NoModifier, lenina, "1 из 3"},
        {"Shift+F3 wraps back", Qt::Key_F3, Qt::ShiftModifier, kazanLenina, "3 из 3"},
        {"Shift+F3", Qt::Key_F3, Qt::ShiftModifier, leningradskoe, "2 из 3"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, kazanLenina, "3 из 3"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Keypad Enter is a key code of its own and comes with KeypadModifier set, so a handler
        // that takes just Key_Return, or insists on no modifiers, fails the last row.
        QTest::keyClick(text(), Qt::Key(s.key), s.modifiers);
        EXPECT_EQ(current(), node(s.node));
        EXPECT_EQ(field()->status(), s.status);
        expectInSight(current());
        EXPECT_TRUE(text()->hasFocus());
    }
}

TEST_F(FindInTree, StartsAtTheCurrentNode)
{
    // Химки is node 4. From there the next node with "улица" is 8, although 2 and 3 match too.
    select({"Московская область", "Химки"});
    openAndType("улица");
    // "улица Ленина" and "Советская улица" come before Химки.
    EXPECT_EQ(current(), node(kazanLenina));
    // The position is counted over the whole tree, not from the starting node: of 2, 3, 8 and 9,
    // node 8 is the third.
    EXPECT_EQ(field()->status(), "3 из 4");
    // A match that is current already stays current as more is typed.
    type(text(), " лен");
    EXPECT_EQ(current(), node(kazanLenina));
    // "улица лен" leaves nodes 2 and 8, so the same current node goes from third of four to second
    // of two.
    EXPECT_EQ(field()->status(), "2 из 2");
}

TEST_F(FindInTree, NothingFoundLeavesTheSelectionAndSaysSo)
{
    select(baumana);
    // No name in the tree has even the first of these letters, so no prefix can move the selection
    // on the way.
    openAndType("ъюэ");
    EXPECT_EQ(current(), node(baumana));
    EXPECT_EQ(field()->status(), "Не найдено");
    QTest::keyClick(text(), Qt::Key_F3);
    EXPECT_EQ(current(), node(baumana));
    text()->selectAll();
    QTest::keyClick(text(), Qt::Key_Backspace);
    // An empty field shows no status at all, as opposed to "Не найдено". The comparison holds for
    // a null and an empty string alike.
    EXPECT_EQ(field()->status(), QString());
    EXPECT_EQ(current(), node(baumana));
}

TEST_F(FindInTree, EscapeClosesTheFieldAndTheFoundStreetsHousesAreAskedFor)
{
    // Taken before the field opens, to compare with once it has closed.
    const QRect viewport = form->TreeView1->viewport()->geometry();
    openAndType("баум");
    ASSERT_EQ(current(), node(baumana));
    QTest::keyClick(text(), Qt::Key_Escape);
    EXPECT_FALSE(field()->isOpen());
    EXPECT_TRUE(form->TreeView1->hasFocus());
    EXPECT_EQ(current(), node(baumana));
    QApplication::processEvents();
    EXPECT_EQ(form->TreeView1->viewport()->geometry(), viewport) << "the strip is given back";

    // Drops what the server got while the tree was being loaded, so that the comparison below
    // covers the houses request alone.
    server->clearReceived();
    click(form->Button3);
    // The request carries the full names on the found node's path, one to a line, and not the
    // "баум" that was typed.
    const QByteArray request =
        w1251(QStringLiteral("124\r\nrcth\r\nРеспублика Татарстан\r\nКазань\r\nулица Баумана\r\n"));
    ASSERT_TRUE(server->waitForReceived(request.size()));
    EXPECT_EQ(server->received(), request);
}

TEST_F(FindInTree, F3OutsideTheFieldActsOnTheFieldOpenedLast)
{
    // Before any field was opened, F3 finds nothing and moves nothing.
    select(baumana);
    press(Qt::Key_F3);
    EXPECT_EQ(current(), node(baumana));

    openAndType("ленин");
    ASSERT_EQ(current(), node(lenina));
    QTest::keyClick(text(), Qt::Key_Escape);
    ASSERT_TRUE(form->TreeView1->hasFocus());
    // The closed field keeps its text, and the step starts from the current node: from match 2 of
    // the tree to 5. Shift+F3 from Memo1 then goes back to 2, with the field still closed.
    press(Qt::Key_F3);
    EXPECT_EQ(current(), node(leningradskoe));
    form->Memo1->setFocus();
    press(Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(current(), node(lenina));
    EXPECT_TRUE(form->Memo1->hasFocus());
    EXPECT_FALSE(field()->isOpen());
}

TEST_F(FindInTree, F3GoesToTheLogsFindWhenThatWasOpenedLast)
{
    openAndType("ленин");
    QTest::keyClick(text(), Qt::Key_Escape);
    ASSERT_EQ(current(), node(lenina));

    // The log's own find, opened from the log.
    form->Memo2->setFocus();
    // With the focus in the log the same Ctrl+F opens the log's field instead of the tree's.
    press(Qt::Key_F, Qt::ControlModifier);
    FindField* logFind = form->Memo2->findField();
    ASSERT_TRUE(logFind->isOpen());
    EXPECT_FALSE(field()->isOpen());
    type(logFind->lineEdit(), "улица");
    QTest::keyClick(logFind->lineEdit(), Qt::Key_Escape);
    const qsizetype first = form->Memo2->selectionStart();
    ASSERT_EQ(form->Memo2->selectedText(), "улица");

    form->TreeView1->setFocus();
    press(Qt::Key_F3);
    // Holds when the log has a second "улица" below the first; a wrap to an earlier place would
    // fail it.
    EXPECT_GT(form->Memo2->selectionStart(), first) << "the log's next match";
    EXPECT_EQ(current(), node(lenina)) << "the tree's selection stays";

    // The tree's find opened again is the one F3 goes to.
    press(Qt::Key_F, Qt::ControlModifier);
    // Opening and closing the field without typing is enough to make it the one F3 acts on, and
    // its "ленин" is still there to step by.
    QTest::keyClick(text(), Qt::Key_Escape);
    const qsizetype logAt = form->Memo2->selectionStart();
    press(Qt::Key_F3);
    EXPECT_EQ(current(), node(leningradskoe));
    EXPECT_EQ(form->Memo2->selectionStart(), logAt);
}

TEST_F(FindInTree, FindsTextsAsEditedInPlace)
{
    select({"Московская область", "Подольск", "Советская улица"});
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // insert() replaces the selected text, so the old name goes as a whole.
    editor->selectAll();
    editor->insert("проспект Мира");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits an edit ended with Return from the event loop, after the key has been
    // handled, so the new name has to be waited for.
    ASSERT_TRUE(waitFor([&] { return node({"Московская область", "Подольск", "проспект Мира"}).isValid(); }));

    // The edited node lies before this one, so the search has to wrap round to it.
    select(baumana);
    openAndType("мира");
    EXPECT_EQ(current(), node({"Московская область", "Подольск", "проспект Мира"}));
    EXPECT_EQ(field()->status(), "1 из 1");
    text()->selectAll();
    type(text(), "советская");
    EXPECT_EQ(field()->status(), "Не найдено");
}

TEST_F(FindInTree, ANewTreeIsSearchedAtTheNextStep)
{
    openAndType("ленин");
    ASSERT_EQ(field()->status(), "1 из 3");
    // The tree is replaced under an open field that keeps its text. F3 then has to search the new
    // nodes and count afresh, one match where there were three, without using indexes of the old
    // tree.
    loadTree(w1251(QStringLiteral("8\r\nRCT\r\nОбласть\r\n\tГород\r\n\t\tПроспект Ленина\r\n8\r\n")));
    QTest::keyClick(text(), Qt::Key_F3);
    EXPECT_EQ(current(), node({"Область", "Город", "Проспект Ленина"}));
    EXPECT_EQ(field()->status(), "1 из 1");
}

TEST_F(FindInTree, AMatchFarDownIsScrolledIntoSightAboveTheField)
{
    // 5 regions of 40 settlements of 10 streets; the one street sought is in the last.
    QString text = "9\r\nRCT\r\n";
    // Each region makes 1 + 40 * 11 = 441 nodes, 2205 in all, and just two streets follow the one
    // sought. Its first letter is also in "Регион 0", its first two in no other name, so the
    // second letter takes the search from the top to the bottom.
    for (int r = 0; r < 5; ++r) {
        text += QString("Регион %1\r\n").arg(r);
        for (int s = 0; s < 40; ++s) {
            text += QString("\tПункт %1\r\n").arg(s);
            for (int t = 0; t < 10; ++t)
                text +=
                    r == 4 && s == 39 && t == 7 ? QString("\t\tИскомая улица\r\n") : QString("\t\tУлица %1\r\n").arg(t);
        }
    }
    loadTree(w1251(text + "9\r\n"));
    openAndType("искомая");
    const QModelIndex found = node({"Регион 4", "Пункт 39", "Искомая улица"});
    // Two invalid indexes compare equal; without this check the next line could pass with nothing
    // found and nothing current.
    ASSERT_TRUE(found.isValid());
    EXPECT_EQ(current(), found);
    expectInSight(found);
    EXPECT_FALSE(form->TreeView1->viewport()->geometry().intersects(field()->geometry()));
}

// ---------------------------------------------------------------- the mouse

class TreeMouse : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        connectToServer();
        loadTree(findTree());
    }
    // A point on the node's row, in the window's coordinates, for events that go
    // through the window system as a user's do (a double-click is made of two
    // clicks close in time there).
    QPoint onRow(const QModelIndex& index) const
    {
        return form->TreeView1->viewport()->mapTo(form.get(), form->TreeView1->visualRect(index).center());
    }
    // Any focused QLineEdit counts as the editor, so a test that uses this must not put the focus
    // in another line edit.
    bool editing() const { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }
};

TEST_F(TreeMouse, DoubleClickExpandsAndCollapsesAndEditsNothing)
{
    struct Row {
        const char* name;
        bool selectedFirst;
    } const rows[] = {{"on a node not selected", false}, {"on the selected node", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QModelIndex region = findNode(*form->treeModel(), {"Республика Татарстан"});
        // Each row starts from the same state. clearSelection() leaves the current index where it
        // was, so that is reset separately.
        form->TreeView1->collapseAll();
        form->TreeView1->clearSelection();
        form->TreeView1->setCurrentIndex({});
        if (r.selectedFirst) {
            QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onRow(region));
            ASSERT_EQ(form->TreeView1->currentIndex(), region);
        }
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, onRow(region));
        EXPECT_TRUE(form->TreeView1->isExpanded(region));
        // Past the time in which a second click would start the editor.
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_FALSE(editing());

        // The wait above also keeps these clicks apart from the first pair, so they count as a
        // double-click of their own.
        QTest::mouseDClick(form->windowHandle(), Qt::LeftButton, {}, onRow(region));
        EXPECT_FALSE(form->TreeView1->isExpanded(region));
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        EXPECT_FALSE(editing());
        // Entry 6 is the region's place in findTree(): its name is as it was loaded.
        EXPECT_EQ(dumpTree(*form->treeModel()).at(6), "Республика Татарстан");
    }
}

// A slow second click and a stray key would rename the node and send the wrong name:
// only F2 edits in place.
TEST_F(TreeMouse, ASlowSecondClickOnTheSelectedNodeEditsNothingWhereF2Does)
{
    const QModelIndex region = findNode(*form->treeModel(), {"Республика Татарстан"});
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onRow(region));
    ASSERT_EQ(form->TreeView1->currentIndex(), region);
    // Longer than the double-click interval, so that the next click counts as a second single
    // click and not as the end of a double-click.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, onRow(region));
    // The view would start its editor a double-click interval after the click; a timer
    // started after the click with twice that interval (coarse timers run up to 5 %
    // late) fires after the view's would have.
    bool past = false;
    QTimer::singleShot(2 * QApplication::doubleClickInterval(), [&] { past = true; });
    ASSERT_TRUE(waitFor([&] { return past; }));
    EXPECT_FALSE(editing());
    // The key that would have replaced the name in an editor.
    QTest::keyClick(form->TreeView1, Qt::Key_X);
    EXPECT_FALSE(editing());
    // Shows that the node can be edited and that editing() notices an editor, without which the
    // two checks above would prove little.
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    ASSERT_TRUE(editing());
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget())->text(), "Республика Татарстан");
    // The editor is open but nothing has been committed, so the model still has the old name.
    EXPECT_EQ(dumpTree(*form->treeModel()).at(6), "Республика Татарстан");
    EXPECT_FALSE(form->TreeView1->isExpanded(region));
}

} // namespace
