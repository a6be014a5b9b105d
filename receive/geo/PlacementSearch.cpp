#include "PlacementSearch.h"

#include "FftPlans.h"
#include "GreatCircle.h"
#include "PlacementLocal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

namespace orvane::geo {

namespace {

constexpr double Deg = M_PI / 180.0;

// Sizes FFTW is quick at.
int fastSize(int n)
{
    static const int sizes[] = {32, 40, 48, 64, 80, 96, 128, 160, 192, 256, 320, 384, 512};
    for (int s : sizes)
        if (s >= n)
            return s;
    return 512;
}
constexpr int MaxSize = 512;

using ChartLevel = ChartInk::Signal;

// The chart's line density for the correlation, blurred once more: the blur a drawn coast would
// need is taken by the chart instead, once, rather than by every template.
ChartLevel chartLevel(const ChartInk &ink, int factor)
{
    ChartLevel c = ink.signal(factor);
    smoothGrid(c.values.data(), c.w, c.h);
    c.norm = 0;
    for (float v : c.values)
        c.norm += double(v) * v;
    c.norm = std::sqrt(c.norm);
    return c;
}

// The coastline points of one plane inside the searched area, lines kept apart.
struct PlanePoints {
    std::vector<float> x, y;
    std::vector<std::uint8_t> joined; // joined[i]: a segment runs from point i - 1 to point i
    // Runs of up to 64 points with their bounds, so that a template leaves out those far off.
    struct Chunk {
        std::size_t begin, end; // points begin..end-1; a segment into `begin` when joined
        float x0, x1, y0, y1;
    };
    std::vector<Chunk> chunks;

    void makeChunks()
    {
        chunks.clear();
        for (std::size_t b = 0; b < x.size(); b += 64) {
            Chunk c{b, std::min(x.size(), b + 64), 1e30f, -1e30f, 1e30f, -1e30f};
            for (std::size_t i = (b > 0 && joined[b] ? b - 1 : b); i < c.end; ++i) {
                c.x0 = std::min(c.x0, x[i]), c.x1 = std::max(c.x1, x[i]);
                c.y0 = std::min(c.y0, y[i]), c.y1 = std::max(c.y1, y[i]);
            }
            chunks.push_back(c);
        }
    }
};

PlanePoints planePoints(const SearchPlane &plane, const Coastlines &coast, const std::optional<LonLat> &near,
                        double roiKm)
{
    PlanePoints p;
    const bool mercator = plane.projection() == ChartProjection::Mercator;
    for (int line = 0; line < coast.lineCount(); ++line) {
        bool previous = false;
        double lastX = 0;
        for (std::uint32_t i = coast.first[line]; i < coast.first[line + 1]; ++i) {
            double X, Y;
            bool ok = plane.forward(coast.lon[i], coast.lat[i], &X, &Y);
            if (ok && near)
                ok = greatCircleKm(near->lon, near->lat, coast.lon[i], coast.lat[i]) <= roiKm;
            if (!ok) {
                previous = false;
                continue;
            }
            // A Mercator plane is cut where it wraps round.
            const bool joined = previous && !(mercator && std::fabs(X - lastX) > M_PI);
            p.x.push_back(float(X));
            p.y.push_back(float(Y));
            p.joined.push_back(joined);
            previous = true;
            lastX = X;
        }
    }
    return p;
}

struct Turn {
    double scale; // coarse pixels per plane unit
    double angle; // radians, counter-clockwise about the apex
};

struct Peak {
    Turn turn;
    int planeIndex = 0;
    double ou = 0, ov = 0; // grid origin in (u, v)
    int tx = 0, ty = 0;    // the chart's top-left block in the grid
    double score = 0;
};

// (u, v) of a plane point under a turn: v grows downwards, scaled by the pixel aspect.
struct TurnMap {
    double c, s, k, ky, apex;
    TurnMap(const Turn &t, double apexY, double aspect)
        : c(std::cos(t.angle))
        , s(std::sin(t.angle))
        , k(t.scale)
        , ky(t.scale / aspect)
        , apex(apexY)
    {
    }
    void map(double X, double Y, double *u, double *v) const
    {
        const double dy = Y - apex;
        *u = k * (c * X - s * dy);
        *v = -ky * (s * X + c * dy + apex);
    }
};

// A template: the coastlines drawn into a grid, 1 on a coast.
struct Template {
    int w = 0, h = 0;
    double ou = 0, ov = 0; // grid origin in (u, v)
    std::vector<float> cells;
};

class Correlator {
public:
    explicit Correlator(const ChartLevel &chart)
        : m_chart(chart)
    {
    }

    // Scores every shift of the chart over the template and adds the best ones.
    void correlate(const Template &t, const Peak &base, std::vector<Peak> *peaks, int perTile, int *count)
    {
        const int cw = m_chart.w, ch = m_chart.h;
        for (int ty0 = 0; ty0 <= t.h - ch; ty0 += MaxSize - ch)
            for (int tx0 = 0; tx0 <= t.w - cw; tx0 += MaxSize - cw) {
                tile(t, tx0, ty0, std::min(t.w - tx0, MaxSize), std::min(t.h - ty0, MaxSize), base, peaks, perTile);
                ++*count;
            }
    }

private:
    // Per FFT size: the chart's spectrum and the buffers a tile works in.
    struct Work {
        std::unique_ptr<ComplexBuffer> chart, spectrum;
        std::unique_ptr<RealBuffer> in;
    };

    Work &work(int nx, int ny)
    {
        Work &w = m_work[{nx, ny}];
        if (!w.chart) {
            const std::size_t bins = std::size_t(nx / 2 + 1) * ny;
            w.in = std::make_unique<RealBuffer>(std::size_t(nx) * ny);
            w.spectrum = std::make_unique<ComplexBuffer>(bins);
            w.chart = std::make_unique<ComplexBuffer>(bins);
            for (int y = 0; y < m_chart.h; ++y)
                std::copy(m_chart.values.begin() + std::size_t(y) * m_chart.w,
                          m_chart.values.begin() + std::size_t(y + 1) * m_chart.w, w.in->data + std::size_t(y) * nx);
            fftwf_execute_dft_r2c(fftPlans(nx, ny).forward, w.in->data, w.chart->data);
        }
        return w;
    }

    void tile(const Template &t, int tx0, int ty0, int tw, int th, const Peak &base, std::vector<Peak> *peaks,
              int perTile)
    {
        const int cw = m_chart.w, ch = m_chart.h;
        const int nx = fastSize(tw), ny = fastSize(th);
        const FftPlans plans = fftPlans(nx, ny);
        Work &wk = work(nx, ny);
        float *in = wk.in->data;
        // The template into the FFT's input, and its coast count over every window the chart can
        // cover (summed areas).
        m_sat.assign(std::size_t(tw + 1) * (th + 1), 0.0f);
        std::fill(in, in + std::size_t(nx) * ny, 0.0f);
        for (int y = 0; y < th; ++y) {
            float run = 0;
            const float *row = t.cells.data() + std::size_t(ty0 + y) * t.w + tx0;
            float *dst = in + std::size_t(y) * nx;
            float *sat = m_sat.data() + std::size_t(y + 1) * (tw + 1) + 1;
            const float *above = sat - (tw + 1);
            for (int x = 0; x < tw; ++x) {
                dst[x] = row[x];
                run += row[x];
                sat[x] = above[x] + run;
            }
        }
        fftwf_execute_dft_r2c(plans.forward, in, wk.spectrum->data);
        const std::size_t bins = std::size_t(nx / 2 + 1) * ny;
        fftwf_complex *sp = wk.spectrum->data;
        const fftwf_complex *cs = wk.chart->data;
        for (std::size_t i = 0; i < bins; ++i) {
            // T * conj(C): the correlation sum over the chart of C(p) T(p + shift).
            const float a = sp[i][0], b = sp[i][1], c = cs[i][0], d = cs[i][1];
            sp[i][0] = a * c + b * d;
            sp[i][1] = b * c - a * d;
        }
        fftwf_execute_dft_c2r(plans.inverse, sp, in);
        // Normalised by the coast in the window: a window with hardly any coast is not trusted
        // to match, its count taken as at least that of a coast across a third of the chart.
        const float scale = float(1.0 / (double(nx) * ny * (m_chart.norm + 1e-9)));
        const float floorCount = 0.33f * cw;
        const int sx = tw - cw, sy = th - ch;
        m_score.resize(std::size_t(sx + 1) * (sy + 1));
        for (int y = 0; y <= sy; ++y) {
            const float *top = m_sat.data() + std::size_t(y) * (tw + 1), *bottom = top + std::size_t(ch) * (tw + 1);
            const float *corr = in + std::size_t(y) * nx;
            float *out = m_score.data() + std::size_t(y) * (sx + 1);
            for (int x = 0; x <= sx; ++x) {
                const float count = bottom[x + cw] - top[x + cw] - bottom[x] + top[x];
                out[x] = corr[x] * scale / std::sqrt(std::max(count, 0.0f) + floorCount);
            }
        }
        // The best shifts, each the best within a few blocks.
        const int radius = std::max(2, cw / 8);
        for (int k = 0; k < perTile; ++k) {
            const auto best = std::max_element(m_score.begin(), m_score.end());
            if (best == m_score.end() || !(*best > 0))
                break;
            const int at = int(best - m_score.begin()), bx = at % (sx + 1), by = at / (sx + 1);
            Peak p = base;
            p.ou = t.ou;
            p.ov = t.ov;
            p.tx = tx0 + bx;
            p.ty = ty0 + by;
            p.score = *best;
            peaks->push_back(p);
            for (int y = std::max(0, by - radius); y <= std::min(sy, by + radius); ++y)
                for (int x = std::max(0, bx - radius); x <= std::min(sx, bx + radius); ++x)
                    m_score[std::size_t(y) * (sx + 1) + x] = -1;
        }
    }

    const ChartLevel &m_chart;
    std::map<std::pair<int, int>, Work> m_work;
    std::vector<float> m_sat, m_score;
};

// The same points with those closer than `spacing` to the last one kept left out (a line's
// ends are kept): the coarse levels need no more.
PlanePoints thinned(const PlanePoints &p, double spacing)
{
    PlanePoints t;
    const std::size_t n = p.x.size();
    double lx = 0, ly = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool lineEnd = i + 1 == n || !p.joined[i + 1];
        if (p.joined[i] && !lineEnd
            && (p.x[i] - lx) * (p.x[i] - lx) + (p.y[i] - ly) * (p.y[i] - ly) < spacing * spacing)
            continue;
        t.x.push_back(p.x[i]);
        t.y.push_back(p.y[i]);
        t.joined.push_back(p.joined[i]);
        lx = p.x[i], ly = p.y[i];
    }
    t.makeChunks();
    return t;
}

struct PlaneSetup {
    SearchPlane plane;
    PlanePoints points;
    double angleHalf = 0; // turns searched: -angleHalf .. angleHalf
    // The points thinned to spacing0, 2 spacing0, 4 spacing0 ... plane units, for coarser scales.
    std::vector<PlanePoints> octaves;
    double spacing0 = 0;

    // The points thinned to no more than half a pixel at `scale` pixels per unit.
    const PlanePoints &forScale(double scale) const
    {
        std::size_t k = 0;
        while (k + 1 < octaves.size() && spacing0 * double(1u << (k + 1)) <= 0.5 / scale)
            ++k;
        return octaves[k];
    }
};

// Draws the points under the turn into a grid with room for the chart around them;
// `window` (u0 u1 v0 v1), when given, keeps only that part.
void drawTemplate(const PlanePoints &pp, const TurnMap &tm, int cw, int ch, const double *window, Template *t)
{
    t->w = t->h = 0;
    // The runs of points inside the window (all without one), and their bounds in (u, v).
    std::vector<const PlanePoints::Chunk *> chunks;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (const PlanePoints::Chunk &c : pp.chunks) {
        double cu0 = 1e300, cu1 = -1e300, cv0 = 1e300, cv1 = -1e300;
        for (int k = 0; k < 4; ++k) {
            double a, b;
            tm.map(k & 1 ? c.x1 : c.x0, k & 2 ? c.y1 : c.y0, &a, &b);
            cu0 = std::min(cu0, a), cu1 = std::max(cu1, a), cv0 = std::min(cv0, b), cv1 = std::max(cv1, b);
        }
        if (window && (cu1 < window[0] || cu0 > window[1] || cv1 < window[2] || cv0 > window[3]))
            continue;
        chunks.push_back(&c);
        u0 = std::min(u0, cu0), u1 = std::max(u1, cu1), v0 = std::min(v0, cv0), v1 = std::max(v1, cv1);
    }
    if (window) {
        u0 = std::max(u0, window[0]), u1 = std::min(u1, window[1]), v0 = std::max(v0, window[2]),
        v1 = std::min(v1, window[3]);
    }
    if (chunks.empty() || !(u1 > u0) || !(v1 > v0) || (u1 - u0) * (v1 - v0) > 4e6)
        return;
    t->ou = std::floor(u0) - (cw / 2 + 1);
    t->ov = std::floor(v0) - (ch / 2 + 1);
    t->w = int(std::ceil(u1 - t->ou)) + cw / 2 + 2;
    t->h = int(std::ceil(v1 - t->ov)) + ch / 2 + 2;
    const int W = t->w, H = t->h;
    t->cells.assign(std::size_t(W) * H, 0.0f);
    float *cells = t->cells.data();
    const double ou = t->ou, ov = t->ov;
    auto plot = [&](double a, double b) {
        const int x = int(std::floor(a - ou)), y = int(std::floor(b - ov));
        if (unsigned(x) < unsigned(W) && unsigned(y) < unsigned(H))
            cells[std::size_t(y) * W + x] = 1.0f;
    };
    const double limit = 2.0 * (W + H);
    for (const PlanePoints::Chunk *c : chunks) {
        std::size_t i = c->begin > 0 && pp.joined[c->begin] ? c->begin - 1 : c->begin;
        double pu, pv;
        tm.map(pp.x[i], pp.y[i], &pu, &pv);
        for (++i; i < c->end; ++i) {
            double u, v;
            tm.map(pp.x[i], pp.y[i], &u, &v);
            if (pp.joined[i]) {
                const double du = u - pu, dv = v - pv;
                const double span = std::max(std::fabs(du), std::fabs(dv));
                if (span < limit) { // longer: a jump, not a coast
                    const int steps = int(std::ceil(span));
                    for (int k = 1; k <= steps; ++k)
                        plot(pu + du * k / steps, pv + dv * k / steps);
                    plot(pu, pv);
                }
            }
            pu = u, pv = v;
        }
    }
}

SearchPose poseOf(const PlaneSetup &ps, const Peak &p, int factor, double aspect)
{
    SearchPose pose;
    pose.projection = ps.plane.projection();
    pose.southern = ps.plane.southern();
    pose.lonRef = ps.plane.lonRef();
    pose.score = p.score;
    const double c = std::cos(p.turn.angle), s = std::sin(p.turn.angle), k = p.turn.scale, ky = p.turn.scale / aspect;
    const double a = ps.plane.apexY();
    const double f = factor;
    // x = f (k (c X - s (Y - a)) - ou - tx), y = f (-ky (s X + c (Y - a) + a) - ov - ty)
    pose.m[0] = f * k * c;
    pose.m[1] = -f * k * s;
    pose.m[2] = f * (k * s * a - p.ou - p.tx);
    pose.m[3] = -f * ky * s;
    pose.m[4] = -f * ky * c;
    pose.m[5] = f * (ky * c * a - ky * a - p.ov - p.ty);
    return pose;
}

} // namespace

std::vector<SearchPose> searchPlacements(const ChartInk &ink, const Coastlines &coast, const SearchArea &area, int keep,
                                         SearchStats *stats, const std::function<bool()> &stop)
{
    const auto started = std::chrono::steady_clock::now();
    std::vector<SearchPose> out;
    if (ink.empty() || coast.empty())
        return out;
    const double aspect = area.pixelAspect > 0 ? area.pixelAspect : 1.0;
    int correlations = 0;

    std::vector<ChartProjection> projections = area.projections;
    if (projections.empty())
        projections = {ChartProjection::Mercator, ChartProjection::PolarStereographic, ChartProjection::Lambert};
    std::vector<PlaneSetup> planes;
    const double lonRef = area.lon0 ? *area.lon0 : area.near ? area.near->lon : 0.0;
    // The searched area: the chart's centre within nearKm, and the chart around it.
    const double roiKm = area.near ? area.nearKm + 0.75 * area.maxWidthKm : 0;
    for (ChartProjection pr : projections) {
        std::vector<bool> hemispheres;
        if (pr == ChartProjection::Mercator)
            hemispheres = {false};
        else if (area.southern)
            hemispheres = {*area.southern};
        else if (area.near)
            hemispheres = {area.near->lat < 0};
        else
            hemispheres = {false, true};
        // A Mercator plane is cut half a turn from its meridian: with nothing to centre it on,
        // a second one cut elsewhere keeps charts across the cut whole.
        std::vector<double> refs{lonRef};
        if (pr == ChartProjection::Mercator && !area.near && !area.lon0)
            refs.push_back(lonRef + 180);
        for (bool south : hemispheres)
            for (double ref : refs) {
                PlaneSetup ps{SearchPlane(pr, south, ref), {}, 0, {}, 0};
                ps.points = planePoints(ps.plane, coast, area.near, roiKm > 0 ? std::min(roiKm, 20000.0) : 20000.0);
                if (pr != ChartProjection::Mercator)
                    ps.angleHalf = ps.plane.coneFactor()
                                   * (area.lon0   ? area.lon0Degrees
                                      : area.near ? 45.0
                                                  : 180.0)
                                   * Deg;
                if (!ps.points.x.empty())
                    planes.push_back(std::move(ps));
            }
    }

    // Coarse: the chart about 60 blocks wide, scales 7 % apart, turns 3 degrees apart (at 40
    // blocks, 10 % and 4 degrees, charts with little coast among many isobars were missed).
    const int factorA = std::max(1, int(std::lround(ink.width() / 60.0)));
    const int factorB = std::max(1, int(std::lround(ink.width() / 80.0)));
    const ChartLevel levelA = chartLevel(ink, factorA);
    Correlator corrA(levelA);
    std::vector<Peak> peaks;
    for (PlaneSetup &ps : planes) {
        // Half a block of the finest scale searched, then coarser for the coarser scales:
        // nothing finer than a block is drawn anyway.
        const double kmUnit = ps.plane.kmPerUnit(area.near ? area.near->lat : ps.plane.typicalLatitude());
        const double sMax = (double(ink.width()) / factorA) * kmUnit / area.minWidthKm;
        const double sMin = sMax * area.minWidthKm / area.maxWidthKm;
        ps.spacing0 = 0.5 / sMax;
        ps.octaves.push_back(thinned(ps.points, ps.spacing0));
        for (double sp = 2 * ps.spacing0; sp <= 0.5 / sMin; sp *= 2)
            ps.octaves.push_back(thinned(ps.octaves.back(), sp));
        ps.points = thinned(ps.points, 0.5 / (sMax * factorA / factorB));
    }
    Template t;
    for (int pi = 0; pi < int(planes.size()); ++pi) {
        const PlaneSetup &ps = planes[pi];
        const double kmUnit = ps.plane.kmPerUnit(area.near ? area.near->lat : ps.plane.typicalLatitude());
        const double widthPx = ink.width();
        // Coarse pixels per plane unit for a chart `w` km wide: (chart blocks) / (units across).
        auto scaleFor = [&](double wKm) { return (widthPx / factorA) * kmUnit / wKm; };
        const double sMin = scaleFor(area.maxWidthKm), sMax = scaleFor(area.minWidthKm);
        const double angleStep = 3 * Deg;
        double nearX = 0, nearY = 0;
        const bool nearOk = area.near && ps.plane.forward(area.near->lon, area.near->lat, &nearX, &nearY);
        for (double s = sMin; s <= sMax * 1.0001; s *= 1.07) {
            const int turns = ps.angleHalf > 0 ? int(std::ceil(ps.angleHalf / angleStep)) : 0;
            // A chart is looked for with its middle at most about its own width from the known
            // place (at least 2,500 km, at most nearKm).
            const double widthKm = (widthPx / factorA) * kmUnit / s;
            const double reachKm = std::min(area.nearKm, std::max(2500.0, 1.2 * widthKm));
            for (int ti = -turns; ti <= turns; ++ti) {
                if (stop && stop())
                    return out;
                Peak base;
                base.turn = {s, ti * angleStep};
                base.planeIndex = pi;
                const TurnMap tm(base.turn, ps.plane.apexY(), aspect);
                double window[4];
                if (nearOk) {
                    double nu, nv;
                    tm.map(nearX, nearY, &nu, &nv);
                    const double r = reachKm / kmUnit * s;
                    window[0] = nu - r - levelA.w / 2.0, window[1] = nu + r + levelA.w / 2.0;
                    window[2] = nv - r - levelA.h / 2.0, window[3] = nv + r + levelA.h / 2.0;
                }
                drawTemplate(ps.forScale(s), tm, levelA.w, levelA.h, nearOk ? window : nullptr, &t);
                if (t.w < levelA.w || t.h < levelA.h)
                    continue;
                corrA.correlate(t, base, &peaks, 2, &correlations);
            }
        }
    }
    std::sort(peaks.begin(), peaks.end(), [](const Peak &a, const Peak &b) { return a.score > b.score; });

    // The chart's middle in plane units, for telling poses apart.
    auto middle = [&](const Peak &p, const ChartLevel &lvl, double *X, double *Y) {
        const PlaneSetup &ps = planes[p.planeIndex];
        const double u = p.ou + p.tx + lvl.w / 2.0, v = p.ov + p.ty + lvl.h / 2.0;
        const double c = std::cos(p.turn.angle), s = std::sin(p.turn.angle), a = ps.plane.apexY();
        const double xr = u / p.turn.scale, yr = -v * aspect / p.turn.scale - a; // rotated, about the apex
        *X = c * xr + s * yr;
        *Y = -s * xr + c * yr + a;
    };
    std::vector<Peak> kept;
    const int keepA = std::max(keep * 3, 24);
    for (const Peak &p : peaks) {
        if (int(kept.size()) >= keepA)
            break;
        double X, Y;
        middle(p, levelA, &X, &Y);
        bool same = false;
        for (const Peak &q : kept) {
            if (q.planeIndex != p.planeIndex || std::fabs(std::log(q.turn.scale / p.turn.scale)) > 0.15
                || std::fabs(q.turn.angle - p.turn.angle) > 10 * Deg)
                continue;
            double QX, QY;
            middle(q, levelA, &QX, &QY);
            if (std::hypot(QX - X, QY - Y) * p.turn.scale < 0.2 * levelA.w) {
                same = true;
                break;
            }
        }
        if (!same)
            kept.push_back(p);
    }

    // Each kept pose moved to the best correlation nearby at blocks of 1/80 and then 1/200 of
    // the chart's width (a simplex over shift, scale, aspect, slant and turn, on the coastline
    // points alone), and ranked by the finer.
    const ChartLevel levelB = chartLevel(ink, factorB);
    const ChartLevel levelC = chartLevel(ink, std::max(1, int(std::lround(ink.width() / 200.0))));
    const int W = ink.width(), H = ink.height();
    std::vector<SearchPose> moved;
    std::vector<LocalPoint> local;
    std::vector<double> gaps;
    for (const Peak &p : kept) {
        if (stop && stop())
            break;
        const PlaneSetup &ps = planes[p.planeIndex];
        SearchPose pose = poseOf(ps, p, factorA, aspect);
        // The points the pose puts on the picture or near it.
        local.clear();
        gaps.clear();
        bool previous = false;
        double lx = 0, ly = 0;
        for (std::size_t i = 0; i < ps.points.x.size(); ++i) {
            double x, y;
            pose.toPicture(ps.points.x[i], ps.points.y[i], &x, &y);
            if (x < -0.1 * W || x > 1.1 * W || y < -0.1 * H || y > 1.1 * H) {
                previous = false;
                continue;
            }
            const bool joined = previous && ps.points.joined[i];
            if (joined)
                gaps.push_back(std::sqrt((x - lx) * (x - lx) + (y - ly) * (y - ly)));
            local.push_back({ps.points.x[i], ps.points.y[i]});
            previous = true;
            lx = x, ly = y;
        }
        if (local.size() < 20 || gaps.empty())
            continue;
        std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
        const double spacing = std::max(0.5, gaps[gaps.size() / 2]);
        Affine a;
        std::copy(pose.m, pose.m + 6, a.m);
        pose.score = localSearch({&levelA, &levelB, &levelC}, local, spacing, ps.plane.turns(), W, H, 120, &a);
        std::copy(a.m, a.m + 6, pose.m);
        moved.push_back(pose);
    }
    std::sort(moved.begin(), moved.end(), [](const SearchPose &a, const SearchPose &b) { return a.score > b.score; });
    for (const SearchPose &pose : moved) {
        if (int(out.size()) >= keep)
            break;
        out.push_back(pose);
    }
    if (stats) {
        stats->correlations = correlations;
        stats->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    return out;
}

} // namespace orvane::geo
