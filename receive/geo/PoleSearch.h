// Placement of charts whose printed meridians meet in a point: polar stereographic, polar
// azimuthal equal-area and conic charts, which is what most weather services send. The meridians
// are the chart's most regular ink (long straight lines, ChartLines); where several meet is the
// pole (or the cone's apex) in the picture, even when it lies outside it. Around that point the
// chart in log-polar coordinates is the world's coastline up to a shift: the angle is the
// longitude (times the cone constant) and the logarithm of the radius the latitude's radial
// function plus the log of the scale. So one FFT correlation per projection and hemisphere finds
// the central meridian and the scale at once, for every longitude and scale, where a blind
// search would try them one by one.
#pragma once

#include "ChartInk.h"
#include "ChartLines.h"
#include "Coastlines.h"
#include "PlacementSearch.h"

#include <functional>
#include <optional>
#include <vector>

namespace orvane::geo {

struct ChartPole {
    double x = 0, y = 0; // where the meridians meet, picture pixels
    int meridians = 0;   // distinct directions among the lines through it
    double support = 0;  // their ink
    std::vector<StraightLine> lines;
    // The angle between neighbouring meridians in the picture, radians (0 when not regular):
    // the longitude step times the cone constant.
    double spacing = 0;
};

// Points where at least five distinct long lines meet on a comb of directions, best first, at most `keep`. Lines along
// the picture's rows (noise streaks, frames) and its edges are left out.
std::vector<ChartPole> findPoles(const std::vector<StraightLine> &lines, int width, int height, int keep);

struct PoleSearchArea {
    std::optional<LonLat> near; // the chart's middle lies within nearKm of this
    double nearKm = 6000;
    std::optional<bool> southern;
    double pixelAspect = 1.0; // pixel height over width
    // Projections to try: empty for all the converging ones (polar stereographic, azimuthal
    // equal-area, Lambert with the cone constants the meridians suggest).
    std::vector<ChartProjection> projections;
};

// The best poses around the given poles, best first, at most `keep`.
std::vector<SearchPose> searchAroundPoles(const ChartInk &ink, const Coastlines &coast,
                                          const std::vector<ChartPole> &poles, const PoleSearchArea &area, int keep,
                                          const std::function<bool()> &stop = {});

} // namespace orvane::geo
