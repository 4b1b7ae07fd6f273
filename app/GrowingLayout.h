#pragma once
// How the elements follow a window that grows past its designed size: each keeps its
// designed place or moves right or down with the extra room, and keeps its designed
// size or takes extra width or height. The window never shrinks below its design,
// where every element is where it was designed to be.
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

class GrowingLayout {
public:
    // Which part of the extra height an element takes: two thirds of it, rounded, go
    // to the upper part of the window, the rest to the lower.
    enum class Taller { no, upper, lower };
    struct Rule {
        bool right = false; // moves right by all the extra width
        bool down = false;  // moves down by the extra height of the upper part
        bool wider = false; // takes all the extra width
        Taller taller = Taller::no;
    };

    // Where an element designed at `designed`, in a window designed at `designedSize`,
    // stands in a window of `size`; a size below the design in either direction
    // counts as the design in it.
    static QRect placed(const Rule& rule, const QRect& designed, QSize designedSize, QSize size);

    explicit GrowingLayout(QSize designedSize) : designedSize_(designedSize) {}

    // The element's geometry now is its designed one. A label keeps the size of its
    // text: only its place follows.
    void follow(QWidget* element, Rule rule);
    // Places every element that follows for a window of `size`.
    void apply(QSize size) const;

private:
    struct Element {
        QWidget* widget;
        QRect designed;
        Rule rule;
    };
    std::vector<Element> elements_;
    QSize designedSize_;
};
