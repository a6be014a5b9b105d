// Draws the layers of the world map data (sea, land, inland waters, rivers, boundaries) with
// a QPainter, one layer per call, so that a caller can stop between layers.
#pragma once

#include "MapViewport.h"
#include "WorldMapData.h"

#include <QBrush>
#include <QPen>
#include <QPoint>

#include <cstdint>
#include <functional>

class QPainter;
class QRect;

namespace orvane {

// What one paint did, for the benchmark.
struct MapDrawStats {
    std::int64_t recordsDrawn = 0;
    std::int64_t pointsDecoded = 0;
    std::int64_t pointsDrawn = 0; // points handed to the painter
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
    static constexpr int Layers = 10;

    // Both are referred to, not copied: they must outlive the drawing.
    MapDrawing(const MapViewport &viewport, const WorldMapData &data);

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

private:
    enum class Pick {
        Draw,
        Skip,
        EndLayer,
    };
    // Record selection, decoding and projection into m_projected; m_count points on Draw.
    Pick prepare(const WorldMapRecord &record);
    // Leaves out each of the first `count` projected points that equals the one before it;
    // returns how many are left.
    int dropRepeatedPoints(int count);
    void FillArea(QPainter &painter, int count, std::uint8_t areaFlags, const QPen &recordPen, const QColor &colour);
    void DrawLine(QPainter &painter, int count, const QPen &recordPen);
    void emitFigure(bool area, const QPen &pen, const QBrush &brush, int count);

    const MapViewport &m_viewport;
    const WorldMapData &m_data;
    WorldMapHeader m_header;
    double m_inverseScale;
    double m_inverseScaleY;
    MapDrawStats *m_stats = nullptr;
    bool m_dropRepeated = true;
    std::function<void(const MapFigure &)> m_sink;
    int m_count = 0;
    // Working buffers of one record: no allocation per record.
    MapPoint m_decoded[WorldMapData::MaxPoints];
    QPoint m_projected[WorldMapData::MaxPoints];
};

} // namespace orvane
