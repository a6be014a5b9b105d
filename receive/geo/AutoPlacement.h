// Automatic placement: a received chart placed on the earth from what it prints, with or without
// corners. In turn, until one is trustworthy:
//   - what earlier charts of the same product taught (PlacementHint::remembered), refined
//     locally: a service's frame stays where it was, only the phasing shifts it a few pixels;
//   - the printed graticule: where the meridians meet (PoleSearch), and around that pole the
//     central meridian and the scale from the coastlines in one correlation;
//   - the coastlines alone over projections, scales, turns and shifts (PlacementSearch), for charts
//     without a graticule that can be seen.
// Each candidate is fitted finely through PROJ (PlacementRefine). What is known narrows the search:
// the entry's corners, its projection letter, the station's position (charts whose middle lies
// within 6,000 km of it; without it, the whole world).
//
// A page that is text or a picture is declined at once; a page that holds several maps is found
// by placing its parts, and declined as such (the parts' placements are given).
//
// Trust: a placement is used only when the map's coastline inside the picture lies on the chart's
// lines clearly more than it does a few pixels off (PlacementQuality::lift), and either the
// chart's printed graticule agrees with the placement's round meridians and parallels or the
// coastline alone agrees well, far above what lines met by chance give. The figures are set on real received charts, where no mirrored
// chart, no multi-map page and no text page reached them (bench/BenchPlacement.cpp --real).
#pragma once

#include "ChartGeoref.h"
#include "ChartTags.h"
#include "Coastlines.h"
#include "GeoExport.h"
#include "PlacementRefine.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvane::geo {

struct PlacementHint {
    std::optional<ChartCorners> corners;       // the schedule entry's corners
    std::optional<ChartProjection> projection; // its projection letter
    std::optional<LonLat> near;                // the station, or the named area's middle
    PictureFacts facts;                        // pixel aspect at the IOC, incomplete
    bool aspectKnown = true;                   // false: another program's picture, pixels of any aspect
    // Placements of earlier charts of the same product, most fitting first, in this picture's size.
    std::vector<GeorefParams> remembered;
};

struct AutoPlacement {
    // Measured on real received charts (DWD, JMA, UK Met Office; bench_placement --real): right
    // placements showed a lift of 0.21 and more with a graticule agreement of 0.17 and more; the
    // best placements of mirrored charts reached a lift of 0.25 with a graticule agreement of at
    // most 0.07 (and 0.19 with a lift of 0.02), those of pages with several maps 0.08 and 0.07.
    // A drawn chart of open ocean, its graticule lined up, scored 0.21 and 0.18 on 1.2 widths of
    // coast: with a graticule, at least three widths of coast (the real charts showed 11 and more).
    static constexpr double MinGraticule = 0.12;
    static constexpr double MinLiftWithGraticule = 0.15;
    static constexpr double MinCoastWidthsWithGraticule = 3.0;
    // Without a graticule the coastline alone must stand out, from chance and from the nearby
    // placements: right placements of drawn charts scored 0.90 and more with both lifts above 0.8;
    // a mirrored drawn chart scored 0.85 with a lift of 0.48 (0.76 above chance), a mirrored
    // real one 0.92 and 0.88 above chance with a lift of 0.21.
    static constexpr double MinScore = 0.85;
    static constexpr double MinChanceLift = 0.85;
    static constexpr double MinLift = 0.40;
    static constexpr double MinCoastWidths = 1.0;
    // Every half of the picture with coast enough must agree: right placements of real single
    // charts kept a lift of 0.078 and more in their weakest half (an iceberg chart, its coast
    // under the ice limits), pages of two maps placed as one by one of them 0.016 and 0.015.
    static constexpr double MinHalfLift = 0.05;
    // The steps of the coastlines' search of the whole world (each a template correlated or a
    // pose moved): about 18 s on one core of a 2020s desktop for a chart of dense weather, fewer
    // after a search at each likely aspect, so that the whole stays within 20 s.
    static constexpr long MaxCoastSteps = 5000;
    static constexpr long MaxCoastStepsAfterSweep = 2000;

    enum class Verdict {
        Placed,
        NotTrusted,  // the best found is not trustworthy
        NoCoast,     // nothing like the world's coastlines was found
        SeveralMaps, // the page holds several maps (see panels)
        NotAMap,     // text or a picture
        Stopped,
    };

    // One map of a page with several, when its part of the page placed itself.
    struct Panel {
        int x = 0, y = 0, width = 0, height = 0; // its part of the page, pixels
        ChartGeoref georef;                      // within that part (its pixel (0, 0) at x, y)
        PlacementQuality quality;
        bool placed = false;
    };

    bool placed = false; // accepted: the placement can be used
    Verdict verdict = Verdict::NoCoast;
    ChartGeoref georef; // the best found (also when not accepted, for a hand fix to start from)
    PlacementQuality quality;
    QString note;   // a line for the user: how placed, or why not
    QString source; // "memory", "graticule" or "coastlines": what found it
    std::vector<Panel> panels;
    int searches = 0; // the searches made, narrow to wide
    double seconds = 0;

    // The rule above, for a picture `width` pixels wide.
    static bool trustworthy(const PlacementQuality &q, int width);
};

// `stop`, when given, is asked now and then and ends the work early (not placed).
AutoPlacement placeAutomatically(const GreyPicture &picture, const Coastlines &coast, const PlacementHint &hint,
                                 const std::function<bool()> &stop = {});

// The hint a saved picture's tags give (corners, projection letter, IOC, incomplete), with the
// station's position when the caller knows it. Without an IOC tag the pixels' aspect is unknown.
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
