/*
 * Computes where each followed widget stands as the window's size changes. follow() records a
 * widget's geometry and rule, room() derives from these how much height each part can lose, and
 * apply() passes both to placed(). Each placement starts from the recorded design, not from the
 * current geometry, so repeated resizing adds up no error.
 */
#include "GrowingLayout.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

QRect GrowingLayout::placed(const Rule& rule, const QRect& designed, QSize designedSize, QSize size, Room room)
{
    const int extraWidth = std::max(0, size.width() - designedSize.width());
    const int extraHeight = std::max(0, size.height() - designedSize.height());
    const int missing = std::max(0, designedSize.height() - size.height());
    // Two thirds of the height, rounded, to the tree, where a national directory is
    // worked in; a missing height is taken in the same shares, and what one part
    // cannot give the other gives where it can.
    int upper = (extraHeight * 2 + 1) / 3;
    int lower = extraHeight - upper;
    int upperGives = std::min(room.upper, (missing * 2 + 1) / 3);
    const int lowerGives = std::min(room.lower, missing - upperGives);
    // Takes what the lower part could not give. With 10 missing and room for 20 above and 1 below,
    // the first share is 7, the lower part gives 1, and the upper now gives 9.
    upperGives = std::min(room.upper, missing - lowerGives);
    upper -= upperGives;
    lower -= lowerGives;
    // In a window lower than designed, upper is zero or negative here, so the same sum moves the
    // element up.
    const QPoint place = designed.topLeft() + QPoint(rule.right ? extraWidth : 0, rule.down ? upper : 0);
    const int taller = rule.taller == Taller::upper ? upper : rule.taller == Taller::lower ? lower : 0;
    return {place, designed.size() + QSize(rule.wider ? extraWidth : 0, taller)};
}

void GrowingLayout::follow(QWidget* element, Rule rule)
{
    // The pointer is kept without ownership, and apply() uses it unchecked: the widget must
    // outlive the calls to apply().
    elements_.push_back(Element{element, element->geometry(), rule});
}

GrowingLayout::Room GrowingLayout::room() const
{
    Room room;
    bool upperSeen = false, lowerSeen = false;
    for (const Element& e : elements_) {
        if (e.rule.taller == Taller::no)
            continue;
        const int gives = e.rule.shortest > 0 ? std::max(0, e.designed.height() - e.rule.shortest) : 0;
        bool& seen = e.rule.taller == Taller::upper ? upperSeen : lowerSeen;
        int& part = e.rule.taller == Taller::upper ? room.upper : room.lower;
        // The first element sets the value, since the minimum with the initial 0 would stay 0.
        // Elements that can give 40 and 25 leave the part 25.
        part = seen ? std::min(part, gives) : gives;
        seen = true;
    }
    return room;
}

QSize GrowingLayout::smallest() const
{
    const Room r = room();
    return {designedSize_.width(), designedSize_.height() - r.upper - r.lower};
}

void GrowingLayout::apply(QSize size) const
{
    const Room r = room();
    for (const Element& e : elements_) {
        const QRect place = placed(e.rule, e.designed, designedSize_, size, r);
        if (qobject_cast<QLabel*>(e.widget))
            e.widget->move(place.topLeft());
        else
            e.widget->setGeometry(place);
    }
}
