// The main window against a scripted server on the loopback address: the initial
// state, the road of one exchange, the request commands, answers split anyhow, the
// error report, and text kept byte for byte and shown as plain characters.
#include "Support.h"

#include "app/StatusLine.h"

#include "app/HouseListModel.h"
#include "app/ScreenPlacement.h"
#include "log/LogView.h"
#include "tests/common/RefusingPort.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>

namespace {

using testsupport::PrintTo;

// Thirteen lines, the last two empty. Joined with line feeds plus one at the end they are the
// editor's initial text; with a carriage return and line feed after each they are the request it
// sends.
const QStringList helpLines = {
    "Формат запроса",
    "ID",
    "route",
    "регион 1 объекта",
    "населенный пункт 1 объекта",
    "улица 1 объекта",
    "дом 1 объекта",
    "регион 2 объекта",
    "населенный пункт 2 объекта",
    "улица 2 объекта",
    "дом 2 объекта",
    "",
    "",
};

// Two spaces of indent stand for one level, so "    улица Ленина" is a street at level 2 below "
// Подольск" at level 1.
const QStringList sampleDump = {
    "Московская область",      "  Подольск",           "    улица Ленина", "    Советская улица", "  Химки",
    "    Ленинградское шоссе", "Республика Татарстан", "  Казань",         "    улица Баумана",
};

// Three houses of "улица Ленина".
QByteArray housesAnswer()
{
    // Identifier 8, the keyword, three lines of address, then the houses 1, 2а and 9; the last 8
    // repeats the identifier and closes the answer.
    return w1251(
        QStringLiteral("8\r\nRCTH\r\nМосковская область\r\nПодольск\r\nулица Ленина\r\n1\r\n2а\r\n9\r\n8\r\n"));
}

// ---------------------------------------------------------------- initial state

TEST_F(WindowTest, StartsWithEveryElementInPlaceAndItsInitialText)
{
    EXPECT_EQ(form->windowTitle(), "Form1");
    // At the designed place where the window, its designed frame and the status line
    // counted, fits the screen, as near it as fits otherwise.
    EXPECT_EQ(form->pos(), placement::onScreen(QRect(QPoint(415, 294), QSize(578, 515 + StatusLine::lineHeight)),
                                               form->screen()->availableGeometry()));
    // The designed client area and the status line below it.
    EXPECT_EQ(form->size(), QSize(570, 488 + StatusLine::lineHeight));
    // Set in pixels, so the text does not grow with the screen's resolution while the elements
    // keep their fixed places.
    EXPECT_EQ(form->font().pixelSize(), 11);

    struct Label {
        QLabel* label;
        QString text;
        QPoint topLeft;
    } const labels[] = {
        {form->Label1, "Сервер", {32, 24}},
        {form->Label2, "Список населенных пунктов-улиц", {24, 72}},
        {form->Label3, "Нет соединения", {448, 16}},
        {form->Label4, "Ответ сервера", {16, 360}},
        {form->Label5, "дома на текущей улице", {16, 248}},
        {form->Label6, "Запрос длинны маршрута", {376, 80}},
        {form->Label7, "Длинна маршрута", {336, 312}},
        {form->Label8, "порт", {232, 24}},
    };
    for (const Label& l : labels) {
        // Adds the element's name to a failure inside the loop, which otherwise would not tell
        // which row of the table it came from.
        SCOPED_TRACE(l.label->objectName().toStdString());
        EXPECT_EQ(l.label->text(), l.text);
        // The corner alone is compared, since the width follows the text and with it the font.
        EXPECT_EQ(l.label->geometry().topLeft(), l.topLeft);
        EXPECT_EQ(l.label->textFormat(), Qt::PlainText);
        // Sized to the text, so no caption is clipped whatever the font.
        EXPECT_GE(l.label->width(), l.label->sizeHint().width());
    }
    // This label has a fixed size instead; it stays 217 by 13 when the route length replaces the
    // text.
    EXPECT_EQ(form->Label7->geometry(), QRect(336, 312, 217, 13));
    EXPECT_TRUE(form->Label3->font().bold());
    EXPECT_EQ(form->Label3->palette().color(QPalette::WindowText), QColor(0, 0, 128));

    struct Button {
        QPushButton* button;
        QString text;
        QRect geometry;
    } const buttons[] = {
        {form->Button1, "Соединение", {352, 16, 75, 25}},
        {form->Button2, "Загрузить", {200, 72, 75, 25}},
        {form->Button3, "загрузить", {176, 272, 75, 25}},
        {form->Button4, "Добавить в маршруты", {24, 304, 145, 25}},
        {form->Button5, "длинна мршрута", {408, 336, 147, 25}},
    };
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.button->objectName().toStdString());
        EXPECT_EQ(b.button->text(), b.text);
        EXPECT_EQ(b.button->geometry(), b.geometry);
    }

    EXPECT_EQ(form->Edit1->text(), "localhost");
    EXPECT_EQ(form->Edit1->geometry(), QRect(88, 16, 121, 21));
    EXPECT_EQ(form->ServerPort->text(), "1024");
    EXPECT_EQ(form->ServerPort->geometry(), QRect(272, 16, 65, 21));
    EXPECT_EQ(form->TreeView1->geometry(), QRect(16, 96, 257, 137));
    EXPECT_EQ(form->Memo2->geometry(), QRect(8, 384, 545, 81));
    EXPECT_EQ(form->ComboBox1->geometry(), QRect(24, 272, 145, 21));
    EXPECT_EQ(form->Memo1->geometry(), QRect(320, 96, 233, 209));

    // Joining thirteen lines puts twelve line feeds between them; the one added closes the last
    // line.
    EXPECT_EQ(form->Memo1->toPlainText(), helpLines.join('\n') + '\n');
    EXPECT_FALSE(form->Memo1->isReadOnly());
    EXPECT_EQ(form->Memo2->toPlainText(), QString());
    EXPECT_EQ(form->treeModel()->rowCount(), 0);
    EXPECT_EQ(form->ComboBox1->count(), 0);
    EXPECT_EQ(form->ComboBox1->currentText(), QString());
    EXPECT_FALSE(form->ComboBox1->isEditable());
    EXPECT_EQ(form->TreeView1->indentation(), 19);
    EXPECT_TRUE(form->TreeView1->rootIsDecorated());
    // This trigger lets F2 open the editor in place, which the tests of edited nodes rely on.
    EXPECT_TRUE(form->TreeView1->editTriggers() & QAbstractItemView::EditKeyPressed);
    EXPECT_FALSE(form->ClientSocket->Active());
    EXPECT_EQ(form->ClientSocket->Port(), 1024);
    // No answer has begun. The identifier is empty again after each complete or failed answer,
    // which later tests use as the sign that the window is ready for the next one.
    EXPECT_TRUE(form->answerId().empty());
    EXPECT_TRUE(form->answerText().empty());

    // Found by name, as tests and accessibility tools look for them.
    for (const char* name : {"Edit1", "ServerPort", "Label3", "TreeView1", "ComboBox1", "Label5", "Memo1", "Label7",
                             "Memo2", "Button1", "Button5"})
        EXPECT_NE(form->findChild<QWidget*>(name), nullptr) << name;
}

TEST_F(WindowTest, TabVisitsTheElementsInTheirOrder)
{
    const QStringList expected = {"Edit1",   "Button1", "TreeView1", "Button2", "Memo2",     "ComboBox1",
                                  "Button3", "Memo1",   "Button4",   "Button5", "ServerPort"};
    // The focus chain, among the elements that take focus.
    QStringList chain;
    QWidget* w = form->Edit1;
    // The focus chain is a ring, so the walk ends on coming back to Edit1. It also passes inner
    // widgets that are no stops of their own; the filter on the expected names drops them.
    do {
        if (expected.contains(w->objectName()) && !chain.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != form->Edit1);
    EXPECT_EQ(chain, expected);

    // And the Tab key itself, which wraps round to the host field.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->Edit1->setFocus();
    QStringList visited;
    // Eleven elements need twelve rounds: the last one records where the Tab from ServerPort led,
    // which must be Edit1 again.
    for (int i = 0; i <= expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        visited << focus->objectName();
        // Sent to the widget that has the focus now. In the editable Memo1 the key has to move on
        // rather than type a tab, or the names would repeat from there.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected + QStringList{"Edit1"});
}

// ---------------------------------------------------------------- the connection

TEST_F(WindowTest, ShowsTheConnectionsStateInTheStatusLabel)
{
    connectToServer();
    const QString status = "Соединение с " + loopbackName();
    EXPECT_TRUE(waitFor([&] { return form->Label3->text() == status; })) << form->Label3->text().toStdString();
    // The new text is longer than the initial one, so the label must have been resized with it.
    EXPECT_GE(form->Label3->width(), form->Label3->sizeHint().width());
    disconnectFromServer();
    EXPECT_EQ(form->Label3->text(), "Нет соедиения");
}

TEST_F(WindowTest, SilencesTheErrorOfARefusedConnection)
{
    // Lives until the end of the test, so the port stays reserved for refusing while the window
    // tries it.
    const testsupport::RefusingPort refusing;
    ASSERT_TRUE(refusing.valid());
    form->Edit1->setText("127.0.0.1");
    form->ServerPort->setText(QString::number(refusing.number()));
    click(form->Button1);
    // The click returns while the attempt is still running, so the refusal arrives later through
    // the event loop and has to be waited for.
    EXPECT_TRUE(form->ClientSocket->Connecting());
    // The attempt ends with the refusal; by then its error has been handled.
    ASSERT_TRUE(waitFor([&] { return !form->ClientSocket->Connecting(); }));
    // A report raised late, by events still queued when the attempt ended, would show up here
    // before the check that there is none.
    drainEvents();
    EXPECT_EQ(shownReport(), nullptr);
    EXPECT_EQ(form->Label3->text(), "Нет соединения");
    EXPECT_FALSE(form->ClientSocket->Active());
}

// ---------------------------------------------------------------- one exchange

TEST_F(WindowTest, LoadsTheTreeAndAsksForTheHousesOfAStreet)
{
    connectToServer();
    click(form->Button2);
    // The ten bytes of the list request, "123" and "rct" with their line ends.
    ASSERT_TRUE(server->waitForReceived(10));
    EXPECT_EQ(server->received(), "123\r\nrct\r\n");

    loadTree(sampleTreeAnswer());
    EXPECT_EQ(dumpTree(*form->treeModel()), sampleDump);

    select({"Московская область", "Подольск", "Советская улица"});
    // Drops the list request, so what is compared next is the houses request alone.
    server->clearReceived();
    click(form->Button3);
    const QByteArray request =
        w1251(QStringLiteral("124\r\nrcth\r\nМосковская область\r\nПодольск\r\nСоветская улица\r\n"));
    ASSERT_TRUE(server->waitForReceived(request.size()));
    EXPECT_EQ(server->received(), request);
    // The caption changes with the request; the server has not answered yet.
    EXPECT_EQ(form->Label5->text(), "Дома на Советская улица");
    EXPECT_GE(form->Label5->width(), form->Label5->sizeHint().width());

    answer(w1251(QStringLiteral(
               "8\r\nRCTH\r\nМосковская область\r\nПодольск\r\nСоветская улица\r\n4\r\n6\r\n8а\r\n8\r\n")),
           [&] { return form->ComboBox1->count() > 0; });
    // The three address lines and the closing 8 are left out, and 8а is a house although it begins
    // like the closing line.
    EXPECT_EQ(houseTexts(*form->ComboBox1), QStringList({"4", "6", "8а"}));
    EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
    EXPECT_EQ(form->ComboBox1->currentText(), "4");
    // Empty again once the closing line has been taken, so the next line can start a new answer.
    EXPECT_TRUE(form->answerId().empty());
    EXPECT_TRUE(form->Memo2->toPlainText().contains("8а")) << form->Memo2->toPlainText().toStdString();
}

TEST_F(WindowTest, ShowsTheRouteLength)
{
    connectToServer();
    // The ninth line after the keyword carries the length; eight others stand before it, as many
    // as two addresses of four lines have.
    const QString twelve = "5\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n%1\r\n5\r\n";
    // The length is shown as the text that came, decimal comma and unit included; it is not read
    // as a number.
    answer(w1251(twelve.arg("12,5 км")), [&] { return form->Label7->text() != "Длинна маршрута"; });
    EXPECT_EQ(form->Label7->text(), "Длина маршрута 12,5 км");
    EXPECT_EQ(form->Label7->size(), QSize(217, 13));
    // An answer with nothing between keyword and closing line gives the error text. The keyword is
    // in small letters here, which the window takes as well.
    answer("5\r\nroute\r\n5\r\n", [&] { return form->Label7->text() == "Ошибка"; });
}

TEST_F(WindowTest, ReplacesTheHouseListAndShowsNothingForAStreetWithoutHouses)
{
    connectToServer();
    // Fills the list first, so that the empty one afterwards shows a replacement and not just the
    // initial state.
    answer(housesAnswer(), [&] { return form->ComboBox1->count() == 3; });
    // Three address lines and no house after them. Nothing is left to choose, so the index becomes
    // -1 and the text empty.
    answer("8\r\nrcth\r\na\r\nb\r\nc\r\n8\r\n", [&] { return form->ComboBox1->count() == 0; });
    EXPECT_EQ(form->ComboBox1->currentIndex(), -1);
    EXPECT_EQ(form->ComboBox1->currentText(), QString());
}

TEST_F(WindowTest, OpensTheHouseListOfAStreetWithAHundredThousandHouses)
{
    connectToServer();
    QByteArray houses = "8\r\nRCTH\r\na\r\nb\r\nc\r\n";
    // House 8 has the same text as the closing line, and the count waited for includes it.
    for (int i = 1; i <= 100'000; ++i)
        houses += QByteArray::number(i) + "\r\n";
    answer(houses + "8\r\n", [&] { return form->ComboBox1->count() == 100'000; });
    EXPECT_EQ(form->ComboBox1->currentText(), "1");
    // Chooses the last row, so the popup has to open scrolled to its far end instead of at the
    // top.
    form->ComboBox1->setCurrentIndex(99'999);
    form->ComboBox1->showPopup();
    QAbstractItemView* list = form->ComboBox1->view();
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    EXPECT_EQ(list->currentIndex().row(), 99'999);
    // Being the current row does not prove that it is drawn; its rectangle must also overlap the
    // visible part of the list.
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(list->currentIndex())));
    form->ComboBox1->hidePopup();
    EXPECT_EQ(form->ComboBox1->currentText(), "100000");
}

// ---------------------------------------------------------------- request commands

TEST_F(WindowTest, SendsNothingWhileNotConnected)
{
    // Never connected: nothing may be held back and sent once a connection opens.
    click(form->Button2);
    // The clicks before the first connection are judged at the end of the test, by what the server
    // has received.
    click(form->Button5);
    connectToServer();
    loadTree(sampleTreeAnswer());
    select({"Московская область", "Подольск", "улица Ленина"});
    // The tree stays loaded and a street selected, so the missing connection is the one thing that
    // can hold back the houses request.
    disconnectFromServer();
    server->clearReceived();
    click(form->Button2);
    click(form->Button3);
    click(form->Button5);
    // The caption follows a houses request, so its initial text shows that Button3 sent none.
    EXPECT_EQ(form->Label5->text(), "дома на текущей улице");

    // Connected again: a region or a settlement is no street to ask about.
    connectToServer();
    // A houses request needs three levels, region, settlement and street. The two selections stop
    // at the first and the second.
    select({"Московская область"});
    click(form->Button3);
    select({"Московская область", "Подольск"});
    click(form->Button3);
    EXPECT_EQ(form->Label5->text(), "дома на текущей улице");
    // The list request shows that nothing went out before it.
    click(form->Button2);
    ASSERT_TRUE(server->waitForReceived(10));
    // The buffer was last cleared before the clicks made without a connection, so anything sent
    // since then would stand in front of these ten bytes.
    EXPECT_EQ(server->received(), "123\r\nrct\r\n");
}

// The editor's content goes out line by line in the server's encoding, each line closed by a
// carriage return and line feed, the two empty ones at the end included.
TEST_F(WindowTest, SendsTheHelpTextAsTheRouteRequestWhenConnected)
{
    connectToServer();
    click(form->Button5);
    QByteArray expected;
    for (const QString& line : helpLines)
        expected += w1251(line) + "\r\n";
    ASSERT_TRUE(server->waitForReceived(expected.size()));
    EXPECT_EQ(server->received(), expected);
}

// One click on Button4: the state before it and the editor's text after it. A null editor and an
// empty one are different cases, the first keeping the help text and the second clearing it.
struct RouteCase {
    const char* name;
    QString editor;     // null: the help text the window starts with
    QStringList street; // the node selected, none when empty
    bool connected;
    bool houseChosen;
    QString expected;
};

// Named by its row in test listings.
class AddToRoute : public WindowTest, public ::testing::WithParamInterface<RouteCase> {};

// Four lines without a line end after the last, so each row says for itself whether one follows.
const QString address = "Московская область\nПодольск\nулица Ленина\n1";
const QStringList street = {"Московская область", "Подольск", "улица Ленина"};
// Two header lines and two addresses of four lines make ten. It is the result of one row and the
// starting point of another.
const QString ten = "125\nroute\n" + address + '\n' + address + '\n';

// Brings the window to the fullest state first and then takes away what the row lacks. With no
// house chosen the click leaves the editor alone; without a street or a connection it adds no
// address but may still reset the text to the header.
TEST_P(AddToRoute, ComposesTheEditor)
{
    const RouteCase& c = GetParam();
    connectToServer();
    loadTree(sampleTreeAnswer());
    // Asked for before the row's own node is selected, so the list holds houses even in rows that
    // select a settlement or nothing.
    askHouses(street, housesAnswer(), 3);
    if (!c.street.isEmpty())
        select(c.street);
    else
        form->TreeView1->setCurrentIndex({});
    if (!c.houseChosen)
        form->ComboBox1->setCurrentIndex(-1);
    // Tests for null, not for empty: the row with "" has to reach setPlainText and clear the
    // editor.
    if (!c.editor.isNull())
        form->Memo1->setPlainText(c.editor);
    // Comes last, since the tree and the houses above need the connection.
    if (!c.connected)
        disconnectFromServer();
    click(form->Button4);
    EXPECT_EQ(form->Memo1->toPlainText(), c.expected);
}

// The line count decides. Texts of 2 and 6 lines are appended to; 1, 7, 10 and 13 lines start
// afresh with the header "125", "route". So a first click gives 2 + 4 = 6 lines, a second 10, and
// a third starts over. "a\nb" has no final line end, and neither has the result.
INSTANTIATE_TEST_SUITE_P(
    Button4Click, AddToRoute,
    ::testing::Values(
        RouteCase{"FreshEditor", {}, street, true, true, "125\nroute\n" + address + '\n'},
        RouteCase{"SecondAddress", "125\nroute\n" + address + '\n', street, true, true, ten},
        RouteCase{"ThirdClickStartsAfresh", ten, street, true, true, "125\nroute\n" + address + '\n'},
        RouteCase{"EmptyEditor", "", street, true, true, "125\nroute\n" + address + '\n'},
        RouteCase{"CutToOneLine", "125", street, true, true, "125\nroute\n" + address + '\n'},
        RouteCase{"TwoLinesAppendedTo", "a\nb", street, true, true, "a\nb\n" + address},
        RouteCase{"SixLinesAppendedTo", "1\n2\n3\n4\n5\n6\n", street, true, true,
                  "1\n2\n3\n4\n5\n6\n" + address + '\n'},
        RouteCase{"GrownToSeven", "1\n2\n3\n4\n5\n6\n7", street, true, true, "125\nroute\n" + address + '\n'},
        RouteCase{"NoHouseChosen", {}, street, true, false, helpLines.join('\n') + '\n'},
        RouteCase{"SettlementOnlyResets", {}, {"Московская область", "Подольск"}, true, true, "125\nroute\n"},
        RouteCase{"NoNodeOnlyResets", {}, {}, true, true, "125\nroute\n"},
        RouteCase{"NotConnectedOnlyResets", {}, street, false, true, "125\nroute\n"},
        RouteCase{"NotConnectedKeepsFourLines", "125\nroute\na\nb\n", street, false, true, "125\nroute\na\nb\n"}),
    testsupport::rowName);

TEST_F(WindowTest, CollectsTwoAddressesAndSendsThemAsTheRouteRequest)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    askHouses(street, housesAnswer(), 3);
    click(form->Button4);
    // Selects another street and replaces the house list; the address already in the editor is not
    // touched by it.
    askHouses({"Московская область", "Химки", "Ленинградское шоссе"},
              w1251(QStringLiteral("8\r\nRCTH\r\nМосковская область\r\nХимки\r\nЛенинградское шоссе\r\n"
                                   "1\r\n2а\r\n8\r\n")),
              2);
    // Index 1 is the house 2а, so the second address differs from the first in its house as well.
    form->ComboBox1->setCurrentIndex(1);
    click(form->Button4);
    const QString second = "Московская область\nХимки\nЛенинградское шоссе\n2а\n";
    EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n" + address + '\n' + second);
    // The editor holds ten lines now, so this click starts over and keeps just the address
    // selected at the moment.
    click(form->Button4);
    EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n" + second);

    server->clearReceived();
    click(form->Button5);
    // The editor separates lines with a single line feed, the request with a carriage return and
    // line feed.
    const QByteArray expected = w1251(QString("125\nroute\n" + second).replace("\n", "\r\n"));
    ASSERT_TRUE(server->waitForReceived(expected.size()));
    EXPECT_EQ(server->received(), expected);
}

// ---------------------------------------------------------------- answers in pieces

// Sends the answer in pieces of 1 to 13 bytes, each read by the window before the next.
void sendInPieces(ScriptedServer& server, TForm1& form, const QByteArray& answer)
{
    // Taken in turn, these sizes cut inside words and line ends. The houses answer begins as "8",
    // then its line end, then "RCT", then "H" with the line end and two letters. Characters are
    // one byte each, so none is split.
    static const int sizes[] = {1, 2, 3, 5, 8, 13};
    qsizetype at = 0;
    for (int i = 0; at < answer.size(); ++i) {
        // mid() stops at the end of the data, so the last piece may be shorter, and adding its
        // real size makes the loop end exactly there.
        const QByteArray piece = answer.mid(at, sizes[i % std::size(sizes)]);
        at += piece.size();
        const qsizetype lines = form.Memo2->lineCount();
        server.send(piece);
        // The log grows by at least a line for what was read. Waiting for that keeps the socket
        // from joining two pieces into one read. A failure here leaves this helper but not the
        // calling test.
        ASSERT_TRUE(waitFor([&] { return form.Memo2->lineCount() > lines; }));
    }
}

TEST_F(WindowTest, ShowsAnAnswerSplitIntoManySmallChunksAsInOne)
{
    connectToServer();
    // The result is compared with the same dump as for the answer sent whole, so the borders
    // between reads must leave no trace.
    sendInPieces(*server, *form, sampleTreeAnswer());
    EXPECT_EQ(dumpTree(*form->treeModel()), sampleDump);
    EXPECT_TRUE(form->answerId().empty());

    // Sent over the same connection, so it also shows that nothing of the first answer is left to
    // disturb the second.
    sendInPieces(*server, *form, housesAnswer());
    EXPECT_EQ(houseTexts(*form->ComboBox1), QStringList({"1", "2а", "9"}));
    EXPECT_EQ(form->ComboBox1->currentText(), "1");
}

// The counterpart of the test above: the same answers in one piece each show the same.
TEST_F(WindowTest, ShowsTheSameAnswersSentInOnePieceEach)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    EXPECT_EQ(dumpTree(*form->treeModel()), sampleDump);
    EXPECT_TRUE(form->answerId().empty());

    answer(housesAnswer(), [&] { return form->ComboBox1->count() == 3; });
    EXPECT_EQ(houseTexts(*form->ComboBox1), QStringList({"1", "2а", "9"}));
    EXPECT_EQ(form->ComboBox1->currentText(), "1");
}

// ---------------------------------------------------------------- the error report

struct ReportRow {
    const char* name;
    QByteArray answer;
    QString text;
    QStringList tree; // what the tree shows afterwards
};

class ReportsErrorsInAnAnswer : public WindowTest, public ::testing::WithParamInterface<ReportRow> {};

// Each row runs the whole course: a good tree, the faulty answer, the report, its closing, and a
// good tree again.
TEST_P(ReportsErrorsInAnAnswer, AndGoesOn)
{
    const ReportRow& row = GetParam();
    connectToServer();
    // A tree is there beforehand, so the row can tell an error that leaves it alone from one that
    // has already replaced it.
    loadTree(sampleTreeAnswer());

    server->send(row.answer);
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    QMessageBox* box = shownReport();
    EXPECT_EQ(box->text(), row.text);
    EXPECT_EQ(box->windowTitle(), "app_tests");
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_EQ(dumpTree(*form->treeModel()), row.tree);
    // Checked while the report is still open: the failed answer has been dropped, so its lines
    // cannot run into the next one.
    EXPECT_TRUE(form->answerId().empty());
    // Closed with its button, as the user does.
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return shownReport() == nullptr; }));
    // And the program goes on.
    if (row.tree != sampleDump)
        loadTree(sampleTreeAnswer());
    // Rows that kept the tree are compared as they are; the others have loaded it again just
    // before, which shows that answers are still handled.
    EXPECT_EQ(dumpTree(*form->treeModel()), sampleDump);
}

// Tabs give the level. "Б 1" has two of them, level 2, straight below a node of level 0, and a
// level may not be skipped. By then the old tree is gone and А is in place; В after the error is
// not added. The houses rows never touch the tree.
INSTANTIATE_TEST_SUITE_P(WindowTest, ReportsErrorsInAnAnswer,
                         ::testing::Values(
                             // The shortest answers: the identifier, the keyword and the closing line,
                             // since the keyword line never closes. The empty line first: the closing
                             // line before followed by a keyword line would be a start.
                             ReportRow{"AHousesAnswerOfThreeLines", "\r\n5\r\nRCTH\r\n5\r\n",
                                       "List index out of bounds / Индекс списка вышел за границы (0)", sampleDump},
                             ReportRow{"AHousesAnswerWhoseIdentifierIsItsKeyword", "\r\nRCTH\r\nRCTH\r\nRCTH\r\n",
                                       "List index out of bounds / Индекс списка вышел за границы (0)", sampleDump},
                             ReportRow{"AnInvalidLevelKeepsTheNodesBeforeIt",
                                       w1251(QStringLiteral("5\r\nRCT\r\nА\r\n\t\tБ 1\r\nВ\r\n5\r\n")),
                                       "Invalid level (2) for item \"Б 1\"", QStringList{"А"}}),
                         testsupport::rowName);

TEST_F(WindowTest, RestoresTheCursorAndTheTreesDrawingAfterALargeLoadFails)
{
    connectToServer();
    QByteArray tree = "9\r\nRCT\r\nR\r\n";
    // Each line takes 14 bytes and the digits of its number, about 1.9 million bytes in all, well
    // above the 1,048,576 checked below.
    for (int i = 0; i < 100'000; ++i)
        tree += "\tsettlement " + QByteArray::number(i) + "\r\n";
    // Level 3 right after a node of level 1 is invalid. Standing at the very end, it makes the
    // load fail when all the other nodes are in.
    tree += "\t\t\tX\r\n9\r\n";
    ASSERT_GT(tree.size(), 1 << 20); // large enough for the busy cursor
    server->send(tree);
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), "Invalid level (3) for item \"X\"");
    // Null means that no override cursor is left on Qt's stack, so the one set for the load was
    // taken off although the load ended in an error.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // With updates left off the tree would hold its nodes but no longer draw them.
    EXPECT_TRUE(form->TreeView1->updatesEnabled());
    const QModelIndex region = form->treeModel()->index(0, 0);
    // The nodes read before the invalid line stay, from the first to the last.
    EXPECT_EQ(form->treeModel()->rowCount(region), 100'000);
    EXPECT_EQ(form->treeModel()->index(99'999, 0, region).data().toString(), "settlement 99999");
}

TEST_F(WindowTest, ShowsEveryElementsTextToAccessibilityTools)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    answer(housesAnswer(), [&] { return form->ComboBox1->count() == 3; });

    // Label3 has changed its text on connecting, so its name must follow the current text and not
    // the initial one.
    for (QLabel* label : {form->Label1, form->Label3, form->Label7}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text(QAccessible::Name), label->text());
    }
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(form->Button4);
    EXPECT_EQ(button->text(QAccessible::Name), "Добавить в маршруты");
    QAccessibleInterface* host = QAccessible::queryAccessibleInterface(form->Edit1);
    // The host that connecting filled in, in place of the initial "localhost".
    EXPECT_EQ(host->text(QAccessible::Value), "127.0.0.1");

    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(form->TreeView1);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->role(), QAccessible::Tree);
    QStringList items;
    for (int i = 0; i < tree->childCount(); ++i) {
        // A tree's accessible children can include other parts than its items, such as header
        // cells, so they are sorted by role.
        if (tree->child(i)->role() == QAccessible::TreeItem)
            items << tree->child(i)->text(QAccessible::Name);
    }
    // value() gives an empty string for an empty list, so a tree without items fails the
    // comparison instead of reading past the end.
    EXPECT_EQ(items.value(0), "Московская область");

    QAccessibleInterface* houses = QAccessible::queryAccessibleInterface(form->ComboBox1);
    EXPECT_EQ(houses->text(QAccessible::Value), "1");

    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(form->Memo1);
    ASSERT_NE(editor->textInterface(), nullptr);
    const int length = editor->textInterface()->characterCount();
    EXPECT_TRUE(editor->textInterface()->text(0, length).startsWith("Формат запроса"));
}

TEST_F(WindowTest, ReportsAPortThatIsNoNumber)
{
    form->ServerPort->setText("12ab");
    click(form->Button1);
    // Looked for without waiting: the report is already there when the click returns, and no
    // connection has been started.
    QMessageBox* box = shownReport();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "''12ab'' is not a valid integer value / неверное целое значение.");
    EXPECT_FALSE(form->ClientSocket->Active());
}

// ---------------------------------------------------------------- text as it came

TEST_F(WindowTest, EditingANodeInPlaceChangesWhatIsAskedFor)
{
    connectToServer();
    loadTree(sampleTreeAnswer());
    select({"Московская область", "Подольск", "улица Ленина"});
    form->TreeView1->setFocus();
    // F2 opens the editor in place, which takes the focus; the cast gives null if something else
    // has it.
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "улица Ленина");
    editor->selectAll();
    // The last character has no place in Windows-1251, so it becomes a question mark when the text
    // is stored.
    editor->insert(QStringLiteral("проспект Мира 中")); // typed
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the edit and closes the editor once the key is handled.
    ASSERT_TRUE(waitFor([&, closing = QPointer<QLineEdit>(editor)] { return closing.isNull(); }));
    // The node already holds the question mark, so the tree shows the very text that is sent. It
    // is still the current node, and the request below is made from it.
    EXPECT_EQ(findNode(*form->treeModel(), {"Московская область", "Подольск", "проспект Мира ?"}),
              form->TreeView1->currentIndex());

    server->clearReceived();
    click(form->Button3);
    const QByteArray request =
        w1251(QStringLiteral("124\r\nrcth\r\nМосковская область\r\nПодольск\r\nпроспект Мира ?\r\n"));
    ASSERT_TRUE(server->waitForReceived(request.size()));
    EXPECT_EQ(server->received(), request);
    EXPECT_EQ(form->Label5->text(), "Дома на проспект Мира ?");
}

TEST_F(WindowTest, SendsBackEveryByteOfANodesTextAsItCame)
{
    QByteArray name = "X";
    // Every byte value from 32 to 255, 224 of them. Those below are left out, as tab, carriage
    // return and line feed give the answer its structure. Byte 152, to which Windows-1251 assigns
    // no character, has to come back unchanged too.
    for (int b = 32; b < 256; ++b)
        name += char(b);
    connectToServer();
    loadTree("1\r\nRCT\r\nR\r\n\tS\r\n\t\t" + name + "\r\n1\r\n");
    select({"R", "S", fromW1251(name)});

    // Through the editor in place and back: the text is decoded and encoded again.
    QTest::keyClick(form->TreeView1, Qt::Key_F2);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Created once the editor is open, so the one change it counts is the commit. That comes even
    // though the text was not altered.
    QSignalSpy edited(form->treeModel(), &QAbstractItemModel::dataChanged);
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return edited.count() == 1; }));

    server->clearReceived();
    click(form->Button3);
    const QByteArray houses = "124\r\nrcth\r\nR\r\nS\r\n" + name + "\r\n";
    ASSERT_TRUE(server->waitForReceived(houses.size()));
    EXPECT_EQ(server->received(), houses);

    // Through the route editor and back, a house of every byte too.
    answer("8\r\nRCTH\r\na\r\nb\r\nc\r\n" + name + "\r\n8\r\n", [&] { return form->ComboBox1->count() == 1; });
    // The editor still holds the thirteen lines of help, so the click replaces them with the
    // header and this address.
    click(form->Button4);
    server->clearReceived();
    click(form->Button5);
    // The name appears twice, as the street from the tree and as the house from the list, each
    // having come by its own way.
    const QByteArray route = "125\r\nroute\r\nR\r\nS\r\n" + name + "\r\n" + name + "\r\n";
    ASSERT_TRUE(server->waitForReceived(route.size()));
    EXPECT_EQ(server->received(), route);
}

// Text from the server passes through the tree, the captions, the house list and the report, and
// Qt's labels would render such tags unless told otherwise.
TEST_F(WindowTest, ShowsMarkupInServerTextAsPlainCharacters)
{
    connectToServer();
    loadTree("1\r\nRCT\r\n<i>R</i>\r\n\t<u>S</u>\r\n\t\t<b>x</b>\r\n1\r\n");
    EXPECT_EQ(dumpTree(*form->treeModel()), QStringList({"<i>R</i>", "  <u>S</u>", "    <b>x</b>"}));
    select({"<i>R</i>", "<u>S</u>", "<b>x</b>"});
    click(form->Button3);
    EXPECT_EQ(form->Label5->text(), "Дома на <b>x</b>");
    // The text alone would compare equal even if the label drew it as markup, so the format is
    // checked beside it.
    EXPECT_EQ(form->Label5->textFormat(), Qt::PlainText);

    answer("8\r\nRCTH\r\na\r\nb\r\nc\r\n<img src=\"h.png\">\r\n8\r\n", [&] { return form->ComboBox1->count() == 1; });
    EXPECT_EQ(form->ComboBox1->currentText(), "<img src=\"h.png\">");

    answer("5\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n<b>9</b> km\r\n5\r\n",
           [&] { return form->Label7->text() != "Длинна маршрута"; });
    EXPECT_EQ(form->Label7->text(), "Длина маршрута <b>9</b> km");
    EXPECT_EQ(form->Label7->textFormat(), Qt::PlainText);

    // The node is two levels deep straight after level 0, which raises the report with the node's
    // own text in it; there too the tags must stay visible.
    server->send("5\r\nRCT\r\nA\r\n\t\t<b>z</b>\r\n5\r\n");
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), "Invalid level (2) for item \"<b>z</b>\"");
    EXPECT_EQ(shownReport()->textFormat(), Qt::PlainText);
}

} // namespace
