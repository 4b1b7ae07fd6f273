// What the window says of an answer the assembly dropped or may have cut short: each
// kind of notice in its words, and an answer that memory cannot hold, through the
// assembly's seam, with the next answer still shown.
#include "Support.h"
#include "app/StatusTexts.h"
#include "log/LogView.h"
#include "protocol/AnswerAssembler.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include <string>

namespace {

// Rows print by their names: GoogleTest would dump their bytes, padding included.
using testsupport::PrintTo;

using Notice = protocol::AnswerAssembler::Notice;
using Kind = Notice::Kind;

struct WordingRow {
    const char* name;
    Notice notice;
    QString text;
};

const WordingRow kWordings[] = {
    {"TooLargeInMebibytes",
     {Kind::TooLarge, "7", "", std::size_t(256) << 20},
     QStringLiteral("Ответ сервера превысил 256 МБ и пропущен до следующего ответа")},
    {"TooLargeInBytes",
     {Kind::TooLarge, "7", "", 1000},
     QStringLiteral("Ответ сервера превысил 1000 байт и пропущен до следующего ответа")},
    {"CutShort",
     {Kind::CutShort, "124", w1251s(QStringLiteral("Город"))},
     QStringLiteral("Ответ сервера «124» прерван строкой «Город» и пропущен")},
    // Server text is quoted in short.
    {"CutShortByALongLine",
     {Kind::CutShort, "7", std::string(100, 'z')},
     QStringLiteral("Ответ сервера «7» прерван строкой «") + QString(39, 'z') + QStringLiteral("…» и пропущен")},
    {"LongIdentifier",
     {Kind::LongIdentifier, "", "", protocol::AnswerAssembler::maxIdentifier},
     QStringLiteral("Ответ сервера пропущен: его идентификатор длиннее 4096 байт")},
    {"Continued",
     {Kind::Continued, "124"},
     QStringLiteral("Ответ сервера «124» завершён после паузы, но его последняя строка продолжилась; ответ мог быть "
                    "неполным")},
    {"BeforePause",
     {Kind::BeforePause, "127", "X"},
     QStringLiteral("Ответ сервера «127» принят без «X», пришедшего до паузы")},
    {"BeforePauseTooLongToQuote",
     {Kind::BeforePause, "127", ""},
     QStringLiteral("Ответ сервера «127» принят без начала его строки, пришедшего до паузы")},
    {"OutOfMemory",
     {Kind::OutOfMemory, "7", "", 0, std::size_t(3) << 20},
     QStringLiteral("Ответ сервера пропущен: не хватило памяти (принято 3,0 МБ)")},
};

class NoticeWording : public ::testing::TestWithParam<WordingRow> {};

TEST_P(NoticeWording, SaysWhatHappened)
{
    EXPECT_EQ(statustext::dropped(GetParam().notice), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoticeWording, ::testing::ValuesIn(kWordings), testsupport::rowName);

// Memory the system refuses past a bound, through the assembly's seam.
class RefusedGrowth {
public:
    explicit RefusedGrowth(std::size_t bytes) { protocol::AnswerAssembler::refuseGrowthBeyond(bytes); }
    ~RefusedGrowth() { protocol::AnswerAssembler::refuseGrowthBeyond(SIZE_MAX); }
    RefusedGrowth(const RefusedGrowth&) = delete;
    RefusedGrowth& operator=(const RefusedGrowth&) = delete;
};

QStringList notices(const QSignalSpy& spy)
{
    QStringList texts;
    for (const QList<QVariant>& emitted : spy)
        texts.push_back(emitted.at(0).toString());
    return texts;
}

QByteArray route(const QByteArray& id, const QByteArray& length)
{
    return id + "\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + length + "\r\n" + id + "\r\n";
}

void sendAndWaitForTheLog(ScriptedServer& server, TForm1& form, const QByteArray& bytes)
{
    const qsizetype lines = form.Memo2->lineCount();
    server.send(bytes);
    ASSERT_TRUE(waitFor([&] { return form.Memo2->lineCount() > lines; }));
}

// The pause, run at once once the window has armed it.
void letThePausePass(TForm1& form)
{
    QTimer* const timer = form.findChild<QTimer*>(QStringLiteral("pauseTimer"));
    ASSERT_NE(timer, nullptr);
    ASSERT_TRUE(timer->isActive()) << "the window waits for the pause";
    // start(0) keeps 0 as the timer's interval: the pause the window arms next must be
    // its own again, or it passes at once, before the test has looked at it.
    const int interval = timer->interval();
    timer->start(0);
    ASSERT_TRUE(waitFor([&] { return !timer->isActive(); }));
    timer->setInterval(interval);
}

} // namespace

// Stray characters with no break, the pause, then a whole answer: the window waits the
// pause for an unfinished line too, and the answer after it is shown, what came
// before the pause told.
TEST_F(WindowTest, StrayCharactersBeforeThePauseDoNotHideTheAnswerAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, route("7", "1 km")));
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, "X"));
    ASSERT_NO_FATAL_FAILURE(letThePausePass(*form));
    server->send(route("127", "2 km"));
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 2 km"); }))
        << form->Label7->text().toStdString();
    EXPECT_EQ(notices(dropped), QStringList{QStringLiteral("Ответ сервера «127» принят без «X», пришедшего до паузы")});
}

// A closing line without its break, the pause, one late byte, the pause again, then a
// whole answer: both answers are shown.
TEST_F(WindowTest, ALateByteAfterThePauseDoesNotHideTheNextAnswer)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, "124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n2\r\n124"));
    ASSERT_NO_FATAL_FAILURE(letThePausePass(*form));
    ASSERT_TRUE(waitFor([&] { return houseTexts(*form->ComboBox1) == QStringList{"1", "2"}; }));
    ASSERT_NO_FATAL_FAILURE(sendAndWaitForTheLog(*server, *form, "5"));
    ASSERT_NO_FATAL_FAILURE(letThePausePass(*form));
    server->send(route("127", "3 km"));
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 3 km"); }))
        << form->Label7->text().toStdString();
    EXPECT_EQ(notices(dropped),
              (QStringList{QStringLiteral("Ответ сервера «124» завершён после паузы, но его последняя строка "
                                          "продолжилась; ответ мог быть неполным"),
                           QStringLiteral("Ответ сервера «127» принят без «5», пришедшего до паузы")}));
}

// A tree of 8 MiB while the assembly's room may not grow past 2 MiB: the tree is
// dropped with the notice, no error box, and the route after it is shown.
TEST_F(WindowTest, AnAnswerMemoryCannotHoldIsDroppedWithANoticeAndTheNextIsShown)
{
    const RefusedGrowth refused(std::size_t(2) << 20);
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    const QSignalSpy dropped(form.get(), &TForm1::answerDropped);
    const QByteArray lines = QByteArray("\t\tstreet of a large tree\r\n").repeated(qsizetype{8} << 15);
    server->send("7\r\nRCT\r\nRegion\r\n\tTown\r\n" + lines + "7\r\n");
    server->send("125\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n5 km\r\n125\r\n");
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == QStringLiteral("Длина маршрута 5 km"); }, 30'000))
        << form->Label7->text().toStdString();
    const QStringList told = notices(dropped);
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].startsWith(QStringLiteral("Ответ сервера пропущен: не хватило памяти (принято ")))
        << told[0].toStdString();
    EXPECT_EQ(shownReport(), nullptr);
    EXPECT_EQ(form->treeModel()->rowCount(), 0);
    EXPECT_TRUE(form->answerId().empty());
}
