// Whose houses the house list holds, as the route command sees it: each houses answer
// is paired with its request in the order they went, whether it was shown, dropped or
// cut short; a request typed into the route editor holds its place too; a new tree
// leaves the requests still out pointing at no node. Driven through the window against
// a loopback peer that answers as the bundled server does (it echoes region,
// settlement and street).
#include "Support.h"

#include "log/LogView.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

namespace {

using testsupport::PrintTo;

const QStringList podolsk = {"Московская область", "Подольск", "улица Ленина"};
const QStringList khimki = {"Московская область", "Химки", "Ленинградское шоссе"};

QByteArray houses(const QStringList& street, const QString& list, const QByteArray& id = "124")
{
    return id + "\r\nRCTH\r\n" + w1251(street.join("\r\n") + "\r\n" + list) + id + "\r\n";
}

enum class Do {
    ask,       // Button3 on `street`
    askByHand, // Button5 with `bytes` as the route editor's text
    send,      // the peer sends `bytes` as one read
};

struct Step {
    Do what;
    QStringList street = {};
    QByteArray bytes = {};
};

struct QueueRow {
    const char* name;
    std::vector<Step> steps;
    QStringList houses;   // the house list once every step is done
    QStringList addOn;    // the street selected for Button4, with the first house chosen
    QString refusal = {}; // the box's text; null: the address is added
};

class HousesRequest : public WindowTest, public ::testing::WithParamInterface<QueueRow> {
protected:
    void run(const Step& step)
    {
        switch (step.what) {
        case Do::ask: {
            select(step.street);
            const qsizetype before = server->received().size();
            click(form->Button3);
            ASSERT_TRUE(server->waitForReceived(before + 1));
            break;
        }
        case Do::askByHand: {
            form->Memo1->setPlainText(fromW1251(step.bytes));
            const qsizetype before = server->received().size();
            click(form->Button5);
            ASSERT_TRUE(server->waitForReceived(before + 1));
            break;
        }
        case Do::send: {
            const qsizetype lines = form->Memo2->lineCount();
            server->send(step.bytes);
            ASSERT_TRUE(waitFor([&] { return form->Memo2->lineCount() > lines; }));
            drainEvents();
            break;
        }
        }
    }
};

TEST_P(HousesRequest, PairsEachAnswerWithItsRequest)
{
    const QueueRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    ASSERT_NO_FATAL_FAILURE(loadTree(sampleTreeAnswer()));
    for (const Step& step : row.steps)
        ASSERT_NO_FATAL_FAILURE(run(step));
    ASSERT_TRUE(waitFor([&] { return houseTexts(*form->ComboBox1) == row.houses; }))
        << houseTexts(*form->ComboBox1).join('|').toStdString();
    ASSERT_EQ(shownReport(), nullptr) << shownReport()->text().toStdString();

    ASSERT_NO_FATAL_FAILURE(select(row.addOn));
    form->Memo1->clear();
    click(form->Button4);
    if (row.refusal.isNull()) {
        drainEvents();
        EXPECT_EQ(shownReport(), nullptr);
        EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n" + row.addOn.join('\n') + '\n' + row.houses.first() + '\n');
        return;
    }
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), row.refusal);
    EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n");
}

const QString listedPodolskChosenKhimki =
    QStringLiteral("В списке дома улицы «улица Ленина», Подольск, Московская область, а выбрана улица "
                   "«Ленинградское шоссе», Химки, Московская область: адрес в запрос маршрута не добавлен.");

const QueueRow kQueueRows[] = {
    // The first answer is cut short by the start of the second: it takes its request
    // with it.
    {"HousesCutShortThenAGoodOne",
     {{Do::ask, podolsk},
      {Do::ask, khimki},
      {Do::send, {}, w1251(QStringLiteral("124\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n"))},
      {Do::send, {}, houses(khimki, QStringLiteral("7\r\n8б\r\n"), "8")}},
     {"7", "8б"},
     khimki},
    // The server numbers every houses answer alike: the second one's identifier line
    // is also a closing line of the first, which it cuts short all the same.
    {"HousesCutShortByHousesOfTheSameIdentifier",
     {{Do::ask, podolsk},
      {Do::ask, khimki},
      {Do::send, {}, w1251(QStringLiteral("124\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n"))},
      {Do::send, {}, houses(khimki, QStringLiteral("7\r\n8б\r\n"))}},
     {"7", "8б"},
     khimki},
    // Started and cut short within one read, by the good one in the same read.
    {"HousesCutShortWithinOneReadThenAGoodOne",
     {{Do::ask, podolsk},
      {Do::ask, khimki},
      {Do::send,
       {},
       w1251(QStringLiteral("124\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n")) +
           houses(khimki, QStringLiteral("7\r\n8б\r\n"), "8")}},
     {"7", "8б"},
     khimki},
    // Shown, cut short and shown in one read: each request goes with its own answer.
    {"HousesShownCutShortAndShownWithinOneRead",
     {{Do::ask, khimki},
      {Do::ask, podolsk},
      {Do::ask, khimki},
      {Do::ask, podolsk},
      {Do::send,
       {},
       houses(khimki, QStringLiteral("2\r\n"), "5") +
           w1251(QStringLiteral("124\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n")) +
           houses(khimki, QStringLiteral("7\r\n8б\r\n"), "8")},
      {Do::send, {}, houses(podolsk, QStringLiteral("9\r\n"), "6")}},
     {"9"},
     khimki,
     listedPodolskChosenKhimki},
    {"HousesShownThenAnother",
     {{Do::ask, podolsk},
      {Do::ask, khimki},
      {Do::send, {}, houses(podolsk, QStringLiteral("1\r\n"))},
      {Do::send, {}, houses(khimki, QStringLiteral("2\r\n"))}},
     {"2"},
     khimki},
    {"TheStreetOfAnotherRequestIsRefused",
     {{Do::ask, podolsk}, {Do::send, {}, houses(podolsk, QStringLiteral("1\r\n"))}},
     {"1"},
     khimki,
     listedPodolskChosenKhimki},
    // An answer the window never asked for holds nothing against the address.
    {"UnaskedHousesAreAddedAsTheyCame", {{Do::send, {}, houses(podolsk, QStringLiteral("3\r\n"))}}, {"3"}, khimki},
    // The request typed by hand keeps its place: the answer to Button3 comes second.
    {"HousesAskedForInTheRouteEditorKeepTheirPlace",
     {{Do::askByHand, {}, w1251(QStringLiteral("9\r\nrCtH\r\nМосковская область\r\nХимки\r\nЛенинградское шоссе\r\n"))},
      {Do::ask, podolsk},
      {Do::send, {}, houses(khimki, QStringLiteral("4\r\n"))}},
     {"4"},
     khimki},
    {"AndTheAnswerAfterItIsTheButtonsOwn",
     {{Do::askByHand, {}, w1251(QStringLiteral("9\r\nRCTH\r\nМосковская область\r\nХимки\r\nЛенинградское шоссе\r\n"))},
      {Do::ask, podolsk},
      {Do::send, {}, houses(khimki, QStringLiteral("4\r\n"))},
      {Do::send, {}, houses(podolsk, QStringLiteral("5\r\n"))}},
     {"5"},
     khimki,
     listedPodolskChosenKhimki},
    // The node asked about belonged to the tree replaced since.
    {"ANewTreeLeavesTheRequestsOutOfNoNode",
     {{Do::ask, podolsk}, {Do::send, {}, sampleTreeAnswer()}, {Do::send, {}, houses(podolsk, QStringLiteral("6\r\n"))}},
     {"6"},
     khimki},
    {"ANewTreeLeavesTheListShownOfNoNode",
     {{Do::ask, podolsk}, {Do::send, {}, houses(podolsk, QStringLiteral("6\r\n"))}, {Do::send, {}, sampleTreeAnswer()}},
     {"6"},
     khimki},
    // A tree cut short is never shown: the request still stands for its node.
    {"ATreeDroppedChangesNothing",
     {{Do::ask, podolsk},
      {Do::send, {}, "123\r\nRCT\r\nX\r\n"},
      {Do::send, {}, houses(podolsk, QStringLiteral("1\r\n"))}},
     {"1"},
     khimki,
     listedPodolskChosenKhimki},
};

INSTANTIATE_TEST_SUITE_P(Button4Click, HousesRequest, ::testing::ValuesIn(kQueueRows), testsupport::rowName);

} // namespace
