#include "WorldCoastlines.h"

#include <cstdlib>
#include <vector>

namespace orvane {

namespace {

constexpr int LandLayer = 4;
constexpr int WatersLayer = 5;
constexpr double UnitsPerDegree = 60.0 * worldmap::UnitsPerMinute;

// An edge the map made, not the shore: along a band cut (half-way between whole minutes), along
// the date line, or round a pole.
bool madeEdge(const MapPoint &a, const MapPoint &b)
{
    if (a.lat == b.lat) {
        const int rest = std::abs(a.lat) % worldmap::UnitsPerMinute;
        if (rest == worldmap::UnitsPerMinute / 2)
            return true;
        if (a.lat == worldmap::WorldNorth || a.lat == worldmap::WorldSouth)
            return true;
    }
    return a.lon == b.lon && (a.lon == worldmap::WorldWest || a.lon == worldmap::WorldEast);
}

void addLayer(const WorldMapData &data, std::int64_t offset, geo::Coastlines *out)
{
    if (offset < 0)
        return;
    static_assert(WorldMapData::MaxPoints > 0);
    std::vector<MapPoint> points(WorldMapData::MaxPoints);
    std::vector<float> lon, lat;
    auto flush = [&] {
        out->addLine(lon.data(), lat.data(), int(lon.size()));
        lon.clear();
        lat.clear();
    };
    auto put = [&](const MapPoint &p) {
        lon.push_back(float(p.lon / UnitsPerDegree));
        lat.push_back(float(-p.lat / UnitsPerDegree)); // the map's latitude is south positive
    };
    WorldMapData::LayerWalk walk = data.walk(offset);
    WorldMapRecord r;
    while (walk.next(r)) {
        const int count = data.decode(r, points.data());
        if (count < 2)
            continue;
        // Areas close from the last point to the first; the line starts after a made edge where
        // there is one, so that a shore is not split at the record's first point.
        const bool area = (r.flags & worldmap::FlagArea) != 0;
        int start = 0;
        if (area)
            for (int i = 0; i < count; ++i)
                if (madeEdge(points[(i + count - 1) % count], points[i])) {
                    start = i;
                    break;
                }
        const int edges = area ? count : count - 1;
        for (int k = 0; k < edges; ++k) {
            const MapPoint &a = points[(start + k) % count], &b = points[(start + k + 1) % count];
            if (madeEdge(a, b)) {
                flush();
                continue;
            }
            if (lon.empty())
                put(a);
            put(b);
        }
        flush();
    }
}

} // namespace

geo::Coastlines worldCoastlines(const WorldMapData &data)
{
    geo::Coastlines c;
    if (!data.hasHeader())
        return c;
    const WorldMapHeader h = data.header();
    addLayer(data, h.layerOffset[LandLayer], &c);
    addLayer(data, h.layerOffset[WatersLayer], &c);
    return c;
}

geo::Coastlines worldCoastlines(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin)
{
    return worldCoastlines(WorldMapData(hdr, win, lin));
}

} // namespace orvane
