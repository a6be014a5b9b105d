// Point types of the map generator: source chains in degrees, map rings in map units.
#pragma once

#include "WorldMapFormat.h"

#include <vector>

namespace orvane::mapgen {

// Degrees as GMT writes them: longitude east positive, latitude NORTH positive.
struct GeoPoint {
    double lon;
    double lat;
    friend bool operator==(const GeoPoint &a, const GeoPoint &b) { return a.lon == b.lon && a.lat == b.lat; }
    friend bool operator!=(const GeoPoint &a, const GeoPoint &b) { return !(a == b); }
};
using GeoChain = std::vector<GeoPoint>;

// Thousandths of a minute, latitude SOUTH positive (the map's own units).
using MapChain = std::vector<MapPoint>;

inline bool samePoint(const MapPoint &a, const MapPoint &b)
{
    return a.lat == b.lat && a.lon == b.lon;
}

} // namespace orvane::mapgen
