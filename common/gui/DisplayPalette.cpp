#include "DisplayPalette.h"

#include <QPainter>

#include <algorithm>

namespace orvane {

DisplayPalette g_displayPalette = DisplayPalette::Day;

const char *displayPaletteName(DisplayPalette palette)
{
    switch (palette) {
    case DisplayPalette::Dusk:
        return "dusk";
    case DisplayPalette::Night:
        return "night";
    case DisplayPalette::Day:
        break;
    }
    return "day";
}

DisplayPalette displayPaletteFromName(const QString &name)
{
    if (name == QLatin1String("dusk"))
        return DisplayPalette::Dusk;
    if (name == QLatin1String("night"))
        return DisplayPalette::Night;
    return DisplayPalette::Day;
}

QColor shadeUiColour(const QColor &day, DisplayPalette palette)
{
    if (palette == DisplayPalette::Day || !day.isValid())
        return day;
    float h = 0, s = 0, l = 0, a = 1;
    day.getHslF(&h, &s, &l, &a);
    if (palette == DisplayPalette::Dusk)
        return QColor::fromHslF(h, s * 0.7f, 0.12f + (1 - l) * 0.75f, a);
    // Night: red, and nothing brighter than a dim lamp.
    return QColor::fromHslF(0.0f, 0.9f, 0.04f + (1 - l) * 0.45f, a);
}

QPalette shadedPalette(const QPalette &day, DisplayPalette palette)
{
    if (palette == DisplayPalette::Day)
        return day;
    QPalette p = day;
    for (int g = 0; g < QPalette::NColorGroups; ++g)
        for (int r = 0; r < QPalette::NColorRoles; ++r) {
            const auto group = QPalette::ColorGroup(g);
            const auto role = QPalette::ColorRole(r);
            if (role == QPalette::NoRole)
                continue;
            p.setColor(group, role, shadeUiColour(day.color(group, role), palette));
        }
    // The selection stands out from the dark bands it lies on.
    const QColor highlight = palette == DisplayPalette::Night ? QColor(110, 12, 8) : QColor(70, 96, 150);
    const QColor highlightText = palette == DisplayPalette::Night ? QColor(235, 110, 90) : QColor(240, 240, 240);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(g, QPalette::Highlight, highlight);
        p.setColor(g, QPalette::HighlightedText, highlightText);
    }
    return p;
}

void tintForPalette(QPainter &painter, const QRectF &rect, DisplayPalette palette)
{
    if (palette == DisplayPalette::Day)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.fillRect(rect, palette == DisplayPalette::Night ? QColor(110, 30, 22) : QColor(155, 155, 160));
    painter.restore();
}

} // namespace orvane
