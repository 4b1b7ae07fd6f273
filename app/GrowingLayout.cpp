#include "GrowingLayout.h"

#include <QLabel>
#include <QWidget>

#include <algorithm>

QRect GrowingLayout::placed(const Rule& rule, const QRect& designed, QSize designedSize, QSize size)
{
    const int extraWidth = std::max(0, size.width() - designedSize.width());
    const int extraHeight = std::max(0, size.height() - designedSize.height());
    // Two thirds of the height, rounded, to the tree, where a national directory is
    // worked in.
    const int upper = (extraHeight * 2 + 1) / 3;
    const int lower = extraHeight - upper;
    const QPoint place = designed.topLeft() + QPoint(rule.right ? extraWidth : 0, rule.down ? upper : 0);
    const int taller = rule.taller == Taller::upper ? upper : rule.taller == Taller::lower ? lower : 0;
    return {place, designed.size() + QSize(rule.wider ? extraWidth : 0, taller)};
}

void GrowingLayout::follow(QWidget* element, Rule rule)
{
    elements_.push_back(Element{element, element->geometry(), rule});
}

void GrowingLayout::apply(QSize size) const
{
    for (const Element& e : elements_) {
        const QRect place = placed(e.rule, e.designed, designedSize_, size);
        if (qobject_cast<QLabel*>(e.widget))
            e.widget->move(place.topLeft());
        else
            e.widget->setGeometry(place);
    }
}
