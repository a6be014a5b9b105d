#include "MapRender.h"

#include <QPainter>

namespace orvane {

bool DrawMap(QPainter &painter, MapDrawing &drawing, const MapOverlays &overlays, const InputPendingFn &InputPending)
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
                const OverlayState &overlay, const InputPendingFn &InputPending, MapDrawStats *stats)
{
    return Draw(viewport, std::make_shared<const MapGeometry>(data), regions, overlay, InputPending, stats);
}

MapPicture Draw(const MapViewport &viewport, std::shared_ptr<const MapGeometry> geometry, const RegionTable &regions,
                const OverlayState &overlay, const InputPendingFn &InputPending, MapDrawStats *stats, double ratio)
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
        picture.aborted = DrawMap(painter, drawing, overlays, InputPending);
    }
    picture.image.setDevicePixelRatio(ratio);
    return picture;
}

} // namespace orvane
