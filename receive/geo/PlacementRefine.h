// The fine fit of automatic placement. From a coarse pose, the world's coastlines are projected
// through PROJ; the placement is moved to the best correlation with the chart's line density at
// blocks of 1/80, 1/200 and 1/450 of its width in turn (a simplex over shift, scale, aspect,
// slant and turn); then the coastline points are matched to the chart's nearest line pixels
// again and again (iterative closest points, point to line, with a robust weight whose reach
// shrinks from 10 pixels to 2), solving for the scales, the offsets, the slant and, for the
// polar and conic charts, the central meridian. Done on WGS 84 and on a sphere; the better fit
// is kept. Then scored.
#pragma once

#include "ChartGeoref.h"
#include "ChartInk.h"
#include "Coastlines.h"
#include "PlacementSearch.h"

#include <optional>

namespace orvane::geo {

struct PlacementQuality {
    // Share of the map's coastline inside the picture (sampled every pixel, the picture's
    // outermost pixels left out) that lies within ScoreRadius pixels of one of the chart's
    // lines: 1 when every stretch of coast the map has there is drawn on the chart.
    double score = 0;
    // The same share for a place picked at random in the picture: what lines met by chance give.
    double chance = 0;
    int coastSamples = 0; // coastline samples inside the picture
    double rmsPixels = 0; // of the coastline points matched at the end
    int matched = 0;
    // The score with the placement moved NearbyShift pixels each way (the mean of eight moves):
    // what the chart's ink around the coast gives anyway. Isobars that lie all along a coast
    // score as well a few pixels off; a drawn coast does not.
    double nearby = 0;
    // The lift in the half of the picture (top, bottom, left or right, of those with half a width
    // of coast and more) where it is least: a page of two maps placed as one by one of them
    // stands out in that map's half only.
    double weakestHalfLift = 0;
    // The printed graticule: how much more of the placement's round meridians and parallels (every
    // 5 or every 10 degrees, whichever agrees better) lies on the chart's lines than of lines half
    // a step between them, 0..1; 0 also where no graticule was looked for. See graticuleAgreement.
    double graticule = 0;
    int graticuleSamples = 0;

    // How far the score stands above what the nearby placements score, 0..1.
    double lift() const { return nearby < 1 ? (score - nearby) / (1 - nearby) : 0; }

    static constexpr double ScoreRadius = 3.0;
    static constexpr double NearbyShift = 7.0;
};

struct RefinedPlacement {
    ChartGeoref georef;
    PlacementQuality quality;
    double cost = 0; // robust sum of squares at the end, for comparing fits of one chart
};

// The coarse signals of the chart the fit searches on first, coarse to fine.
std::vector<ChartInk::Signal> refineLevels(const ChartInk &ink);

// `model`, when given, fixes the figure of the earth instead of trying both.
std::optional<RefinedPlacement> refinePlacement(const ChartInk &ink, const std::vector<ChartInk::Signal> &levels,
                                                const Coastlines &coast, const SearchPose &pose,
                                                std::optional<EarthModel> model = std::nullopt);

// The quality of any placement of the picture the ink came from.
PlacementQuality placementQuality(const ChartInk &ink, const Coastlines &coast, const ChartGeoref &georef);

} // namespace orvane::geo
