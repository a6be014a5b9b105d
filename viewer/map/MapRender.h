// A whole paint of the map: sea, base layer, layers 0 to 9, overlays.
#pragma once

#include "MapDrawing.h"
#include "MapOverlays.h"

#include <QImage>

#include <functional>
#include <memory>

class QPainter;

namespace orvane {

// Asked before each layer (never before the base layer): true when a zoom or scroll request is
// waiting, which ends the paint there.
using InputPendingFn = std::function<bool()>;

// Base layer, the listed layers with the check before each, then the overlays (also after a
// stop). Returns true when the paint stopped before its last layer.
bool DrawMap(QPainter &painter, MapDrawing &drawing, const MapOverlays &overlays, const InputPendingFn &InputPending);

struct MapPicture {
    QImage image;         // the viewport's size; null for an empty pane
    bool aborted = false; // stopped between layers: a pane keeps its previous picture
};

// The whole pane into a new image of the viewport's client size, from map data decoded once.
// At a `ratio` above 1 the image has that many device pixels per viewport pixel and carries the
// ratio as its device pixel ratio.
MapPicture Draw(const MapViewport &viewport, std::shared_ptr<const MapGeometry> geometry, const RegionTable &regions,
                const OverlayState &overlay, const InputPendingFn &InputPending = {}, MapDrawStats *stats = nullptr,
                double ratio = 1.0);
// The same, decoding `data` for this picture alone (tools and tests).
MapPicture Draw(const MapViewport &viewport, const WorldMapData &data, const RegionTable &regions,
                const OverlayState &overlay, const InputPendingFn &InputPending = {}, MapDrawStats *stats = nullptr);

// The image a pane paints into: opaque, so that it is shown in one plain copy.
QImage newMapImage(int width, int height);
// The image for the viewport at `ratio` device pixels per pixel, in device pixels. Its device
// pixel ratio is left at 1 for the drawing (which works in device pixels); set it to show it.
QImage newMapImage(const MapViewport &viewport, double ratio);

} // namespace orvane
