// What the map draws on top of the geography: the WMO regions with their labels (the current
// station's region bold), the station marker and the selected chart's area.
#pragma once

#include "ChartArea.h"
#include "ListRecord.h"
#include "MapViewport.h"
#include "RegionTable.h"

#include <QFont>

#include <cstdint>

class QPainter;

namespace orvane {

// The shared state the overlays show, copied in by the pane.
struct OverlayState {
    int stationRegion = 0;       // 1..7; any other number highlights no region
    std::int32_t stationLon = 0; // whole minutes, east positive
    std::int32_t stationLat = 0; // south positive
    bool chartSelected = false;  // a schedule entry is selected: outline its chart area
    ListRecord chart;            // that entry: its corners and area class
};

class MapOverlays {
public:
    // Referred to, not copied: they must outlive the object. At a `ratio` above 1 the overlays
    // are drawn into an image of that many device pixels per viewport pixel: positions are
    // projected into device pixels, while pens, marker, crosses and labels keep their sizes
    // in viewport pixels.
    MapOverlays(const MapViewport &viewport, const RegionTable &regions, const OverlayState &state, double ratio = 1.0);

    // Regions, marker and chart area, in that order.
    void DrawOverlays(QPainter &painter) const;
    // Region n's label and boundary lines with the painter's font and pen.
    void DrawRegion(QPainter &painter, int n) const;
    // The chart's corners adjusted for `part` and projected into q; true when the area was
    // replaced by its bounding meridians and parallels (rectified).
    bool ChartCorners(ChartPart part, PixelPoint q[4]) const;
    // The projected corners q as the outline of `part`: closed for the whole area, open and
    // without the edge along the date line for either piece.
    static void DrawChartOutline(QPainter &painter, const PixelPoint q[4], ChartPart part);
    // An X of two 12-pixel diagonals centred on (x, y), `ratio` device pixels per pixel.
    static void DrawCornerMark(QPainter &painter, int x, int y, double ratio = 1.0);

    // Label fonts: a small sans-serif face at the largest pixel size whose line (ascent plus
    // descent) fits a cell of 10 pixels (other regions) or 12 pixels, bold (the current one),
    // and whose capitals leave a pixel between the two label lines.
    static QFont regionFont();
    static QFont highlightFont();

private:
    QPen pen(const QColor &colour, double width = 1, Qt::PenStyle style = Qt::SolidLine) const;
    void drawLabel(QPainter &painter, int x, int y, const QString &text) const;

    MapViewport m_viewport; // in device pixels
    double m_ratio;
    const RegionTable &m_regions;
    const OverlayState &m_state;
};

} // namespace orvane
