#include "MapRender.h"

#include <QPainter>

namespace orvane {

bool DrawMap(QPainter &painter, MapDrawing &drawing, const MapOverlays &overlays, const InputPendingFn &InputPending,
             const MapLayerHook &beforeOverlays, const MapViewport *viewport)
{
    bool aborted = false;
    drawing.DrawBaseLayer(painter);
    for (int layer = drawing.nextLayer(-1); layer >= 0; layer = drawing.nextLayer(layer)) {
        if (InputPending && InputPending()) {
            aborted = true;
            break;
        }
        drawing.DrawLayer(painter, layer);
    }
    if (!aborted && beforeOverlays && viewport)
        beforeOverlays(painter, *viewport);
    overlays.DrawOverlays(painter);
    return aborted;
}

QImage newMapImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    return QImage(width, height, QImage::Format_RGB32);
}

QImage newMapImage(const MapViewport &viewport, double ratio)
{
    const MapViewport device = viewport.deviceViewport(ratio);
    return newMapImage(device.width(), device.height());
}

MapPicture Draw(const MapViewport &viewport, const WorldMapData &data, const RegionTable &regions,
                const OverlayState &overlay, const InputPendingFn &InputPending, MapDrawStats *stats,
                const MapLayerHook &beforeOverlays)
{
    return Draw(viewport, std::make_shared<const MapGeometry>(data), regions, overlay, InputPending, stats, 1.0,
                beforeOverlays);
}

MapPicture Draw(const MapViewport &viewport, std::shared_ptr<const MapGeometry> geometry, const RegionTable &regions,
                const OverlayState &overlay, const InputPendingFn &InputPending, MapDrawStats *stats, double ratio,
                const MapLayerHook &beforeOverlays)
{
    MapPicture picture;
    picture.image = newMapImage(viewport, ratio);
    if (picture.image.isNull())
        return picture;
    {
        MapDrawing drawing(viewport, std::move(geometry), ratio);
        drawing.setStats(stats);
        const MapOverlays overlays(viewport, regions, overlay, ratio);
        QPainter painter(&picture.image);
        drawing.FillSea(painter, picture.image.rect());
        // The drawing works in device pixels: so does a layer hung between layers and overlays.
        const MapViewport device = viewport.deviceViewport(ratio);
        picture.aborted = DrawMap(painter, drawing, overlays, InputPending, beforeOverlays, &device);
    }
    picture.image.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace orvane
