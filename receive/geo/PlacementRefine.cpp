#include "PlacementRefine.h"

#include "LeastSquares.h"
#include "PlacementLocal.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace orvane::geo {

namespace {

constexpr double Deg = M_PI / 180.0;

struct Point {
    LonLat pos;
    double x0, y0; // where the coarse pose puts it
    double e = 0, n = 0;
};

// The coastline points the pose puts on or near the picture, no closer than about 1.5 pixels
// along a line, at most about 20,000.
std::vector<Point> nearbyPoints(const Coastlines &coast, const SearchPose &pose, int W, int H, double *spacingOut)
{
    const SearchPlane plane = pose.plane();
    std::vector<Point> pts;
    double spacing = 1.5;
    for (int attempt = 0; attempt < 4; ++attempt, spacing *= 2) {
        pts.clear();
        for (int line = 0; line < coast.lineCount(); ++line) {
            double lx = 1e300, ly = 1e300;
            for (std::uint32_t i = coast.first[line]; i < coast.first[line + 1]; ++i) {
                double X, Y, x, y;
                if (!plane.forward(coast.lon[i], coast.lat[i], &X, &Y))
                    continue;
                pose.toPicture(X, Y, &x, &y);
                if (x < -0.25 * W || x > 1.25 * W || y < -0.25 * H || y > 1.25 * H) {
                    lx = ly = 1e300;
                    continue;
                }
                const double d = std::hypot(x - lx, y - ly);
                if (d < spacing)
                    continue;
                pts.push_back({{coast.lon[i], coast.lat[i]}, x, y});
                lx = x, ly = y;
            }
        }
        *spacingOut = spacing;
        if (pts.size() <= 20000)
            break;
    }
    return pts;
}

// Projected metres of every point in the projection, hemisphere, central meridian and figure;
// false when PROJ refuses it. Points without an answer get NaN.
bool project(std::vector<Point> *pts, const SearchPose &pose, double lon0, EarthModel earth)
{
    const ChartGeoref unit =
        ChartGeoref::fromParams(1, 1, {pose.projection, pose.southern, lon0, earth, 1, 1, 0, 0, 0, pose.parallels});
    if (!unit.isValid())
        return false;
    std::vector<LonLat> pos(pts->size());
    for (std::size_t i = 0; i < pts->size(); ++i)
        pos[i] = (*pts)[i].pos;
    std::vector<double> x(pos.size()), y(pos.size());
    unit.toPicture(pos.data(), int(pos.size()), x.data(), y.data()); // x = E, y = -N
    for (std::size_t i = 0; i < pts->size(); ++i) {
        (*pts)[i].e = x[i];
        (*pts)[i].n = -y[i];
    }
    return true;
}

// Megametres: the normal equations stay balanced against pixels.
constexpr double Mm = 1e-6;
// Pixels across per line: another decoder's slant left in a picture reaches 0.08 at our width.
constexpr double MaxSlant = 0.12;
constexpr double MaxAspect = 2.5; // one axis's scale over the other's

bool solveAffine(const std::vector<Point> &pts, const std::vector<double> &qx, const std::vector<double> &qy,
                 const std::vector<double> &w, bool turns, Affine *a)
{
    LeastSquares<3> lx, ly3;
    LeastSquares<2> ly2;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        if (!(w[i] > 0))
            continue;
        const double e = pts[i].e * Mm, n = pts[i].n * Mm;
        lx.add({e, n, 1.0}, qx[i], w[i]);
        if (turns)
            ly3.add({e, n, 1.0}, qy[i], w[i]);
        else
            ly2.add({n, 1.0}, qy[i], w[i]);
    }
    std::array<double, 3> rx{}, ry{};
    std::array<double, 2> ry2{};
    if (!lx.solve(&rx))
        return false;
    if (turns) {
        if (!ly3.solve(&ry))
            return false;
    } else {
        if (!ly2.solve(&ry2))
            return false;
        ry = {0.0, ry2[0], ry2[1]};
    }
    Affine out;
    out.m[0] = rx[0] * Mm, out.m[1] = rx[1] * Mm, out.m[2] = rx[2];
    out.m[3] = ry[0] * Mm, out.m[4] = ry[1] * Mm, out.m[5] = ry[2];
    for (double v : out.m)
        if (!std::isfinite(v))
            return false;
    *a = out;
    return true;
}

// --- Fine fit on the chart's lines ---------------------------------------------------------

struct IcpResult {
    double cost = 0;
    int matched = 0;
    double rms = 0;
};

// Closest points, each pulling only across its nearest line (point to line), with Tukey weights
// whose reach shrinks along `reaches`.
bool icp(const ChartInk &ink, const std::vector<Point> &pts, bool turns, const std::vector<double> &reaches, int rounds,
         Affine *a, IcpResult *result)
{
    const int W = ink.width(), H = ink.height();
    for (double reach : reaches) {
        for (int round = 0; round < rounds; ++round) {
            LeastSquares<6> l6;
            LeastSquares<5> l5;
            int used = 0;
            for (const Point &p : pts) {
                if (!std::isfinite(p.e))
                    continue;
                double x, y;
                a->apply(p.e, p.n, &x, &y);
                const int ix = int(std::floor(x)), iy = int(std::floor(y));
                if (ix < 0 || iy < 0 || ix >= W || iy >= H || ink.distance2(ix, iy) > (reach + 1) * (reach + 1))
                    continue;
                int nx, ny;
                ink.nearest(ix, iy, &nx, &ny);
                const double qx = nx + 0.5, qy = ny + 0.5;
                const double dx = x - qx, dy = y - qy, r2 = dx * dx + dy * dy;
                if (r2 >= reach * reach)
                    continue;
                const double t = 1 - r2 / (reach * reach), w = t * t;
                const double e = p.e * Mm, n = p.n * Mm;
                ++used;
                // Within half a pixel the direction means nothing: pull both ways.
                const double r = std::sqrt(r2);
                const double dirs[2][2] = {{r > 0.5 ? dx / r : 1.0, r > 0.5 ? dy / r : 0.0}, {0.0, 1.0}};
                for (int k = 0; k < (r > 0.5 ? 1 : 2); ++k) {
                    const double ux = dirs[k][0], uy = dirs[k][1];
                    const double target = ux * qx + uy * qy;
                    if (turns)
                        l6.add({ux * e, ux * n, ux, uy * e, uy * n, uy}, target, w);
                    else
                        l5.add({ux * e, ux * n, ux, uy * n, uy}, target, w);
                }
            }
            if (used < 12)
                return false;
            Affine next;
            if (turns) {
                std::array<double, 6> v{};
                if (!l6.solve(&v))
                    return false;
                next.m[0] = v[0] * Mm, next.m[1] = v[1] * Mm, next.m[2] = v[2];
                next.m[3] = v[3] * Mm, next.m[4] = v[4] * Mm, next.m[5] = v[5];
            } else {
                std::array<double, 5> v{};
                if (!l5.solve(&v))
                    return false;
                next.m[0] = v[0] * Mm, next.m[1] = v[1] * Mm, next.m[2] = v[2];
                next.m[3] = 0, next.m[4] = v[3] * Mm, next.m[5] = v[4];
            }
            *a = next;
        }
    }
    // The robust cost at the last reach over the points inside the picture.
    const double last = reaches.back();
    double cost = 0, sq = 0;
    int inside = 0, matched = 0;
    for (const Point &p : pts) {
        if (!std::isfinite(p.e))
            continue;
        double x, y;
        a->apply(p.e, p.n, &x, &y);
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        if (ix < 0 || iy < 0 || ix >= W || iy >= H)
            continue;
        ++inside;
        int nx, ny;
        ink.nearest(ix, iy, &nx, &ny);
        const double r2 = std::pow(nx + 0.5 - x, 2) + std::pow(ny + 0.5 - y, 2);
        cost += std::min(r2, last * last);
        if (r2 < last * last) {
            sq += r2;
            ++matched;
        }
    }
    if (inside == 0)
        return false;
    result->cost = cost / inside;
    result->matched = matched;
    result->rms = matched ? std::sqrt(sq / matched) : 0;
    return true;
}

// How far the conic or polar plane turns for a change of the central meridian: +1 north polar,
// -1 south polar, the cone constant (negative in the south) for Lambert.
double turnFactor(const SearchPose &pose)
{
    const double n = pose.projection == ChartProjection::Lambert ? coneConstant(pose.parallels) : 1.0;
    return pose.southern ? -n : n;
}

// The fine fit on one figure of the earth, from the picture positions x0, y0 of the points.
std::optional<RefinedPlacement> refineOn(const ChartInk &ink, std::vector<Point> pts, const SearchPose &pose,
                                         EarthModel earth)
{
    const bool turns = pose.projection != ChartProjection::Mercator;
    double lon0 = pose.lonRef;
    if (!project(&pts, pose, lon0, earth))
        return std::nullopt;
    std::vector<double> qx(pts.size()), qy(pts.size()), w(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        qx[i] = pts[i].x0;
        qy[i] = pts[i].y0;
        w[i] = std::isfinite(pts[i].e) && std::isfinite(pts[i].x0) ? 1.0 : 0.0;
    }
    Affine a;
    if (!solveAffine(pts, qx, qy, w, turns, &a))
        return std::nullopt;
    IcpResult res;
    if (!icp(ink, pts, turns, {10.0, 6.0, 4.0, 3.0, 2.0}, 3, &a, &res))
        return std::nullopt;
    if (turns) {
        // The plane's turn is a change of the central meridian: move it there, project again,
        // and fit once more with the picture's rows level in the new plane.
        lon0 += std::atan2(a.m[3], -a.m[4]) / turnFactor(pose) / Deg;
        std::vector<Point> again = pts;
        if (!project(&again, pose, lon0, earth))
            return std::nullopt;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            a.apply(pts[i].e, pts[i].n, &qx[i], &qy[i]);
            w[i] = std::isfinite(again[i].e) && std::isfinite(qx[i]) ? 1.0 : 0.0;
        }
        if (!solveAffine(again, qx, qy, w, false, &a))
            return std::nullopt;
        pts.swap(again);
        if (!icp(ink, pts, false, {3.0, 2.0}, 3, &a, &res))
            return std::nullopt;
    }
    // x = a0 E + a1 N + a2, y = a4 N + a5, as y = ty - sy N, x = sx E + tx + shear y.
    GeorefParams p;
    p.projection = pose.projection;
    p.southern = pose.southern;
    p.lon0 = lon0;
    p.earth = earth;
    p.parallels = pose.parallels;
    p.scaleX = a.m[0];
    p.scaleY = -a.m[4];
    p.offsetY = a.m[5];
    p.shear = a.m[4] != 0 ? a.m[1] / a.m[4] : 0;
    p.offsetX = a.m[2] - p.shear * p.offsetY;
    // What no received picture is: a slant of more than a pixel in eight lines, one axis more
    // than two and a half times the other, a Mercator chart past 85 degrees.
    const double ratio = p.scaleY / p.scaleX;
    if (!(std::fabs(p.shear) <= MaxSlant) || !(ratio >= 1 / MaxAspect && ratio <= MaxAspect))
        return std::nullopt;
    RefinedPlacement out;
    out.georef = ChartGeoref::fromParams(ink.width(), ink.height(), p);
    if (!out.georef.isValid())
        return std::nullopt;
    if (p.projection == ChartProjection::Mercator) {
        ChartCorners corners;
        if (!out.georef.pictureCorners(&corners))
            return std::nullopt;
        for (const LonLat &c : corners.corner)
            if (std::fabs(c.lat) > ChartGeoref::MercatorLimit)
                return std::nullopt;
    }
    out.cost = res.cost;
    out.quality.matched = res.matched;
    out.quality.rmsPixels = res.rms;
    return out;
}

} // namespace

std::vector<ChartInk::Signal> refineLevels(const ChartInk &ink)
{
    std::vector<ChartInk::Signal> levels;
    for (double across : {200.0, 450.0})
        levels.push_back(ink.signal(std::max(1, int(std::lround(ink.width() / across)))));
    return levels;
}

std::optional<RefinedPlacement> refinePlacement(const ChartInk &ink, const std::vector<ChartInk::Signal> &levels,
                                                const Coastlines &coast, const SearchPose &pose,
                                                std::optional<EarthModel> model)
{
    double spacing = 1.5;
    std::vector<Point> pts = nearbyPoints(coast, pose, ink.width(), ink.height(), &spacing);
    if (pts.size() < 20)
        return std::nullopt;
    // The coarse-to-fine search on WGS 84 from the pose; the picture positions it gives are the
    // start of the fine fits on either figure.
    const bool turns = pose.projection != ChartProjection::Mercator;
    if (!project(&pts, pose, pose.lonRef, EarthModel::Wgs84))
        return std::nullopt;
    std::vector<double> qx(pts.size()), qy(pts.size()), w(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        qx[i] = pts[i].x0;
        qy[i] = pts[i].y0;
        w[i] = std::isfinite(pts[i].e) ? 1.0 : 0.0;
    }
    Affine a;
    if (!solveAffine(pts, qx, qy, w, turns, &a))
        return std::nullopt;
    std::vector<LocalPoint> local(pts.size());
    for (std::size_t i = 0; i < pts.size(); ++i)
        local[i] = {std::isfinite(pts[i].e) ? pts[i].e : 1e30, std::isfinite(pts[i].n) ? pts[i].n : 1e30};
    std::vector<const ChartInk::Signal *> levelPtrs;
    for (const ChartInk::Signal &sig : levels)
        levelPtrs.push_back(&sig);
    localSearch(levelPtrs, local, spacing, turns, ink.width(), ink.height(), 300, &a);
    for (Point &p : pts) {
        if (std::isfinite(p.e))
            a.apply(p.e, p.n, &p.x0, &p.y0);
        else
            p.x0 = p.y0 = std::numeric_limits<double>::quiet_NaN();
    }
    std::optional<RefinedPlacement> best;
    for (EarthModel earth : {EarthModel::Wgs84, EarthModel::Sphere}) {
        if (model && *model != earth)
            continue;
        std::optional<RefinedPlacement> r = refineOn(ink, pts, pose, earth);
        if (r && (!best || r->cost < best->cost))
            best = std::move(r);
    }
    if (best) {
        const int matched = best->quality.matched;
        const double rms = best->quality.rmsPixels;
        best->quality = placementQuality(ink, coast, best->georef);
        best->quality.matched = matched;
        best->quality.rmsPixels = rms;
    }
    return best;
}

PlacementQuality placementQuality(const ChartInk &ink, const Coastlines &coast, const ChartGeoref &georef)
{
    PlacementQuality q;
    const int W = ink.width(), H = ink.height();
    GeoExtent ext;
    if (!georef.isValid() || ink.empty() || coast.empty() || !chartExtent(georef, &ext))
        return q;
    q.chance = ink.shareWithin(PlacementQuality::ScoreRadius);
    // Only lines near the chart's extent are projected.
    const double margin = 2.0;
    auto nearExtent = [&](double lon, double lat) {
        if (lat < ext.south - margin || lat > ext.north + margin)
            return false;
        if (ext.east - ext.west >= 359)
            return true;
        double l = lon;
        while (l < ext.west - margin)
            l += 360;
        return l <= ext.east + margin;
    };
    const double r2 = PlacementQuality::ScoreRadius * PlacementQuality::ScoreRadius;
    constexpr int Edge = 2; // the picture's outermost pixels are not judged
    int hits = 0, samples = 0;
    const int d = int(PlacementQuality::NearbyShift),
              e = int(std::lround(PlacementQuality::NearbyShift / std::sqrt(2.0)));
    const int shifts[8][2] = {{d, 0}, {-d, 0}, {0, d}, {0, -d}, {e, e}, {-e, e}, {e, -e}, {-e, -e}};
    int nearHits = 0, nearSamples = 0;
    // The same over the picture's halves (top, bottom, left, right).
    int halfHits[4] = {}, halfSamples[4] = {}, halfNearHits[4] = {}, halfNearSamples[4] = {};
    std::vector<LonLat> pos;
    std::vector<double> xs, ys;
    for (int line = 0; line < coast.lineCount(); ++line) {
        pos.clear();
        bool any = false;
        for (std::uint32_t i = coast.first[line]; i < coast.first[line + 1]; ++i) {
            pos.push_back({coast.lon[i], coast.lat[i]});
            any = any || nearExtent(coast.lon[i], coast.lat[i]);
        }
        if (!any)
            continue;
        xs.resize(pos.size());
        ys.resize(pos.size());
        georef.toPicture(pos.data(), int(pos.size()), xs.data(), ys.data());
        for (std::size_t i = 1; i < pos.size(); ++i) {
            const double x0 = xs[i - 1], y0 = ys[i - 1], x1 = xs[i], y1 = ys[i];
            if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(y0) || !std::isfinite(y1))
                continue;
            const double len = std::hypot(x1 - x0, y1 - y0);
            if (len > 400) // across a wrap, not a coast
                continue;
            if (std::max(x0, x1) < 0 || std::min(x0, x1) >= W || std::max(y0, y1) < 0 || std::min(y0, y1) >= H)
                continue;
            const int steps = std::max(1, int(std::ceil(len)));
            for (int k = 0; k < steps; ++k) {
                const double x = x0 + (x1 - x0) * k / steps, y = y0 + (y1 - y0) * k / steps;
                const int ix = int(std::floor(x)), iy = int(std::floor(y));
                if (ix < Edge || iy < Edge || ix >= W - Edge || iy >= H - Edge)
                    continue;
                ++samples;
                const bool hit = ink.distance2(ix, iy) <= r2;
                hits += hit;
                const int halves[2] = {iy < H / 2 ? 0 : 1, ix < W / 2 ? 2 : 3};
                for (int h : halves) {
                    ++halfSamples[h];
                    halfHits[h] += hit;
                }
                for (const auto &sh : shifts) {
                    const int jx = ix + sh[0], jy = iy + sh[1];
                    if (jx < 0 || jy < 0 || jx >= W || jy >= H)
                        continue;
                    const bool near = ink.distance2(jx, jy) <= r2;
                    ++nearSamples;
                    nearHits += near;
                    for (int h : halves) {
                        ++halfNearSamples[h];
                        halfNearHits[h] += near;
                    }
                }
            }
        }
    }
    q.coastSamples = samples;
    q.score = samples ? double(hits) / samples : 0;
    q.nearby = nearSamples ? double(nearHits) / nearSamples : 0;
    q.weakestHalfLift = q.lift();
    for (int h = 0; h < 4; ++h) {
        // Halves with little coast tell little.
        if (halfSamples[h] < W / 2 || halfNearSamples[h] == 0)
            continue;
        const double score = double(halfHits[h]) / halfSamples[h],
                     nearby = double(halfNearHits[h]) / halfNearSamples[h];
        q.weakestHalfLift = std::min(q.weakestHalfLift, nearby < 1 ? (score - nearby) / (1 - nearby) : 0.0);
    }
    return q;
}

} // namespace orvane::geo
