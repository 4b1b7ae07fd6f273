/*
 * Settles a window's client height first, then places the framed result on each axis separately.
 */
#include "ScreenPlacement.h"

#include <algorithm>

namespace placement {

namespace {

int along(int wanted, int length, int start, int areaLength)
{
    // Without this, std::clamp would get an upper bound below its lower one, which is undefined.
    if (length > areaLength)
        return start;
    return std::clamp(wanted, start, start + areaLength - length);
}

} // namespace

QPoint onScreen(const QRect& wanted, const QRect& available)
{
    return {along(wanted.left(), wanted.width(), available.left(), available.width()),
            along(wanted.top(), wanted.height(), available.top(), available.height())};
}

Placed fit(QPoint wanted, QSize designed, QSize smallest, const QMargins& frame, const QRect& available)
{
    const int frameHeight = frame.top() + frame.bottom();
    const int held = available.height() - frameHeight;
    // The inner min keeps the bounds ordered if smallest exceeds designed. Designed 600, smallest
    // 400: held 500 gives 500, held 300 gives 400.
    const QSize client(designed.width(),
                       std::clamp(held, std::min(smallest.height(), designed.height()), designed.height()));
    const QSize outer = client.grownBy(frame);
    return {onScreen(QRect(wanted, outer), available), client};
}

} // namespace placement
