// A large tree is built off the window's thread: the tree shown stays shown and
// usable meanwhile, answers after it wait behind it in order, Esc's discard forgets
// it, and the end of the connection waits behind it too.
#include "Support.h"

#include "app/TreeBuilder.h"
#include "log/LogView.h"
#include "tests/common/NamedRow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <future>
#include <new>

namespace {

// A tree answer of `settlements` settlements under one region, past the size from
// which the window builds a tree on its worker.
QByteArray largeTree(const QByteArray& id, int settlements, const QByteArray& name = "settlement ")
{
    QByteArray tree = id + "\r\nRCT\r\nR\r\n";
    for (int i = 0; i < settlements; ++i)
        tree += "\t" + name + QByteArray::number(i) + "\r\n";
    return tree + id + "\r\n";
}

QByteArray routeAnswer(const QByteArray& length)
{
    return "5\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + length + "\r\n5\r\n";
}

using TreeBuildTest = WindowTest;

} // namespace

TEST_F(TreeBuildTest, TheShownTreeStaysWhileALargeOneIsBuiltAndLaterAnswersWaitBehindIt)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    const QStringList sample = dumpTree(*form->treeModel());
    const QString routeBefore = form->Label7->text();

    QString routeAtReset;
    QObject::connect(form->treeModel(), &QAbstractItemModel::modelReset, form.get(),
                     [&] { routeAtReset = form->Label7->text(); });
    const QByteArray tree = largeTree("9", 200'000);
    ASSERT_GT(tree.size(), 1 << 20);
    server->send(tree + routeAnswer("7 km"));

    ASSERT_TRUE(waitFor([&] { return form->buildingTree(); }));
    // While it is built: the old tree, usable; the route answer not yet shown.
    EXPECT_EQ(dumpTree(*form->treeModel()), sample);
    select({"Московская область", "Подольск", "улица Ленина"});
    EXPECT_EQ(form->TreeView1->currentIndex().data().toString(), "улица Ленина");
    EXPECT_EQ(form->Label7->text(), routeBefore);

    ASSERT_TRUE(waitFor([&] { return form->Label7->text() != routeBefore; }));
    EXPECT_EQ(routeAtReset, routeBefore); // the tree was shown first
    EXPECT_EQ(form->Label7->text(), "Длина маршрута 7 km");
    EXPECT_EQ(form->treeModel()->rowCount(form->treeModel()->index(0, 0)), 200'000);
    EXPECT_FALSE(form->buildingTree());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(TreeBuildTest, DiscardForgetsTheTreeBeingBuiltAndShowsWhatWaited)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    const QStringList sample = dumpTree(*form->treeModel());
    EXPECT_FALSE(form->discardPending());

    server->send(largeTree("9", 200'000, "forgotten ") + routeAnswer("7 km"));
    ASSERT_TRUE(waitFor([&] { return form->buildingTree(); }));
    EXPECT_TRUE(form->discardPending());
    EXPECT_FALSE(form->buildingTree());
    EXPECT_FALSE(form->discardPending());
    // What waited behind it is shown at once.
    EXPECT_EQ(form->Label7->text(), "Длина маршрута 7 km");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The worker builds in order: once the next large tree is shown, the forgotten
    // one has come back and been let go.
    server->send(largeTree("8", 150'000));
    ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount(form->treeModel()->index(0, 0)) == 150'000; }));
    EXPECT_EQ(form->treeModel()->index(0, 0, form->treeModel()->index(0, 0)).data().toString(), "settlement 0");
    EXPECT_NE(dumpTree(*form->treeModel()), sample);
}

TEST_F(TreeBuildTest, TheEndOfTheConnectionComesAfterTheTreeItCutNothingOf)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    server->send(largeTree("9", 200'000));
    server->closeInOrder();
    ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount(form->treeModel()->index(0, 0)) == 200'000; }));
    ASSERT_TRUE(waitFor([&] { return !form->ClientSocket->Active(); }));
    EXPECT_FALSE(form->buildingTree());
    EXPECT_TRUE(form->answerId().empty());
    // The log holds the whole answer, its last line included.
    EXPECT_GE(form->Memo2->lineCount(), 200'004);
}

// A large tree is begun while it arrives; one that never completes is never shown,
// and the next answer of the same identifier is built from its own lines alone.
struct Unfinished {
    const char* name;
    bool escape; // Esc inside it; else the connection ends inside it
};
// By its name: GoogleTest's own printer would read the padding after the flag.
using testsupport::PrintTo;

class TreeBegunWhileItArrives : public TreeBuildTest, public testing::WithParamInterface<Unfinished> {};

TEST_P(TreeBegunWhileItArrives, IsShownOnlyWhenItsAnswerCompletes)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    const QStringList sample = dumpTree(*form->treeModel());
    const QByteArray lost = largeTree("9", 300'000, "lost ");
    const qsizetype cut = lost.size() * 2 / 3;
    server->send(lost.left(cut));
    ASSERT_TRUE(waitFor([&] { return form->answerId() == "9" && form->Memo2->lineCount() > 150'000; }));
    if (GetParam().escape) {
        QTest::keyClick(form->TreeView1, Qt::Key_Escape);
        server->send(lost.mid(cut));
    } else {
        disconnectFromServer();
        connectToServer();
    }
    EXPECT_EQ(dumpTree(*form->treeModel()), sample);

    server->send(largeTree("9", 150'000));
    const QAbstractItemModel& model = *form->treeModel();
    ASSERT_TRUE(waitFor([&] { return model.rowCount(model.index(0, 0)) == 150'000; }));
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data().toString(), "settlement 0");
    EXPECT_EQ(model.index(149'999, 0, model.index(0, 0)).data().toString(), "settlement 149999");
    EXPECT_FALSE(form->buildingTree());
}

INSTANTIATE_TEST_SUITE_P(Unfinished, TreeBegunWhileItArrives,
                         testing::Values(Unfinished{"EscInsideIt", true}, Unfinished{"ConnectionEndsInsideIt", false}),
                         [](const testing::TestParamInfo<Unfinished>& row) { return std::string(row.param.name); });

TEST_F(TreeBuildTest, AWindowClosedWhileATreeIsBuiltGoesWithoutIt)
{
    connectToServer();
    server->send(largeTree("9", 200'000));
    ASSERT_TRUE(waitFor([&] { return form->buildingTree(); }));
    form.reset();
    // What the worker hands back has no window to go to.
    drainEvents();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The builder alone, with a stand-in for the parse that the test holds until it lets
// it go, so that what is under way when is known.
class HeldParse {
public:
    TreeBuilder::Parse parse()
    {
        return [this](protocol::SharedText answer) {
            started_.set_value();
            go_.get_future().wait();
            if (answer == "fail")
                throw std::bad_alloc();
            return protocol::parseRCT(std::move(answer));
        };
    }
    void waitStarted() { started_.get_future().wait(); }
    void letGo() { go_.set_value(); }

private:
    std::promise<void> started_, go_;
};

TEST(TreeBuilderAlone, MemoryThatRunsOutOnTheWorkerComesBackAsTheBuildsError)
{
    HeldParse held;
    TreeBuilder builder(nullptr, held.parse());
    std::optional<TreeBuilder::Built> result;
    builder.build("fail", [&](TreeBuilder::Built built) { result = std::move(built); });
    EXPECT_TRUE(builder.building());
    held.waitStarted();
    held.letGo();
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(builder.building());
    EXPECT_FALSE(result->load);
    ASSERT_TRUE(result->error);
    EXPECT_THROW(std::rethrow_exception(result->error), std::bad_alloc);
}

TEST(TreeBuilderAlone, ADiscardedBuildIsNeverHandedBackAndTheNextOneIs)
{
    HeldParse first;
    std::vector<std::string> handed;
    TreeBuilder builder(nullptr, [&](protocol::SharedText answer) {
        if (answer.view().find("first") != std::string_view::npos)
            return first.parse()(std::move(answer));
        return protocol::parseRCT(std::move(answer));
    });
    builder.build("1\r\nRCT\r\nfirst\r\n1\r\n", [&](TreeBuilder::Built) { handed.push_back("first"); });
    first.waitStarted();
    EXPECT_TRUE(builder.discardPending());
    EXPECT_FALSE(builder.building());
    EXPECT_FALSE(builder.discardPending());
    std::optional<TreeBuilder::Built> second;
    builder.build("2\r\nRCT\r\nsecond\r\n2\r\n", [&](TreeBuilder::Built built) {
        handed.push_back("second");
        second = std::move(built);
    });
    first.letGo();
    ASSERT_TRUE(waitFor([&] { return second.has_value(); }));
    EXPECT_EQ(handed, std::vector<std::string>{"second"});
    ASSERT_TRUE(second->load);
    ASSERT_EQ(second->load->tree.size(), 1u);
    EXPECT_EQ(second->load->tree.text(0), "second");
}
