// Cancelling the answer that is arriving, as the operator does it: Esc from wherever
// the focus is, unless a find field, an editor in place, a popup or a dialog takes it
// first, and the status line's cancel control. The rest of the answer is skipped, the
// tree shown stays, the connection stays open and the next answer is shown.
#include "Support.h"

#include "app/StatusLine.h"
#include "findfield/FindField.h"
#include "log/LogView.h"
#include "tests/common/QStringPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace {

using testsupport::PrintTo;

const QString cancelled = QStringLiteral("Приём ответа 123 отменён: принято 13 байт, 3 строки");

class AnswerCancel : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // The window's shortcuts answer in the active window only.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // A tree shown and the houses of a street listed; then the start of another tree,
    // which has not ended.
    void treeThenAnotherArriving()
    {
        ASSERT_NO_FATAL_FAILURE(connectToServer());
        ASSERT_NO_FATAL_FAILURE(loadTree(sampleTreeAnswer()));
        ASSERT_NO_FATAL_FAILURE(askHouses({"Московская область", "Подольск", "улица Ленина"},
                                          w1251("124\r\nRCTH\r\nр\r\nн\r\nу\r\n1\r\n2\r\n124\r\n"), 2));
        shownTree = dumpTree(*form->treeModel());
        ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(w1251("123\r\nRCT\r\nА\r\n")));
        ASSERT_EQ(form->answerId(), "123");
    }

    void sendAndWaitForTheLog(const QByteArray& bytes)
    {
        const qsizetype lines = form->Memo2->lineCount();
        server->send(bytes);
        ASSERT_TRUE(waitFor([&] { return form->Memo2->lineCount() > lines; }));
    }

    static void escape()
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key_Escape);
    }

    // The rest of the cancelled answer arrives, and the next answer after it. Inside
    // the answer, a street followed by a region named like the keyword is no start, as
    // it would be between answers: the rest is skipped as the answer's own.
    void theRestThenARoute()
    {
        ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(w1251("\tБ\r\n\t\tулица\r\nRCT\r\n")));
        // Nothing of the skipped answer is pending, so no progress is told: past the
        // patience after which it would be, the line and the busy bar are as they were.
        EXPECT_FALSE(waitFor([&] { return form->statusLine()->busy() || form->statusText() != cancelled; },
                             2 * AnswerProgress::patience));
        ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog("123\r\n"));
        EXPECT_EQ(dumpTree(*form->treeModel()), shownTree) << "the skipped tree replaced nothing";
        EXPECT_EQ(form->statusText(), cancelled) << "until the next event";
        server->send("125\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n5 km\r\n125\r\n");
        EXPECT_TRUE(waitFor([&] { return form->Label7->text() == "Длина маршрута 5 km"; }))
            << form->Label7->text().toStdString();
        EXPECT_EQ(form->statusText(), "Ответ 125: длина маршрута 5 km");
        EXPECT_TRUE(form->ClientSocket->Active());
        EXPECT_EQ(dumpTree(*form->treeModel()), shownTree);
        EXPECT_EQ(shownReport(), nullptr);
    }

    QStringList shownTree;
};

// ---------------------------------------------------------------- the ways to cancel

enum class Way { escInTheTree, escInTheHostField, escInTheRouteEditor, escInTheLog, theControl };

struct WayRow {
    const char* name;
    Way way;
};

class CancelWays : public AnswerCancel, public ::testing::WithParamInterface<WayRow> {};

TEST_P(CancelWays, SkipTheRestAndKeepTheTreeAndTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(treeThenAnotherArriving());
    switch (GetParam().way) {
    case Way::escInTheTree: form->TreeView1->setFocus(); break;
    case Way::escInTheHostField: form->Edit1->setFocus(); break;
    case Way::escInTheRouteEditor: form->Memo1->setFocus(); break;
    case Way::escInTheLog: form->Memo2->setFocus(); break;
    case Way::theControl: break;
    }
    if (GetParam().way == Way::theControl) {
        // Beside the busy bar, which an answer that takes long shows.
        ASSERT_TRUE(waitFor([&] { return form->statusLine()->busy(); }));
        QAbstractButton* control = form->statusLine()->cancelControl();
        ASSERT_TRUE(control->isVisible());
        EXPECT_EQ(control->accessibleName(), "Отменить приём ответа");
        QTest::mouseClick(control, Qt::LeftButton);
    } else {
        ASSERT_NO_FATAL_FAILURE(escape());
    }
    EXPECT_EQ(form->statusText(), cancelled);
    EXPECT_FALSE(form->statusLine()->busy());
    EXPECT_FALSE(form->statusLine()->cancelControl()->isVisible());
    EXPECT_TRUE(form->answerId().empty());
    ASSERT_NO_FATAL_FAILURE(theRestThenARoute());
}

INSTANTIATE_TEST_SUITE_P(, CancelWays,
                         ::testing::Values(WayRow{"EscInTheTree", Way::escInTheTree},
                                           WayRow{"EscInTheHostField", Way::escInTheHostField},
                                           WayRow{"EscInTheRouteEditor", Way::escInTheRouteEditor},
                                           WayRow{"EscInTheLog", Way::escInTheLog},
                                           WayRow{"TheControlBesideTheBusyBar", Way::theControl}),
                         testsupport::rowName);

// ---------------------------------------------------------------- what takes Esc first

enum class Claim { logFind, treeFind, treeEditor, houseListPopup, saveDialog };

struct ClaimRow {
    const char* name;
    Claim claim;
};

class EscClaimed : public AnswerCancel, public ::testing::WithParamInterface<ClaimRow> {};

// Esc closes what claims it and cancels nothing; the next Esc, with nothing left to
// claim it, cancels.
TEST_P(EscClaimed, ClosesWhatTookItAndCancelsNothing)
{
    ASSERT_NO_FATAL_FAILURE(treeThenAnotherArriving());
    std::function<bool()> closed;
    QPointer<QLineEdit> editor;
    const QByteArray savedHome = qgetenv("HOME");
    QTemporaryDir home;
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", savedHome); });
    switch (GetParam().claim) {
    case Claim::logFind:
        form->Memo2->setFocus();
        QTest::keyClick(form->Memo2, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(form->Memo2->findField()->lineEdit()->hasFocus());
        closed = [&] { return !form->Memo2->findField()->isOpen(); };
        break;
    case Claim::treeFind:
        form->TreeView1->setFocus();
        QTest::keyClick(form->TreeView1, Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(form->treeFind()->lineEdit()->hasFocus());
        closed = [&] { return !form->treeFind()->isOpen(); };
        break;
    case Claim::treeEditor:
        form->TreeView1->setFocus();
        QTest::keyClick(form->TreeView1, Qt::Key_F2);
        editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        // Typed, so that an edit committed rather than cancelled would show in the tree.
        editor->insert("x");
        closed = [&] { return editor.isNull() || !editor->isVisible(); };
        break;
    case Claim::houseListPopup:
        form->ComboBox1->setFocus();
        form->ComboBox1->showPopup();
        ASSERT_TRUE(waitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        QApplication::activePopupWidget()->setFocus();
        closed = [&] { return QApplication::activePopupWidget() == nullptr; };
        break;
    case Claim::saveDialog:
        // The dialog starts in the home folder: one of the test's own, with nothing in it.
        ASSERT_TRUE(home.isValid());
        qputenv("HOME", home.path().toLocal8Bit());
        form->Memo2->setFileDialogOptions(QFileDialog::DontUseNativeDialog);
        form->Memo2->saveAs();
        ASSERT_NE(shownSaveDialog(), nullptr);
        ASSERT_TRUE(waitFor([] { return QApplication::activeWindow() == QApplication::activeModalWidget(); }));
        closed = [] { return QApplication::activeModalWidget() == nullptr; };
        break;
    }
    ASSERT_NO_FATAL_FAILURE(escape());
    EXPECT_TRUE(waitFor(closed));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->answerId(), "123") << "nothing was cancelled";
    EXPECT_NE(form->statusText(), cancelled);
    EXPECT_EQ(dumpTree(*form->treeModel()), shownTree) << "an edit cancelled, not committed";

    // A dialog gone leaves no window active on the offscreen platform.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    ASSERT_NO_FATAL_FAILURE(escape());
    EXPECT_EQ(form->statusText(), cancelled);
    ASSERT_NO_FATAL_FAILURE(theRestThenARoute());
}

INSTANTIATE_TEST_SUITE_P(, EscClaimed,
                         ::testing::Values(ClaimRow{"TheLogsFindField", Claim::logFind},
                                           ClaimRow{"TheTreesFindField", Claim::treeFind},
                                           ClaimRow{"TheTreesEditorInPlace", Claim::treeEditor},
                                           ClaimRow{"TheHouseListsPopup", Claim::houseListPopup},
                                           ClaimRow{"TheSaveDialog", Claim::saveDialog}),
                         testsupport::rowName);

// Cancelled while its closing line waits for its break: the pause still ends the
// skipping, and shows nothing of it; the next answer is shown, not glued to the
// skipped answer's closing line ("124125").
TEST_F(AnswerCancel, TheSkippingOfAnAnswerWhoseClosingLineWaitsIsEndedByThePause)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog("124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n2\r\n124"));
    auto* pause = form->findChild<QTimer*>(QStringLiteral("pauseTimer"));
    ASSERT_NE(pause, nullptr);
    ASSERT_TRUE(pause->isActive());
    form->TreeView1->setFocus();
    ASSERT_NO_FATAL_FAILURE(escape());
    EXPECT_EQ(form->statusText().toStdString(), "Приём ответа 124 отменён: принято 30 байт, 7 строк");
    EXPECT_TRUE(form->answerId().empty());
    EXPECT_TRUE(pause->isActive());
    pause->start(0);
    EXPECT_TRUE(waitFor([&] { return !pause->isActive(); }));
    drainEvents();
    EXPECT_EQ(houseTexts(*form->ComboBox1), QStringList{});
    server->send("125\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n6 km\r\n125\r\n");
    EXPECT_TRUE(waitFor([&] { return form->Label7->text() == "Длина маршрута 6 km"; }))
        << form->Label7->text().toStdString();
    EXPECT_EQ(houseTexts(*form->ComboBox1), QStringList{});
    EXPECT_EQ(shownReport(), nullptr);
}

// A large tree that has come whole and is being built: Esc forgets it, the tree shown
// stays, and the answer that waited behind it is shown.
TEST_F(AnswerCancel, EscForgetsATreeBeingBuiltAndShowsWhatWaited)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    ASSERT_NO_FATAL_FAILURE(loadTree(sampleTreeAnswer()));
    const QStringList sample = dumpTree(*form->treeModel());
    QByteArray large = "9\r\nRCT\r\nR\r\n";
    for (int i = 0; i < 200'000; ++i)
        large += "\tforgotten " + QByteArray::number(i) + "\r\n";
    server->send(large + "9\r\n" + "5\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n7 km\r\n5\r\n");
    ASSERT_TRUE(waitFor([&] { return form->buildingTree(); }));
    form->TreeView1->setFocus();
    ASSERT_NO_FATAL_FAILURE(escape());
    EXPECT_FALSE(form->buildingTree());
    EXPECT_EQ(form->statusText(), "Построение дерева отменено: показано прежнее дерево");
    EXPECT_EQ(form->Label7->text(), "Длина маршрута 7 km");
    drainEvents();
    EXPECT_EQ(dumpTree(*form->treeModel()), sample);
    EXPECT_TRUE(form->ClientSocket->Active());
}

// With no answer arriving, Esc changes nothing: no line, no history entry.
TEST_F(AnswerCancel, EscWithNoAnswerArrivingDoesNothing)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    ASSERT_NO_FATAL_FAILURE(loadTree(sampleTreeAnswer()));
    ASSERT_TRUE(waitFor([&] { return form->statusText().startsWith("Ответ 7: дерево показано"); }));
    const QString said = form->statusText();
    const QString history = form->statusLine()->label()->toolTip();
    form->TreeView1->setFocus();
    ASSERT_NO_FATAL_FAILURE(escape());
    EXPECT_EQ(form->statusText(), said);
    EXPECT_EQ(form->statusLine()->label()->toolTip(), history);
    EXPECT_TRUE(form->ClientSocket->Active());
}

} // namespace
