// What a desktop user expects of the window beyond its commands: it opens on the
// screen, its status caption reads on any palette, "&" in a caption shows as it came,
// a node is renamed only on purpose, the route takes only an address the server
// listed, Enter and a double-click act on the tree's nodes, and Ctrl+Q closes.
#include "Support.h"

#include "app/ScreenPlacement.h"
#include "app/StatusColour.h"
#include "codepage/Windows1251.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTreeView>

#include "tests/common/QStringPrinter.h"

#include <ostream>

namespace {

// ---------------------------------------------------------------- placement

struct Placement {
    const char* name;
    QRect available; // of the screen, in device-independent pixels
    QMargins frame;  // the window manager's
    QPoint expected; // the frame's corner
    int height;      // of the client area
};

using testsupport::PrintTo;

class OnScreen : public ::testing::TestWithParam<Placement> {};

// The window at its designed place with its designed client area (the status line
// included), the least it can be made, and the frame it was designed in.
const QPoint designedPlace(415, 294);
const QSize designedClient(570, 508);
const QSize smallestClient(570, 360);
const QMargins designedFrame(4, 23, 4, 4);

TEST_P(OnScreen, OpensWhereItFitsNearestItsDesignedPlaceAndLowerOnlyWhereTheScreenIsTooLow)
{
    const Placement& row = GetParam();
    const placement::Placed placed =
        placement::fit(designedPlace, designedClient, smallestClient, row.frame, row.available);
    EXPECT_EQ(placed.frameTopLeft, row.expected);
    EXPECT_EQ(placed.client, QSize(designedClient.width(), row.height));
    // Wholly inside wherever the least height fits.
    if (smallestClient.height() + row.frame.top() + row.frame.bottom() <= row.available.height() &&
        designedClient.width() + row.frame.left() + row.frame.right() <= row.available.width()) {
        EXPECT_TRUE(row.available.contains(QRect(placed.frameTopLeft, placed.client.grownBy(row.frame))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OnScreen,
    ::testing::Values(
        Placement{"FullHdAtItsDesignedPlace", QRect(0, 0, 1920, 1040), designedFrame, QPoint(415, 294), 508},
        // A 1366 x 768 screen less a 28-pixel panel: moved up, not left.
        Placement{"SmallScreenMovedUp", QRect(0, 0, 1366, 740), designedFrame, QPoint(415, 205), 508},
        Placement{"ALittleShortMovedUpALittle", QRect(0, 0, 1024, 800), designedFrame, QPoint(415, 265), 508},
        // A window manager's title bar of 40 pixels on a 1024 x 600 screen: the frame
        // known once the window is shown moves it up further.
        Placement{"TallTitleBarOnASmallScreen", QRect(0, 0, 1024, 600), QMargins(1, 40, 1, 4), QPoint(415, 48), 508},
        Placement{"DesignedHeightExactlyHeld", QRect(0, 0, 1024, 535), designedFrame, QPoint(415, 0), 508},
        Placement{"OnePixelTooLowIsOnePixelLower", QRect(0, 0, 1024, 534), designedFrame, QPoint(415, 0), 507},
        Placement{"ThePanelOnTopKeepsItBelowAndLower", QRect(0, 300, 1366, 468), designedFrame, QPoint(415, 300), 441},
        // The same screen at a scale of 1.5 is 911 x 512 device-independent pixels:
        // too low for the design, the window is as high as the area holds.
        Placement{"ScaleOneAndAHalfLowerAtTheTop", QRect(0, 0, 911, 512), QMargins(1, 27, 1, 3), QPoint(909 - 570, 0),
                  482},
        Placement{"ScaleOneAndAHalfUnderAPanel", QRect(0, 0, 911, 493), designedFrame, QPoint(333, 0), 466},
        // Lower than the least height: the least, from the area's top.
        Placement{"ScaleTwoAtItsLeastFromTheTop", QRect(0, 0, 683, 370), designedFrame, QPoint(105, 0), 360},
        Placement{"NarrowerThanTheWindowStartsAtTheLeft", QRect(0, 0, 500, 1000), designedFrame, QPoint(0, 294), 508},
        Placement{"ASecondScreenToTheRight", QRect(1920, 0, 1280, 1024), designedFrame, QPoint(1920, 294), 508}),
    testsupport::rowName);

TEST_F(WindowTest, OpensInsideItsScreensAvailableArea)
{
    const QRect area = form->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(QRect(form->pos(), form->size())) || form->size().width() > area.width() ||
                form->size().height() > area.height())
        << form->pos().x() << "," << form->pos().y() << " on " << area.width() << "x" << area.height();
}

// ---------------------------------------------------------------- palette

struct PaletteRow {
    const char* name;
    QColor window; // the palette's background
    bool light;
};

class StatusOnPalette : public WindowTest, public ::testing::WithParamInterface<PaletteRow> {};

TEST_P(StatusOnPalette, ReadsAtAContrastOfFourAndAHalfToOne)
{
    const PaletteRow& row = GetParam();
    QPalette palette(row.window);
    palette.setColor(QPalette::Button, row.window);
    // Changed while the window runs, as a desktop switching its theme does. (The
    // application's palette reaches its widgets only from a running event loop.)
    form->setPalette(palette);
    const QColor background = form->palette().color(form->backgroundRole());
    // The colour the caption is drawn in.
    const QColor text = form->Label3->palette().color(form->Label3->foregroundRole());
    EXPECT_EQ(background, row.window);
    EXPECT_GE(statuscolour::contrast(text, background), 4.5) << text.name().toStdString();
    EXPECT_EQ(text, row.light ? QColor(0, 0, 128) : statuscolour::on(Qt::black));
}

INSTANTIATE_TEST_SUITE_P(Palettes, StatusOnPalette,
                         ::testing::Values(PaletteRow{"ButtonFace", QColor(240, 240, 240), true},
                                           PaletteRow{"White", Qt::white, true},
                                           PaletteRow{"LightGrey", QColor(200, 200, 200), true},
                                           PaletteRow{"DarkGrey", QColor(53, 53, 53), false},
                                           PaletteRow{"AlmostBlack", QColor(30, 30, 30), false},
                                           PaletteRow{"Black", Qt::black, false}),
                         testsupport::rowName);

// ---------------------------------------------------------------- captions

TEST_F(WindowTest, ShowsAnAmpersandInTheHousesCaptionAsItCame)
{
    connectToServer();
    loadTree(w1251(QStringLiteral("1\r\nRCT\r\nR\r\n\tS\r\n\t\tTom&Jerry\r\n1\r\n")));
    askHouses({"R", "S", "Tom&Jerry"}, "8\r\nRCTH\r\nR\r\nS\r\nTom&Jerry\r\n1\r\n8\r\n", 1);
    // Doubled on screen, so that the label shows one "&" and makes no shortcut of it.
    EXPECT_EQ(form->Label5->text(), "Дома на Tom&&Jerry");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(form->Label5)->text(QAccessible::Name), "Дома на Tom&Jerry");
    EXPECT_EQ(form->ComboBox1->accessibleDescription(), "Дома на Tom&Jerry");
    form->Edit1->setFocus();
    QTest::keyClick(form.get(), Qt::Key_J, Qt::AltModifier);
    EXPECT_TRUE(form->Edit1->hasFocus());
}

// ---------------------------------------------------------------- rename

TEST_F(WindowTest, OpensNoEditorOnANodeLongerThanItsRowAndSaysWhy)
{
    connectToServer();
    const QByteArray name(qsizetype(cp1251::boundInRow) + 1, 'x');
    loadTree("1\r\nRCT\r\nR\r\n\tS\r\n\t\t" + name + "\r\n1\r\n");
    const AddressTreeModel& m = *form->treeModel();
    form->TreeView1->setCurrentIndex(m.index(0, 0, m.index(0, 0, m.index(0, 0))));
    form->TreeView1->setFocus();
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
    EXPECT_EQ(form->statusText(), "Название длиннее 1000 знаков здесь не изменить");
}

// ---------------------------------------------------------------- the route's address

struct Mismatch {
    const char* name;
    QStringList selected; // the street selected when the address is added
    QString renamedTo;    // the selected street's new name, edited in place; none when null
    QString error;        // null: the address is added
};

class RouteAddress : public WindowTest, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(RouteAddress, IsOneTheServerListed)
{
    const Mismatch& row = GetParam();
    connectToServer();
    loadTree(sampleTreeAnswer());
    askHouses(
        {"Московская область", "Подольск", "улица Ленина"},
        w1251(QStringLiteral("8\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n2а\r\n9\r\n8\r\n")),
        3);
    select(row.selected);
    if (!row.renamedTo.isNull())
        form->treeModel()->setData(form->TreeView1->currentIndex(), row.renamedTo);
    click(form->Button4);
    if (row.error.isNull()) {
        // The texts as the tree shows them, after any edit.
        QStringList shown = row.selected;
        if (!row.renamedTo.isNull())
            shown.last() = row.renamedTo;
        EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n" + shown.join('\n') + "\n1\n");
        EXPECT_EQ(shownReport(), nullptr);
        return;
    }
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), row.error);
    // Started afresh as the click does, with no address.
    EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n");
}

INSTANTIATE_TEST_SUITE_P(
    Button4Click, RouteAddress,
    ::testing::Values(Mismatch{"TheStreetListed", {"Московская область", "Подольск", "улица Ленина"}, {}, {}},
                      Mismatch{"AnotherStreet",
                               {"Московская область", "Химки", "Ленинградское шоссе"},
                               {},
                               "В списке дома улицы «улица Ленина», Подольск, Московская область, а выбрана улица "
                               "«Ленинградское шоссе», Химки, Московская область: адрес в запрос маршрута не "
                               "добавлен."},
                      // The node asked about, whatever it is called now.
                      Mismatch{"RenamedSince", {"Московская область", "Подольск", "улица Ленина"}, "улица Чехова", {}},
                      Mismatch{"AnotherStreetRenamedLikeTheOneListed",
                               {"Московская область", "Химки", "Ленинградское шоссе"},
                               "улица Ленина",
                               "В списке дома улицы «улица Ленина», Подольск, Московская область, а выбрана улица "
                               "«улица Ленина», Химки, Московская область: адрес в запрос маршрута не добавлен."}),
    testsupport::rowName);

// ---------------------------------------------------------------- Enter and double-click

struct Activation {
    const char* name;
    QStringList node;
    bool doubleClick; // else Enter
    bool asksForHouses;
};

class ActivateNode : public WindowTest, public ::testing::WithParamInterface<Activation> {
protected:
    // The list request, sent after the action: once it arrives, whatever the action
    // sent has arrived before it.
    QByteArray sentBefore()
    {
        click(form->Button2);
        const QByteArray list = "123\r\nrct\r\n";
        [&] { ASSERT_TRUE(waitFor([&] { return server->received().endsWith(list); })); }();
        return server->received().chopped(list.size());
    }
};

TEST_P(ActivateNode, AsksForAStreetsHousesAndOpensOrClosesTheRest)
{
    const Activation& row = GetParam();
    connectToServer();
    loadTree(sampleTreeAnswer());
    select(row.node);
    const QModelIndex index = form->TreeView1->currentIndex();
    const bool wasExpanded = form->TreeView1->isExpanded(index);
    server->clearReceived();
    if (row.doubleClick)
        QTest::mouseDClick(form->TreeView1->viewport(), Qt::LeftButton, {},
                           form->TreeView1->visualRect(index).center());
    else
        QTest::keyClick(form->TreeView1, Qt::Key_Return);
    const QByteArray sent = sentBefore();
    if (row.asksForHouses) {
        EXPECT_EQ(sent, w1251("124\r\nrcth\r\n" + row.node.join("\r\n") + "\r\n"));
        EXPECT_EQ(form->Label5->text(), "Дома на " + row.node.last());
    } else {
        EXPECT_EQ(sent, "");
        EXPECT_NE(form->TreeView1->isExpanded(index), wasExpanded);
    }
    EXPECT_EQ(qobject_cast<QLineEdit*>(QApplication::focusWidget()), nullptr);
}

const QStringList region = {"Московская область"}, settlement = {"Московская область", "Подольск"},
                  street = {"Московская область", "Подольск", "улица Ленина"};

INSTANTIATE_TEST_SUITE_P(EachLevel, ActivateNode,
                         ::testing::Values(Activation{"EnterOnARegion", region, false, false},
                                           Activation{"DoubleClickOnARegion", region, true, false},
                                           Activation{"EnterOnASettlement", settlement, false, false},
                                           Activation{"DoubleClickOnASettlement", settlement, true, false},
                                           Activation{"EnterOnAStreet", street, false, true},
                                           Activation{"DoubleClickOnAStreet", street, true, true}),
                         testsupport::rowName);

TEST_F(WindowTest, EnterThatEndsAnEditInPlaceOnlyEndsIt)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    select(street);
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("улица Чехова");
    server->clearReceived();
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([closing = QPointer<QLineEdit>(editor)] { return closing.isNull(); }));
    click(form->Button2);
    ASSERT_TRUE(server->waitForReceived(10));
    EXPECT_EQ(server->received(), "123\r\nrct\r\n");
    EXPECT_TRUE(findNode(*form->treeModel(), {"Московская область", "Подольск", "улица Чехова"}).isValid());
}

// ---------------------------------------------------------------- closing

TEST_F(WindowTest, CtrlQClosesTheWindow)
{
    QTest::keyClick(form.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
