// What the window says about its connection: the status captions, and beside them the
// tooltip and accessible description of Label3 for each event, the accessibility event that
// carries a change to a screen reader, and the busy arrow while a connection is set up.
#include "LabelEvents.h"
#include "Support.h"

#include "app/ConnectionStatus.h"
#include "app/StatusCaptions.h"

#include "support/AccessibilityOn.h"
#include "tests/common/QStringPrinter.h"
#include "tests/common/RefusingPort.h"
#include "tests/common/Windows1251Text.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ostream>

namespace {

using testsupport::PrintTo;

// ---------------------------------------------------------------- the captions

// The status texts as the operator reads them on the label, decoded by Qt's codec:
// the two "no connection" texts differ by the letters the disconnect text lacks, and
// a peer's name is shown as its bytes came.
TEST(StatusCaptions, Texts)
{
    // The view is decoded by its explicit length, so no terminating zero is relied on, and the
    // result is UTF-8, like the literals it is compared with.
    const auto shown = [](std::string_view windows1251) {
        return testsupport::fromW1251(QByteArrayView(windows1251.data(), qsizetype(windows1251.size()))).toStdString();
    };
    EXPECT_EQ(shown(statuscaption::initial), "Нет соединения");
    EXPECT_EQ(shown(statuscaption::disconnected), "Нет соедиения");
    EXPECT_EQ(shown(statuscaption::connected("server.example")), "Соединение с server.example");
    // An empty peer name still leaves the prefix with its trailing space.
    EXPECT_EQ(shown(statuscaption::connected("")), "Соединение с ");
    // The two bytes are the letters а and я in Windows-1251. They must go into the caption
    // unconverted, since the whole caption is decoded once, by the reader.
    EXPECT_EQ(shown(statuscaption::connected("\xE0\xFF")), "Соединение с ая");
}

// ---------------------------------------------------------------- the words

struct TextRow {
    const char* name;
    // In order: the event, the host in Windows-1251, the port and the system's error code, 0 where
    // there is none.
    net::TConnectionProgress progress;
    QString text;
};

// Needs no window: the text is worked out from the progress value alone.
class ConnectionStatusText : public ::testing::TestWithParam<TextRow> {};

TEST_P(ConnectionStatusText, NamesTheEventTheHostAndThePort)
{
    EXPECT_EQ(connectionstatus::describe(GetParam().progress), GetParam().text);
}

using net::TConnectionEvent;

// The event, not the error code, picks the wording: "refused" reads the same with ECONNREFUSED and
// with 0, and only "failed" prints its code. The host "%1%2" guards the way the text is filled in:
// with chained arg() calls a host put in first would have its own marks replaced by the port.
INSTANTIATE_TEST_SUITE_P(
    EveryEvent, ConnectionStatusText,
    ::testing::Values(TextRow{"connecting",
                              {TConnectionEvent::connecting, "localhost", 1024, 0},
                              "Идёт соединение с сервером localhost, порт 1024"},
                      TextRow{"connected",
                              {TConnectionEvent::connected, "localhost", 1024, 0},
                              "Установлено соединение с сервером localhost, порт 1024"},
                      TextRow{"refused",
                              {TConnectionEvent::refused, "localhost", 1024, ECONNREFUSED},
                              "Сервер localhost, порт 1024, отказал в соединении"},
                      TextRow{"host_not_found",
                              {TConnectionEvent::hostNotFound, "no-such-host.invalid", 80, EAI_NONAME},
                              "Сервер no-such-host.invalid не найден (порт 80)"},
                      TextRow{"no_answer",
                              {TConnectionEvent::noAnswer, "10.255.255.1", 1024, ETIMEDOUT},
                              "Сервер 10.255.255.1, порт 1024, не отвечает"},
                      TextRow{"closed_by_the_server",
                              {TConnectionEvent::closedByServer, "localhost", 4464, 0},
                              "Сервер localhost, порт 4464, закрыл соединение"},
                      TextRow{"reset_by_the_server",
                              {TConnectionEvent::resetByServer, "localhost", 1024, ECONNRESET},
                              "Сервер localhost, порт 1024, сбросил соединение"},
                      TextRow{"closed_by_the_client",
                              {TConnectionEvent::closedByClient, "localhost", 1024, 0},
                              "Соединение с сервером localhost, порт 1024, закрыто"},
                      TextRow{"another_failure_names_its_code",
                              {TConnectionEvent::failed, "localhost", 1024, EACCES},
                              "Ошибка соединения с сервером localhost, порт 1024 (код " + QString::number(EACCES) +
                                  ")"},
                      // The host comes as the connection holds it, in Windows-1251.
                      TextRow{"a_host_in_cyrillic",
                              {TConnectionEvent::refused, "\xF1\xE5\xF0\xE2\xE5\xF0.\xF0\xF4", 1024, 0},
                              "Сервер сервер.рф, порт 1024, отказал в соединении"},
                      TextRow{"a_percent_sign_in_the_host_stays",
                              {TConnectionEvent::hostNotFound, "%1%2", 7, 0},
                              "Сервер %1%2 не найден (порт 7)"}),
    testsupport::rowName);

// ---------------------------------------------------------------- the window

using testsupport::RefusingPort;

// Where the window connects: the fixture's own server, a port that refuses, or a name under
// .invalid, a domain reserved so that it never resolves.
enum class Target { peer, refusing, unknownHost };
// What happens once the connection stands; read only when the target is peer.
enum class Then { nothing, serverCloses, serverResets, clientCloses };

struct WindowRow {
    const char* name;
    Target target;
    Then then;
    // The descriptions announced, in order; %1 stands for the port.
    QStringList announced;
    // When true, the caption is built in the test from loopbackName(), which is known only at run
    // time, and the caption field is a null pointer that is not read.
    bool connectedCaption; // else the caption named below
    const char16_t* caption;
};

// WindowTest already brings the googletest Test base, so only the parameter interface is added;
// TestWithParam would bring a second one.
class ConnectionStatusWindow : public WindowTest, public ::testing::WithParamInterface<WindowRow> {};

// Both halves are needed: cursor() gives an inherited or default shape when the widget has none of
// its own, and the attribute tells that one was set on this very window.
bool busy(const QWidget& window)
{
    return window.testAttribute(Qt::WA_SetCursor) && window.cursor().shape() == Qt::BusyCursor;
}

// Each row runs in two stages: the click must yield two announcements, "connecting" and its
// outcome, and then a connected row may go on to a closing that adds a third. The whole list is
// compared at the end, so order, repeats and extras all count.
TEST_P(ConnectionStatusWindow, DescribesTheLatestEventAndIsBusyOnlyWhileConnecting)
{
    const WindowRow& row = GetParam();
    RefusingPort refusing;
    ASSERT_NE(refusing.number(), 0);
    // The unknown host gets a fixed port, since the lookup fails before a port is used; the number
    // still shows in the announced text.
    const quint16 port = row.target == Target::peer       ? server->port()
                         : row.target == Target::refusing ? refusing.number()
                                                          : 1024;
    // Set up before the click, or the "connecting" announcement that the click causes would be
    // missed.
    const LabelEvents events(form->Label3, QAccessible::DescriptionChanged,
                             [](QLabel* label) { return label->accessibleDescription(); });

    form->Edit1->setText(row.target == Target::unknownHost ? "no-such-host.invalid" : "127.0.0.1");
    form->ServerPort->setText(QString::number(port));
    click(form->Button1);
    // Checked with no wait after the click: the arrow has to be there as soon as the click is
    // handled.
    EXPECT_TRUE(busy(*form)) << "the busy arrow while the connection is set up";
    // The window still takes input meanwhile.
    QTest::keyClicks(form->Memo1, "x");
    EXPECT_TRUE(form->Memo1->toPlainText().startsWith('x'));

    // Every row announces at least two texts, so this holds for successes and failures alike, and
    // the arrow must be gone by the second.
    ASSERT_TRUE(waitFor([&] { return events.texts().size() >= 2; }));
    EXPECT_FALSE(busy(*form));
    if (row.target == Target::peer) {
        // The client can see its connection established before the server has accepted it, and the
        // server needs the peer in hand to close or reset it.
        ASSERT_TRUE(waitFor([&] { return server->hasPeer(); }));
        switch (row.then) {
        case Then::nothing: break;
        case Then::serverCloses: server->closeInOrder(); break;
        case Then::serverResets: server->reset(); break;
        // Pressing the same button with an empty host is how the operator disconnects; the row
        // expects the client's own wording for it, not the server's.
        case Then::clientCloses:
            form->Edit1->clear();
            click(form->Button1);
            break;
        }
        // Three texts for the rows that close; for Then::nothing the two are already there and the
        // wait ends at once.
        ASSERT_TRUE(waitFor([&] { return events.texts().size() >= row.announced.size(); }));
    }
    // Nothing more may follow: no attempt is under way, and what has happened is handled.
    EXPECT_FALSE(form->ClientSocket->Connecting());
    // The waits above accept more texts than they ask for, so late events are let through first
    // and the exact comparison below can catch a surplus one.
    drainEvents();

    QStringList expected;
    // Each template holds one %1, so "порт %1" with port 1024 becomes "порт 1024".
    for (const QString& text : row.announced)
        expected << text.arg(port);
    EXPECT_EQ(events.texts(), expected);
    EXPECT_EQ(form->Label3->toolTip(), expected.last());
    EXPECT_EQ(form->Label3->accessibleDescription(), expected.last());
    // Asks through the accessibility interface as well, the way a screen reader does, and not only
    // through the widget's property.
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(form->Label3);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(QAccessible::Description), expected.last());
    EXPECT_EQ(form->Label3->text(),
              row.connectedCaption ? "Соединение с " + loopbackName() : QString::fromUtf16(row.caption));
    EXPECT_FALSE(busy(*form));
    // A failed or lost connection is told on the label alone.
    EXPECT_EQ(shownReport(), nullptr) << "no message box";
}

// The %1 stays unfilled here, because the port is known only when the test runs.
const QString connecting = "Идёт соединение с сервером 127.0.0.1, порт %1";
const QString connected = "Установлено соединение с сервером 127.0.0.1, порт %1";

// The caption is coarser than the description: an unknown host and the three ways of closing share
// one caption and differ only in what is announced, while a refusal keeps the caption the window
// started with.
INSTANTIATE_TEST_SUITE_P(
    EachEvent, ConnectionStatusWindow,
    ::testing::Values(WindowRow{"connected", Target::peer, Then::nothing, {connecting, connected}, true, nullptr},
                      WindowRow{"refused_leaves_the_caption",
                                Target::refusing,
                                Then::nothing,
                                {connecting, "Сервер 127.0.0.1, порт %1, отказал в соединении"},
                                false,
                                u"Нет соединения"},
                      WindowRow{"host_not_found",
                                Target::unknownHost,
                                Then::nothing,
                                {"Идёт соединение с сервером no-such-host.invalid, порт %1",
                                 "Сервер no-such-host.invalid не найден (порт %1)"},
                                false,
                                u"Нет соедиения"},
                      WindowRow{"closed_by_the_server",
                                Target::peer,
                                Then::serverCloses,
                                {connecting, connected, "Сервер 127.0.0.1, порт %1, закрыл соединение"},
                                false,
                                u"Нет соедиения"},
                      WindowRow{"reset_by_the_server",
                                Target::peer,
                                Then::serverResets,
                                {connecting, connected, "Сервер 127.0.0.1, порт %1, сбросил соединение"},
                                false,
                                u"Нет соедиения"},
                      WindowRow{"closed_by_the_client",
                                Target::peer,
                                Then::clientCloses,
                                {connecting, connected, "Соединение с сервером 127.0.0.1, порт %1, закрыто"},
                                false,
                                u"Нет соедиения"}),
    testsupport::rowName);

// Guards against dropping an announcement because its text equals that of the previous failure.
TEST_F(WindowTest, AnnouncesTheSameFailureAgainOnlyAfterAnotherEvent)
{
    // Two refusals in a row: the caption never changes, and each attempt is heard,
    // since "connecting" comes between them.
    RefusingPort refusing;
    ASSERT_NE(refusing.number(), 0);
    const LabelEvents events(form->Label3, QAccessible::DescriptionChanged,
                             [](QLabel* label) { return label->accessibleDescription(); });
    form->Edit1->setText("127.0.0.1");
    form->ServerPort->setText(QString::number(refusing.number()));
    const QString refused = QString("Сервер 127.0.0.1, порт %1, отказал в соединении").arg(refusing.number());
    const QString trying = connecting.arg(refusing.number());
    for (int i = 0; i < 2; ++i) {
        click(form->Button1);
        // Waits for 2 texts after the first click and 4 after the second, so the next click comes
        // only when the previous attempt has been refused.
        ASSERT_TRUE(waitFor([&] { return events.texts().size() >= qsizetype{2} * (i + 1); }));
    }
    EXPECT_EQ(events.texts(), (QStringList{trying, refused, trying, refused}));
    EXPECT_EQ(form->Label3->text(), "Нет соединения");
}

} // namespace
