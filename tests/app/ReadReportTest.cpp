// What the window tells of one read that gave several answers: one status-line
// message and one tooltip entry for the whole read, one answerDropped with the
// notices of every answer it dropped, one announcement to a screen reader. Driven
// through the real window against a loopback peer.
#include "LabelEvents.h"
#include "Support.h"

#include "app/StatusLine.h"
#include "log/LogView.h"

#include "tests/common/QStringPrinter.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

namespace {

using testsupport::PrintTo;

QByteArray routeAnswer(const QByteArray& id, const QByteArray& length)
{
    return id + "\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + length + "\r\n" + id + "\r\n";
}

// The reads the log shows since it was empty: each ends with an empty line, and the
// answers sent here hold none.
qsizetype readsLogged(const LogView& log)
{
    qsizetype reads = 0;
    for (qsizetype i = 0; i < log.lineCount(); ++i)
        reads += log.line(i).empty();
    return reads;
}

QStringList noticesOf(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& emitted : spy)
        texts += emitted.at(0).toStringList();
    return texts;
}

int tooltipEntries(const TForm1& form)
{
    return int(form.statusLine()->label()->toolTip().count('\n'));
}

struct ReadRow {
    const char* name;
    QByteArray read; // small enough to arrive as one read
    QString message;
    QStringList notices = {}; // of the one answerDropped; none when empty
};

class OneRead : public WindowTest, public ::testing::WithParamInterface<ReadRow> {};

TEST_P(OneRead, IsToldInOneMessage)
{
    const ReadRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    const int entries = tooltipEntries(*form);
    const LabelEvents heard(form->statusLine()->label(), QAccessible::NameChanged, [](QLabel* label) {
        return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    });
    server->send(row.read);
    ASSERT_TRUE(waitFor([&] { return readsLogged(*form->Memo2) > 0; }));
    drainEvents();
    ASSERT_EQ(readsLogged(*form->Memo2), 1) << "the peer's write came in more than one read";
    EXPECT_EQ(form->statusText(), row.message);
    EXPECT_EQ(heard.texts(), QStringList{row.message});
    EXPECT_EQ(tooltipEntries(*form), std::min(entries + 1, int(StatusLine::historySize)));
    EXPECT_EQ(dropped.size(), row.notices.isEmpty() ? 0 : 1);
    EXPECT_EQ(noticesOf(dropped), row.notices);
}

const QString treeCut = QStringLiteral("Ответ сервера «123» прерван строкой «125» и пропущен");
const QString longId = QStringLiteral("Ответ сервера пропущен: его идентификатор длиннее 4096 байт");

const ReadRow kReadRows[] = {
    {"OneAnswerIsToldByItsOwnSentence", routeAnswer("125", "3 km"), "Ответ 125: длина маршрута 3 km"},
    {"OneDropIsToldByItsNotice", QByteArray(5000, 'x') + "\r\nRCT\r\nA\r\n", longId, {longId}},
    {"TwoRoutes", routeAnswer("125", "3 km") + routeAnswer("126", "4 km"),
     "Ответов за одно чтение: 2 — показано 2, пропущено 0"},
    {"ADropAndTheAnswerThatCutIt",
     "123\r\nRCT\r\nA\r\n" + routeAnswer("125", "5 km"),
     "Ответов за одно чтение: 2 — показано 1, пропущено 1",
     {treeCut}},
    // Of a kind the window does not show: counted, neither shown nor dropped.
    {"AnswersNotShownAreCountedAmongTheRest",
     "9\r\nIMGFRGPS\r\n9\r\n" + routeAnswer("125", "6 km") + "8\r\nIMGFRGPS\r\n8\r\n",
     "Ответов за одно чтение: 3 — показано 1, пропущено 0"},
    // A candidate inside a candidate wins: both answers it cut short are dropped.
    {"TwoDropsAndTheAnswerThatCutThem",
     "123\r\nRCT\r\nA\r\n124\r\nRCTH\r\nB\r\n9\r\nIMGFRGPS\r\n9\r\n",
     "Ответов за одно чтение: 3 — показано 0, пропущено 2",
     {QStringLiteral("Ответ сервера «123» прерван строкой «124» и пропущен"),
      QStringLiteral("Ответ сервера «124» прерван строкой «9» и пропущен")}},
};

INSTANTIATE_TEST_SUITE_P(ReadReport, OneRead, ::testing::ValuesIn(kReadRows), testsupport::rowName);

// A notice of an answer already shown, that it may have been cut, is told with the
// read but counts no answer dropped.
TEST_F(WindowTest, ANoticeOfAnAnswerShownCountsNoDrop)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    auto* pause = form->findChild<QTimer*>(QStringLiteral("pauseTimer"));
    ASSERT_NE(pause, nullptr);
    server->send("124\r\nRCTH\r\nr\r\ns\r\nt\r\n1\r\n124");
    ASSERT_TRUE(waitFor([&] { return pause->isActive(); }));
    pause->start(0);
    ASSERT_TRUE(waitFor([&] { return houseTexts(*form->ComboBox1) == QStringList{"1"}; }));
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    server->send("5\r\n" + routeAnswer("125", "8 km"));
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 8 km"); }));
    EXPECT_EQ(form->statusText(), QStringLiteral("Ответов за одно чтение: 2 — показано 1, пропущено 0"));
    EXPECT_EQ(noticesOf(dropped),
              QStringList{QStringLiteral("Ответ сервера «124» завершён после паузы, но его последняя строка "
                                         "продолжилась; ответ мог быть неполным")});
}

// However the burst is split into reads, each read costs the status line one message,
// one tooltip rebuild and one announcement, and answerDropped fires at most once for it.
TEST_F(WindowTest, ABurstOfSmallAnswersCostsOneMessageARead)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    constexpr int answers = 20'000;
    QByteArray burst;
    for (int i = 0; i < answers; ++i) {
        const QByteArray id = QByteArray::number(i);
        // Every other one cut short by the next.
        burst += i % 2 ? id + "\r\nIMGFRGPS\r\n" + id + "\r\n" : id + "\r\nRCT\r\n";
    }
    burst += routeAnswer("last", "7 km");
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    const LabelEvents heard(form->statusLine()->label(), QAccessible::NameChanged, [](QLabel* label) {
        return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    });
    server->send(burst);
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 7 km"); }))
        << form->Label7->text().toStdString();
    drainEvents();
    const qsizetype reads = readsLogged(*form->Memo2);
    EXPECT_LE(heard.texts().size(), reads);
    EXPECT_LE(dropped.size(), reads);
    EXPECT_EQ(noticesOf(dropped).size(), answers / 2);
    EXPECT_LT(reads, answers / 100) << "a read per answer would tell nothing of the batching";
}

} // namespace
