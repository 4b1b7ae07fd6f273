#pragma once
// Where a window opens: at its designed place where that fits the screen's available
// area, moved the least distance that makes it fit where not, and at the area's edge
// where even the window's size does not fit. A pure function of rectangles, in the
// device-independent pixels Qt gives screens at any scale factor.
#include <QPoint>
#include <QRect>

namespace placement {

// The top-left corner for a window of `wanted`'s size (its minimum: the window never
// shrinks below it) wanted at `wanted`'s place, on the `available` area. Each axis on
// its own: along one where the window is longer than the area, at the area's start.
QPoint onScreen(const QRect& wanted, const QRect& available);

} // namespace placement
