// The area a broadcast chart covers, as the map outlines it.
#pragma once

#include "MapViewport.h"

#include <cstdint>

namespace orvane {

// Four corners in whole minutes (east and south positive), north-west, north-east,
// south-east, south-west for a chart bounded by meridians and parallels.
struct ChartArea {
    std::int32_t lon[4] = {};
    std::int32_t lat[4] = {};
    char areaClass = 0; // 'Z': the corners are taken as they are
};

// The pieces an area is drawn in: the whole area, or for an area across the date line the
// piece west of it and the piece east of it.
enum class ChartPiece : int {
    Whole = 0,
    West = 1,
    East = 2,
};

// Adjusts the corners for `piece` and projects them into q[0..3]. The eastern corners are
// carried past the date line; unless the area class is 'Z' the area becomes its bounding
// meridians and parallels. Returns true when that changed a corner (the area was rectified).
bool ChartCorners(const ChartArea &area, ChartPiece piece, const MapViewport &viewport, PixelPoint q[4]);

// True when the area crosses the date line (its north-east corner lies west of its north-west).
inline bool crossesDateLine(const ChartArea &area)
{
    return area.lon[1] < area.lon[0];
}

} // namespace orvane
