// Where an element of the growing window stands for a window size, with no widget:
// what moves by the extra width or height, what takes it, how the extra height is
// shared between the upper and the lower part, and how a missing height is taken from
// them as far as each can give it.
#include "app/GrowingLayout.h"
#include "tests/common/NamedRow.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>

// QRect in failure messages as its place and size.
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << ',' << r.y() << ' ' << r.width() << 'x' << r.height();
}

namespace {

using testsupport::PrintTo;
using Taller = GrowingLayout::Taller;

// A window designed at 100 x 100 with one element at (10, 20), 30 x 40.
const QSize kDesignedWindow(100, 100);
const QRect kDesigned(10, 20, 30, 40);

struct PlaceRow {
    const char* name;
    GrowingLayout::Rule rule;
    QSize window;
    QRect expected;
    GrowingLayout::Room room{0, 0};
};

const PlaceRow kPlaces[] = {
    {"at the designed size everything is as designed",
     {.right = true, .down = true, .wider = true, .taller = Taller::upper},
     {100, 100},
     {10, 20, 30, 40}},
    {"below the design in both directions counts as the design",
     {.right = true, .down = true, .wider = true, .taller = Taller::lower},
     {60, 70},
     {10, 20, 30, 40}},
    {"below the design in height only, the width still grows",
     {.right = true, .down = true, .wider = true, .taller = Taller::upper},
     {150, 70},
     {60, 20, 80, 40}},
    {"a fixed element keeps its place and size", {}, {300, 300}, {10, 20, 30, 40}},
    {"right moves by all the extra width", {.right = true}, {150, 160}, {60, 20, 30, 40}},
    {"wider takes all the extra width", {.wider = true}, {150, 160}, {10, 20, 80, 40}},
    {"down moves by the upper part's two thirds", {.down = true}, {100, 130}, {10, 40, 30, 40}},
    {"upper takes two thirds of the extra height", {.taller = Taller::upper}, {100, 130}, {10, 20, 30, 60}},
    {"lower takes the other third", {.taller = Taller::lower}, {100, 130}, {10, 20, 30, 50}},
    {"one extra pixel rounds to the upper part", {.taller = Taller::upper}, {100, 101}, {10, 20, 30, 41}},
    {"one extra pixel leaves the lower part nothing", {.taller = Taller::lower}, {100, 101}, {10, 20, 30, 40}},
    {"two extra pixels: one to the upper part", {.taller = Taller::upper}, {100, 102}, {10, 20, 30, 41}},
    {"two extra pixels: one to the lower part", {.taller = Taller::lower}, {100, 102}, {10, 20, 30, 41}},
    {"an element below the upper part starts where it ends",
     {.down = true, .wider = true, .taller = Taller::lower},
     {150, 104},
     {10, 23, 80, 41}},
    // 30 pixels missing, shared two thirds to one third where both parts have room.
    {"missing height: the upper part gives two thirds",
     {.taller = Taller::upper},
     {100, 70},
     {10, 20, 30, 20},
     {50, 50}},
    {"missing height: the lower part gives one third",
     {.taller = Taller::lower},
     {100, 70},
     {10, 20, 30, 30},
     {50, 50}},
    {"missing height: what is below the upper part moves up with it",
     {.down = true},
     {100, 70},
     {10, 0, 30, 40},
     {50, 50}},
    {"missing height: a fixed element keeps its place and size", {}, {100, 70}, {10, 20, 30, 40}, {50, 50}},
    {"one missing pixel is the upper part's", {.taller = Taller::upper}, {100, 99}, {10, 20, 30, 39}, {50, 50}},
    {"an upper part with little room leaves the rest to the lower",
     {.taller = Taller::lower},
     {100, 70},
     {10, 20, 30, 15},
     {5, 50}},
    {"a lower part with little room leaves the rest to the upper",
     {.taller = Taller::upper},
     {100, 70},
     {10, 20, 30, 14},
     {50, 4}},
    {"more missing than both can give: each gives all it can, the rest counts as the design",
     {.down = true, .taller = Taller::lower},
     {100, 70},
     {10, 15, 30, 36},
     {5, 4}},
    {"missing height and extra width together",
     {.right = true, .down = true, .wider = true},
     {150, 70},
     {60, 0, 80, 40},
     {50, 50}},
};

class GrowingLayoutPlace : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(GrowingLayoutPlace, FollowsTheWindowSize)
{
    const PlaceRow& row = GetParam();
    EXPECT_EQ(GrowingLayout::placed(row.rule, kDesigned, kDesignedWindow, row.window, row.room), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, GrowingLayoutPlace, ::testing::ValuesIn(kPlaces), testsupport::rowName);

// What each part can give is what its least giving element can: every element of the
// part shrinks by the same height.
TEST(GrowingLayoutRoom, IsTheLeastThatAnElementOfThePartCanGive)
{
    QWidget window;
    QWidget tree(&window), editor(&window), log(&window), fixed(&window);
    tree.setGeometry(0, 0, 50, 137);
    editor.setGeometry(60, 0, 50, 209);
    log.setGeometry(0, 150, 110, 81);
    GrowingLayout layout(QSize(120, 240));
    layout.follow(&tree, {.taller = Taller::upper, .shortest = 40});
    layout.follow(&editor, {.taller = Taller::upper, .shortest = 40});
    layout.follow(&log, {.down = true, .taller = Taller::lower, .shortest = 30});
    layout.follow(&fixed, {.down = true});
    EXPECT_EQ(layout.room().upper, 97);
    EXPECT_EQ(layout.room().lower, 51);
    EXPECT_EQ(layout.smallest(), QSize(120, 240 - 97 - 51));

    // Shrunk to it, each is at its shortest and the log has moved up with the tree.
    layout.apply(layout.smallest());
    EXPECT_EQ(tree.height(), 40);
    EXPECT_EQ(editor.height(), 209 - 97);
    EXPECT_EQ(log.geometry(), QRect(0, 150 - 97, 110, 30));
}

TEST(GrowingLayoutRoom, AnElementWithNoShortestKeepsItsPartFromShrinking)
{
    QWidget window;
    QWidget tree(&window), editor(&window);
    tree.setGeometry(0, 0, 50, 137);
    editor.setGeometry(60, 0, 50, 209);
    GrowingLayout layout(QSize(120, 240));
    layout.follow(&tree, {.taller = Taller::upper, .shortest = 40});
    layout.follow(&editor, {.taller = Taller::upper});
    EXPECT_EQ(layout.room().upper, 0);
    EXPECT_EQ(layout.room().lower, 0);
    EXPECT_EQ(layout.smallest(), QSize(120, 240));
}

} // namespace
