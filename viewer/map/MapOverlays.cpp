#include "MapOverlays.h"

#include "Cp1252.h"
#include "MapPalette.h"

#include <QFontMetrics>
#include <QPainter>

namespace orvane {
namespace {

constexpr int RegionCell = 10;
constexpr int HighlightCell = 12;
constexpr int LabelGap = 4; // the title's line starts this far above the anchor, the name's below
constexpr int MaxCapitals = 2 * LabelGap - 1; // capitals this tall leave a pixel between the lines
const int MarkerRadii[] = {4, 12, 24};

QPen cosmeticPen(const QColor &colour, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(QBrush(colour), 1, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

QFont fittedFont(int cellPixels, QFont::Weight weight)
{
    QFont font;
    // "Small Fonts" where it exists; else the sans-serif face the build installs.
    font.setFamilies({QStringLiteral("Small Fonts"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setWeight(weight);
    for (int pixels = cellPixels; pixels > 4; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.height() <= cellPixels && metrics.capHeight() <= MaxCapitals)
            break;
    }
    return font;
}

// Text centred on x with the top of its line at y.
void drawLabel(QPainter &painter, int x, int y, const QString &text)
{
    const QFontMetrics metrics(painter.font());
    painter.drawText(x - metrics.horizontalAdvance(text) / 2, y + metrics.ascent(), text);
}

QPoint toPoint(const PixelPoint &p)
{
    return QPoint(p.x, p.y);
}

} // namespace

MapOverlays::MapOverlays(const MapViewport &viewport, const RegionTable &regions, const OverlayState &state)
    : m_viewport(viewport)
    , m_regions(regions)
    , m_state(state)
{
}

QFont MapOverlays::regionFont()
{
    return fittedFont(RegionCell, QFont::Normal);
}

QFont MapOverlays::highlightFont()
{
    return fittedFont(HighlightCell, QFont::Bold);
}

void MapOverlays::DrawOverlays(QPainter &painter) const
{
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setBrush(Qt::NoBrush);

    const QColor yellow = mapcolour::regionYellow();
    painter.setFont(regionFont());
    painter.setPen(cosmeticPen(yellow));
    for (int k = 1; k <= RegionTable::Regions; ++k)
        if (k != m_state.stationRegion)
            DrawRegion(painter, k);
    // The current region last, so that it lies on top of the boundaries it shares.
    if (m_state.stationRegion >= 1 && m_state.stationRegion <= RegionTable::Regions) {
        painter.setFont(highlightFont());
        painter.setPen(QPen(QBrush(yellow), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        DrawRegion(painter, m_state.stationRegion);
    }

    const QColor cyan = mapcolour::markerCyan();
    const PixelPoint station = m_viewport.Project(m_state.stationLon, m_state.stationLat);
    painter.setPen(cosmeticPen(cyan));
    painter.fillRect(QRect(station.x - 1, station.y - 1, 2, 2), cyan);
    for (int r : MarkerRadii)
        painter.drawEllipse(toPoint(station), r, r);

    if (m_state.chartSelected) {
        PixelPoint q[4];
        const bool rectified = ChartCorners(ChartPart::Whole, q);
        // Dotted when the drawn rectangle is not the chart's own outline.
        if (rectified)
            painter.setPen(cosmeticPen(cyan, Qt::DotLine));
        if (chartCrossesDateLine(m_state.chart)) {
            ChartCorners(ChartPart::WestOfDateLine, q);
            DrawChartOutline(painter, q, ChartPart::WestOfDateLine);
            ChartCorners(ChartPart::EastOfDateLine, q);
            DrawChartOutline(painter, q, ChartPart::EastOfDateLine);
        } else {
            DrawChartOutline(painter, q, ChartPart::Whole);
        }
        if (rectified) {
            // The crosses show where the chart's real corners lie.
            painter.setPen(cosmeticPen(cyan));
            for (int k = 1; k <= 4; ++k) {
                const PixelPoint corner = m_viewport.Project(m_state.chart.lon(k), m_state.chart.lat(k));
                DrawCornerMark(painter, corner.x, corner.y);
            }
        }
    }
    painter.restore();
}

void MapOverlays::DrawRegion(QPainter &painter, int n) const
{
    const RegionRecord region = m_regions.record(n);
    const PixelPoint anchor = m_viewport.Project(region.labelLon, region.labelLat);
    drawLabel(painter, anchor.x, anchor.y - LabelGap, fromCp1252(region.title));
    drawLabel(painter, anchor.x, anchor.y + LabelGap, fromCp1252(region.name));
    for (int line = 0; line <= region.lastLine; ++line) {
        const int count = region.pointCounts[line];
        if (count < 2)
            continue; // a single point is a move without a line
        QPoint points[RegionRecord::MaxPoints];
        for (int i = 0; i < count; ++i)
            points[i] = toPoint(m_viewport.Project(region.lon[line][i], region.lat[line][i]));
        painter.drawPolyline(points, count);
    }
}

bool MapOverlays::ChartCorners(ChartPart part, PixelPoint q[4]) const
{
    ChartQuad corners;
    const bool rectified = adjustChartCorners(m_state.chart, part, &corners);
    for (int k = 0; k < 4; ++k)
        q[k] = m_viewport.Project(corners.lon[k], corners.lat[k]);
    return rectified;
}

void MapOverlays::DrawChartOutline(QPainter &painter, const PixelPoint q[4], ChartPart part)
{
    switch (part) {
    case ChartPart::Whole: {
        const QPoint points[5] = {toPoint(q[0]), toPoint(q[1]), toPoint(q[2]), toPoint(q[3]), toPoint(q[0])};
        painter.drawPolyline(points, 5);
        break;
    }
    case ChartPart::WestOfDateLine: {
        const QPoint points[4] = {toPoint(q[1]), toPoint(q[0]), toPoint(q[3]), toPoint(q[2])};
        painter.drawPolyline(points, 4);
        break;
    }
    case ChartPart::EastOfDateLine: {
        const QPoint points[4] = {toPoint(q[0]), toPoint(q[1]), toPoint(q[2]), toPoint(q[3])};
        painter.drawPolyline(points, 4);
        break;
    }
    }
}

void MapOverlays::DrawCornerMark(QPainter &painter, int x, int y)
{
    // Each diagonal runs from its start to one pixel short of its end; a square cap draws
    // exactly the pixels between the end points given, whichever way a line runs.
    QPen pen = painter.pen();
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLine(x - 6, y - 6, x + 5, y + 5);
    painter.drawLine(x + 6, y - 6, x - 5, y + 5);
}

} // namespace orvane
