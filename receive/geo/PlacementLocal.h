// The local search shared by the coarse search and the fine fit of automatic placement: a
// placement (an affine map from projected coordinates to picture pixels) moved to where the
// coastline best follows the chart's lines at one coarseness, by Nelder and Mead's simplex over
// a shift, a scale, an aspect, a slant and (for the polar and conic charts) a turn.
#pragma once

#include "ChartInk.h"

#include <vector>

namespace orvane::geo {

// x = m[0] a + m[1] b + m[2], y = m[3] a + m[4] b + m[5] for projected coordinates (a, b).
struct Affine {
    double m[6] = {};
    void apply(double a, double b, double *x, double *y) const
    {
        *x = m[0] * a + m[1] * b + m[2];
        *y = m[3] * a + m[4] * b + m[5];
    }
};

// A coastline point in projected coordinates.
struct LocalPoint {
    double a = 0, b = 0;
};

// The signal summed along the coastline (every `stride`-th point), over the square root of how
// many points lie inside the picture: the coarse search's correlation, for one placement.
// `spacing`: pixels between neighbouring points.
double signalScore(const ChartInk::Signal &sig, const std::vector<LocalPoint> &pts, int stride, double spacing,
                   const Affine &a);

// Moves `a` to the best score on each signal in turn (coarse to fine); the score on the last
// comes back. `turns`: the placement may turn (not for a Mercator chart, whose rows are
// parallels). `evaluations`: the simplex's budget per signal.
double localSearch(const std::vector<const ChartInk::Signal *> &levels, const std::vector<LocalPoint> &pts,
                   double spacing, bool turns, int width, int height, int evaluations, Affine *a);

} // namespace orvane::geo
