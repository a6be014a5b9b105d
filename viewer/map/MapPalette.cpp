#include "MapPalette.h"

namespace orvane {

QColor MapPalette(int index)
{
    static const QRgb colours[16] = {
        qRgb(192, 192, 192), qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(128, 128, 128),
        qRgb(24, 24, 168),   qRgb(255, 216, 0), qRgb(0, 0, 208),     qRgb(112, 114, 168),
        qRgb(0, 80, 224),    qRgb(0, 208, 0),   qRgb(0, 128, 255),   qRgb(255, 0, 255),
        qRgb(40, 136, 96),   qRgb(255, 40, 0),  qRgb(144, 96, 0),    qRgb(168, 128, 0),
    };
    return QColor(colours[index & 15]);
}

Qt::PenStyle MapLineStyles(int index)
{
    static const Qt::PenStyle styles[4] = {Qt::SolidLine, Qt::DashDotDotLine, Qt::DotLine, Qt::DotLine};
    return styles[index & 3];
}

int LayerColour(int layer)
{
    static const int colours[10] = {6, 8, 10, 12, 14, 6, 15, 6, 11, 15};
    return layer >= 0 && layer < 10 ? colours[layer] : 0;
}

} // namespace orvane
