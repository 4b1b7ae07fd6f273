/*
 * Checks the address tree model and the house list model directly, with no window or server.
 * Answer text is turned into Windows-1251 bytes, parsed by the protocol code and handed to a
 * model, whose rows are then read back through indexes, a view or a combo box. Signal spies and
 * Qt's model tester watch the changes as they happen.
 */
#include "Support.h"

#include "app/HouseListModel.h"
#include "protocol/Windows1251Literal.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QSignalSpy>
#include <QTreeView>

#include <string>
#include <vector>

namespace {

using namespace protocol::literals;

// Collects what the model tester reports, so that a failing check fails the test.
class TesterMessages {
public:
    TesterMessages() { previous_ = qInstallMessageHandler(&TesterMessages::handle); }
    ~TesterMessages() { qInstallMessageHandler(previous_); }
    // Qt takes a plain function as message handler, so the messages go to a static list, not a
    // member. The list outlives the object, which is why a test clears it before use.
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // The category may be null. Messages of other categories are swallowed, not passed on to
        // the previous handler.
        if (context.category && QByteArrayView(context.category).startsWith("qt.modeltest"))
            messages() << message;
    }
    QtMessageHandler previous_;
};

protocol::AddressTree tree(const QString& lines)
{
    protocol::TreeLoad load = protocol::loadTree(w1251s(lines));
    EXPECT_FALSE(load.error.has_value());
    return std::move(load.tree);
}

const QString threeLevels =
    QStringLiteral("Область\r\n\tГород\r\n\t\tулица 1\r\n\t\tулица 2\r\n\tПосёлок\r\nКрай\r\n\tСело\r\n");

TEST(AddressTreeModel, PassesTheModelTesterThroughLoadsAndEdits)
{
    // Declared first and so destroyed last: the handler is still in place while the view, the
    // tester and the model go.
    TesterMessages messages;
    TesterMessages::messages().clear();
    AddressTreeModel model;
    // Warning mode logs a failed check instead of aborting, which lets the handler collect it.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    model.setTree(tree(threeLevels));
    // A view walking it as well, as the window's does.
    QTreeView view;
    view.setModel(&model);
    view.expandAll();
    model.setData(findNode(model, {"Область", "Город", "улица 2"}), QStringLiteral("улица 3"));
    model.setTree(tree(QStringLiteral("A\r\n B\r\n  C\r\n D\r\nE\r\n")));
    // An empty tree after a filled one covers the removal of all rows.
    model.setTree({});
    EXPECT_EQ(TesterMessages::messages(), QStringList());
}

TEST(AddressTreeModel, ShowsTheTreeLevelByLevel)
{
    AddressTreeModel model;
    model.setTree(tree(threeLevels));
    EXPECT_EQ(dumpTree(model),
              QStringList({"Область", "  Город", "    улица 1", "    улица 2", "  Посёлок", "Край", "  Село"}));
    const QModelIndex street = findNode(model, {"Область", "Город", "улица 2"});
    ASSERT_TRUE(street.isValid());
    EXPECT_EQ(street.row(), 1);
    EXPECT_EQ(street.parent().data().toString(), "Город");
    EXPECT_EQ(street.parent().parent().data().toString(), "Область");
    // A street is at the third level, so the third step up leaves the tree and gives the invalid
    // root index.
    EXPECT_FALSE(street.parent().parent().parent().isValid());
    EXPECT_FALSE(model.hasChildren(street));
    EXPECT_TRUE(model.hasChildren(street.parent()));
    EXPECT_EQ(model.indexOf(model.node(street)), street);
    EXPECT_TRUE(model.flags(street) & Qt::ItemIsEditable);
}

TEST(AddressTreeModel, ReplacesTheTreeInOneReset)
{
    AddressTreeModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    model.setTree(tree(threeLevels));
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(inserts.count(), 0);
}

TEST(AddressTreeModel, KeepsAnEditedTextAsWindows1251Bytes)
{
    AddressTreeModel model;
    model.setTree(tree(threeLevels));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const QModelIndex street = findNode(model, {"Область", "Город", "улица 1"});
    // Windows-1251 has no code for 中, so it is stored as "?" and the view shows that stored text,
    // not what was typed.
    ASSERT_TRUE(model.setData(street, QStringLiteral("Новая 中")));
    EXPECT_EQ(model.tree().text(model.node(street)), w1251s(QStringLiteral("Новая ?")));
    EXPECT_EQ(street.data().toString(), QStringLiteral("Новая ?"));
    EXPECT_EQ(changed.count(), 1);
}

TEST(HouseListModel, FillsAHouseListOfAHundredThousand)
{
    std::string answer = "124\r\nRCTH\r\nR\r\nS\r\nT\r\n";
    for (int i = 1; i <= 100'000; ++i) {
        answer += std::to_string(i);
        answer += "а\r\n"_cp1251;
    }
    answer += "124";
    HouseListModel model;
    QComboBox combo;
    combo.setModel(&model);
    model.setHouses(protocol::parseRCTH(std::move(answer)));
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.count(), 100'000);
    EXPECT_EQ(combo.currentText(), QStringLiteral("1а"));
    // Houses count from 1 and rows from 0: the last row, 99999, holds house 100000.
    EXPECT_EQ(combo.itemText(99'999), QStringLiteral("100000а"));
    model.setHouses({});
    EXPECT_EQ(combo.count(), 0);
    EXPECT_EQ(combo.currentIndex(), -1);
}

} // namespace
