#pragma once
// How the window's elements are made to look as designed: the window's face, a
// caption fitted to its designed width, the route editor's help text, the house
// list's drop-down, and an element put in its designed place under its name.
#include <QFont>
#include <QLatin1String>
#include <QString>

class QComboBox;
class QLabel;

namespace elements {

// 8 points at 96 pixels per inch, in the designed face where the system has it,
// otherwise in a face of about its width; every one of them covers Cyrillic.
QFont windowFont();

// Narrows the label's face until its text fits `width`, the width it was designed
// at, but no narrower than three quarters of the normal face.
void condenseToWidth(QLabel* label, int width);

// The route editor's help text: the layout of a route request, one item a line,
// then two empty lines, every line ending in a break.
QString routeHelpText();

// The box's list drops down below it as a plain list, which measures only the rows
// it shows. Before anything creates the list, which takes its scroll bars from the
// style.
void dropDownAsList(QComboBox* box);

// The widget under its object name `name` at its designed geometry.
template <class W>
W* place(W* widget, const char* name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

} // namespace elements
