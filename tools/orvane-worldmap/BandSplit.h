// Cutting large areas into latitude bands of limited point count.
#pragma once

#include "GeoChain.h"

namespace orvane::mapgen {

// The parts of `ring` north and south of the east-west line at latitude `cutLat`, each a
// separate closed ring: the stretches of the outline on one side, joined along the cut line
// between crossings paired in order of longitude (so the parts follow the even-odd rule and
// carry no zero-width bridges). No vertex may lie on the cut line. The crossing points are
// shared exactly by the parts on both sides.
void splitAtLatitude(const MapChain &ring, std::int32_t cutLat, std::vector<MapChain> &north,
                     std::vector<MapChain> &south);

// Cuts `ring` in two, recursively, until every part has at most `maxPoints` points. Each cut
// takes the east-west line with the fewest crossings among those between the 20% and 80%
// quantiles of the vertex latitudes. Cut lines lie half-way between whole minutes, so that
// they never meet a vertex of the rounded source. False if a part cannot be made small enough.
bool splitIntoBands(const MapChain &ring, int maxPoints, std::vector<MapChain> &parts);

} // namespace orvane::mapgen
