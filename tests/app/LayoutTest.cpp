// The window's geometry: the designed size as the smallest on a screen that holds
// it, lower on one that does not with the tree, the route editor and the log giving
// up height down to two rows each, what grows when the window grows and what keeps
// its place beside what it acts on, and captions that fit their places with the fonts
// the project installs.
#include "Support.h"

#include "app/StatusLine.h"
#include "app/WindowFit.h"
#include "findfield/FindField.h"
#include "log/LogView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>

namespace {

using testsupport::PrintTo;

// The designed client area, and the status line below it.
const QSize designed(570, 488 + StatusLine::lineHeight);

class Layout : public WindowTest {
protected:
    void grow(QSize size)
    {
        form->resize(size);
        ASSERT_TRUE(waitFor([&] { return form->size() == size; }));
        QApplication::processEvents();
    }
    QRect g(QWidget* w) const { return w->geometry(); }
};

TEST_F(Layout, OnAScreenThatHoldsItTheDesignedSizeIsTheSmallest)
{
    ASSERT_GE(form->screen()->availableGeometry().height(), designed.height() + 27);
    EXPECT_EQ(form->minimumSize(), designed);
    QMap<QString, QRect> before;
    for (QWidget* w : elements(*form))
        before[w->objectName()] = w->geometry();

    form->resize(300, 200);
    QApplication::processEvents();
    EXPECT_EQ(form->size(), designed);

    // Grown and back again, every element is where it was designed to be.
    grow({900, 700});
    grow(designed);
    for (QWidget* w : elements(*form))
        EXPECT_EQ(w->geometry(), before[w->objectName()]) << w->objectName().toStdString();
}

struct Growth {
    const char* name;
    QSize size;
};

class Grows : public Layout, public ::testing::WithParamInterface<Growth> {};

TEST_P(Grows, TheTreeTheEditorAndTheLogGrowAndTheButtonsKeepTheirPlaces)
{
    const QSize size = GetParam().size;
    // Offsets at the designed size, of each element from what it belongs to.
    const auto offset = [this](QWidget* w, QPoint from) { return g(w).topLeft() - from; };
    const QPoint houses = offset(form->Label5, g(form->TreeView1).bottomLeft());
    const QPoint combo = offset(form->ComboBox1, g(form->TreeView1).bottomLeft());
    const QPoint load = offset(form->Button3, g(form->ComboBox1).topLeft());
    const QPoint add = offset(form->Button4, g(form->ComboBox1).topLeft());
    const QPoint route = offset(form->Label6, g(form->Memo1).topLeft());
    const QPoint length = offset(form->Label7, g(form->Memo1).bottomLeft());
    const QPoint ask = offset(form->Button5, g(form->Memo1).bottomLeft());
    const QPoint logCaption = offset(form->Label4, g(form->Memo2).topLeft());
    const QRect tree = g(form->TreeView1), editor = g(form->Memo1), log = g(form->Memo2);
    QMap<QString, QRect> top;
    for (QWidget* w : QList<QWidget*>{form->Label1, form->Edit1, form->Label8, form->ServerPort, form->Button1,
                                      form->Label3, form->Label2, form->Button2})
        top[w->objectName()] = g(w);

    grow(size);
    const int wider = size.width() - designed.width(), taller = size.height() - designed.height();

    // The tree grows down and right, from where it was.
    EXPECT_EQ(g(form->TreeView1).topLeft(), tree.topLeft());
    EXPECT_EQ(g(form->TreeView1).width(), tree.width() + wider);
    // The editor grows down, as the tree does, and keeps its margin at the right.
    EXPECT_EQ(g(form->Memo1).size(), editor.size() + QSize(0, g(form->TreeView1).height() - tree.height()));
    EXPECT_EQ(size.width() - g(form->Memo1).right(), designed.width() - editor.right());
    EXPECT_EQ(g(form->Memo1).top(), editor.top());
    // The log grows right and down, to the margins it had.
    EXPECT_EQ(g(form->Memo2).left(), log.left());
    EXPECT_EQ(g(form->Memo2).width(), log.width() + wider);
    EXPECT_EQ(size.height() - g(form->Memo2).bottom(), designed.height() - log.bottom());
    // The height goes to the tree and the log, the tree's share the larger.
    const int treeGain = g(form->TreeView1).height() - tree.height(), logGain = g(form->Memo2).height() - log.height();
    EXPECT_EQ(treeGain + logGain, taller);
    EXPECT_GE(treeGain, logGain);

    // The rest keep their places beside what they belong to.
    EXPECT_EQ(offset(form->Label5, g(form->TreeView1).bottomLeft()), houses);
    EXPECT_EQ(offset(form->ComboBox1, g(form->TreeView1).bottomLeft()), combo);
    EXPECT_EQ(offset(form->Button3, g(form->ComboBox1).topLeft()), load);
    EXPECT_EQ(offset(form->Button4, g(form->ComboBox1).topLeft()), add);
    EXPECT_EQ(offset(form->Label6, g(form->Memo1).topLeft()), route);
    EXPECT_EQ(offset(form->Label7, g(form->Memo1).bottomLeft()), length);
    EXPECT_EQ(offset(form->Button5, g(form->Memo1).bottomLeft()), ask);
    EXPECT_EQ(offset(form->Label4, g(form->Memo2).topLeft()), logCaption);
    EXPECT_EQ(g(form->Label7).size(), QSize(217, 13));
    EXPECT_EQ(g(form->ComboBox1).size(), QSize(145, 21));
    for (auto it = top.begin(); it != top.end(); ++it)
        EXPECT_EQ(g(form->findChild<QWidget*>(it.key())), it.value()) << it.key().toStdString();

    EXPECT_EQ(overlaps(*form), "");
    for (QWidget* w : elements(*form))
        EXPECT_TRUE(form->rect().contains(w->geometry()) || w == form->Label3) << w->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Window, Grows,
                         ::testing::Values(Growth{"Wider", {820, designed.height()}}, Growth{"Taller", {570, 700}},
                                           Growth{"OnePixelEachWay", {571, designed.height() + 1}},
                                           Growth{"MaximisedOnASmallScreen", {1024, 740}},
                                           Growth{"MaximisedOnAFullHdScreen", {1920, 1040}}),
                         testsupport::rowName);

struct LowScreen {
    const char* name;
    QRect available;
    QMargins frame;
    int height; // of the client area; 0: the least the layout allows
};

class OnALowScreen : public Layout, public ::testing::WithParamInterface<LowScreen> {
protected:
    windowfit::Placer* placer() const { return form->findChild<windowfit::Placer*>(); }
};

TEST_P(OnALowScreen, TheTreeTheEditorAndTheLogGiveUpHeightAndNothingOverlaps)
{
    const LowScreen& row = GetParam();
    ASSERT_NE(placer(), nullptr);
    // Rows to see: a tree of two regions, the editor's help text, a log of many lines.
    connectToServer();
    loadTree(sampleTreeAnswer());
    for (int i = 0; i < 20; ++i)
        form->Memo2->appendText("line\r\n");
    const QMap<QString, QRect> before = [&] {
        QMap<QString, QRect> m;
        for (QWidget* w : elements(*form))
            m[w->objectName()] = w->geometry();
        return m;
    }();

    placer()->fitInto(row.available, row.frame);
    const int height = row.height > 0 ? row.height : form->minimumHeight();
    ASSERT_TRUE(waitFor([&] { return form->size() == QSize(designed.width(), height); }))
        << form->width() << "x" << form->height();
    QApplication::processEvents();
    // Lower only where it must be, and then never lower than it is made.
    EXPECT_LT(height, designed.height());
    EXPECT_EQ(form->minimumSize(), QSize(designed.width(), height));
    EXPECT_TRUE(row.available.contains(QRect(form->pos(), form->size().grownBy(row.frame))) ||
                form->minimumHeight() + row.frame.top() + row.frame.bottom() > row.available.height());

    EXPECT_EQ(overlaps(*form), "");
    for (QWidget* w : elements(*form))
        EXPECT_TRUE(form->rect().contains(w->geometry()) || w == form->Label3) << w->objectName().toStdString();
    EXPECT_EQ(form->statusLine()->geometry(),
              QRect(0, height - StatusLine::lineHeight, designed.width(), StatusLine::lineHeight));
    EXPECT_GE(treeRowsInSight(form->TreeView1), 2);
    EXPECT_GE(editorLinesInSight(form->Memo1), 2);
    EXPECT_GE(logLinesInSight(form->Memo2), 2);
    // Only the three views are lower; what is above them keeps its place, the rest
    // its size.
    for (QWidget* w : QList<QWidget*>{form->Label1, form->Edit1, form->Label8, form->ServerPort, form->Button1,
                                      form->Label2, form->Button2, form->Label6})
        EXPECT_EQ(w->geometry(), before[w->objectName()]) << w->objectName().toStdString();
    for (QWidget* w : elements(*form)) {
        if (w != form->TreeView1 && w != form->Memo1 && w != form->Memo2 && w != form->statusLine() &&
            w != form->Label3) {
            EXPECT_EQ(w->size(), before[w->objectName()].size()) << w->objectName().toStdString();
        }
    }
    EXPECT_EQ(form->TreeView1->width(), before["TreeView1"].width());

    // Back on a screen that holds it, every element is where it was designed to be.
    placer()->fitInto(QRect(0, 0, 1920, 1040), QMargins(4, 23, 4, 4));
    ASSERT_TRUE(waitFor([&] { return form->size() == designed; }));
    QApplication::processEvents();
    EXPECT_EQ(form->minimumSize(), designed);
    for (QWidget* w : elements(*form))
        EXPECT_EQ(w->geometry(), before[w->objectName()]) << w->objectName().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Window, OnALowScreen,
                         ::testing::Values(
                             // 1366 x 768 at a scale of 1.5, under a title bar of 27 pixels.
                             LowScreen{"ScaleOneAndAHalf", QRect(0, 0, 911, 512), QMargins(1, 27, 1, 3), 482},
                             LowScreen{"OnePixelTooLow", QRect(0, 0, 1024, designed.height() + 26),
                                       QMargins(4, 23, 4, 4), designed.height() - 1},
                             // Lower than the least the window can take: that least, from the area's top.
                             LowScreen{"FarTooLow", QRect(0, 0, 1024, 300), QMargins(4, 23, 4, 4), 0}),
                         testsupport::rowName);

TEST_F(Layout, EveryFixedCaptionFitsItsPlaceAtTheDesignedSize)
{
    ASSERT_EQ(form->size(), designed);
    for (QLabel* caption : {form->Label1, form->Label2, form->Label4, form->Label6, form->Label8}) {
        SCOPED_TRACE(caption->objectName().toStdString());
        EXPECT_GE(caption->width(), caption->sizeHint().width()) << "the whole text is shown";
        EXPECT_TRUE(form->rect().contains(caption->geometry()));
        for (QWidget* other : elements(*form)) {
            if (other != caption) {
                EXPECT_FALSE(caption->geometry().intersects(other->geometry())) << other->objectName().toStdString();
            }
        }
    }
    // The tightest place: the tree's caption ends before its list button.
    EXPECT_LT(form->Label2->geometry().right(), form->Button2->geometry().left());
    EXPECT_LE(form->Label2->width(), 170);
    EXPECT_EQ(form->Label2->font().pixelSize(), 11);
    // And at the designed size no element at all overlaps another.
    EXPECT_EQ(overlaps(*form), "");
}

TEST_F(Layout, TheStatusShowsItsWholeTextWhenTheWindowIsWideEnough)
{
    connectToServer();
    ASSERT_TRUE(waitFor([&] { return form->Label3->text().startsWith("Соединение с "); }));
    QLabel* status = form->Label3;
    const int needed = status->x() + status->sizeHint().width();
    grow({std::max(needed, designed.width()), designed.height()});
    EXPECT_GE(status->width(), status->sizeHint().width());
    EXPECT_TRUE(form->rect().contains(status->geometry()));
    EXPECT_EQ(status->visibleRegion().boundingRect().width(), status->width());
}

TEST_F(Layout, TheFindFieldStaysAtTheTreesEdgeAsTheWindowGrows)
{
    form->treeFind()->open();
    grow({900, 700});
    FindField* field = form->treeFind();
    const QRect port = form->TreeView1->viewport()->geometry();
    EXPECT_EQ(field->geometry().top(), port.bottom() + 1);
    EXPECT_EQ(field->width(), port.width());
    EXPECT_TRUE(form->TreeView1->rect().contains(field->geometry()));
    grow(designed);
    EXPECT_FALSE(form->TreeView1->viewport()->geometry().intersects(field->geometry()));
    EXPECT_TRUE(form->TreeView1->rect().contains(field->geometry()));
}

} // namespace
