#include "StatusColour.h"

#include <QEvent>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace statuscolour {

namespace {

const QColor navy(0, 0, 128);
const QColor lightBlue(140, 190, 255);

double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// What shows behind a caption that paints no background of its own: its parent's.
QColor background(const QWidget* caption)
{
    const QWidget* behind =
        caption->autoFillBackground() || !caption->parentWidget() ? caption : caption->parentWidget();
    return behind->palette().color(behind->backgroundRole());
}

// Recolours its caption whenever the palette it inherits changes. Setting the one
// colour sends a palette change of its own, which then finds nothing to do.
class Follower : public QObject {
public:
    explicit Follower(QLabel* caption) : QObject(caption), caption_(caption) { apply(); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == caption_ && event->type() == QEvent::PaletteChange)
            apply();
        return false;
    }

private:
    void apply()
    {
        const QColor colour = on(background(caption_));
        if (caption_->palette().color(QPalette::WindowText) == colour)
            return;
        QPalette palette = caption_->palette();
        palette.setColor(QPalette::WindowText, colour);
        caption_->setPalette(palette);
    }

    QLabel* caption_;
};

} // namespace

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor on(const QColor& background)
{
    return contrast(navy, background) >= contrast(lightBlue, background) ? navy : lightBlue;
}

void follow(QLabel* caption)
{
    // The window draws on the button face; a widget that sets no foreground role of
    // its own then writes in the button's text colour, not in the one set here.
    caption->setForegroundRole(QPalette::WindowText);
    caption->installEventFilter(new Follower(caption));
}

} // namespace statuscolour
