/*
 * Both functions start from areaCornersOf(entry), so drawing and the containment test work on the
 * same corner values.
 */
#include "ChartArea.h"

namespace orvane {

bool adjustChartCorners(const ListRecord &entry, ChartPart part, ChartQuad *out)
{
    return adjustAreaCorners(areaCornersOf(entry), part, out);
}

bool chartAreaContains(const ListRecord &entry, double lonMinutes, double latMinutes)
{
    return ChartRegion(areaCornersOf(entry)).contains(lonMinutes, latMinutes);
}

} // namespace orvane
