// The map's colours and line styles: the palette, the pen style of each style index and the
// colour of each layer.
#pragma once

#include <QColor>

#include <cstdint>

namespace orvane {

// Sixteen colours indexed by the low four bits of a record's style byte.
QColor MapPalette(int index);
// Pen style of bits 4-5 of a record's style byte: solid, dash-dot-dot, dot, dot.
Qt::PenStyle MapLineStyles(int index);
// Palette index of a layer's colour (layers 0 to 9).
int LayerColour(int layer);

namespace mapcolour {

constexpr int Sea = 4;
// Overlay colours.
inline QColor regionYellow()
{
    return QColor(240, 240, 0);
}
inline QColor markerCyan()
{
    return QColor(128, 255, 255);
}

} // namespace mapcolour
} // namespace orvane
