// The part of the world the map shows, in whole minutes (east and south positive).
#pragma once

#include <cstdint>

namespace orvane {

struct MapArea {
    std::int32_t lonMin = 0;
    std::int32_t latMin = 0;
    std::int32_t lonMax = 0;
    std::int32_t latMax = 0;

    // All four comparisons inclusive: a station on the border is inside.
    bool contains(std::int32_t lon, std::int32_t lat) const
    {
        return lonMin <= lon && lon <= lonMax && latMin <= lat && lat <= latMax;
    }
    friend bool operator==(const MapArea &a, const MapArea &b)
    {
        return a.lonMin == b.lonMin && a.latMin == b.latMin && a.lonMax == b.lonMax && a.latMax == b.latMax;
    }
};

} // namespace orvane
