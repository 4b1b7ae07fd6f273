// Addresses to the clipboard through the real window: Ctrl+C on the house list copies
// the chosen house, Ctrl+Shift+C a whole address, from the tree or the house list, as
// one line of names joined by ", " as they came, whole and as Unicode.
#include "Support.h"

#include "app/AddressClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include "tests/common/QStringPrinter.h"

namespace {

using testsupport::PrintTo;

struct CopyRow {
    const char* name;
    QStringList node; // the tree's current node
    const char* focus;
    int house; // the house list's chosen row
    QKeySequence keys;
    QString copied;
};

class Copies : public WindowTest, public ::testing::WithParamInterface<CopyRow> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        connectToServer();
        loadTree(sampleTreeAnswer());
        askHouses({"Московская область", "Подольск", "улица Ленина"},
                  w1251(QStringLiteral("8\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n"
                                       "2а\r\n8\r\n")),
                  2);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
};

const QKeySequence ctrlC(Qt::CTRL | Qt::Key_C);
const QKeySequence ctrlInsert(Qt::CTRL | Qt::Key_Insert);
const QKeySequence ctrlShiftC(Qt::CTRL | Qt::SHIFT | Qt::Key_C);
const QStringList lenina{"Московская область", "Подольск", "улица Ленина"};

TEST_P(Copies, TheTextOfWhatIsChosen)
{
    const CopyRow& row = GetParam();
    select(row.node);
    form->ComboBox1->setCurrentIndex(row.house);
    auto* focus = form->findChild<QWidget*>(row.focus);
    ASSERT_NE(focus, nullptr);
    focus->setFocus();
    QTest::keySequence(focus, row.keys);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), row.copied);
    // Unicode out: the plain text other programs ask for is its UTF-8.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/plain"), row.copied.toUtf8());
}

INSTANTIATE_TEST_SUITE_P(
    Window, Copies,
    ::testing::Values(
        CopyRow{"HouseCtrlC", lenina, "ComboBox1", 0, ctrlC, "1"},
        CopyRow{"HouseCtrlInsert", lenina, "ComboBox1", 0, ctrlInsert, "1"},
        CopyRow{"TheSecondHouse", lenina, "ComboBox1", 1, ctrlC, "2а"},
        CopyRow{"HouseWholeAddress", lenina, "ComboBox1", 1, ctrlShiftC,
                "Московская область, Подольск, улица Ленина, 2а"},
        // The street the houses came for, whatever the tree shows now.
        CopyRow{"HouseAddressOfTheStreetAskedFor",
                {"Республика Татарстан", "Казань", "улица Баумана"},
                "ComboBox1",
                0,
                ctrlShiftC,
                "Московская область, Подольск, улица Ленина, 1"},
        CopyRow{"TreeStreet", lenina, "TreeView1", 0, ctrlShiftC, "Московская область, Подольск, улица Ленина"},
        CopyRow{
            "TreeSettlement", {"Московская область", "Химки"}, "TreeView1", 0, ctrlShiftC, "Московская область, Химки"},
        CopyRow{"TreeRegion", {"Республика Татарстан"}, "TreeView1", 0, ctrlShiftC, "Республика Татарстан"},
        // Qt's own copy of a node's row stays as it was.
        CopyRow{"TreeCtrlCIsTheNode", lenina, "TreeView1", 0, ctrlC, "улица Ленина"},
        // Elsewhere the keys copy no address.
        CopyRow{"NotFromTheRouteButton", lenina, "Button5", 0, ctrlShiftC, "before"}),
    testsupport::rowName);

TEST_F(WindowTest, AWholeAddressKeepsItsNamesAsTheyCameAndWhole)
{
    connectToServer();
    // Blanks, a comma and a quote inside names, and a street longer than a row shows.
    const QString longStreet = QString(3000, QChar(u'ж'));
    loadTree(w1251(QStringLiteral("7\r\nRCT\r\nобл. «Северная»\r\n\tпос. Лесной, 2-й \r\n\t\t") + longStreet +
                   QStringLiteral("\r\n7\r\n")));
    // Not found by the text its row shows, which is cut.
    const QModelIndex region = form->treeModel()->index(0, 0);
    form->TreeView1->setCurrentIndex(form->treeModel()->index(0, 0, form->treeModel()->index(0, 0, region)));
    form->TreeView1->setFocus();
    QTest::keySequence(form->TreeView1, ctrlShiftC);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "обл. «Северная», пос. Лесной, 2-й , " + longStreet);
}

TEST_F(WindowTest, WithNoHouseListedTheClipboardKeepsWhatItHeld)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    form->ComboBox1->setFocus();
    QTest::keySequence(form->ComboBox1, ctrlC);
    QTest::keySequence(form->ComboBox1, ctrlShiftC);
    form->TreeView1->setFocus();
    QTest::keySequence(form->TreeView1, ctrlShiftC);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

TEST(AddressText, AHouseThatCameUnaskedIsCopiedAlone)
{
    EXPECT_EQ(addressclipboard::address(std::nullopt, "12"), "12");
    EXPECT_EQ(addressclipboard::address(protocol::Address{"R", "S", "T"}, "12"), "R, S, T, 12");
    EXPECT_EQ(addressclipboard::path(protocol::AddressTree(), protocol::noNode), "");
}

} // namespace
