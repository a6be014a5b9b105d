// The area a schedule entry's chart covers, as the map draws it and as the planner tests it:
// the four corners with the eastern ones carried past the date line and, unless the area is
// of class 'Z', replaced by the bounding meridians and parallels. Whole minutes, east and
// south positive.
#pragma once

#include "ListRecord.h"

namespace orvane {

struct ChartQuad {
    std::int32_t lon[4]; // corners 1..4 at index 0..3: NW, NE, SE, SW for a rectangle
    std::int32_t lat[4];
};

// Which part of the area: the whole of it, or for an area across the date line its piece west
// of the date line (1, ending at 180 degrees east) or east of it (2, starting at 180 degrees west).
enum class ChartPart {
    Whole = 0,
    WestOfDateLine = 1,
    EastOfDateLine = 2,
};

// Adjusts the entry's corners for drawing (the entry itself is left alone). Returns true when
// the corners were replaced by their bounding meridians and parallels.
bool adjustChartCorners(const ListRecord &entry, ChartPart part, ChartQuad *out);

// True when the entry's area crosses the date line (its second corner lies west of its first).
inline bool chartCrossesDateLine(const ListRecord &entry)
{
    return entry.lon(2) < entry.lon(1);
}

// An entry's chart area prepared for many containment tests.
class ChartRegion {
public:
    explicit ChartRegion(const ListRecord &entry);
    // True when the position (minutes, east and south positive; fractions allowed) lies inside
    // the area, borders included. An entry without corners contains nothing.
    bool contains(double lonMinutes, double latMinutes) const;

private:
    bool m_empty = true;
    double m_lon[4] = {}, m_lat[4] = {};
    double m_west = 0, m_east = 0, m_north = 0, m_south = 0; // bounds of the carried corners
};

inline bool chartAreaContains(const ListRecord &entry, double lonMinutes, double latMinutes)
{
    return ChartRegion(entry).contains(lonMinutes, latMinutes);
}

} // namespace orvane
