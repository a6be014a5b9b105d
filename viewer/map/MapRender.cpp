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

MapPicture Draw(const MapViewport &viewport, const WorldMapData &data, const RegionTable &regions,
                const OverlayState &overlay, const InputPendingFn &InputPending, MapDrawStats *stats,
                const MapLayerHook &beforeOverlays)
{
    MapPicture picture;
    picture.image = newMapImage(viewport.width(), viewport.height());
    if (picture.image.isNull())
        return picture;
    MapDrawing drawing(viewport, data);
    drawing.setStats(stats);
    const MapOverlays overlays(viewport, regions, overlay);
    QPainter painter(&picture.image);
    drawing.FillSea(painter, picture.image.rect());
    picture.aborted = DrawMap(painter, drawing, overlays, InputPending, beforeOverlays, &viewport);
    return picture;
}

} // namespace orvane
