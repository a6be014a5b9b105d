#include "MapUnits.h"

#include <algorithm>
#include <cmath>

namespace orvane::mapgen {

GeoChain roundedToMinutes(const GeoChain &chain)
{
    GeoChain out;
    out.reserve(chain.size());
    for (const GeoPoint &g : chain) {
        const GeoPoint p{double(std::lround(g.lon * 60.0)) / 60.0, double(std::lround(g.lat * 60.0)) / 60.0};
        if (out.empty() || out.back() != p)
            out.push_back(p);
    }
    return out;
}

MapChain toMapUnits(const GeoChain &chain, bool ring)
{
    using worldmap::UnitsPerMinute;
    MapChain out;
    out.reserve(chain.size());
    for (const GeoPoint &g : chain) {
        const MapPoint p{std::clamp(std::int32_t(std::lround(-g.lat * 60.0)) * UnitsPerMinute, worldmap::WorldNorth,
                                    worldmap::WorldSouth),
                         std::clamp(std::int32_t(std::lround(g.lon * 60.0)) * UnitsPerMinute, worldmap::WorldWest,
                                    worldmap::WorldEast)};
        if (out.empty() || !samePoint(out.back(), p))
            out.push_back(p);
    }
    if (ring)
        while (out.size() > 1 && samePoint(out.front(), out.back()))
            out.pop_back();
    return out;
}

double doubledArea(const MapChain &ring)
{
    double sum = 0.0;
    for (size_t i = 0, n = ring.size(); i < n; ++i) {
        const MapPoint &a = ring[i];
        const MapPoint &b = ring[(i + 1) % n];
        sum += double(a.lon) * double(b.lat) - double(b.lon) * double(a.lat);
    }
    return sum;
}

MapBounds boundsOf(const MapChain &points)
{
    MapBounds b{points[0].lat, points[0].lon, points[0].lat, points[0].lon};
    for (const MapPoint &p : points) {
        b.north = std::min(b.north, p.lat);
        b.south = std::max(b.south, p.lat);
        b.west = std::min(b.west, p.lon);
        b.east = std::max(b.east, p.lon);
    }
    return b;
}

} // namespace orvane::mapgen
