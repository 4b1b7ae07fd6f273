// The fault matrix: the real window against the real demo server's fault options,
// and against peers in the test where the demo server has no such fault. Every row
// ends with the same proof that the client lives on: a connect click to a sound
// demo server and a list request give the whole tree, with no error box.
//
//   fault                                   expected
//   answers one byte a write (--chunk 1)    tree, houses and route shown as when whole;
//   one byte a read (--chunk 1 --pause-ms)  the log holds every byte that arrived
//   pieces of 97 bytes, 15 ms apart         the same
//   two answers in one write                each dispatched whole, one after the other;
//                                           a request answered alone afterwards shows
//                                           the tree
//   server closes right after an answer     the tree shown, then "Нет соедиения"; a new
//                                           connection answers the next request
//   reset in the middle of an answer        "Нет соедиения", nothing dispatched, no box;
//                                           a new connection gives the tree
//   connection refused                      status unchanged, no box, not connected
//   host that does not resolve (.invalid)   "Нет соедиения", no box
//   a line of one megabyte                  the node holds all of it
//   NUL bytes                               the rest of that read is dropped and the NUL
//                                           ends its line; the answer completes with the
//                                           next read
//   every byte value 0 to 255 in a name     shown by the code page, sent back byte for
//                                           byte in the houses request
//   100,000 tree lines, one too deep        box "Invalid level (2) for item "Bad street"",
//                                           the 60,001 nodes before it kept
//   markup characters in names              shown as characters in the tree, captions,
//                                           house list and error box
//   a line equal to the identifier inside  the answer ends there, the rest starts
//   an answer, at the end of a read         nothing and holds no later answer back
//   the closing identifier never comes      nothing dispatched, no box, the log shows what
//                                           arrived, the window answers the next click
#include "FaultSupport.h"

#include "app/HouseListModel.h"
#include "codepage/Windows1251.h"
#include "log/LogView.h"
#include "tests/common/RefusingPort.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <ostream>
#include <vector>

namespace {

using testsupport::PrintTo;

// What the status shows once connected to 127.0.0.1: the name this machine gives it.
QString connectedStatus()
{
    return QStringLiteral("Соединение с ") + loopbackName();
}
const QString disconnected = QStringLiteral("Нет соедиения");
const QString initialStatus = QStringLiteral("Нет соединения");

const QByteArray listRequest = "123\r\nrct\r\n";

QString decode(const QByteArray& windows1251)
{
    return fromW1251(windows1251);
}

QStringList lines(const QByteArray& answer)
{
    QStringList out = decode(answer).split(QStringLiteral("\r\n"));
    if (!out.isEmpty() && out.back().isEmpty())
        out.pop_back();
    return out;
}

class FaultMatrix : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Records the kind of every error the connection reports, then lets the
        // window's own handler deal with it as always.
        auto handler = form->ClientSocket->OnError;
        form->ClientSocket->OnError = [this, handler](net::TClientSocket& sender, net::TCustomWinSocket& socket,
                                                      net::TErrorEvent event, int& code) {
            errors.push_back(event);
            handler(sender, socket, event, code);
        };
    }

    quint16 soundServerPort()
    {
        if (!sound)
            sound = std::make_unique<SampleServer>();
        return sound->port();
    }

    void connectTo(quint16 port)
    {
        ASSERT_NE(port, 0);
        form->Edit1->setText(QStringLiteral("127.0.0.1"));
        form->ServerPort->setText(QString::number(port));
        click(form->Button1);
        ASSERT_TRUE(waitFor([&] { return form->ClientSocket->Active() && form->Label3->text() == connectedStatus(); }))
            << form->Label3->text().toStdString();
    }

    QStringList houses() const { return houseTexts(*form->ComboBox1); }

    QString log() const { return form->Memo2->toPlainText(); }

    // Once the connection has no attempt under way and every event ready has been
    // handled, nothing more comes of what the test did.
    void settle()
    {
        EXPECT_FALSE(form->ClientSocket->Connecting());
        drainEvents();
    }

    // The client lives on: a new connection to a sound server and a list request give
    // the whole tree, with no box.
    void freshListGivesTree()
    {
        closeReports();
        ASSERT_NO_FATAL_FAILURE(connectTo(soundServerPort()));
        click(form->Button2);
        EXPECT_TRUE(waitFor([&] { return dumpTree(*form->treeModel()) == sampleDirectory().tree; }))
            << "tree after a fresh list request:\n"
            << dumpTree(*form->treeModel()).mid(0, 12).join('\n').toStdString();
        EXPECT_EQ(shownReport(), nullptr);
    }

    std::unique_ptr<SampleServer> sound;
    std::vector<net::TErrorEvent> errors;
};

// --- answers cut into pieces by the demo server -------------------------------------

struct SplitRow {
    const char* name;
    QStringList faults;
};

// Named rows: the test's name says which, and nothing more is printed for it.
class SplitAnswers : public FaultMatrix, public ::testing::WithParamInterface<SplitRow> {};

// List, two streets' houses and a route, each answer in pieces; everything shows as
// a sound server's whole answers would, and the log holds every byte that arrived.
TEST_P(SplitAnswers, ShowEveryAnswerAsWhole)
{
    // A byte a millisecond takes seconds for the tree alone, longer on a busy machine.
    const auto slowWaitFor = [](const std::function<bool()>& condition) { return waitFor(condition, 60'000); };
    const SampleServer demo(GetParam().faults);
    ASSERT_NO_FATAL_FAILURE(connectTo(demo.port()));
    const SampleDirectory& sample = sampleDirectory();

    click(form->Button2);
    ASSERT_TRUE(slowWaitFor([&] { return dumpTree(*form->treeModel()) == sample.tree; }))
        << dumpTree(*form->treeModel()).join('\n').toStdString();

    // Streets with no house named like the houses answer's identifier, "124": where a
    // read ends right after such a house is a row of its own, below.
    const QStringList first{"Московская область", "Подольск", "Советская улица"};
    const QStringList second{"Республика Татарстан", "Казань", "улица Баумана"};
    QByteArray requests[4] = {listRequest};
    int n = 1;
    for (const QStringList& street : {first, second}) {
        ASSERT_NO_FATAL_FAILURE(select(street));
        click(form->Button3);
        EXPECT_EQ(form->Label5->text(), "Дома на " + street[2]);
        ASSERT_TRUE(slowWaitFor([&] { return houses() == sample.houses.value(street.join('/')); }))
            << houses().join(',').toStdString();
        EXPECT_EQ(form->ComboBox1->currentIndex(), 0);
        click(form->Button4);
        requests[n++] = "124\r\nrcth\r\n" + w1251(street.join("\r\n")) + "\r\n";
    }
    requests[n] = w1251(form->Memo1->toPlainText().replace('\n', QStringLiteral("\r\n")));
    const QStringList route = lines(fetchAnswer(soundServerPort(), requests[n]));
    ASSERT_EQ(route.size(), 12);
    click(form->Button5);
    EXPECT_TRUE(slowWaitFor([&] { return form->Label7->text() == "Длина маршрута " + route[10]; }))
        << form->Label7->text().toStdString();

    QByteArray arrived;
    for (const QByteArray& request : requests)
        arrived += fetchAnswer(soundServerPort(), request);
    EXPECT_EQ(withoutBreaks(log()), withoutBreaks(decode(arrived)));
    EXPECT_EQ(shownReport(), nullptr);
    EXPECT_EQ(form->Label3->text(), connectedStatus());

    freshListGivesTree();
}

INSTANTIATE_TEST_SUITE_P(DemoServerFaults, SplitAnswers,
                         ::testing::Values(SplitRow{"OneByteWritesBackToBack", {"--chunk", "1"}},
                                           SplitRow{"OneByteAtATime", {"--chunk", "1", "--pause-ms", "1"}},
                                           SplitRow{"PiecesWithPauses", {"--chunk", "97", "--pause-ms", "15"}}),
                         testsupport::rowName);

// --- the demo server's other faults -------------------------------------------------

// The second answer's start, both "123", ends the first at its closing line: each is
// dispatched whole, and the tree is loaded twice, never with the seam in it.
TEST_F(FaultMatrix, TwoAnswersInOneWriteAreEachDispatchedWhole)
{
    const SampleServer demo({"--two-answers-in-one-write"});
    ASSERT_NO_FATAL_FAILURE(connectTo(demo.port()));
    const QStringList tree = sampleDirectory().tree;
    int loads = 0;
    QObject::connect(form->treeModel(), &QAbstractItemModel::modelReset, form.get(), [&] { ++loads; });

    click(form->Button2);
    click(form->Button2);
    ASSERT_TRUE(waitFor([&] { return loads == 2; })) << loads;
    EXPECT_EQ(dumpTree(*form->treeModel()), tree);
    const QByteArray one = fetchAnswer(soundServerPort(), listRequest);
    EXPECT_EQ(withoutBreaks(log()), withoutBreaks(decode(one + one)));
    EXPECT_TRUE(form->answerId().empty());
    EXPECT_EQ(shownReport(), nullptr);

    // Alone, an answer waits out the server's hold and arrives by itself.
    click(form->Button2);
    EXPECT_TRUE(waitFor([&] { return dumpTree(*form->treeModel()) == tree; }));

    freshListGivesTree();
}

TEST_F(FaultMatrix, ServerClosesRightAfterAnAnswer)
{
    const SampleServer demo({"--close-after-answer"});
    ASSERT_NO_FATAL_FAILURE(connectTo(demo.port()));
    const SampleDirectory& sample = sampleDirectory();

    click(form->Button2);
    ASSERT_TRUE(waitFor([&] { return form->Label3->text() == disconnected; }));
    EXPECT_EQ(dumpTree(*form->treeModel()), sample.tree) << "the answer before the close is shown";
    EXPECT_FALSE(form->ClientSocket->Active());
    EXPECT_EQ(shownReport(), nullptr);

    // The next click goes out on a new connection, which closes after its answer too.
    ASSERT_NO_FATAL_FAILURE(connectTo(demo.port()));
    const QStringList street{"Республика Татарстан", "Казань", "улица Баумана"};
    ASSERT_NO_FATAL_FAILURE(select(street));
    click(form->Button3);
    EXPECT_TRUE(waitFor([&] { return form->Label3->text() == disconnected; }));
    EXPECT_EQ(houses(), sample.houses.value(street.join('/')));
    EXPECT_EQ(shownReport(), nullptr);

    freshListGivesTree();
}

TEST_F(FaultMatrix, ResetInTheMiddleOfAnAnswer)
{
    const SampleServer demo({"--reset-mid-answer"});
    ASSERT_NO_FATAL_FAILURE(connectTo(demo.port()));

    click(form->Button2);
    ASSERT_TRUE(waitFor([&] { return form->Label3->text() == disconnected; }));
    EXPECT_FALSE(form->ClientSocket->Active());
    EXPECT_EQ(errors, std::vector<net::TErrorEvent>{net::eeDisconnect});
    EXPECT_EQ(form->treeModel()->rowCount(), 0) << "half an answer is not dispatched";
    EXPECT_TRUE(log().startsWith("123\nRCT\n")) << log().left(200).toStdString();
    EXPECT_EQ(shownReport(), nullptr);

    freshListGivesTree();
}

// --- connections that never come about ----------------------------------------------

TEST_F(FaultMatrix, ConnectionRefused)
{
    const testsupport::RefusingPort refusing;
    ASSERT_TRUE(refusing.valid());

    form->Edit1->setText(QStringLiteral("127.0.0.1"));
    form->ServerPort->setText(QString::number(refusing.number()));
    click(form->Button1);
    EXPECT_TRUE(waitFor([&] { return !errors.empty(); }));
    settle();
    EXPECT_FALSE(form->ClientSocket->Active());
    EXPECT_EQ(errors, std::vector<net::TErrorEvent>{net::eeConnect});
    EXPECT_EQ(form->Label3->text(), initialStatus);
    EXPECT_EQ(shownReport(), nullptr);

    freshListGivesTree();
}

TEST_F(FaultMatrix, HostThatDoesNotResolve)
{
    form->Edit1->setText(QStringLiteral("no-such-host.invalid"));
    form->ServerPort->setText(QString::number(soundServerPort()));
    click(form->Button1);
    ASSERT_TRUE(waitFor([&] { return form->Label3->text() == disconnected; })) << form->Label3->text().toStdString();
    EXPECT_EQ(errors, std::vector<net::TErrorEvent>{net::eeLookup});
    settle();
    EXPECT_FALSE(form->ClientSocket->Active());
    EXPECT_EQ(shownReport(), nullptr);

    freshListGivesTree();
}

// --- hostile byte streams from a peer in the test ------------------------------------

struct BytesRow {
    const char* name;
    // Written one after another, each once the window has logged the one before.
    std::vector<QByteArray> writes;
    QStringList tree;
    QString box; // the error report's text; empty for none
};

// The bytes of a string literal, NULs included.
template <std::size_t N>
QByteArray literal(const char (&text)[N])
{
    return QByteArray(text, qsizetype(N - 1));
}

QByteArray repeat(const QString& text, int times)
{
    return w1251(text).repeated(times);
}

QByteArray everyByteName()
{
    QByteArray name = "R";
    for (int b = 1; b < 256; ++b)
        if (b != '\r' && b != '\n')
            name += char(b);
    return name;
}

// 100,000 tree lines of regions, settlements and streets, with a street line straight
// under a region at line 60,001.
BytesRow invalidLevels()
{
    BytesRow row{
        "HundredThousandLinesWithAnInvalidLevel", {}, {}, QStringLiteral("Invalid level (2) for item \"Bad street\"")};
    QByteArray answer = "9\r\nRCT\r\n";
    int line = 0;
    for (int k = 0; line < 100'000; ++k) {
        for (int level = 0; level < 3 && line < 100'000; ++level, ++line) {
            static const char* const names[] = {"Region ", "Town ", "Street "};
            if (line == 60'001) {
                answer += "\t\tBad street\r\n";
                continue;
            }
            const QByteArray text = names[level] + QByteArray::number(k);
            answer += QByteArray(level, '\t') + text + "\r\n";
            if (line <= 60'000)
                row.tree << QString(qsizetype{level} * 2, ' ') + QString::fromLatin1(text);
        }
    }
    answer += "9\r\n";
    row.writes = {answer};
    return row;
}

const std::vector<BytesRow>& bytesRows()
{
    static const QString mega(1 << 20, QChar(u'Ж'));
    static const std::vector<BytesRow> rows{
        {"MegabyteLine",
         {"123\r\nRCT\r\n" + w1251("Московская область\r\n\t") + repeat(QStringLiteral("Ж"), 1 << 20) +
          "\r\n\t\tx\r\n123\r\n"},
         // The row shows the start of the name; the tree keeps all of it.
         {"Московская область", "  " + mega.left(qsizetype(cp1251::boundInRow) - 1) + QChar(0x2026), "    x"},
         {}},
        // The NUL ends the line "A", so the next read's first break ends an empty line.
        {"NulBytes",
         {literal("123\r\nRCT\r\nA\0never shown\r\n\tnor this\r\n"), "\r\n\tB\r\n\t\tC\r\n123\r\n"},
         {"A", "", "  B", "    C"},
         {}},
        {"EveryByteValue",
         {"123\r\nRCT\r\n" + everyByteName() + "\r\n\tS\r\n\t\tT\r\n123\r\n" + QByteArray(1, '\0') + "after the NUL"},
         {decode(everyByteName()), "  S", "    T"},
         {}},
        invalidLevels(),
        {"MarkupInNames",
         {w1251("44\r\nRCT\r\n<b>Регион</b>\r\n\t<i>Город</i> &amp; &lt;\r\n\t\t<img src=\"x.png\">улица\r\n44\r\n")},
         {"<b>Регион</b>", "  <i>Город</i> &amp; &lt;", "    <img src=\"x.png\">улица"},
         {}},
    };
    return rows;
}

class HostileBytes : public FaultMatrix, public ::testing::WithParamInterface<BytesRow> {};

TEST_P(HostileBytes, ShowWhatTheRulesMakeOfThem)
{
    const BytesRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    click(form->Button2);
    ASSERT_TRUE(server->waitForReceived(listRequest.size()));
    EXPECT_EQ(server->received(), listRequest);

    QByteArray logged; // what the log must hold: each read is cut at its first NUL
    for (const QByteArray& write : row.writes) {
        const qsizetype before = form->Memo2->characterCount();
        server->send(write);
        logged += write.left(write.indexOf('\0') < 0 ? write.size() : write.indexOf('\0'));
        ASSERT_TRUE(waitFor([&] {
            return withoutBreaks(log()).size() >= withoutBreaks(decode(logged)).size() &&
                   form->Memo2->characterCount() > before;
        }));
    }
    if (row.box.isEmpty()) {
        ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount() > 0; }));
        // Every byte has been logged, so handled: a box would be on screen by now.
        drainEvents();
        EXPECT_EQ(shownReport(), nullptr);
    } else {
        ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
        EXPECT_EQ(shownReport()->text(), row.box);
        EXPECT_EQ(shownReport()->icon(), QMessageBox::Critical);
    }
    EXPECT_EQ(dumpTree(*form->treeModel()), row.tree);
    EXPECT_EQ(withoutBreaks(log()), withoutBreaks(decode(logged)));
    EXPECT_TRUE(form->answerId().empty());

    // The same connection answers the next click.
    closeReports();
    server->clearReceived();
    click(form->Button2);
    ASSERT_TRUE(server->waitForReceived(listRequest.size()));
    server->send(sampleTreeAnswer());
    EXPECT_TRUE(waitFor([&] {
        return form->treeModel()->rowCount() == 2 && dumpTree(*form->treeModel()).value(0) == "Московская область";
    }));

    freshListGivesTree();
}

INSTANTIATE_TEST_SUITE_P(PeerSends, HostileBytes, ::testing::ValuesIn(bytesRows()), testsupport::rowName);

// A name with every byte value but CR and LF goes back to the server exactly as it came.
TEST_F(FaultMatrix, EveryByteValueGoesBackAsItCame)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    server->send("123\r\nRCT\r\n" + everyByteName() + "\r\n\tS\r\n\t\tT\r\n123\r\n");
    ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(select({decode(everyByteName()), "S", "T"}));
    click(form->Button3);
    const QByteArray request = "124\r\nrcth\r\n" + everyByteName() + "\r\nS\r\nT\r\n";
    ASSERT_TRUE(server->waitForReceived(request.size()));
    EXPECT_EQ(server->received(), request);
}

// Server text never turns into markup: not in a caption, the house list or a box.
TEST_F(FaultMatrix, MarkupInServerTextShowsAsCharacters)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    server->send(bytesRows().back().writes.front());
    ASSERT_TRUE(waitFor([&] { return form->treeModel()->rowCount() == 1; }));
    ASSERT_NO_FATAL_FAILURE(select({"<b>Регион</b>", "<i>Город</i> &amp; &lt;", "<img src=\"x.png\">улица"}));
    click(form->Button3);
    EXPECT_EQ(form->Label5->text(), "Дома на <img src=\"x.png\">улица");
    EXPECT_EQ(form->Label5->textFormat(), Qt::PlainText);

    server->send(w1251("124\r\nrcth\r\nr\r\ns\r\nst\r\n<u>1</u>\r\n<br>2&nbsp;\r\n124\r\n"));
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->count() == 2; }));
    EXPECT_EQ(houses(), (QStringList{"<u>1</u>", "<br>2&nbsp;"}));

    server->send("125\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n<font color=red>7</font>\r\n125\r\n");
    ASSERT_TRUE(waitFor([&] { return form->Label7->text() != "Длинна маршрута"; }));
    EXPECT_EQ(form->Label7->text(), "Длина маршрута <font color=red>7</font>");
    EXPECT_EQ(form->Label7->textFormat(), Qt::PlainText);

    server->send("5\r\nRCT\r\nA\r\n\t\t<b>bad</b>\r\n5\r\n");
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), "Invalid level (2) for item \"<b>bad</b>\"");
    EXPECT_EQ(shownReport()->textFormat(), Qt::PlainText);
}

// A line inside an answer that equals its identifier, such as house 124 in the answer
// to request 124, cannot be told from the closing line when a read ends right after
// it: the answer is complete there. This is the protocol's own ambiguity; what follows
// starts nothing, since no keyword line follows it, and holds no later answer back.
TEST_F(FaultMatrix, IdentifierInsideAnAnswerAtTheEndOfARead)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    server->send("124\r\nrcth\r\nr\r\ns\r\nst\r\n1\r\n124\r\n");
    ASSERT_TRUE(waitFor([&] { return form->ComboBox1->count() > 0; }));
    EXPECT_EQ(houses(), QStringList{"1"});
    server->send("5\r\n124\r\n");
    ASSERT_TRUE(waitFor([&] { return form->Memo2->lineCount() >= 11; }));
    EXPECT_EQ(form->answerId(), "") << "the rest of the answer starts nothing";
    server->send("125\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n2 km\r\n125\r\n");
    EXPECT_TRUE(waitFor([&] { return form->Label7->text() == "Длина маршрута 2 km"; }))
        << form->Label7->text().toStdString();
    EXPECT_EQ(shownReport(), nullptr);

    freshListGivesTree();
}

TEST_F(FaultMatrix, ClosingIdentifierNeverComes)
{
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    click(form->Button2);
    ASSERT_TRUE(server->waitForReceived(listRequest.size()));
    server->send("123\r\nRCT\r\nA\r\n\tB\r\n");
    ASSERT_TRUE(waitFor([&] { return form->Memo2->lineCount() >= 4; }));
    // Every byte has been logged, so handled: nothing more comes of them.
    drainEvents();
    EXPECT_EQ(form->treeModel()->rowCount(), 0);
    EXPECT_EQ(shownReport(), nullptr);
    EXPECT_EQ(form->answerId(), "123");
    EXPECT_EQ(log(), "123\nRCT\nA\n\tB\n");

    freshListGivesTree();
}

} // namespace
