#include "WindowElements.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QProxyStyle>

namespace elements {

namespace {

// The house list drops down below the box, as a plain list. The menu-like popup of
// some styles measures every item each time it opens, which for a street of 100,000
// houses takes most of a second; the list measures only the rows it shows.
class DropDownListStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

// 8 points at 96 pixels per inch. The designed face where the system has it. The
// captions were laid out for its narrow letters, and the usual sans face of a Linux
// desktop is about a sixth wider, so that longer captions would run under the
// buttons beside them: a condensed face of the same height comes next, and the
// system's sans face last. All of them cover Cyrillic.
QFont windowFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    for (const char* family : {"MS Sans Serif", "Microsoft Sans Serif", "DejaVu Sans Condensed"}) {
        if (QFontDatabase::hasFamily(QLatin1String(family))) {
            font = QFont(QLatin1String(family));
            break;
        }
    }
    font.setPixelSize(11);
    return font;
}

// Narrows the label's face until its text fits `width`, the width it was designed
// at, but no narrower than three quarters of the normal face: where the face at hand
// is wider than the designed one, a caption would otherwise run under its neighbour.
void condenseToWidth(QLabel* label, int width)
{
    QFont font = label->font();
    int stretch = font.stretch() > 0 ? font.stretch() : int(QFont::Unstretched);
    while (label->sizeHint().width() > width && stretch > QFont::Condensed) {
        font.setStretch(--stretch);
        label->setFont(font);
    }
    label->adjustSize();
}

// The route editor's help text: the layout of a route request, one item a line,
// then two empty lines. Every line ends in a break, so that sending it gives each of
// the 13 lines followed by CR LF.
QString routeHelpText()
{
    const char16_t* const lines[] = {
        u"Формат запроса",
        u"ID",
        u"route",
        u"регион 1 объекта",
        u"населенный пункт 1 объекта",
        u"улица 1 объекта",
        u"дом 1 объекта",
        u"регион 2 объекта",
        u"населенный пункт 2 объекта",
        u"улица 2 объекта",
        u"дом 2 объекта",
        u"",
        u"",
    };
    QString text;
    for (const char16_t* line : lines)
        text += QString::fromUtf16(line) + QLatin1Char('\n');
    return text;
}

void dropDownAsList(QComboBox* box)
{
    auto* style = new DropDownListStyle;
    style->setParent(box);
    box->setStyle(style);
}

} // namespace elements
