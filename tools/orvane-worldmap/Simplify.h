// Douglas-Peucker simplification in plain longitude/latitude degrees.
#pragma once

#include "GeoChain.h"

namespace orvane::mapgen {

// Keeps both end points and every point farther than `toleranceDeg` from the simplified line.
GeoChain simplifyLine(const GeoChain &line, double toleranceDeg);

// The same for a ring given without its repeated last point: it is cut at its first point and
// at the point farthest from it, and both halves are simplified as lines.
GeoChain simplifyRing(const GeoChain &ring, double toleranceDeg);

} // namespace orvane::mapgen
