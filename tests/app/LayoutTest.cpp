// The window's geometry: the designed size as the smallest, what grows when the
// window grows and what keeps its place beside what it acts on, and captions that
// fit their places with the fonts the project installs.
#include "Support.h"

#include "app/FindField.h"
#include "app/LogView.h"
#include "app/StatusLine.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeView>

namespace {

using testsupport::PrintTo;

// The designed client area, and the status line below it.
const QSize designed(570, 488 + StatusLine::lineHeight);

QList<QWidget*> elements(TForm1& form)
{
    QList<QWidget*> all;
    for (QWidget* w : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (w->isVisible())
            all << w;
    }
    return all;
}

// The elements that overlap, by name. The list button's bottom row of pixels is the
// tree's top row by design; that pair is left out.
std::string overlaps(TForm1& form)
{
    const QList<QWidget*> all = elements(form);
    QStringList found;
    for (int i = 0; i < all.size(); ++i) {
        for (int j = i + 1; j < all.size(); ++j) {
            const QSet<QWidget*> pair{all[i], all[j]};
            if (pair == QSet<QWidget*>{form.Button2, form.TreeView1})
                continue;
            if (all[i]->geometry().intersects(all[j]->geometry()))
                found << all[i]->objectName() + " and " + all[j]->objectName();
        }
    }
    return found.join(", ").toStdString();
}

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

TEST_F(Layout, TheDesignedSizeIsTheSmallest)
{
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
