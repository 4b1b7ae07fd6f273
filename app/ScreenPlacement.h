#pragma once
// Where a window opens and how high: at its designed place and size where that fits
// the screen's available area; moved the least distance that makes it fit where not;
// lower than designed where the area's height cannot hold the design, down to the
// least height the window can take; at the area's edge where even that does not fit.
// Pure functions of rectangles, in the device-independent pixels Qt gives screens at
// any scale factor.
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace placement {

// The top-left corner for a window of `wanted`'s size wanted at `wanted`'s place, on
// the `available` area. Each axis on its own: along one where the window is longer
// than the area, at the area's start.
QPoint onScreen(const QRect& wanted, const QRect& available);

struct Placed {
    QPoint frameTopLeft; // where the frame's outer corner goes
    QSize client;        // the size of the area inside the frame
};

// A window whose client area was designed at `designed` and may go down to
// `smallest`, in a frame of `frame` around it, wanted with its frame's corner at
// `wanted`: the designed client size where the area's height holds it with the frame,
// as much of it as the height holds where not (never below `smallest`), placed by
// onScreen(). The width is always the designed one.
Placed fit(QPoint wanted, QSize designed, QSize smallest, const QMargins& frame, const QRect& available);

} // namespace placement
