#pragma once
// How the elements follow a window whose size differs from its design. Grown past
// it, each element keeps its designed place or moves right or down with the extra
// room, and keeps its designed size or takes extra width or height. Lower than the
// design (a screen too low for it), the elements that take extra height give up
// height first, each down to its shortest, and what lies below them moves up with
// them, so nothing overlaps; the window is never lower than that, nor narrower than
// designed. At the designed size every element is where it was designed to be.
#include <QRect>
#include <QSize>

#include <vector>

class QWidget;

class GrowingLayout {
public:
    // Which part of the extra height an element takes: two thirds of it, rounded, go
    // to the upper part of the window, the rest to the lower. A missing height is
    // shared the same way, as far as each part can give it.
    enum class Taller { no, upper, lower };
    struct Rule {
        bool right = false; // moves right by all the extra width
        bool down = false;  // moves down by the extra height of the upper part
        bool wider = false; // takes all the extra width
        Taller taller = Taller::no;
        // The least height an element that is taller takes in a window lower than
        // designed; 0 keeps its designed height.
        int shortest = 0;
    };
    // The height each part can give up: the least that any element of it can.
    struct Room {
        int upper = 0;
        int lower = 0;
    };

    // Where an element designed at `designed`, in a window designed at `designedSize`,
    // stands in a window of `size`. A width below the design counts as the design; a
    // height below it is taken from the parts as far as `room` lets, the rest
    // counting as the design.
    static QRect placed(const Rule& rule, const QRect& designed, QSize designedSize, QSize size, Room room);
    // The same with no room: a height below the design counts as the design.
    static QRect placed(const Rule& rule, const QRect& designed, QSize designedSize, QSize size)
    {
        return placed(rule, designed, designedSize, size, Room{0, 0});
    }

    explicit GrowingLayout(QSize designedSize) : designedSize_(designedSize) {}

    // The element's geometry now is its designed one. A label keeps the size of its
    // text: only its place follows.
    void follow(QWidget* element, Rule rule);
    // Places every element that follows for a window of `size`.
    void apply(QSize size) const;

    Room room() const;
    // The smallest window in which nothing overlaps: the designed width, the designed
    // height less what both parts can give up.
    QSize smallest() const;

private:
    struct Element {
        QWidget* widget;
        QRect designed;
        Rule rule;
    };
    std::vector<Element> elements_;
    QSize designedSize_;
};
