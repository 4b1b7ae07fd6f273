// How answers are cut out of the stream, as the user sees it in the window: stray
// lines before an answer, answers that arrive together, answers cut short and named
// in the status line, blank reads, names and identifiers like keywords, a closing line
// without its break, the end of a connection, an answer that never ends; and the log,
// which takes every read as it came.
#include "Support.h"

#include "app/StatusLine.h"
#include "log/LogView.h"
#include "protocol/StringList.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <random>
#include <vector>

namespace {

using testsupport::PrintTo;

QByteArray routeAnswer(const QByteArray& id, const QByteArray& length)
{
    return id + "\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + length + "\r\n" + id + "\r\n";
}

QByteArray housesAnswer(const QString& houses)
{
    return "124\r\nRCTH\r\nr\r\ns\r\nt\r\n" + w1251(houses) + "124\r\n";
}

QByteArray treeAnswer(const QString& lines)
{
    return "123\r\nRCT\r\n" + w1251(lines) + "123\r\n";
}

const QString initialRoute = QStringLiteral("Длинна маршрута");

int shownReports()
{
    int n = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        n += widget->isVisible() && widget->objectName() == "ErrorReport";
    return n;
}

struct FramingRow {
    const char* name;
    // Each written once the window has logged the one before, so each is a read.
    std::vector<QByteArray> reads;
    QStringList tree;
    QStringList houses;
    QString route;
    QString box;                // the error report's text; empty for none
    QString status = {};        // the status line's sentence; empty for none
    std::string pendingId = {}; // the answer left pending
};

// The notices the window has told since the spy was made, in order, those of all
// its reads together.
QStringList notices(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& emitted : spy)
        texts += emitted.at(0).toStringList();
    return texts;
}

class Framing : public WindowTest, public ::testing::WithParamInterface<FramingRow> {};

TEST_P(Framing, ShowsEveryAnswerThatArrivedWhole)
{
    const FramingRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    for (const QByteArray& read : row.reads) {
        const qsizetype lines = form->Memo2->lineCount();
        server->send(read);
        ASSERT_TRUE(waitFor([&] { return form->Memo2->lineCount() > lines; }));
    }
    const auto shown = [&] {
        return dumpTree(*form->treeModel()) == row.tree && houseTexts(*form->ComboBox1) == row.houses &&
               form->Label7->text() == row.route;
    };
    EXPECT_TRUE(waitFor(shown)) << "tree: " << dumpTree(*form->treeModel()).join('|').toStdString()
                                << "\nhouses: " << houseTexts(*form->ComboBox1).join('|').toStdString()
                                << "\nroute: " << form->Label7->text().toStdString();
    if (row.box.isEmpty()) {
        // Every read has been logged, and each is handled, boxes included, in the
        // notification that logs it: a box would be on screen by now.
        drainEvents();
        EXPECT_EQ(shownReport(), nullptr);
    } else {
        ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
        EXPECT_EQ(shownReport()->text(), row.box);
        EXPECT_EQ(shownReports(), 1);
    }
    EXPECT_EQ(notices(dropped), row.status.isEmpty() ? QStringList() : QStringList{row.status});
    EXPECT_EQ(form->answerId(), row.pendingId);
}

std::vector<QByteArray> blankReadsThenARoute()
{
    std::vector<QByteArray> reads(200, "\r\n\r\n");
    reads.push_back(routeAnswer("125", "3 km"));
    return reads;
}

const FramingRow kRows[] = {
    {"StrayLineBeforeAnAnswerHoldsNothingBack",
     {w1251(QStringLiteral("привет\r\n")), routeAnswer("125", "12.4 km"), housesAnswer(QStringLiteral("1\r\n2а\r\n"))},
     {},
     {"1", "2а"},
     QStringLiteral("Длина маршрута 12.4 km"),
     {}},
    {"HouseEqualToTheIdentifierEndsAReadAndTheRestHoldsNothingBack",
     {"124\r\nRCTH\r\nr\r\ns\r\nt\r\n1\r\n124\r\n", "2\r\n124\r\n", routeAnswer("125", "7 km")},
     {},
     {"1"},
     QStringLiteral("Длина маршрута 7 km"),
     {}},
    {"HousesAndRouteInOneWrite",
     {housesAnswer(QStringLiteral("5\r\n6\r\n")) + routeAnswer("125", "9 km")},
     {},
     {"5", "6"},
     QStringLiteral("Длина маршрута 9 km"),
     {}},
    {"TwoTreesInOneReadEachWhole",
     {treeAnswer(QStringLiteral("Первый\r\n\tГород\r\n")) + treeAnswer(QStringLiteral("Второй\r\n\tСело\r\n"))},
     {"Второй", "  Село"},
     {},
     initialRoute,
     {}},
    {"AnswerCutShortByANulIsNotGluedToTheNext",
     {QByteArray("123\r\nRCT\r\nAAA\0the rest of the read\r\n", 36), treeAnswer(QStringLiteral("R1\r\n"))},
     {"R1"},
     {},
     initialRoute,
     {},
     QStringLiteral("Ответ сервера «123» прерван строкой «123» и пропущен")},
    {"AnswerCutShortByTheServerIsDropped",
     {"123\r\nRCT\r\nAAA\r\n", treeAnswer(QStringLiteral("R1\r\n"))},
     {"R1"},
     {},
     initialRoute,
     {},
     QStringLiteral("Ответ сервера «123» прерван строкой «123» и пропущен")},
    {"RegionNamedLikeAKeywordAfterAStreetStaysInItsTree",
     {treeAnswer(QStringLiteral("Восточная обл.\r\n\tГород\r\n\t\tулица Мира\r\nRct\r\n\tСело\r\n"))},
     {"Восточная обл.", "  Город", "    улица Мира", "Rct", "  Село"},
     {},
     initialRoute,
     {}},
    // A street named like a keyword, echoed unindented, is only a candidate's start:
    // the answer's own closing line ends the read, and every house is listed.
    {"HousesOfAStreetNamedLikeAKeywordAreShown",
     {w1251(QStringLiteral("124\r\nRCTH\r\nРегион\r\nГород\r\nRoute\r\n1\r\n2\r\n3\r\n124\r\n"))},
     {},
     {"1", "2", "3"},
     initialRoute,
     {}},
    {"RouteWhoseIdentifierIsAKeyword",
     {routeAnswer("ROUTE", "5 km")},
     {},
     {},
     QStringLiteral("Длина маршрута 5 km"),
     {}},
    {"TreeWhoseIdentifierIsItsKeyword",
     {w1251(QStringLiteral("RCT\r\nRCT\r\nКлюч регион\r\nRCT\r\n"))},
     {"Ключ регион"},
     {},
     initialRoute,
     {}},
    {"ClosingLineWithoutItsBreakThenTheNextAnswer",
     {"124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n2\r\n124", routeAnswer("125", "4 km")},
     {},
     {"1", "2"},
     QStringLiteral("Длина маршрута 4 km"),
     {}},
    {"BlankReadsOpenNoBox", blankReadsThenARoute(), {}, {}, QStringLiteral("Длина маршрута 3 km"), {}},
    {"AnErrorInOneAnswerLeavesTheNextOfTheSameReadShown",
     {treeAnswer(QStringLiteral("A\r\n\t\tB\r\n")) + routeAnswer("125", "1 km")},
     {"A"},
     {},
     QStringLiteral("Длина маршрута 1 km"),
     QStringLiteral("Invalid level (2) for item \"B\"")},
    // A route the operator identified by its keyword, in a read after another answer.
    {"RouteIdentifiedByItsKeywordAfterAnAnswer",
     {treeAnswer(QStringLiteral("R1\r\n")), routeAnswer("ROUTE", "5 km")},
     {"R1"},
     {},
     QStringLiteral("Длина маршрута 5 km"),
     {}},
    // Sequence numbers that are prefixes of each other, a read ending inside the second.
    {"PrefixIdentifiersWithAReadEndingInsideTheSecond",
     {"1\r\nRCT\r\nA\r\n1\r\n1", "2\r\nRCT\r\nB\r\n12\r\n"},
     {"B"},
     {},
     initialRoute,
     {}},
};

INSTANTIATE_TEST_SUITE_P(Reads, Framing, ::testing::ValuesIn(kRows), testsupport::rowName);

// 257 MiB of an answer that never closes, in lines of a kilobyte, then a route.
TEST_F(WindowTest, AnAnswerThatNeverEndsIsDroppedOnceAndTheNextIsShown)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    ASSERT_NO_FATAL_FAILURE(sendPastTheAnswerBound(*server, *form));
    server->send(routeAnswer("125", "5 km"));
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 5 km"); }))
        << form->Label7->text().toStdString();
    EXPECT_EQ(notices(dropped),
              QStringList{QStringLiteral("Ответ сервера превысил 256 МБ и пропущен до следующего ответа")})
        << "reported once, not for every read after it";
    EXPECT_EQ(shownReport(), nullptr) << "said in the status line, not in a box";
    EXPECT_TRUE(form->answerId().empty());
    EXPECT_EQ(form->treeModel()->rowCount(), 0);
}

void sendAndWaitForTheLog(ScriptedServer& server, TForm1& form, const QByteArray& bytes)
{
    const qsizetype lines = form.Memo2->lineCount();
    server.send(bytes);
    ASSERT_TRUE(waitFor([&] { return form.Memo2->lineCount() > lines; }));
}

QTimer* pauseTimer(TForm1& form)
{
    return form.findChild<QTimer*>(QStringLiteral("pauseTimer"));
}

// The server leaves the closing line without its break and falls silent: the window
// waits the assembly's pause for more, then shows the houses. The pause is run at once
// here; that it was armed, and for how long, is checked.
TEST_F(WindowTest, ClosingLineWithoutItsBreakIsShownAfterThePause)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    QTimer* timer = pauseTimer(*form);
    ASSERT_NE(timer, nullptr);
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, "124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n2\r\n124"));
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->intervalAsDuration(), protocol::AnswerAssembler::pause);
    EXPECT_EQ(houseTexts(*form->ComboBox1), QStringList{});
    timer->start(0);
    ASSERT_TRUE(waitFor([&] {
        return houseTexts(*form->ComboBox1) == QStringList{"1", "2"};
    })) << houseTexts(*form->ComboBox1).join('|').toStdString();
    EXPECT_TRUE(form->answerId().empty());
    EXPECT_EQ(notices(dropped), QStringList());

    // The next answer's first characters might have been the closing line going on.
    server->send(routeAnswer("125", "6 km"));
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 6 km"); }))
        << form->Label7->text().toStdString();
    EXPECT_EQ(notices(dropped),
              QStringList{QStringLiteral(
                  "Ответ сервера «124» завершён после паузы, но его последняя строка продолжилась; ответ "
                  "мог быть неполным")});
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(shownReport(), nullptr);
}

// A read that ends inside a line is not a pause to wait out.
TEST_F(WindowTest, OnlyAClosingLineWithoutItsBreakArmsThePause)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, "124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n12"));
    EXPECT_FALSE(pauseTimer(*form)->isActive());
    EXPECT_EQ(form->answerId(), "124");
}

// The connection ends right after a closing line without its break: the answer is
// shown; the connection ends inside any other line: that line is not glued onto the
// next connection's first answer.
TEST_F(WindowTest, EndOfTheConnectionCompletesAWaitingAnswerAndGluesNothingOn)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, "124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124"));
    ASSERT_NO_FATAL_FAILURE(disconnectFromServer());
    EXPECT_EQ(houseTexts(*form->ComboBox1), QStringList{"1"});
    EXPECT_FALSE(pauseTimer(*form)->isActive());

    ASSERT_NO_FATAL_FAILURE(connectToServer());
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, "7\r\nRCT\r\nA\r\nxx"));
    ASSERT_NO_FATAL_FAILURE(disconnectFromServer());
    EXPECT_TRUE(form->answerId().empty());

    ASSERT_NO_FATAL_FAILURE(connectToServer());
    server->send(routeAnswer("125", "8 km"));
    EXPECT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 8 km"); }))
        << form->Label7->text().toStdString();
    EXPECT_EQ(notices(dropped), QStringList());
    EXPECT_EQ(shownReport(), nullptr);
}

// The log takes each read cut at its first NUL by its own line rules. Those give the
// lines the answer log has always shown: the read's line list, then one empty line.
TEST(ReadLog, ShowsTheLinesOfEveryReadAndAnEmptyLineAfterEach)
{
    LogView now, before;
    std::mt19937 rng(20261218);
    const char alphabet[] = {'a', 'b', ' ', '\t', '\r', '\n', '\0', '\xC0'};
    for (int sequence = 0; sequence < 20'000; ++sequence) {
        now.clear();
        before.clear();
        const int reads = std::uniform_int_distribution<int>(1, 6)(rng);
        std::string all;
        for (int r = 0; r < reads; ++r) {
            std::string read(std::uniform_int_distribution<std::size_t>(0, 8)(rng), ' ');
            for (char& c : read)
                c = alphabet[std::uniform_int_distribution<std::size_t>(0, std::size(alphabet) - 1)(rng)];
            appendRead(now, protocol::cutAtNul(read));
            protocol::TStringList lines;
            lines.SetText(read);
            before.appendText(lines.Text() + "\r\n");
            all += read + '|';
        }
        ASSERT_EQ(now.lineCount(), before.lineCount()) << ::testing::PrintToString(all);
        for (qsizetype i = 0; i < now.lineCount(); ++i)
            ASSERT_EQ(now.line(i), before.line(i)) << ::testing::PrintToString(all) << ", line " << i;
    }
}

} // namespace
