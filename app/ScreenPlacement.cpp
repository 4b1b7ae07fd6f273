#include "ScreenPlacement.h"

#include <algorithm>

namespace placement {

namespace {

int along(int wanted, int length, int start, int areaLength)
{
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

} // namespace placement
