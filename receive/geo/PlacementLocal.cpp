#include "PlacementLocal.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvane::geo {

namespace {

// A small change of a placement about the picture's middle: a shift (in blocks), a scale, an
// aspect, a slant and a turn.
struct Nudge {
    double v[6] = {}; // tx, ty, log scale, log aspect, slant, turn
};

Affine nudged(const Affine &a, const Nudge &n, double cx, double cy, double block)
{
    const double s = std::exp(n.v[2]), sa = std::exp(n.v[3] / 2);
    const double c = std::cos(n.v[5]), sn = std::sin(n.v[5]);
    // T = [[s sa, slant], [0, s / sa]] * R(turn); p' = centre + T (p - centre) + shift
    const double t00 = s * sa * c + n.v[4] * sn, t01 = -s * sa * sn + n.v[4] * c;
    const double t10 = s / sa * sn, t11 = s / sa * c;
    Affine out;
    out.m[0] = t00 * a.m[0] + t01 * a.m[3];
    out.m[1] = t00 * a.m[1] + t01 * a.m[4];
    out.m[3] = t10 * a.m[0] + t11 * a.m[3];
    out.m[4] = t10 * a.m[1] + t11 * a.m[4];
    const double px = a.m[2] - cx, py = a.m[5] - cy;
    out.m[2] = cx + t00 * px + t01 * py + n.v[0] * block;
    out.m[5] = cy + t10 * px + t11 * py + n.v[1] * block;
    return out;
}

// Nelder and Mead's simplex from zero, minimising f over the first `dims` of the six.
Nudge simplex(const std::function<double(const Nudge &)> &f, int dims, const double *steps, int evaluations)
{
    std::vector<Nudge> x(dims + 1);
    std::vector<double> fx(dims + 1);
    for (int i = 1; i <= dims; ++i)
        x[i].v[i - 1] = steps[i - 1];
    for (int i = 0; i <= dims; ++i)
        fx[i] = f(x[i]);
    int used = dims + 1;
    auto toward = [](const Nudge &a, const Nudge &b, double t) { // a + t (b - a)
        Nudge r;
        for (int k = 0; k < 6; ++k)
            r.v[k] = a.v[k] + t * (b.v[k] - a.v[k]);
        return r;
    };
    std::vector<int> order(dims + 1);
    while (used < evaluations) {
        for (int i = 0; i <= dims; ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(), [&](int a, int b) { return fx[a] < fx[b]; });
        const int best = order[0], worst = order[dims], second = order[dims - 1];
        if (fx[worst] - fx[best] < 1e-7)
            break;
        Nudge centroid;
        for (int i = 0; i <= dims; ++i)
            if (i != worst)
                for (int k = 0; k < 6; ++k)
                    centroid.v[k] += x[i].v[k] / dims;
        const Nudge reflected = toward(centroid, x[worst], -1.0);
        const double fr = f(reflected);
        ++used;
        if (fr < fx[best]) {
            const Nudge expanded = toward(centroid, x[worst], -2.0);
            const double fe = f(expanded);
            ++used;
            if (fe < fr)
                x[worst] = expanded, fx[worst] = fe;
            else
                x[worst] = reflected, fx[worst] = fr;
        } else if (fr < fx[second]) {
            x[worst] = reflected, fx[worst] = fr;
        } else {
            const Nudge contracted = toward(centroid, x[worst], fr < fx[worst] ? -0.5 : 0.5);
            const double fc = f(contracted);
            ++used;
            if (fc < std::min(fr, fx[worst])) {
                x[worst] = contracted, fx[worst] = fc;
            } else {
                for (int i = 0; i <= dims; ++i)
                    if (i != best) {
                        x[i] = toward(x[best], x[i], 0.5);
                        fx[i] = f(x[i]);
                        ++used;
                    }
            }
        }
    }
    return x[std::min_element(fx.begin(), fx.end()) - fx.begin()];
}

} // namespace

double signalScore(const ChartInk::Signal &sig, const std::vector<LocalPoint> &pts, int stride, double spacing,
                   const Affine &a)
{
    double sum = 0;
    int inside = 0;
    const double inv = 1.0 / sig.factor;
    const double w = sig.w, h = sig.h;
    for (std::size_t i = 0; i < pts.size(); i += stride) {
        double x, y;
        a.apply(pts[i].a, pts[i].b, &x, &y);
        const double bx = x * inv, by = y * inv;
        if (bx < 0 || by < 0 || bx >= w || by >= h)
            continue;
        sum += sig.at(bx, by);
        ++inside;
    }
    const double blocks = spacing * stride / sig.factor; // blocks between the points used
    return sum * blocks / (std::sqrt(inside * blocks + 0.33 * sig.w) * (sig.norm + 1e-9));
}

double localSearch(const std::vector<const ChartInk::Signal *> &levels, const std::vector<LocalPoint> &pts,
                   double spacing, bool turns, int width, int height, int evaluations, Affine *a)
{
    double score = 0;
    for (const ChartInk::Signal *sig : levels) {
        if (sig->w < 8 || sig->h < 8)
            continue;
        // Points about half a block apart.
        const int stride = std::max(1, int(std::lround(0.5 * sig->factor / spacing)));
        const Affine start = *a;
        const double cx = width / 2.0, cy = height / 2.0;
        // No collapsing the coastline onto a line of the chart: scale, aspect and slant stay
        // within what a received picture can be.
        auto f = [&](const Nudge &n) {
            if (std::fabs(n.v[2]) > 0.5 || std::fabs(n.v[3]) > 0.7 || std::fabs(n.v[4]) > 0.05
                || std::fabs(n.v[5]) > 0.3)
                return 1e9;
            return -signalScore(*sig, pts, stride, spacing, nudged(start, n, cx, cy, sig->factor));
        };
        // First steps: a block, 2 % of scale and aspect, two blocks of slant over the picture's
        // height, a turn of two blocks at its edge.
        const double steps[6] = {1.0, 1.0, 0.02, 0.02, 2.0 * sig->factor / height, 2.0 * sig->factor / width};
        Nudge best;
        best = simplex(f, turns ? 6 : 5, steps, evaluations);
        score = -f(best);
        *a = nudged(start, best, cx, cy, sig->factor);
    }
    return score;
}

} // namespace orvane::geo
