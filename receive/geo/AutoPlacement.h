// Automatic placement: a received chart placed on the earth from its own coastlines, with or
// without corners. The chart's lines are found in the picture (ChartInk), the world's
// coastlines are searched for them coarsely over projections, scales, turns and shifts
// (PlacementSearch), and the best candidates are fitted finely through PROJ (PlacementRefine).
// What is known narrows the search: the entry's corners (around them first), its projection
// letter (that projection first, then the others), the station's position (charts whose middle
// lies within 6,000 km of it; without it, the whole world, which takes several times longer).
//
// The result carries a score a user can trust (PlacementQuality::score: the share of the
// map's coastline inside the picture that lies on the chart's lines within 3 pixels) and is
// accepted only when
//   - the score is at least MinScore,
//   - it beats what lines met by chance give by MinLift of the way from chance to 1, and
//   - the picture holds at least MinCoastWidths times its own width of coastline,
// figures set from the placement benchmark (bench/BenchPlacement.cpp), where no wrong
// placement reached them and nearly every right one did.
#pragma once

#include "ChartGeoref.h"
#include "ChartTags.h"
#include "Coastlines.h"
#include "GeoExport.h"
#include "PlacementRefine.h"

#include <QString>

#include <functional>
#include <optional>

namespace orvane::geo {

struct PlacementHint {
    std::optional<ChartCorners> corners;       // the schedule entry's corners
    std::optional<ChartProjection> projection; // its projection letter
    std::optional<LonLat> near;                // the station, or the named area's middle
    PictureFacts facts;                        // pixel aspect at the IOC, incomplete
};

struct AutoPlacement {
    // In the benchmark, right placements scored 0.92 and more with a lift of 0.90 and more; the
    // best placements of mirrored charts (which nowhere fit) scored up to 0.85 on a chart dense
    // with lines (chance 0.38) and reached a lift of at most 0.77, and those above 0.7 on
    // charts of plenty of lines showed little coast (1,300 to 6,000 pixels of a picture 1,810
    // wide).
    static constexpr double MinScore = 0.85;
    static constexpr double MinLift = 0.85;
    static constexpr double MinCoastWidths = 1.0;

    bool placed = false;      // accepted: the placement can be used
    ChartGeoref georef;       // the best found (also when not accepted, for a hand fix to start from)
    PlacementQuality quality;
    QString note;             // a line for the user: how placed, or why not
    int searches = 0;         // the searches made, narrow to wide
    double seconds = 0;

    // The rule above, for a picture `width` pixels wide.
    static bool trustworthy(const PlacementQuality &q, int width);
};

// `stop`, when given, is asked now and then and ends the work early (not placed).
AutoPlacement placeAutomatically(const GreyPicture &picture, const Coastlines &coast, const PlacementHint &hint,
                                 const std::function<bool()> &stop = {});

// The hint a saved picture's tags give (corners, projection letter, IOC, incomplete), with the
// station's position when the caller knows it.
PlacementHint hintFromTags(const TagMap &tags, int width, std::optional<LonLat> station = std::nullopt);

// For the receiving pipeline: a picture and its tags in, the tags to set out. Empty when the
// tags already place the chart well (a fit to its corners, a hand fix, an earlier automatic
// placement); otherwise Placement "auto" with PlacementScore and PlacementFit when placed, or
// Placement "none" with the score of the best found when not.
TagMap automaticPlacementTags(const GreyPicture &picture, const TagMap &tags, const Coastlines &coast,
                              std::optional<LonLat> station = std::nullopt, const std::function<bool()> &stop = {});

// The tags that record an automatic placement (or its failure) as automaticPlacementTags sets them.
TagMap placementTags(const AutoPlacement &result);

} // namespace orvane::geo
