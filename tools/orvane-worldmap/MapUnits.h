// From source degrees to map units, and measures of map rings.
#pragma once

#include "GeoChain.h"

namespace orvane::mapgen {

// The chain with every point moved to whole minutes and repeated points dropped, still in
// degrees: equal minutes give equal doubles, so rounded chains can be joined by exact ends.
GeoChain roundedToMinutes(const GeoChain &chain);

// Rounds every point to whole minutes (latitude turned south positive) and drops points that
// repeat the one before; for a ring also a last point that repeats the first.
MapChain toMapUnits(const GeoChain &chain, bool ring);

// Twice the signed area of a ring, in square map units.
double doubledArea(const MapChain &ring);

struct MapBounds {
    std::int32_t north, west, south, east;
};
MapBounds boundsOf(const MapChain &points); // points must not be empty

} // namespace orvane::mapgen
