// Day, dusk and night colours for a bridge that is dark at night: the map and pictures dimmed
// (at night also red-shifted), the lists and windows turned dark with light text. Day is the
// program's own colours, unchanged.
#pragma once

#include <QColor>
#include <QPalette>

class QPainter;
class QRectF;

namespace orvane {

enum class DisplayPalette {
    Day,
    Dusk,
    Night,
};

// The palette the viewer shows now; set by the main window from its menu (and the settings).
extern DisplayPalette g_displayPalette;

const char *displayPaletteName(DisplayPalette palette);     // "day", "dusk", "night"
DisplayPalette displayPaletteFromName(const QString &name); // day for anything else

// A list's or window's colour in the palette: lightness turned over for dusk and night (a light
// band goes dark, dark text light) and, at night, every hue red and dim. Day gives it back.
QColor shadeUiColour(const QColor &day, DisplayPalette palette);
// The program's whole widget palette for dusk and night, made from the day one.
QPalette shadedPalette(const QPalette &day, DisplayPalette palette);

// Dims what was drawn in `rect` (a map, a received picture) for the palette: at dusk to about
// 60 %, at night to a dim red. Nothing at day.
void tintForPalette(QPainter &painter, const QRectF &rect, DisplayPalette palette);

} // namespace orvane
