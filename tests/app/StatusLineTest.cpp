// The status line: what it says after each thing that happens in the window, driven
// through the real window against a peer on the loopback address; where it lies;
// what a screen reader hears of it; and the tooltip of the latest messages.
#include "LabelEvents.h"
#include "Support.h"

#include "app/StatusLine.h"
#include "log/LogView.h"

#include "support/AccessibilityOn.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/RefusingPort.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Do {
    connect,            // to the peer, until both ends see it
    connectRefused,     // to a port nobody listens on
    connectUnknownHost, // to a name that cannot be found
    connectToPort,      // to the peer's host with the port text given as `text`
    serverCloses,
    serverResets,
    clientCloses,     // a connect click with the host emptied
    send,             // the bytes, from the peer
    sendOverTheBound, // an answer that never ends, past the assembly's 256 MiB
    select,           // the tree node at `path`
    pressList,
    pressHouses,
    pressAdd,
    pressRoute,
    editRoute,   // the route editor's text set to `text`
    quickenWait, // the wait for an answer told every few milliseconds, not each second
    saveLog,     // through the save dialog, to `text` in the step's own folder
    pressEscape, // where the focus is, in the active window
};

struct Step {
    Do what;
    // What the line then says: %1 is the peer's port (or the refusing one); "{s}"
    // stands for a time in seconds with one decimal, "{n}" for a whole number, "{dir}"
    // for the folder saveLog saves in.
    QString expected;
    QByteArray bytes = {};
    QStringList path = {};
    QString text = {};
    bool busy = false; // the busy indicator beside the text
};

struct Row {
    const char* name;
    std::vector<Step> steps;
};

using testsupport::PrintTo;

QByteArray routeAnswer(const QByteArray& id, const QByteArray& length)
{
    return id + "\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + length + "\r\n" + id + "\r\n";
}

// A whole pattern of the expected text: literal but for the time and the count.
QRegularExpression pattern(const QString& expected)
{
    QString escaped = QRegularExpression::escape(expected);
    escaped.replace(QStringLiteral("\\{s\\}"), QStringLiteral("\\d+,\\d"));
    escaped.replace(QStringLiteral("\\{n\\}"), QStringLiteral("\\d+"));
    return QRegularExpression(QRegularExpression::anchoredPattern(escaped));
}

class StatusLineTable : public WindowTest, public ::testing::WithParamInterface<Row> {
protected:
    void run(const Step& step)
    {
        switch (step.what) {
        case Do::connect: connectToServer(); break;
        case Do::connectRefused:
            form->Edit1->setText("127.0.0.1");
            form->ServerPort->setText(QString::number(refusing.number()));
            click(form->Button1);
            break;
        case Do::connectUnknownHost:
            form->Edit1->setText("no-such-host.invalid");
            form->ServerPort->setText("1024");
            click(form->Button1);
            break;
        case Do::connectToPort:
            form->Edit1->setText("127.0.0.1");
            form->ServerPort->setText(step.text);
            click(form->Button1);
            break;
        case Do::serverCloses: server->closeInOrder(); break;
        case Do::serverResets: server->reset(); break;
        case Do::clientCloses: disconnectFromServer(); break;
        case Do::send: server->send(step.bytes); break;
        case Do::sendOverTheBound: sendPastTheAnswerBound(*server, *form); break;
        case Do::select: select(step.path); break;
        case Do::pressList: click(form->Button2); break;
        case Do::pressHouses: click(form->Button3); break;
        case Do::pressAdd: click(form->Button4); break;
        case Do::pressRoute: click(form->Button5); break;
        case Do::editRoute: form->Memo1->setPlainText(step.text); break;
        case Do::quickenWait: form->findChild<QTimer*>("requestWaitTimer")->setInterval(5); break;
        case Do::pressEscape:
            form->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : form.get(), Qt::Key_Escape);
            break;
        case Do::saveLog:
            form->Memo2->setFileDialogOptions(QFileDialog::DontUseNativeDialog);
            form->Memo2->saveAs();
            fillSaveDialog(QDir(folder.path()).filePath(step.text), LogView::Encoding::Windows1251);
            break;
        }
    }

    testsupport::RefusingPort refusing;
    QTemporaryDir folder;
};

TEST_P(StatusLineTable, SaysWhatHappenedAfterEachStep)
{
    ASSERT_NE(refusing.number(), 0);
    const std::vector<Step>& steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        ASSERT_NO_FATAL_FAILURE(run(step));
        const quint16 port = step.what == Do::connectRefused ? refusing.number() : server->port();
        QString text = step.expected.contains("%1") ? step.expected.arg(port) : step.expected;
        text.replace("{dir}", QDir::toNativeSeparators(folder.path()));
        const QRegularExpression expected = pattern(text);
        ASSERT_TRUE(waitFor([&] { return expected.match(form->statusText()).hasMatch(); }))
            << "step " << i << ": " << form->statusText().toStdString() << "\nexpected "
            << expected.pattern().toStdString();
        EXPECT_EQ(form->statusLine()->message(), form->statusText());
        EXPECT_EQ(form->statusLine()->busy(), step.busy) << "step " << i;
    }
}

const QString connected = "Установлено соединение с сервером 127.0.0.1, порт %1";
const QString closedByClient = "Соединение с сервером 127.0.0.1, порт %1, закрыто";
const QString treeShown = "Ответ 7: дерево показано за {s} с — 2 региона, 9 узлов";
const QString noConnection = ": нет соединения с сервером";

const Row kRows[] = {
    {"Connected", {{Do::connect, connected}}},
    {"Refused", {{Do::connectRefused, "Сервер 127.0.0.1, порт %1, отказал в соединении"}}},
    {"HostNotFound", {{Do::connectUnknownHost, "Сервер no-such-host.invalid не найден (порт 1024)"}}},
    {"ClosedByTheServer",
     {{Do::connect, connected}, {Do::serverCloses, "Сервер 127.0.0.1, порт %1, закрыл соединение"}}},
    {"ResetByTheServer",
     {{Do::connect, connected}, {Do::serverResets, "Сервер 127.0.0.1, порт %1, сбросил соединение"}}},
    {"ClosedByTheClient", {{Do::connect, connected}, {Do::clientCloses, closedByClient}}},
    {"PortZero", {{Do::connectToPort, "Порт 0 вне диапазона 1–65535: соединение не открыто", {}, {}, "0"}}},
    {"Port70000", {{Do::connectToPort, "Порт 70000 вне диапазона 1–65535: соединение не открыто", {}, {}, "70000"}}},
    {"ListWithNoConnection", {{Do::pressList, "Список населённых пунктов не запрошен" + noConnection}}},
    {"RouteWithNoConnection", {{Do::pressRoute, "Длина маршрута не запрошена" + noConnection}}},
    // Neither a street nor a connection: the street comes first.
    {"HousesWithNothing", {{Do::pressHouses, "Дома не запрошены: выберите улицу в дереве"}}},
    {"HousesWithARegionSelected",
     {{Do::connect, connected},
      {Do::send, treeShown, sampleTreeAnswer()},
      {Do::select, treeShown, {}, {"Московская область"}},
      {Do::pressHouses, "Дома не запрошены: выберите улицу в дереве"}}},
    {"HousesWithNoConnection",
     {{Do::connect, connected},
      {Do::send, treeShown, sampleTreeAnswer()},
      {Do::select, treeShown, {}, {"Московская область", "Подольск", "улица Ленина"}},
      {Do::clientCloses, closedByClient},
      {Do::pressHouses, "Дома не запрошены" + noConnection}}},
    {"Houses",
     {{Do::connect, connected},
      {Do::send, "Ответ 124: 2 дома, улица «улица Ленина»",
       w1251("124\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n2а\r\n124\r\n")}}},
    {"Route",
     {{Do::connect, connected}, {Do::send, "Ответ 125: длина маршрута 12.4 km", routeAnswer("125", "12.4 km")}}},
    // What the server said instead of a length, its lines joined, cut as server text is.
    {"RouteWithNoLength",
     {{Do::connect, connected},
      {Do::send, "Ответ 125: длины маршрута в ответе нет — «Дом не найден: 999»",
       w1251("125\r\nROUTE\r\nДом не найден: 999\r\n125\r\n")},
      {Do::send, "Ответ 125: длины маршрута в ответе нет — «a /  / b»", "125\r\nroute\r\na\r\n\r\nb\r\n125\r\n"},
      {Do::send, "Ответ 126: длины маршрута в ответе нет — «" + QString(39, 'y') + "…»",
       "126\r\nROUTE\r\n" + QByteArray(100'000, 'y') + "\r\nz\r\n126\r\n"},
      {Do::send, "Ответ 127: длины маршрута в ответе нет", "127\r\nROUTE\r\n127\r\n"}}},
    {"AnswerTheWindowDoesNotShow",
     {{Do::connect, connected},
      {Do::send, "Ответ 9 принят; окно такие ответы не показывает", "9\r\nIMGFRGPS\r\n1\r\n9\r\n"}}},
    {"AnswerThatFails",
     {{Do::connect, connected},
      {Do::send, "Ответ 5 не показан: ошибка, причина в окне сообщения", w1251("5\r\nRCT\r\nА\r\n\t\tБ\r\n5\r\n")}}},
    // Server text is cut to a few dozen characters, the cut marked.
    {"ALongIdentifierIsCut",
     {{Do::connect, connected},
      {Do::send, "Ответ " + QString(39, 'x') + "…: длина маршрута 1 km", routeAnswer(QByteArray(300, 'x'), "1 km")}}},
    // An answer that takes long: its progress, updated as it grows, then its outcome.
    {"SlowTree",
     {{Do::connect, connected},
      {Do::send, "Идёт приём ответа 123: 13 байт, 3 строки", w1251("123\r\nRCT\r\nА\r\n"), {}, {}, true},
      {Do::send, "Идёт приём ответа 123: 17 байт, 4 строки", w1251("\tБ\r\n"), {}, {}, true},
      {Do::send, "Ответ 123: дерево показано за {s} с — 1 регион, 2 узла", "123\r\n"}}},
    // Each request written to the connection, named by its first two lines; then,
    // while nothing comes back, the wait.
    {"RequestsSent",
     {{Do::connect, connected},
      {Do::pressList, "Запрос «123 rct» отправлен"},
      {Do::send, treeShown, sampleTreeAnswer()},
      {Do::select, treeShown, {}, {"Московская область", "Подольск", "улица Ленина"}},
      {Do::pressHouses, "Запрос «124 rcth» отправлен"},
      {Do::pressRoute, "Запрос «Формат запроса ID» отправлен"},
      {Do::editRoute, "Запрос «Формат запроса ID» отправлен", {}, {}, QString(300, 'x') + "\nroute\n"},
      {Do::pressRoute, "Запрос «" + QString(39, 'x') + "… route» отправлен"}}},
    {"NoAnswerToARequest",
     {{Do::connect, connected},
      {Do::quickenWait, connected},
      {Do::pressList, "Запрос «123 rct» отправлен, ответа нет {n} с"},
      {Do::send, "Ответ 7: дерево показано за {s} с — 2 региона, 9 узлов", sampleTreeAnswer()}}},
    // The add-to-route command: the first address, the second, a third that starts
    // afresh; and what keeps it from adding one.
    {"RouteAdds",
     {{Do::connect, connected},
      {Do::send, treeShown, sampleTreeAnswer()},
      {Do::select, treeShown, {}, {"Московская область", "Подольск", "улица Ленина"}},
      {Do::pressHouses, "Запрос «124 rcth» отправлен"},
      {Do::send, "Ответ 124: 2 дома, улица «улица Ленина»",
       w1251("124\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n2а\r\n124\r\n")},
      {Do::pressAdd, "Адрес 1 из 2 добавлен в запрос маршрута"},
      {Do::pressAdd, "Адрес 2 из 2 добавлен: запрос маршрута готов"},
      {Do::pressAdd, "Запрос маршрута начат заново: адрес 1 из 2 добавлен"},
      {Do::editRoute, "Запрос маршрута начат заново: адрес 1 из 2 добавлен", {}, {}, "125"},
      {Do::pressAdd, "Запрос маршрута начат заново: адрес 1 из 2 добавлен"},
      {Do::select, "Запрос маршрута начат заново: адрес 1 из 2 добавлен", {}, {"Московская область"}},
      {Do::pressAdd, "Адрес не добавлен: выберите улицу в дереве"},
      {Do::select,
       "Адрес не добавлен: выберите улицу в дереве",
       {},
       {"Московская область", "Подольск", "улица Ленина"}},
      {Do::clientCloses, closedByClient},
      {Do::pressAdd, "Адрес не добавлен: нет соединения с сервером"}}},
    {"RouteAddWithNoHouse", {{Do::pressAdd, "Адрес не добавлен: выберите дом"}}},
    {"LogSaved",
     {{Do::connect, connected},
      {Do::send, treeShown, sampleTreeAnswer()},
      {Do::saveLog, "Журнал сохранён: {dir}/log.txt, 13 строк", {}, {}, "log.txt"}}},
    // Cancelled while it arrives: no progress and no busy bar while the rest is skipped.
    {"Cancelled",
     {{Do::connect, connected},
      {Do::send, "Идёт приём ответа 123: 13 байт, 3 строки", w1251("123\r\nRCT\r\nА\r\n"), {}, {}, true},
      {Do::pressEscape, "Приём ответа 123 отменён: принято 13 байт, 3 строки"},
      {Do::send, "Приём ответа 123 отменён: принято 13 байт, 3 строки", w1251("\tБ\r\n")},
      {Do::send, "Приём ответа 123 отменён: принято 13 байт, 3 строки", "123\r\n"},
      {Do::send, "Ответ 9 принят; окно такие ответы не показывает", "9\r\nIMGFRGPS\r\n1\r\n9\r\n"}}},
    {"AnswerOverTheBound",
     {{Do::connect, connected},
      {Do::sendOverTheBound, "Ответ сервера превысил 256 МБ и пропущен до следующего ответа"}}},
    {"ConnectionEndsMidAnswer",
     {{Do::connect, connected},
      {Do::send, "Идёт приём ответа 123: 13 байт, 3 строки", w1251("123\r\nRCT\r\nА\r\n"), {}, {}, true},
      {Do::serverCloses, "Ответ 123 оборван, соединение закончилось: принято 13 байт, 3 строки"}}},
    // All it lacked was its closing line's break: the end of the connection completes it.
    {"ConnectionEndsAfterAClosingLineWithoutItsBreak",
     {{Do::connect, connected},
      {Do::send, "Идёт приём ответа 124: 27 байт, 6 строк", "124\r\nRCTH\r\nr\r\ns\r\nst\r\n1\r\n124", {}, {}, true},
      {Do::serverCloses, "Ответ 124: 1 дом, улица «st»"}}},
};

INSTANTIATE_TEST_SUITE_P(Events, StatusLineTable, ::testing::ValuesIn(kRows), testsupport::rowName);

// ---------------------------------------------------------------- its place

TEST_F(WindowTest, StatusLineLiesBelowTheDesignedAreaAcrossTheWholeWidth)
{
    StatusLine* line = form->statusLine();
    EXPECT_EQ(line->geometry(), QRect(0, 488, 570, StatusLine::lineHeight));
    EXPECT_TRUE(line->isVisible());
    form->resize(820, 700);
    ASSERT_TRUE(waitFor([&] { return form->size() == QSize(820, 700); }));
    EXPECT_EQ(line->geometry(), QRect(0, 700 - StatusLine::lineHeight, 820, StatusLine::lineHeight));
    // The log above it ends where it ended at the designed size.
    EXPECT_EQ(form->Memo2->geometry().bottom() + 1 + 23, line->geometry().top());
}

// ---------------------------------------------------------------- what a screen reader hears

TEST_F(WindowTest, StatusLineIsAStatusBarThatAnnouncesEveryMessageRepeatsIncluded)
{
    const LabelEvents events(form->statusLine()->label(), QAccessible::NameChanged, [](QLabel* label) {
        return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    });
    click(form->Button2);
    click(form->Button2);
    click(form->Button3);
    const QString list = "Список населённых пунктов не запрошен: нет соединения с сервером";
    const QString street = "Дома не запрошены: выберите улицу в дереве";
    EXPECT_EQ(events.texts(), (QStringList{list, list, street}));
    QAccessibleInterface* line = QAccessible::queryAccessibleInterface(form->statusLine()->label());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->role(), QAccessible::StatusBar);
    EXPECT_EQ(line->text(QAccessible::Name), street);
}

// ---------------------------------------------------------------- the tooltip

TEST_F(WindowTest, StatusLineTooltipListsTheLatestMessagesWithTheirTimes)
{
    // 25 messages: the first five are gone, the latest is last.
    click(form->Button3);
    for (int i = 0; i < 23; ++i)
        click(form->Button2);
    click(form->Button5);
    const QStringList lines = form->statusLine()->label()->toolTip().split('\n');
    ASSERT_EQ(lines.size(), 1 + int(StatusLine::historySize));
    EXPECT_EQ(lines.first(), "Последние события:");
    const QRegularExpression timed(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  (.*)$"));
    const QRegularExpressionMatch first = timed.match(lines[1]), last = timed.match(lines.last());
    ASSERT_TRUE(first.hasMatch()) << lines[1].toStdString();
    ASSERT_TRUE(last.hasMatch()) << lines.last().toStdString();
    EXPECT_EQ(first.captured(1), "Список населённых пунктов не запрошен: нет соединения с сервером");
    EXPECT_EQ(last.captured(1), "Длина маршрута не запрошена: нет соединения с сервером");
}

// An answer's progress keeps one entry, however often it was updated.
TEST_F(WindowTest, StatusLineTooltipKeepsOneEntryForAnAnswersProgress)
{
    connectToServer();
    server->send("123\r\nRCT\r\n");
    ASSERT_TRUE(waitFor([&] { return form->statusText().startsWith("Идёт приём ответа 123: 10 байт"); }))
        << form->statusText().toStdString();
    server->send("A\r\n");
    ASSERT_TRUE(waitFor([&] { return form->statusText().startsWith("Идёт приём ответа 123: 13 байт"); }))
        << form->statusText().toStdString();
    server->send("123\r\n");
    ASSERT_TRUE(waitFor([&] { return form->statusText().startsWith("Ответ 123: дерево"); }));
    const QStringList lines = form->statusLine()->label()->toolTip().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("Идёт приём ответа 123: 13 байт, 3 строки"))
        << lines.join('|').toStdString();
    EXPECT_FALSE(lines[lines.size() - 3].contains("Идёт приём")) << lines.join('|').toStdString();
}

// A route answer without a length among others of one read: the line sums the read
// up, and its history entry keeps what the server said.
TEST_F(WindowTest, ARouteReasonIsKeptInTheHistoryOfAReadOfSeveralAnswers)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    server->send(w1251("125\r\nROUTE\r\nДом не найден: 999\r\n125\r\n") + routeAnswer("126", "3 km"));
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() == "Длина маршрута 3 km"; }));
    EXPECT_EQ(form->statusText(), "Ответов за одно чтение: 2 — показано 2, пропущено 0");
    const QString last = form->statusLine()->label()->toolTip().split('\n').last();
    EXPECT_TRUE(last.endsWith("  Ответов за одно чтение: 2 — показано 2, пропущено 0; "
                              "Ответ 125: длины маршрута в ответе нет — «Дом не найден: 999»"))
        << last.toStdString();
}

// ---------------------------------------------------------------- a request awaited

QTimer* waitTimer(TForm1& form)
{
    return form.findChild<QTimer*>("requestWaitTimer");
}

// The wait is told once a second: one entry in the tooltip, after the request's own,
// and one announcement, however often it is told again.
TEST_F(WindowTest, AWaitForAnAnswerKeepsOneEntryAndIsAnnouncedOnce)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    QTimer* timer = waitTimer(*form);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    timer->setInterval(5);
    const QString sent = "Запрос «123 rct» отправлен";
    {
        const LabelEvents events(form->statusLine()->label(), QAccessible::NameChanged, [](QLabel* label) {
            return QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
        });
        click(form->Button2);
        ASSERT_TRUE(waitFor([&] { return form->statusText() == sent + ", ответа нет 4 с"; }))
            << form->statusText().toStdString();
        EXPECT_EQ(events.texts(), (QStringList{sent, sent + ", ответа нет 1 с"}));
        // A screen reader that asks reads the latest.
        EXPECT_EQ(QAccessible::queryAccessibleInterface(form->statusLine()->label())->text(QAccessible::Name),
                  form->statusText());
    }
    const QStringList lines = form->statusLine()->label()->toolTip().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines[lines.size() - 2].endsWith("  " + sent)) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.last().contains(sent + ", ответа нет ")) << lines.join('|').toStdString();
    EXPECT_FALSE(lines[lines.size() - 3].contains("Запрос")) << lines.join('|').toStdString();
}

enum class Ends { aByteArrives, theConnectionEnds, anotherRequestGoesOut };

struct EndRow {
    const char* name;
    Ends ends;
};

class RequestWaitEnds : public WindowTest, public ::testing::WithParamInterface<EndRow> {};

TEST_P(RequestWaitEnds, WhenAnythingHappensOnTheConnection)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    QTimer* timer = waitTimer(*form);
    ASSERT_NE(timer, nullptr);
    timer->setInterval(5);
    click(form->Button2);
    ASSERT_TRUE(waitFor([&] { return form->statusText().endsWith(", ответа нет 2 с"); }))
        << form->statusText().toStdString();
    QString after;
    switch (GetParam().ends) {
    case Ends::aByteArrives:
        server->send("1");
        ASSERT_TRUE(waitFor([&] { return !timer->isActive(); }));
        after = form->statusText();
        EXPECT_TRUE(after.startsWith("Запрос «123 rct» отправлен, ответа нет ")) << after.toStdString();
        break;
    case Ends::theConnectionEnds:
        server->closeInOrder();
        ASSERT_TRUE(waitFor([&] { return !form->ClientSocket->Active(); }));
        after = form->statusText();
        EXPECT_TRUE(after.contains("закрыл соединение")) << after.toStdString();
        break;
    case Ends::anotherRequestGoesOut:
        timer->setInterval(60'000);
        form->Memo1->setPlainText("125\nroute\n");
        click(form->Button5);
        after = form->statusText();
        EXPECT_EQ(after, "Запрос «125 route» отправлен");
        EXPECT_TRUE(timer->isActive()) << "the new request is awaited";
        timer->setInterval(5);
        ASSERT_TRUE(waitFor([&] { return form->statusText() == "Запрос «125 route» отправлен, ответа нет 1 с"; }))
            << form->statusText().toStdString();
        return;
    }
    EXPECT_FALSE(timer->isActive());
    drainEvents();
    EXPECT_EQ(form->statusText(), after);
}

INSTANTIATE_TEST_SUITE_P(, RequestWaitEnds,
                         ::testing::Values(EndRow{"AByteArrives", Ends::aByteArrives},
                                           EndRow{"TheConnectionEnds", Ends::theConnectionEnds},
                                           EndRow{"AnotherRequestGoesOut", Ends::anotherRequestGoesOut}),
                         testsupport::rowName);

// Nothing is written with no connection: no request is told as sent, none awaited.
TEST_F(WindowTest, ARequestWithNoConnectionIsNotAwaited)
{
    click(form->Button5);
    EXPECT_EQ(form->statusText(), "Длина маршрута не запрошена: нет соединения с сервером");
    EXPECT_FALSE(waitTimer(*form)->isActive());
}

} // namespace
