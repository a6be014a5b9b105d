// Fuzz target: WorldMapData over arbitrary header, index and point-list bytes. Walks the base
// layer and every layer the header names, decodes every record, and traps on a broken promise;
// then draws the map as the pane does, layer by layer, into a small image, once showing the
// whole world and once zoomed in.
//
// Input: byte 0 = header length h, bytes 1-2 = index length w (little-endian), then h bytes of
// header, w bytes of index and the rest as point lists (each part cut short by the input's end).
#include "FuzzCheck.h"
#include "MapDrawing.h"
#include "MapRender.h"
#include "WorldMapData.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace orvane;
using fuzz::check;

namespace {

// Each part in its own allocation of exactly its size, so that ASan catches any read past it.
struct Part {
    std::unique_ptr<char[]> bytes;
    QByteArray array;
    Part(const std::uint8_t *data, size_t size)
        : bytes(new char[size ? size : 1])
    {
        if (size)
            std::memcpy(bytes.get(), data, size);
        array = QByteArray::fromRawData(bytes.get(), qsizetype(size));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    size_t at = 3;
    const size_t hdrSize = std::min<size_t>(data[0], size - at);
    const Part hdr(data + at, hdrSize);
    at += hdrSize;
    const size_t winSize = std::min<size_t>(size_t(data[1]) | size_t(data[2]) << 8, size - at);
    const Part win(data + at, winSize);
    at += winSize;
    const Part lin(data + at, size - at);

    const WorldMapData map(hdr.array, win.array, lin.array);
    check(map.hasHeader() == (hdrSize >= 64));
    const WorldMapHeader header = map.header();
    std::vector<std::int64_t> starts{0};
    for (int layer = 0; layer < worldmap::LayerSlots; ++layer)
        starts.push_back(header.layerOffset[layer]);

    std::vector<MapPoint> buffer(WorldMapData::MaxPoints);
    for (std::int64_t start : starts) {
        auto walk = map.walk(start);
        WorldMapRecord r;
        while (walk.next(r)) {
            check(r.pointCount != 0);
            std::int64_t used = -1;
            const int made = map.decode(r, buffer.data(), &used);
            if (made == 0) {
                check(used == 0);
                continue;
            }
            check(made == std::min<int>(r.pointCount, WorldMapData::MaxPoints));
            check(used >= 8 && used <= r.lineBytes);
            check(std::int64_t(r.lineOffset) + used <= std::int64_t(lin.array.size()));
            // The same record decodes the same way twice: no state leaks between calls.
            std::int64_t again = -1;
            check(map.decode(r, buffer.data(), &again) == made && again == used);
        }
    }

    // The drawing's own walk: record selection by the header's bounds, projection, areas and
    // lines with every style and hatch the bytes ask for.
    MapViewport viewport;
    viewport.InitialUpdate(96, 64);
    viewport.Resize(96, 64);
    for (int zoomed = 0; zoomed < 2; ++zoomed) {
        if (zoomed)
            for (int i = 0; i < 6; ++i)
                viewport.ChangeView(MapViewport::ZoomIn12);
        QImage image = newMapImage(viewport.width(), viewport.height());
        QPainter painter(&image);
        MapDrawing drawing(viewport, map);
        drawing.FillSea(painter, image.rect());
        drawing.DrawBaseLayer(painter);
        int layers = 0;
        for (int layer = drawing.nextLayer(-1); layer >= 0; layer = drawing.nextLayer(layer)) {
            check(layer < MapDrawing::Layers && header.layerOffset[layer] >= 0);
            drawing.DrawLayer(painter, layer);
            check(++layers <= MapDrawing::Layers);
        }
    }
    return 0;
}
