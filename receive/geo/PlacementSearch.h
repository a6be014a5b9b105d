// The coarse search of automatic placement. The world's coastlines, projected for each candidate
// projection, scale and turn of the chart, are drawn into a small picture of their doubled
// directions and cross-correlated (FFTW) with the chart's line orientation over blocks of about
// 1/40 of its width (ChartInk::Signal): every shift of the chart is scored at once. The best
// distinct poses are then moved to the best correlation nearby at blocks of 1/80 and 1/200 of the
// width, and the best few of those go on to the fine fit.
#pragma once

#include "ChartGeoref.h"
#include "ChartInk.h"
#include "Coastlines.h"
#include "SearchPlane.h"

#include <functional>
#include <optional>
#include <vector>

namespace orvane::geo {

// Where to look. Everything may be absent: then the whole world is searched in all three
// projections, which takes longer.
struct SearchArea {
    std::vector<ChartProjection> projections; // empty: all three
    std::optional<bool> southern;             // the hemisphere, when known
    std::optional<LonLat> near;               // the chart's centre lies within nearKm of this
    double nearKm = 0;
    std::optional<double> lon0; // the central meridian (polar, Lambert), to within lon0Degrees
    double lon0Degrees = 60;
    // The width of the chart's picture on the ground, kilometres (the chart's own scale at its
    // middle), between these.
    double minWidthKm = 1500;
    double maxWidthKm = 30000;
    // The picture's pixel height over width (1 for square pixels).
    double pixelAspect = 1.0;
};

// A candidate: plane position (X, Y) of the projection on the unit sphere around `lonRef`
// goes to picture pixel x = a*X + b*Y + c, y = d*X + e*Y + f.
struct SearchPose {
    ChartProjection projection = ChartProjection::Mercator;
    bool southern = false;
    double lonRef = 0;
    StandardParallels parallels; // Lambert only
    double m[6] = {};
    double score = 0;

    SearchPlane plane() const { return SearchPlane(projection, southern, lonRef, parallels); }
    void toPicture(double X, double Y, double *x, double *y) const
    {
        *x = m[0] * X + m[1] * Y + m[2];
        *y = m[3] * X + m[4] * Y + m[5];
    }
};

struct SearchStats {
    int correlations = 0; // FFT correlations made
    double seconds = 0;
};

// The best distinct poses, best first, at most `keep`. `stop`, when given, is asked now and then
// and ends the search early.
std::vector<SearchPose> searchPlacements(const ChartInk &ink, const Coastlines &coast, const SearchArea &area, int keep,
                                         SearchStats *stats = nullptr, const std::function<bool()> &stop = {});

} // namespace orvane::geo
