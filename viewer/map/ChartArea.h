// The area a schedule entry's chart covers, as the map draws it and as the planner tests it:
// the four corners with the eastern ones carried past the date line and, unless the area is
// of class 'Z', replaced by the bounding meridians and parallels. Whole minutes, east and
// south positive. The maths is the plan's (AreaCorners.h); these take the entry's record.
#pragma once

#include "AreaCorners.h"
#include "ListRecord.h"

namespace orvane {

// Adjusts the entry's corners for drawing (the entry itself is left alone). Returns true when
// the corners were replaced by their bounding meridians and parallels.
bool adjustChartCorners(const ListRecord &entry, ChartPart part, ChartQuad *out);

// True when the entry's area crosses the date line (its second corner lies west of its first).
inline bool chartCrossesDateLine(const ListRecord &entry)
{
    return entry.lon(2) < entry.lon(1);
}

// True when the position (minutes, east and south positive; fractions allowed) lies inside the
// entry's area, borders included. An entry without corners contains nothing.
bool chartAreaContains(const ListRecord &entry, double lonMinutes, double latMinutes);

} // namespace orvane
