#include "MapOverlays.h"

#include "Cp1252.h"
#include "MapPalette.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr int RegionCell = 10;
constexpr int HighlightCell = 12;
constexpr int LabelGap = 4;                   // the title's line starts this far above the anchor, the name's below
constexpr int MaxCapitals = 2 * LabelGap - 1; // capitals this tall leave a pixel between the lines
const int MarkerRadii[] = {4, 12, 24};

QFont labelFont(QFont::Weight weight)
{
    // "Small Fonts" where it exists; else the sans-serif face the build installs. The face is
    // looked up once: asking for a missing family first costs a fontconfig search every time.
    // Looked up in the installed families: hasFamily asks fontconfig for an alias of each name.
    static const QStringList families = [] {
        const QStringList wanted = {QStringLiteral("Small Fonts"), QStringLiteral("Liberation Sans"),
                                    QStringLiteral("DejaVu Sans")};
        const QStringList installed = QFontDatabase::families();
        for (const QString &family : wanted)
            if (installed.contains(family, Qt::CaseInsensitive))
                return QStringList{family};
        return wanted;
    }();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setStyleStrategy(QFont::NoAntialias);
    font.setWeight(weight);
    return font;
}

int fittedPixels(int cellPixels, QFont::Weight weight)
{
    QFont font = labelFont(weight);
    int pixels = cellPixels;
    for (; pixels > 4; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.height() <= cellPixels && metrics.capHeight() <= MaxCapitals)
            break;
    }
    return pixels;
}

QPoint toPoint(const PixelPoint &p)
{
    return QPoint(p.x, p.y);
}

} // namespace

MapOverlays::MapOverlays(const MapViewport &viewport, const RegionTable &regions, const OverlayState &state,
                         double ratio)
    : m_viewport(viewport.deviceViewport(ratio))
    , m_ratio(ratio > 0.0 ? ratio : 1.0)
    , m_regions(regions)
    , m_state(state)
{
}

// A cosmetic pen `width` viewport pixels wide.
QPen MapOverlays::pen(const QColor &colour, double width, Qt::PenStyle style) const
{
    QPen pen(QBrush(colour), m_ratio == 1.0 ? width : width * m_ratio, style, Qt::FlatCap, Qt::MiterJoin);
    pen.setCosmetic(true);
    return pen;
}

// Text centred on x with the top of its line at y (device pixels), in the painter's font at
// its size in viewport pixels.
void MapOverlays::drawLabel(QPainter &painter, int x, int y, const QString &text) const
{
    const QFontMetrics metrics(painter.font());
    if (m_ratio == 1.0) {
        painter.drawText(x - metrics.horizontalAdvance(text) / 2, y + metrics.ascent(), text);
        return;
    }
    painter.save();
    painter.translate(x, y);
    painter.scale(m_ratio, m_ratio); // the glyphs are made at the device's size, not enlarged
    painter.drawText(-(metrics.horizontalAdvance(text) / 2), metrics.ascent(), text);
    painter.restore();
}

// The sizes are fitted once: every size tried loads a font of its own, on every paint otherwise.
QFont MapOverlays::regionFont()
{
    static const int pixels = fittedPixels(RegionCell, QFont::Normal);
    QFont font = labelFont(QFont::Normal);
    font.setPixelSize(pixels);
    return font;
}

QFont MapOverlays::highlightFont()
{
    static const int pixels = fittedPixels(HighlightCell, QFont::Bold);
    QFont font = labelFont(QFont::Bold);
    font.setPixelSize(pixels);
    return font;
}

void MapOverlays::DrawOverlays(QPainter &painter) const
{
    painter.save();
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setBrush(Qt::NoBrush);

    const QColor yellow = mapcolour::regionYellow();
    painter.setFont(regionFont());
    painter.setPen(pen(yellow));
    for (int k = 1; k <= RegionTable::Regions; ++k)
        if (k != m_state.stationRegion)
            DrawRegion(painter, k);
    // The current region last, so that it lies on top of the boundaries it shares.
    if (m_state.stationRegion >= 1 && m_state.stationRegion <= RegionTable::Regions) {
        painter.setFont(highlightFont());
        painter.setPen(QPen(QBrush(yellow), 2 * m_ratio, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        DrawRegion(painter, m_state.stationRegion);
    }

    const QColor cyan = mapcolour::markerCyan();
    const PixelPoint station = m_viewport.Project(m_state.stationLon, m_state.stationLat);
    painter.setPen(pen(cyan));
    if (m_ratio == 1.0) {
        painter.fillRect(QRect(station.x - 1, station.y - 1, 2, 2), cyan);
        for (int r : MarkerRadii)
            painter.drawEllipse(toPoint(station), r, r);
    } else {
        const int dot = std::max(1, int(std::lround(m_ratio)));
        painter.fillRect(QRect(station.x - dot, station.y - dot, 2 * dot, 2 * dot), cyan);
        for (int r : MarkerRadii)
            painter.drawEllipse(QPointF(station.x, station.y), r * m_ratio, r * m_ratio);
    }

    if (m_state.chartSelected) {
        PixelPoint q[4];
        const bool rectified = ChartCorners(ChartPart::Whole, q);
        // Dotted when the drawn rectangle is not the chart's own outline.
        if (rectified)
            painter.setPen(pen(cyan, 1, Qt::DotLine));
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
            painter.setPen(pen(cyan));
            for (int k = 1; k <= 4; ++k) {
                const PixelPoint corner = m_viewport.Project(m_state.chart.lon(k), m_state.chart.lat(k));
                DrawCornerMark(painter, corner.x, corner.y, m_ratio);
            }
        }
    }
    painter.restore();
}

void MapOverlays::DrawRegion(QPainter &painter, int n) const
{
    const RegionRecord region = m_regions.record(n);
    const PixelPoint anchor = m_viewport.Project(region.labelLon, region.labelLat);
    const int gap = m_ratio == 1.0 ? LabelGap : int(std::lround(LabelGap * m_ratio));
    drawLabel(painter, anchor.x, anchor.y - gap, fromCp1252(region.title));
    drawLabel(painter, anchor.x, anchor.y + gap, fromCp1252(region.name));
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

void MapOverlays::DrawCornerMark(QPainter &painter, int x, int y, double ratio)
{
    if (ratio != 1.0) {
        const double d = 6 * ratio;
        painter.drawLine(QPointF(x - d, y - d), QPointF(x + d, y + d));
        painter.drawLine(QPointF(x + d, y - d), QPointF(x - d, y + d));
        return;
    }
    // Each diagonal runs from its start to one pixel short of its end; a square cap draws
    // exactly the pixels between the end points given, whichever way a line runs.
    QPen pen = painter.pen();
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.drawLine(x - 6, y - 6, x + 5, y + 5);
    painter.drawLine(x + 6, y - 6, x - 5, y + 5);
}

} // namespace orvane
