// The area a schedule entry's chart covers, given by its four corners and its area class, as the
// map draws it and as the planner tests it: the eastern corners carried past the date line and,
// unless the area is of class 'Z', replaced by the bounding meridians and parallels. Whole
// minutes, east and south positive.
#pragma once

#include <QString>

#include <cstdint>

namespace orvane {

struct AreaCorners {
    std::int32_t lon[4] = {}; // corners 1..4 at index 0..3: NW, NE, SE, SW for a rectangle
    std::int32_t lat[4] = {};
    char areaClass = 0; // 'Z': the corners as they are; M, P, L: the chart's projection

    // All eight values 0: the area is not given as corners.
    bool given() const;
    // The area crosses the date line: its second corner lies west of its first.
    bool crossesDateLine() const { return lon[1] < lon[0]; }
};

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

// The corners adjusted for drawing. Returns true when they were replaced by their bounding
// meridians and parallels.
bool adjustAreaCorners(const AreaCorners &corners, ChartPart part, ChartQuad *out);

// A chart area prepared for many containment tests.
class ChartRegion {
public:
    explicit ChartRegion(const AreaCorners &corners);
    // True when the position (minutes, east and south positive; fractions allowed) lies inside
    // the area, borders included. An area not given as corners contains nothing.
    bool contains(double lonMinutes, double latMinutes) const;

private:
    bool m_empty = true;
    double m_lon[4] = {}, m_lat[4] = {};
    double m_west = 0, m_east = 0, m_north = 0, m_south = 0; // bounds of the carried corners
};

// A received picture's Projection tag from the entry's area class: "M" (Mercator), "P" (polar
// stereographic), "L" (Lambert conformal); empty for none or another class. (The placement turns
// the tag into its projection with geo::projectionFromLetter.)
QString projectionTagText(char areaClass);

// A received picture's Corners tag: "NW lat,lon NE lat,lon SE lat,lon SW lat,lon" in signed
// degrees, north and east positive (the one way every program writes it). The corners in the
// order NW, NE, SE, SW.
QString cornersTagText(const double lonDegrees[4], const double latDegrees[4]);
// The same from a chart's corners in whole minutes (east and south positive); empty when the
// area is not given as corners (all 0).
QString chartCornersTag(const AreaCorners &corners);

// A number as the tags write it: at most six decimals, trailing zeros left out ("55", "-15.5").
QString tagNumber(double value);

} // namespace orvane
