// The find field over a scrolling view, on its own: where it sits, what it keeps
// free, which keys it claims from the window, and where it stands in the tab order.
#include "findfield/FindField.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A view that lets the field set its bottom margin, as the tree and the log do.
class MarginView : public QAbstractScrollArea {
public:
    using QAbstractScrollArea::QAbstractScrollArea;
    // setViewportMargins() is protected in QAbstractScrollArea, so the field's callback needs this
    // public way in. A height of 0 gives the whole strip back.
    void reserveBottom(int height) { setViewportMargins(0, 0, 0, height); }
};

// Puts a view above a button in a window that has its own Ctrl+F and F3 shortcuts, so each test
// can see whether the field or the window gets a key and where Tab leads.
class FindFieldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(300, 300);
        auto* column = new QVBoxLayout(&window);
        view = new MarginView(&window);
        view->setObjectName("View");
        view->setFocusPolicy(Qt::StrongFocus);
        // Created before the field, so creation order alone would put the button ahead of the
        // field in the tab chain.
        after = new QPushButton("after", &window);
        column->addWidget(view);
        column->addWidget(after);
        field = new FindField(view, "Найти здесь", [this](int height) { view->reserveBottom(height); });
        windowFind = new QShortcut(QKeySequence::Find, &window);
        windowNext = new QShortcut(QKeySequence(Qt::Key_F3), &window);
        window.show();
        // A fatal failure in SetUp() keeps the test body from running, so no test checks focus or
        // geometry in a window that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
    }

    QWidget window;
    MarginView* view = nullptr;
    QPushButton* after = nullptr;
    FindField* field = nullptr;
    QShortcut* windowFind = nullptr;
    QShortcut* windowNext = nullptr;
};

TEST_F(FindFieldTest, OpensInAStripThatTheViewportGivesUp)
{
    // Taken while the field is closed: the baseline for the height given up and for the full
    // restoration after close().
    const QRect before = view->viewport()->geometry();
    field->open();
    QApplication::processEvents();

    const QRect port = view->viewport()->geometry();
    EXPECT_EQ(port.height(), before.height() - field->height());
    // Both rectangles are relative to the view, which holds only while the field is the view's
    // direct child.
    EXPECT_FALSE(field->geometry().intersects(port)) << "no line may be hidden under the field";
    EXPECT_TRUE(view->rect().contains(field->geometry())) << "the field stays inside its view";
    EXPECT_EQ(field->lineEdit()->accessibleName(), "Найти здесь");
    EXPECT_TRUE(field->lineEdit()->hasFocus());

    field->close();
    QApplication::processEvents();
    EXPECT_EQ(view->viewport()->geometry(), before);
    EXPECT_TRUE(view->hasFocus()) << "closing gives the focus back to the view";
}

TEST_F(FindFieldTest, FollowsItsViewWhenTheViewResizes)
{
    field->open();
    window.resize(500, 600);
    QApplication::processEvents();
    const QRect port = view->viewport()->geometry();
    // QRect::bottom() is the last row inside, top + height - 1: a viewport at 0 with height 200
    // ends at 199, and the field starts at 200.
    EXPECT_EQ(field->geometry().top(), port.bottom() + 1);
    EXPECT_EQ(field->width(), port.width());
}

TEST_F(FindFieldTest, ComesRightAfterItsViewInTheTabOrderOnlyWhileOpen)
{
    field->open();
    // Opening moved the focus into the field, so it goes back to the view to walk the chain from
    // there.
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    QTest::keyClick(field->lineEdit(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus()) << "the close button takes no focus";

    field->close();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(FindFieldTest, ClaimsTheFindKeysBeforeTheWindowsShortcuts)
{
    QSignalSpy next(field, &FindField::findNext);
    QSignalSpy previous(field, &FindField::findPrevious);
    QSignalSpy windowFinds(windowFind, &QShortcut::activated);
    QSignalSpy windowNexts(windowNext, &QShortcut::activated);
    field->open();
    QLineEdit* edit = field->lineEdit();

    QTest::keyClicks(edit, "Lenina");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(edit, Qt::Key_F3);
    QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);

    // Return, keypad Enter and F3 make the three; Shift+F3 is the one step back, and Ctrl+F counts
    // as neither.
    EXPECT_EQ(next.count(), 3);
    EXPECT_EQ(previous.count(), 1);
    EXPECT_EQ(windowFinds.count(), 0);
    EXPECT_EQ(windowNexts.count(), 0);
    EXPECT_EQ(edit->selectedText(), "Lenina") << "Ctrl+F in the field selects its text";

    QSignalSpy closed(field, &FindField::closed);
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(field->isOpen());

    // The same key elsewhere in the window is the window's again.
    QTest::keyClick(after, Qt::Key_F, Qt::ControlModifier);
    // Shows too that the window's shortcut works in this setup, so the zero counted earlier was
    // the field's doing.
    EXPECT_EQ(windowFinds.count(), 1);
}

TEST_F(FindFieldTest, ReopeningSelectsTheLastTextSoTypingReplacesIt)
{
    QSignalSpy opened(field, &FindField::opened);
    field->open();
    QTest::keyClicks(field->lineEdit(), "Lenina");
    // Opening an open field emits nothing but selects its text; without that, typing would give
    // "LeninaMira".
    field->open();
    EXPECT_EQ(opened.count(), 1) << "an open field is not opened again";
    QTest::keyClicks(field->lineEdit(), "Mira");
    EXPECT_EQ(field->text(), "Mira");
}

} // namespace
