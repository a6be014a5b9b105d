#include "MapDrawing.h"

#include "MapPalette.h"

#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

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
const QPen &MapDrawing::recordPen(int colour, Qt::PenStyle style)
{
    const int s = std::clamp(int(style), int(Qt::SolidLine), int(Qt::DashDotDotLine));
    QPen &pen = m_pens[colour & 15][s];
    if (!(m_madePens[colour & 15] & (1u << s))) {
        m_madePens[colour & 15] |= 1u << s;
        pen = QPen(solidBrush(colour), m_ratio == 1.0 ? 1 : m_ratio, Qt::PenStyle(s), Qt::FlatCap, Qt::MiterJoin);
        pen.setCosmetic(true);
    }
    return pen;
}

const QBrush &MapDrawing::solidBrush(int colour)
{
    QBrush &brush = m_brushes[colour & 15]; // none yet: NoBrush
    if (brush.style() == Qt::NoBrush)
        brush = QBrush(MapPalette(colour & 15));
    return brush;
}

MapDrawing::RecordRange MapDrawing::recordsInView(int layer) const
{
    // The view's rows and two more each side as latitudes, with a minute to spare: whatever
    // lies wholly beyond them is not looked at. The exact test per record follows in prepare.
    const double scaleY = m_viewport.scaleY(), offsetY = m_viewport.offsetY();
    const double north = ((-2 - m_viewport.centerY()) * scaleY - offsetY - 1) * 1000;
    const double south = ((m_viewport.height() + 2 - m_viewport.centerY()) * scaleY - offsetY + 1) * 1000;
    const auto units = [](double v) {
        return std::int32_t(std::clamp(v, double(std::numeric_limits<std::int32_t>::min()),
                                       double(std::numeric_limits<std::int32_t>::max())));
    };
    const std::vector<MapGeometry::Record> &all = m_geometry->records(layer);
    const MapGeometry::Span span = m_geometry->recordsBetween(layer, units(std::floor(north)), units(std::ceil(south)));
    return {all.data() + span.first, all.data() + span.last};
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
    // A record whose bounds lie wholly beside the view draws no pixel of it (the projection
    // keeps the order of positions, so its points lie within its projected bounds): it is not
    // projected at all. A pixel to spare for the pen.
    if (std::max(x1, x2) < -1 || std::min(x1, x2) > m_viewport.width() || std::max(y1, y2) < -1
        || std::min(y1, y2) > m_viewport.height())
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
    // Without a branch per point: every point is written, and the count moves on only past one
    // that differs from the last kept. Zoomed out, about half of the points repeat, in no
    // pattern a branch predictor could learn.
    static_assert(sizeof(QPoint) == sizeof(std::uint64_t), "a point compared as one word");
    const auto word = [this](int i) {
        std::uint64_t v;
        std::memcpy(&v, &m_projected[i], sizeof v);
        return v;
    };
    std::uint64_t last = word(0);
    int kept = 1;
    for (int i = 1; i < count; ++i) {
        const std::uint64_t v = word(i);
        std::memcpy(static_cast<void *>(&m_projected[kept]), &v, sizeof v);
        kept += v != last;
        last = v;
    }
    return kept;
}

void MapDrawing::DrawBaseLayer(QPainter &painter)
{
    painter.setBackgroundMode(Qt::OpaqueMode);
    const QPen &pen = recordPen(mapcolour::Sea, Qt::SolidLine);
    for (const MapGeometry::Record &r : recordsInView(MapGeometry::BaseLayer))
        if (prepare(r))
            FillArea(painter, m_count, 0, pen, mapcolour::Sea);
}

void MapDrawing::DrawLayer(QPainter &painter, int layer)
{
    if (layer < 0 || layer >= Layers || !m_geometry->listed(layer))
        return;
    painter.setBackgroundMode(Qt::TransparentMode);
    // Layers up to 5 and layer 7 have one colour; the others take each record's own.
    const bool layerColoured = layer <= 5 || layer == 7;
    for (const MapGeometry::Record &r : recordsInView(layer)) {
        if (!prepare(r))
            continue;
        const int colour = layerColoured ? LayerColour(layer) : r.style & 15;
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

void MapDrawing::FillArea(QPainter &painter, int count, std::uint8_t areaFlags, const QPen &pen, int colour)
{
    static const QPen noPen(Qt::NoPen);
    const QPen &outline = areaFlags & FlagOutline ? pen : noPen;
    if (outline.style() == Qt::NoPen || outline.style() == Qt::SolidLine)
        count = dropRepeatedPoints(count);
    if (areaFlags & (FlagCrossHatch | FlagDiagonalHatch)) {
        QBrush brush(MapPalette(colour & 15));
        brush.setStyle(areaFlags & FlagCrossHatch ? Qt::DiagCrossPattern : Qt::FDiagPattern);
        if (m_ratio != 1.0)
            brush.setTransform(QTransform::fromScale(m_ratio, m_ratio)); // the hatch's own pitch
        painter.setBackgroundMode(Qt::TransparentMode);                  // the gaps show what lies below
        painter.setBrush(brush);
        painter.setPen(outline);
        painter.drawPolygon(m_projected, count, Qt::OddEvenFill);
        emitFigure(true, outline, brush, count);
        return;
    }
    const QBrush &brush = solidBrush(colour);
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
