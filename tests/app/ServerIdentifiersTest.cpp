// Streams a server may send with the identifiers it picks, through the real window:
// identifiers that are keywords or prefixes of one another, names like keywords echoed
// in a houses answer. What the peer sends, read by read, against what the window shows
// in the end. (A route named ROUTE and prefixes split inside the second: FramingTest;
// a stray line and a late byte around the pause: AnswerNoticeTest.)
#include "Support.h"

#include "log/LogView.h"

#include <QComboBox>
#include <QLabel>

#include <vector>

namespace {

using testsupport::PrintTo;

QByteArray routeAnswer(const QByteArray& id, const QByteArray& length)
{
    return id + "\r\nROUTE\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n" + length + "\r\n" + id + "\r\n";
}

QByteArray housesOf(const QString& street, const QByteArray& houses)
{
    return "124\r\nRCTH\r\n" + w1251(QStringLiteral("Регион\r\nГород\r\n") + street) + "\r\n" + houses + "124\r\n";
}

const QString initialRoute = QStringLiteral("Длинна маршрута");

struct StreamRow {
    const char* name;
    std::vector<QByteArray> reads; // each sent once the window has logged the one before
    QStringList tree;
    QStringList houses;
    QString route;
};

class ServerStream : public WindowTest, public ::testing::WithParamInterface<StreamRow> {};

TEST_P(ServerStream, ShowsWhatTheServerMeant)
{
    const StreamRow& row = GetParam();
    ASSERT_NO_FATAL_FAILURE(connectToServer());
    for (const QByteArray& read : row.reads) {
        const qsizetype lines = form->Memo2->lineCount();
        server->send(read);
        ASSERT_TRUE(waitFor([&] { return form->Memo2->lineCount() > lines; }));
        drainEvents();
    }
    const auto shown = [&] {
        return dumpTree(*form->treeModel()) == row.tree && houseTexts(*form->ComboBox1) == row.houses &&
               form->Label7->text() == row.route;
    };
    EXPECT_TRUE(waitFor(shown)) << "tree: " << dumpTree(*form->treeModel()).join('|').toStdString()
                                << "\nhouses: " << houseTexts(*form->ComboBox1).join('|').toStdString()
                                << "\nroute: " << form->Label7->text().toStdString()
                                << "\nstatus: " << form->statusText().toStdString();
    EXPECT_EQ(form->answerId(), "") << "nothing is left pending";
    EXPECT_EQ(shownReport(), nullptr);
}

const StreamRow kStreamRows[] = {
    // A route whose identifier is a keyword, after any answer in an earlier read.
    {"RouteNamedRouteAfterAnAnswer",
     {routeAnswer("125", "1 km"), routeAnswer("route", "5 km")},
     {},
     {},
     "Длина маршрута 5 km"},
    {"RouteNamedRCTHAfterHouses",
     {housesOf(QStringLiteral("Садовая"), "1\r\n"), routeAnswer("RCTH", "5 km")},
     {},
     {"1"},
     "Длина маршрута 5 km"},
    // The same in one read, and a tree named ROUTE after a houses answer: the closing
    // line is followed by two keyword lines.
    {"RouteNamedRouteAfterAnAnswerInOneRead",
     {routeAnswer("125", "1 km") + routeAnswer("ROUTE", "5 km")},
     {},
     {},
     "Длина маршрута 5 km"},
    {"TreeNamedRouteAfterHousesInOneRead",
     {housesOf(QStringLiteral("Садовая"), "1\r\n") + w1251(QStringLiteral("ROUTE\r\nRCT\r\nАльфа\r\nROUTE\r\n"))},
     {"Альфа"},
     {"1"},
     initialRoute},
    // Identifiers that are prefixes of each other, in one read.
    {"IdentifiersThatArePrefixesInOneRead",
     {w1251(QStringLiteral("1\r\nRCT\r\nАльфа\r\n1\r\n12\r\nRCT\r\nБета\r\n12\r\n"))},
     {"Бета"},
     {},
     initialRoute},
    // The houses of a street named like a keyword, as the server echoes it.
    {"HousesOfAStreetNamedRoute",
     {housesOf(QStringLiteral("Route"), "1\r\n2\r\n3\r\n"), routeAnswer("ROUTE", "2 km")},
     {},
     {"1", "2", "3"},
     "Длина маршрута 2 km"},
    {"HousesOfAStreetNamedRCT",
     {housesOf(QStringLiteral("RCT"), "1\r\n2\r\n"), routeAnswer("125", "2 km")},
     {},
     {"1", "2"},
     "Длина маршрута 2 km"},
    {"HousesOfAStreetNamedrcth",
     {housesOf(QStringLiteral("rcth"), "4\r\n"), routeAnswer("125", "2 km")},
     {},
     {"4"},
     "Длина маршрута 2 km"},
};

INSTANTIATE_TEST_SUITE_P(Framing, ServerStream, ::testing::ValuesIn(kStreamRows), testsupport::rowName);

} // namespace
