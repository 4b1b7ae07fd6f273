// Where the log is scrolled to, with no widget: the top that shows the end, scrolling
// by rows, bringing a place into sight, what lies under a point, and the top kept on
// its text when the oldest lines go.
#include "log/LogLayout.h"
#include "log/LogStore.h"
#include "log/LogViewport.h"

#include "tests/common/NamedRow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr int kRowsInSight = 5;
constexpr qsizetype kLines = 20;

// kLines one-row lines "line 0" … "line 19" in a view five and a half rows tall: five
// rows are wholly in sight, so the end shows from line 15.
struct Log {
    explicit Log(qsizetype lines = kLines)
    {
        QFont font;
        font.setPixelSize(13);
        layout.setFont(font);
        layout.setWidth(100000);
        std::string text;
        for (qsizetype i = 0; i < lines; ++i)
            text += "line " + std::to_string(i) + "\r\n";
        store.append(text);
        rowHeight = lines > 0 ? layout.rowHeight({}) : 16;
        sight.setHeight(int(2 * LogViewport::kMargin + rowHeight * (kRowsInSight + 0.5)));
        sight.computeBottom();
    }
    // The y of the middle of the n-th row in sight.
    int rowMiddle(int n) const { return int(LogViewport::kMargin + rowHeight * (n + 0.5)); }

    LogStore store;
    LogLayout layout{store};
    LogViewport sight{store, layout};
    qreal rowHeight = 0;
};

TEST(LogViewportEnd, ShowsTheLastWholeRowsInSight)
{
    Log log;
    EXPECT_EQ(log.sight.bottom(), (LogLayout::Pos{kLines - kRowsInSight, 0}));
    EXPECT_FALSE(log.sight.showsEnd());
    log.sight.setTop(log.sight.bottom());
    EXPECT_TRUE(log.sight.showsEnd());
}

TEST(LogViewportEnd, AShortLogShowsFromItsStart)
{
    Log log(3);
    EXPECT_EQ(log.sight.bottom(), LogLayout::Pos{});
    EXPECT_TRUE(log.sight.showsEnd());
}

TEST(LogViewportEnd, AnEmptyLogHasNothingToScroll)
{
    Log log(0);
    EXPECT_FALSE(log.sight.scrollRows(3));
    EXPECT_FALSE(log.sight.ensureVisible(0));
    EXPECT_EQ(log.sight.positionAt({10, 10}), 0);
    log.sight.setTop({4, 0});
    EXPECT_EQ(log.sight.top(), LogLayout::Pos{});
}

struct ScrollCase {
    const char* name;
    qsizetype fromLine;
    int rows;
    qsizetype wantLine;
};

using testsupport::PrintTo;

class LogViewportScroll : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(LogViewportScroll, MovesTheTopByRowsWithinTheText)
{
    const ScrollCase& c = GetParam();
    Log log;
    log.sight.setTop({c.fromLine, 0});
    EXPECT_TRUE(log.sight.scrollRows(c.rows));
    EXPECT_EQ(log.sight.top(), (LogLayout::Pos{c.wantLine, 0}));
}

INSTANTIATE_TEST_SUITE_P(, LogViewportScroll,
                         ::testing::Values(ScrollCase{"down", 2, 3, 5}, ScrollCase{"up", 9, -4, 5},
                                           ScrollCase{"up_past_the_start_stops_there", 2, -10, 0},
                                           ScrollCase{"down_past_the_end_stops_where_it_shows", 10, 100, 15},
                                           ScrollCase{"no_rows", 7, 0, 7}),
                         testsupport::rowName);

struct SightCase {
    const char* name;
    qsizetype topLine;
    qsizetype line; // brought into sight, at its column 2
    bool wantMoved;
    qsizetype wantTopLine;
};

class LogViewportSight : public ::testing::TestWithParam<SightCase> {};

TEST_P(LogViewportSight, ScrollsAsLittleAsNeeded)
{
    const SightCase& c = GetParam();
    Log log;
    log.sight.setTop({c.topLine, 0});
    EXPECT_EQ(log.sight.ensureVisible(log.store.lineStart(c.line) + 2), c.wantMoved);
    EXPECT_EQ(log.sight.top(), (LogLayout::Pos{c.wantTopLine, 0}));
}

INSTANTIATE_TEST_SUITE_P(, LogViewportSight,
                         ::testing::Values(SightCase{"in_sight_stays", 4, 6, false, 4},
                                           SightCase{"the_last_whole_row_stays", 4, 8, false, 4},
                                           SightCase{"the_half_row_below_scrolls_one_row", 4, 9, true, 5},
                                           SightCase{"above_becomes_the_top", 10, 3, true, 3},
                                           SightCase{"far_below_becomes_the_last_whole_row", 0, 17, true, 13}),
                         testsupport::rowName);

TEST(LogViewportPoints, AreTheNearestCharacter)
{
    Log log;
    log.sight.setTop({4, 0});
    // Left of the text: the row's start; far right: its end.
    EXPECT_EQ(log.sight.positionAt({-20, log.rowMiddle(2)}), log.store.lineStart(6));
    EXPECT_EQ(log.sight.positionAt({5000, log.rowMiddle(0)}), log.store.lineStart(4) + log.store.lineLength(4));
    // Above and below the view: the first and the last row in sight, half one included.
    EXPECT_EQ(log.sight.positionAt({-20, -50}), log.store.lineStart(4));
    EXPECT_EQ(log.sight.positionAt({-20, 5000}), log.store.lineStart(9));
}

TEST(LogViewportPoints, RowsAndLinesInSightHaveTheirPlace)
{
    Log log;
    log.sight.setTop({4, 0});
    const QRect line6 = log.sight.lineRect(6);
    EXPECT_EQ(line6.top(), int(LogViewport::kMargin + 2 * log.rowHeight));
    EXPECT_TRUE(log.sight.lineRect(3).isNull()) << "above the view";
    EXPECT_TRUE(log.sight.lineRect(12).isNull()) << "below the view";
    const QRect c = log.sight.characterRect(log.store.lineStart(6), 7);
    EXPECT_EQ(c.top(), line6.top());
    EXPECT_GT(c.width(), 0);
    EXPECT_TRUE(log.sight.characterRect(log.store.lineStart(1), 7).isNull());
}

TEST(LogViewportDrop, KeepsTheTopOnItsText)
{
    Log log;
    log.sight.setTop({8, 0});
    log.sight.followDrop(5);
    EXPECT_EQ(log.sight.top(), (LogLayout::Pos{3, 0}));
    log.sight.followDrop(4); // the top's own line went
    EXPECT_EQ(log.sight.top(), LogLayout::Pos{});
}

} // namespace
