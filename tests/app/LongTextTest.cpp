// Server text longer than its place on screen shows: every place that shows one text
// in one piece, at its bound and one character over it, shows at most the bound with
// "…" where it was cut, and every request still carries the whole text as it came.
#include "Support.h"

#include "app/RouteEditor.h"
#include "codepage/Windows1251.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include <ostream>

namespace {

enum class Place { TreeRow, HousesCaption, HouseRow, RouteLength, ErrorBox, RouteEditor };

struct LongText {
    const char* name;
    Place place;
    std::size_t length; // of the server's text
};

using testsupport::PrintTo;

// A text of `length` Windows-1251 bytes whose last one differs, so that a cut shows.
QByteArray serverText(std::size_t length)
{
    return QByteArray(qsizetype(length) - 1, '\xC6') + 'Z';
}

// What a place of `bound` characters shows of `text`: all of it, or its start and "…".
QString shownOf(const QByteArray& text, std::size_t bound)
{
    const QString whole = fromW1251(text);
    return std::size_t(whole.size()) <= bound ? whole : whole.left(qsizetype(bound) - 1) + QChar(0x2026);
}

const QByteArray region = "R", settlement = "S";

class LongTextShown : public WindowTest, public ::testing::WithParamInterface<LongText> {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        connectToServer();
    }
    // Loads a tree of one street and asks for its houses, answered by `houses`.
    void askFor(const QByteArray& street, const QByteArray& houses)
    {
        loadTree("1\r\nRCT\r\n" + region + "\r\n\t" + settlement + "\r\n\t\t" + street + "\r\n1\r\n");
        form->TreeView1->setCurrentIndex(streetIndex());
        const qsizetype before = server->received().size();
        click(form->Button3);
        const QByteArray request = "124\r\nrcth\r\n" + region + "\r\n" + settlement + "\r\n" + street + "\r\n";
        ASSERT_TRUE(server->waitForReceived(before + request.size()));
        EXPECT_EQ(server->received().mid(before), request);
        answer("8\r\nRCTH\r\na\r\nb\r\nc\r\n" + houses + "\r\n8\r\n", [&] { return form->ComboBox1->count() == 1; });
    }
    QModelIndex streetIndex() const
    {
        const AddressTreeModel& m = *form->treeModel();
        return m.index(0, 0, m.index(0, 0, m.index(0, 0)));
    }
    // Adds the address to a fresh route editor and sends it: the bytes must be whole.
    void expectWholeRoute(const QByteArray& street, const QByteArray& house)
    {
        click(form->Button4);
        server->clearReceived();
        click(form->Button5);
        const QByteArray route =
            "125\r\nroute\r\n" + region + "\r\n" + settlement + "\r\n" + street + "\r\n" + house + "\r\n";
        ASSERT_TRUE(server->waitForReceived(route.size()));
        EXPECT_EQ(server->received(), route);
    }
};

TEST_P(LongTextShown, AtMostItsBoundAndTheRequestsWhole)
{
    const LongText& row = GetParam();
    const QByteArray text = serverText(row.length);
    switch (row.place) {
    case Place::TreeRow:
        askFor(text, "1");
        EXPECT_EQ(streetIndex().data().toString(), shownOf(text, cp1251::boundInRow));
        expectWholeRoute(text, "1");
        break;
    case Place::HousesCaption:
        askFor(text, "1");
        EXPECT_EQ(form->Label5->text(), "Дома на " + shownOf(text, cp1251::boundInBox));
        break;
    case Place::HouseRow:
        askFor("U", text);
        EXPECT_EQ(form->ComboBox1->currentText(), shownOf(text, cp1251::boundInRow));
        expectWholeRoute("U", text);
        break;
    case Place::RouteLength:
        answer("5\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + text + "\r\n5\r\n",
               [&] { return form->Label7->text() != "Длинна маршрута"; });
        // The caption as a whole is what is bounded.
        EXPECT_EQ(form->Label7->text(), shownOf(w1251(QStringLiteral("Длина маршрута ")) + text, cp1251::boundInBox));
        break;
    case Place::ErrorBox: {
        // The whole error is the bound's length at the first row: the node's text is
        // cut inside the quotation marks, which stay.
        server->send("5\r\nRCT\r\nA\r\n\t\t" + text + "\r\n5\r\n");
        ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
        const QString prefix = "Invalid level (2) for item \"";
        EXPECT_EQ(shownReport()->text(),
                  prefix + shownOf(text, cp1251::boundInBox - std::size_t(prefix.size()) - 1) + "\"");
        break;
    }
    case Place::RouteEditor: {
        askFor(text, "1");
        if (RouteEditor::fits(text.toStdString())) {
            expectWholeRoute(text, "1");
            break;
        }
        click(form->Button4);
        ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
        EXPECT_EQ(shownReport()->text(), "Строка длиннее 4096 знаков в запрос маршрута не добавлена.");
        // Started afresh as the click would have done, with no address.
        EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n");
        break;
    }
    }
}

constexpr std::size_t errorFrame = 29; // Invalid level (2) for item "..."

INSTANTIATE_TEST_SUITE_P(
    EachPlace, LongTextShown,
    ::testing::Values(LongText{"TreeRowAtBound", Place::TreeRow, cp1251::boundInRow},
                      LongText{"TreeRowOver", Place::TreeRow, cp1251::boundInRow + 1},
                      LongText{"HousesCaptionAtBound", Place::HousesCaption, cp1251::boundInBox},
                      LongText{"HousesCaptionOver", Place::HousesCaption, cp1251::boundInBox + 1},
                      LongText{"HouseRowAtBound", Place::HouseRow, cp1251::boundInRow},
                      LongText{"HouseRowOver", Place::HouseRow, cp1251::boundInRow + 1},
                      LongText{"RouteLengthAtBound", Place::RouteLength, cp1251::boundInBox},
                      LongText{"RouteLengthOver", Place::RouteLength, cp1251::boundInBox + 1},
                      LongText{"ErrorBoxAtBound", Place::ErrorBox, cp1251::boundInBox - errorFrame},
                      LongText{"ErrorBoxOver", Place::ErrorBox, cp1251::boundInBox - errorFrame + 1},
                      LongText{"ErrorBoxOfAMebibyte", Place::ErrorBox, std::size_t(1) << 20},
                      LongText{"RouteEditorAtBound", Place::RouteEditor, RouteEditor::longestLine},
                      LongText{"RouteEditorOver", Place::RouteEditor, RouteEditor::longestLine + 1}),
    testsupport::rowName);

// A paste holding a line the editor cannot lay out is refused whole, with the reason;
// one at the bound goes in.
class RoutePaste : public WindowTest, public ::testing::WithParamInterface<LongText> {};

TEST_P(RoutePaste, TakesNoLineItCannotShow)
{
    const QString line(qsizetype(GetParam().length), QLatin1Char('x'));
    const bool fits = GetParam().length <= RouteEditor::longestLine;
    QApplication::clipboard()->setText("125\nroute\n" + line + "\n");
    form->Memo1->clear();
    form->Memo1->paste();
    if (fits) {
        EXPECT_EQ(form->Memo1->toPlainText(), "125\nroute\n" + line + "\n");
        EXPECT_EQ(shownReport(), nullptr);
        return;
    }
    EXPECT_EQ(form->Memo1->toPlainText(), "");
    ASSERT_TRUE(waitFor([] { return shownReport() != nullptr; }));
    EXPECT_EQ(shownReport()->text(), "Строка длиннее 4096 знаков в запрос маршрута не добавлена.");
}

INSTANTIATE_TEST_SUITE_P(Paste, RoutePaste,
                         ::testing::Values(LongText{"AtBound", Place::RouteEditor, RouteEditor::longestLine},
                                           LongText{"Over", Place::RouteEditor, RouteEditor::longestLine + 1}),
                         testsupport::rowName);

} // namespace
