#pragma once
// The colour of the connection status caption: the designed navy where the window's
// background is light, a light blue where it is dark, so that it reads at a contrast
// of at least 4.5 : 1 on either, and follows the palette while the program runs.
#include <QColor>

class QLabel;

namespace statuscolour {

// The WCAG contrast ratio of two colours, from 1 (the same) to 21 (black on white).
double contrast(const QColor& a, const QColor& b);

// Navy or light blue, whichever reads better on `background`.
QColor on(const QColor& background);

// Gives the caption its colour on its background now and after every palette change.
void follow(QLabel* caption);

} // namespace statuscolour
