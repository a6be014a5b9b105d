// Draws the layers of the world map data (sea, land, inland waters, rivers, boundaries) with
// a QPainter, one layer per call, so that a caller can stop between layers.
//
// The points come decoded from a MapGeometry kept for the life of the map data; a paint only
// selects records by the view and projects their points. A drawing can project into device
// pixels at a ratio above 1 (a high-density screen): the record selection stays in the
// viewport's own pixels, so the same records are drawn, and lines and hatches keep their look.
#pragma once

#include "MapGeometry.h"
#include "MapViewport.h"
#include "WorldMapData.h"

#include <QBrush>
#include <QPen>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;
class QRect;

namespace orvane {

// What one paint did, for the benchmark.
struct MapDrawStats {
    std::int64_t recordsDrawn = 0;
    std::int64_t pointsDecoded = 0; // points projected (decoded once, kept with the map data)
    std::int64_t pointsDrawn = 0;   // points handed to the painter
};

// One figure as handed to the painter (pen and brush as set for it), for tools that replay a
// paint without decoding and projecting. `points` is valid during the call only.
struct MapFigure {
    bool area = false; // polygon (odd-even fill) when true, else an open polyline
    QPen pen;
    QBrush brush;
    const QPoint *points = nullptr;
    int count = 0;
};

class MapDrawing {
public:
    static constexpr int Layers = MapGeometry::Layers;

    // The viewport is referred to, not copied: it must outlive the drawing. `ratio` is the
    // number of device pixels per viewport pixel of the painter's image.
    MapDrawing(const MapViewport &viewport, std::shared_ptr<const MapGeometry> geometry, double ratio = 1.0);
    // Decodes `data` for this drawing alone (tools and tests).
    MapDrawing(const MapViewport &viewport, const WorldMapData &data, double ratio = 1.0);

    void setStats(MapDrawStats *stats) { m_stats = stats; }
    // Whether a point that projects to the same pixel as the one before it is left out of
    // areas and solid lines (the default): the picture stays the same, and the painter gets
    // far fewer points when zoomed out. Patterned lines keep every point, as their pattern
    // advances over zero-length steps too.
    void setDropRepeatedPoints(bool drop) { m_dropRepeated = drop; }
    void setFigureSink(std::function<void(const MapFigure &)> sink) { m_sink = std::move(sink); }

    // The whole client rectangle in the sea colour.
    void FillSea(QPainter &painter, const QRect &client) const;
    // The base layer at the start of the record index: filled in the sea colour, whatever the
    // records' own style says.
    void DrawBaseLayer(QPainter &painter);
    // Layer 0..9 by the header's offset; an absent layer draws nothing.
    void DrawLayer(QPainter &painter, int layer);
    // The first layer after `layer` (-1 to start) that the header lists, or -1 when none is left.
    int nextLayer(int layer) const;

    double ratio() const { return m_ratio; }

private:
    struct RecordRange {
        const MapGeometry::Record *first;
        const MapGeometry::Record *last;
        const MapGeometry::Record *begin() const { return first; }
        const MapGeometry::Record *end() const { return last; }
    };
    // The records of a layer that may reach into the view's rows.
    RecordRange recordsInView(int layer) const;
    // The 4 x 4 skip in viewport pixels, then the points projected into m_projected.
    bool prepare(const MapGeometry::Record &record);
    // Leaves out each of the first `count` projected points that equals the one before it;
    // returns how many are left.
    int dropRepeatedPoints(int count);
    // The pen of a palette colour and line style, and the solid brush of a palette colour: made
    // once per drawing, so that a record costs no allocation and the painter sees the very pen
    // it has when the next record shares it.
    const QPen &recordPen(int colour, Qt::PenStyle style);
    const QBrush &solidBrush(int colour);
    void FillArea(QPainter &painter, int count, std::uint8_t areaFlags, const QPen &recordPen, int colour);
    void DrawLine(QPainter &painter, int count, const QPen &recordPen);
    void emitFigure(bool area, const QPen &pen, const QBrush &brush, int count);

    const MapViewport &m_viewport;
    MapViewport m_device; // the viewport in the image's device pixels
    std::shared_ptr<const MapGeometry> m_geometry;
    double m_ratio;
    double m_inverseScale;
    double m_inverseScaleY;
    MapDrawStats *m_stats = nullptr;
    bool m_dropRepeated = true;
    std::function<void(const MapFigure &)> m_sink;
    int m_count = 0;
    QPen m_pens[16][6]; // by palette colour and pen style, made on first use
    std::uint8_t m_madePens[16] = {};
    QBrush m_brushes[16];
    // The projected points of one record: no allocation per record.
    QPoint m_projected[WorldMapData::MaxPoints];
};

} // namespace orvane
