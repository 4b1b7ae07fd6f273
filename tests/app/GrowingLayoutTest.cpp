// Where an element of the growing window stands for a window size, with no widget:
// what moves by the extra width or height, what takes it, and how the extra height is
// shared between the upper and the lower part.
#include "app/GrowingLayout.h"
#include "tests/common/NamedRow.h"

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
};

class GrowingLayoutPlace : public ::testing::TestWithParam<PlaceRow> {};

TEST_P(GrowingLayoutPlace, FollowsTheWindowSize)
{
    const PlaceRow& row = GetParam();
    EXPECT_EQ(GrowingLayout::placed(row.rule, kDesigned, kDesignedWindow, row.window), row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rules, GrowingLayoutPlace, ::testing::ValuesIn(kPlaces), testsupport::rowName);

} // namespace
