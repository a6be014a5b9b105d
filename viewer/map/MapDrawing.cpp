#include "MapDrawing.h"

#include "MapPalette.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstdlib>

namespace orvane {
namespace {

constexpr std::uint8_t FlagCrossHatch = 0x04;
constexpr std::uint8_t FlagDiagonalHatch = 0x08;
constexpr std::uint8_t FlagOutline = 0x10;
constexpr int MinFigurePixels = 4; // records smaller than 4 x 4 pixels are not drawn

} // namespace

MapDrawing::MapDrawing(const MapViewport &viewport, std::shared_ptr<const MapGeometry> geometry, double ratio)
    : m_viewport(viewport)
    , m_device(viewport.deviceViewport(ratio))
    , m_geometry(geometry ? std::move(geometry) : std::make_shared<const MapGeometry>())
    , m_ratio(ratio > 0.0 ? ratio : 1.0)
    , m_inverseScale(1.0 / viewport.scale())
    , m_inverseScaleY(1.0 / viewport.scaleY())
{
}

MapDrawing::MapDrawing(const MapViewport &viewport, const WorldMapData &data, double ratio)
    : MapDrawing(viewport, std::make_shared<const MapGeometry>(data), ratio)
{
}

void MapDrawing::FillSea(QPainter &painter, const QRect &client) const
{
    painter.fillRect(client, MapPalette(mapcolour::Sea));
}

int MapDrawing::nextLayer(int layer) const
{
    for (int i = std::max(layer + 1, 0); i < Layers; ++i)
        if (m_geometry->listed(i))
            return i;
    return -1;
}

// One pixel wide at any zoom (one viewport pixel: `ratio` device pixels, so that dots and
// dashes, which Qt measures in pen widths, keep their spacing too), its last pixel left out as
// a line of the platform's own drawing leaves it.
QPen MapDrawing::recordPen(const QColor &colour, Qt::PenStyle style) const
{
    QPen pen(QBrush(colour), m_ratio == 1.0 ? 1 : m_ratio, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

bool MapDrawing::prepare(const MapGeometry::Record &r)
{
    // The size test in the viewport's pixels, whatever the device's: the same records at
    // every ratio.
    const int x1 = m_viewport.projectUnitsX(r.west, m_inverseScale);
    const int x2 = m_viewport.projectUnitsX(r.east, m_inverseScale);
    const int y1 = m_viewport.projectUnitsY(r.north, m_inverseScaleY);
    const int y2 = m_viewport.projectUnitsY(r.south, m_inverseScaleY);
    if (std::abs(x2 - x1) < MinFigurePixels && std::abs(y2 - y1) < MinFigurePixels)
        return false;
    m_device.projectUnits(m_geometry->lon() + r.first, m_geometry->lat() + r.first, r.count, m_projected);
    if (m_stats)
        m_stats->pointsDecoded += r.count;
    m_count = r.count;
    return true;
}

int MapDrawing::dropRepeatedPoints(int count)
{
    if (!m_dropRepeated || count == 0)
        return count;
    int kept = 1;
    for (int i = 1; i < count; ++i)
        if (m_projected[i] != m_projected[kept - 1])
            m_projected[kept++] = m_projected[i];
    return kept;
}

void MapDrawing::DrawBaseLayer(QPainter &painter)
{
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QColor sea = MapPalette(mapcolour::Sea);
    const QPen pen = recordPen(sea, Qt::SolidLine);
    for (const MapGeometry::Record &r : m_geometry->records(MapGeometry::BaseLayer))
        if (prepare(r))
            FillArea(painter, m_count, 0, pen, sea);
}

void MapDrawing::DrawLayer(QPainter &painter, int layer)
{
    if (layer < 0 || layer >= Layers || !m_geometry->listed(layer))
        return;
    painter.setBackgroundMode(Qt::TransparentMode);
    // Layers up to 5 and layer 7 have one colour; the others take each record's own.
    const bool layerColoured = layer <= 5 || layer == 7;
    for (const MapGeometry::Record &r : m_geometry->records(layer)) {
        if (!prepare(r))
            continue;
        const QColor colour = MapPalette(layerColoured ? LayerColour(layer) : r.style & 15);
        Qt::PenStyle style = MapLineStyles((r.style >> 4) & 3);
        if (r.flags & worldmap::FlagArea) {
            // Land and inland waters are never hatched or outlined.
            FillArea(painter, m_count, layer > 5 ? r.flags : 0, recordPen(colour, style), colour);
        } else {
            if (layer <= 5)
                style = Qt::SolidLine;
            DrawLine(painter, m_count, recordPen(colour, style));
        }
    }
}

void MapDrawing::FillArea(QPainter &painter, int count, std::uint8_t areaFlags, const QPen &pen, const QColor &colour)
{
    const QPen outline = areaFlags & FlagOutline ? pen : QPen(Qt::NoPen);
    if (outline.style() == Qt::NoPen || outline.style() == Qt::SolidLine)
        count = dropRepeatedPoints(count);
    QBrush brush(colour);
    if (areaFlags & (FlagCrossHatch | FlagDiagonalHatch)) {
        brush.setStyle(areaFlags & FlagCrossHatch ? Qt::DiagCrossPattern : Qt::FDiagPattern);
        if (m_ratio != 1.0)
            brush.setTransform(QTransform::fromScale(m_ratio, m_ratio)); // the hatch's own pitch
        painter.setBackgroundMode(Qt::TransparentMode); // the gaps show what lies below
    }
    painter.setBrush(brush);
    painter.setPen(outline);
    painter.drawPolygon(m_projected, count, Qt::OddEvenFill);
    emitFigure(true, outline, brush, count);
}

void MapDrawing::DrawLine(QPainter &painter, int count, const QPen &pen)
{
    if (pen.style() == Qt::SolidLine)
        count = dropRepeatedPoints(count);
    painter.setPen(pen);
    painter.drawPolyline(m_projected, count);
    emitFigure(false, pen, QBrush(), count);
}

void MapDrawing::emitFigure(bool area, const QPen &pen, const QBrush &brush, int count)
{
    if (m_stats) {
        ++m_stats->recordsDrawn;
        m_stats->pointsDrawn += count;
    }
    if (m_sink)
        m_sink(MapFigure{area, pen, brush, m_projected, count});
}

} // namespace orvane
