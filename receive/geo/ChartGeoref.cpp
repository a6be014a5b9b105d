/*
 * Ties a picture's pixels to longitude and latitude through a map projection, and finds that tie
 * from known points. A position goes through PROJ to metres E and N, then by a scale and an offset
 * per axis and a shear to pixels; toLonLat undoes this in reverse. To fit, solve() finds scales
 * and offsets for one trial central meridian, and the searches move the meridian to lower the
 * squared residual. fitPoints then refits with points left out to bound the error, and fromCorners
 * compares its result with a square-pixel fit. m_proj is set only when the scales are positive and
 * PROJ accepts the definition; without it every transform fails.
 */
#include "ChartGeoref.h"

#include "LeastSquares.h"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvane::geo {

// Owns one PROJ transformation and its context, and turns degrees into metres and back. Check ok()
// first, as the transforms use m_pj unchecked. On failure forward and inverse return false and
// leave their outputs untouched.
class ChartGeoref::Projector {
public:
    explicit Projector(const std::string &definition)
    {
        m_ctx = proj_context_create();
        if (!m_ctx)
            return;
        // The searches try positions and meridians that PROJ may refuse; those failures are
        // handled by return value and should not fill the log.
        proj_log_level(m_ctx, PJ_LOG_NONE);
        m_pj = proj_create(m_ctx, definition.c_str());
    }
    ~Projector()
    {
        // The transformation goes before the context it was created in.
        if (m_pj)
            proj_destroy(m_pj);
        if (m_ctx)
            proj_context_destroy(m_ctx);
    }
    // A copy would destroy the same PROJ objects twice. ChartGeoref holds its projector by shared
    // pointer, so copies of a placement share one.
    Projector(const Projector &) = delete;
    Projector &operator=(const Projector &) = delete;

    bool ok() const { return m_pj != nullptr; }

    bool forward(const LonLat &p, double *e, double *n) const
    {
        if (!std::isfinite(p.lon) || !std::isfinite(p.lat) || std::fabs(p.lat) > 90.0)
            return false;
        // PROJ keeps the error of an earlier call on the object, so without the reset one bad
        // point would make later good ones look failed.
        proj_errno_reset(m_pj);
        const PJ_COORD out = proj_trans(m_pj, PJ_FWD, proj_coord(proj_torad(p.lon), proj_torad(p.lat), 0, 0));
        // Near the edge of a projection the result can be finite and still useless, hence the
        // limit of 1e15 m besides the test for infinity.
        if (proj_errno(m_pj) != 0 || !std::isfinite(out.xy.x) || !std::isfinite(out.xy.y) || std::fabs(out.xy.x) > 1e15
            || std::fabs(out.xy.y) > 1e15)
            return false;
        *e = out.xy.x;
        *n = out.xy.y;
        return true;
    }

    bool inverse(double e, double n, LonLat *p) const
    {
        if (!std::isfinite(e) || !std::isfinite(n))
            return false;
        proj_errno_reset(m_pj);
        const PJ_COORD out = proj_trans(m_pj, PJ_INV, proj_coord(e, n, 0, 0));
        if (proj_errno(m_pj) != 0 || !std::isfinite(out.lp.lam) || !std::isfinite(out.lp.phi))
            return false;
        p->lon = proj_todeg(out.lp.lam);
        p->lat = proj_todeg(out.lp.phi);
        return true;
    }

    // In place: lon/lat degrees in, metres out; NaN where there is no answer.
    void forwardMany(double *lonE, double *latN, int count) const
    {
        for (int i = 0; i < count; ++i) {
            if (!std::isfinite(lonE[i]) || !std::isfinite(latN[i]) || std::fabs(latN[i]) > 90.0) {
                // HUGE_VAL is PROJ's own mark for a bad coordinate: it passes through the batch
                // call as an error and is turned into NaN by the last loop. Both values are set,
                // so a point is wholly good or wholly bad.
                lonE[i] = latN[i] = HUGE_VAL;
                continue;
            }
            lonE[i] = proj_torad(lonE[i]);
            latN[i] = proj_torad(latN[i]);
        }
        proj_errno_reset(m_pj);
        // The two strides step through separate arrays; height and time are given as null with a
        // count of 0, which PROJ takes as zero for all points. One call replaces `count` single
        // ones.
        proj_trans_generic(m_pj, PJ_FWD, lonE, sizeof(double), size_t(count), latN, sizeof(double), size_t(count),
                           nullptr, 0, 0, nullptr, 0, 0);
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(lonE[i]) || !std::isfinite(latN[i]) || std::fabs(lonE[i]) > 1e15
                || std::fabs(latN[i]) > 1e15)
                lonE[i] = latN[i] = std::numeric_limits<double>::quiet_NaN();
    }

private:
    PJ_CONTEXT *m_ctx = nullptr;
    PJ *m_pj = nullptr;
};

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Points left out in turn for a fit's bound, at most: each costs a whole fit. Beyond them the
// ones that move a fit most are taken: those farthest from the middle of the points, which
// hold its scale and turn, and those it fits worst, a misclick among them.
constexpr size_t kLeftOutFar = 16;
// With more than 24 points, between 16 and 24 refits are made, fewer than 24 when a point is both
// far out and badly fitted.
constexpr size_t kLeftOutWorst = 8;

// Brings a longitude into [-180, 180), so 180 itself becomes -180. fmod keeps the sign of its
// first argument, which is why a turn is added: -190 gives -10, then 350, then 170.
double wrap180(double lon)
{
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0)
        lon += 360.0;
    return lon - 180.0;
}

// The mean direction of the longitudes, so that a chart across the date line centres on it.
double meanLongitude(const std::vector<LonLat> &pos)
{
    // Adding unit vectors makes 170 and -170 average to the date line, where a plain mean would
    // give 0. Directions that cancel exactly, or an empty list, give 0.
    double s = 0, c = 0;
    for (const LonLat &p : pos) {
        s += std::sin(p.lon * M_PI / 180.0);
        c += std::cos(p.lon * M_PI / 180.0);
    }
    return (s == 0 && c == 0) ? 0.0 : std::atan2(s, c) * 180.0 / M_PI;
}

// A fitted point; wx, wy say whether its x and its y are known (an incomplete picture's
// bottom corners have no known line).
struct Sample {
    double x, y;
    LonLat pos;
    double wx = 1, wy = 1;
};

// The errors start at infinity, so a fit that failed loses any comparison by sse without a
// separate test. maxErr and rms are in pixels, sse in pixels squared.
struct Fit {
    bool ok = false;
    double sx = 0, sy = 0, tx = 0, ty = 0;
    double sse = kInf, maxErr = kInf, rms = kInf;
};

// Weighted least squares of x = sx*E + tx, y = ty - sy*N over the samples. `ratio` > 0 ties
// the scales (sy = ratio * sx: square pixels); otherwise each axis has its own, unless the
// points do not spread along an axis.
Fit solve(const std::vector<double> &E, const std::vector<double> &N, const std::vector<Sample> &s, double ratio,
          double squareRatio)
{
    Fit f;
    const size_t n = s.size();
    if (n < 2)
        return f;
    // With free scales the axes share no unknown and are solved as two systems of two. The row for
    // y takes -N, because pixel rows grow downwards while N grows northwards; a positive sy thus
    // means north is up.
    bool tied = ratio > 0;
    if (!tied) {
        LeastSquares<2> lx, ly;
        for (size_t i = 0; i < n; ++i) {
            lx.add({E[i], 1.0}, s[i].x, s[i].wx);
            ly.add({-N[i], 1.0}, s[i].y, s[i].wy);
        }
        std::array<double, 2> a{}, b{};
        if (lx.solve(&a) && ly.solve(&b)) {
            f.sx = a[0], f.tx = a[1], f.sy = b[0], f.ty = b[1];
        } else {
            // When either axis cannot be solved alone, as for points all on one parallel, both
            // axes are solved together and the other axis supplies the scale.
            tied = true;
            ratio = squareRatio;
        }
    }
    if (tied) {
        // The unknowns are sx, tx and ty. Since sy is ratio * sx, the y rows carry -ratio * N in
        // the column of sx, so both axes pull on one scale.
        LeastSquares<3> l;
        for (size_t i = 0; i < n; ++i) {
            l.add({E[i], 1.0, 0.0}, s[i].x, s[i].wx);
            l.add({-ratio * N[i], 0.0, 1.0}, s[i].y, s[i].wy);
        }
        std::array<double, 3> a{};
        if (!l.solve(&a))
            return f;
        f.sx = a[0], f.tx = a[1], f.ty = a[2], f.sy = ratio * a[0];
    }
    // A zero scale would put the whole chart on one line and could not be inverted. Returning here
    // leaves the errors infinite and ok false.
    if (!std::isfinite(f.sx) || !std::isfinite(f.sy) || f.sx == 0 || f.sy == 0)
        return f;
    f.sse = 0;
    f.maxErr = 0;
    double count = 0;
    for (size_t i = 0; i < n; ++i) {
        const double ex = s[i].wx * (f.sx * E[i] + f.tx - s[i].x);
        const double ey = s[i].wy * (f.ty - f.sy * N[i] - s[i].y);
        const double d2 = ex * ex + ey * ey;
        f.sse += d2;
        // Counted by point, not by coordinate: a bottom corner with only x known still counts as
        // one. The rms is therefore a distance per point: errors of 3 and 4 pixels at two points
        // give sqrt(25 / 2), about 3.5.
        count += std::max(s[i].wx, s[i].wy);
        f.maxErr = std::max(f.maxErr, std::sqrt(d2));
    }
    f.rms = std::sqrt(f.sse / std::max(1.0, count));
    f.ok = true;
    return f;
}

// `ratio` as solve() takes it; negative: free, falling back to square pixels at -ratio.
Fit fitWith(const ChartGeoref::Projector &proj, const std::vector<Sample> &s, double ratio)
{
    std::vector<double> E(s.size()), N(s.size());
    // One point the projection cannot reach rejects the whole fit; dropping it instead would let a
    // meridian win by losing the points it fits badly.
    for (size_t i = 0; i < s.size(); ++i)
        if (!proj.forward(s[i].pos, &E[i], &N[i]))
            return Fit();
    return ratio > 0 ? solve(E, N, s, ratio, ratio) : solve(E, N, s, 0.0, -ratio);
}

} // namespace

const char *earthModelName(EarthModel earth)
{
    return earth == EarthModel::Sphere ? "sphere" : "WGS 84";
}

// The factor by which a cone's meridians close up: a degree of longitude turns by this many
// degrees on the chart. Parallels 30 and 60 give ln(0.866 / 0.5) / ln(3.732 / 1.732), about 0.716.
// When both parallels are equal the formula would be 0 / 0, and its limit, the sine of the
// latitude, is returned.
double coneConstant(const StandardParallels &sp)
{
    constexpr double D = M_PI / 180.0;
    const double p1 = sp.lat1 * D, p2 = sp.lat2 * D;
    if (std::fabs(p2 - p1) < 1e-9)
        return std::sin(p1);
    return std::log(std::cos(p1) / std::cos(p2)) / std::log(std::tan(M_PI / 4 + p2 / 2) / std::tan(M_PI / 4 + p1 / 2));
}

ProjectionChoice projectionFromLetter(char letter)
{
    switch (letter) {
    case 'M':
        return {ChartProjection::Mercator, false};
    case 'P':
        return {ChartProjection::PolarStereographic, false};
    case 'L':
        return {ChartProjection::Lambert, false};
    case 'A':
        return {ChartProjection::AzimuthalEqualArea, false};
    default:
        // Any other letter, a lower-case one included, gives Mercator with the flag set, so that a
        // caller can tell an assumed projection from a stated one.
        return {ChartProjection::Mercator, true};
    }
}

char projectionLetter(ChartProjection projection)
{
    switch (projection) {
    case ChartProjection::PolarStereographic:
        return 'P';
    case ChartProjection::Lambert:
        return 'L';
    case ChartProjection::AzimuthalEqualArea:
        return 'A';
    case ChartProjection::Mercator:
        break;
    }
    return 'M';
}

const char *projectionName(ChartProjection projection)
{
    switch (projection) {
    case ChartProjection::PolarStereographic:
        return "polar stereographic";
    case ChartProjection::Lambert:
        return "Lambert conformal";
    case ChartProjection::AzimuthalEqualArea:
        return "azimuthal equal-area";
    case ChartProjection::Mercator:
        break;
    }
    return "Mercator";
}

ChartCorners cornersFromMinutes(const int lonMinutes[4], const int latMinutes[4])
{
    ChartCorners c;
    // Longitudes keep their sign, but latitudes come in with south positive and are turned round:
    // a latitude of -2700 minutes becomes 45 degrees north.
    for (int k = 0; k < 4; ++k)
        c.corner[k] = {lonMinutes[k] / 60.0, -latMinutes[k] / 60.0};
    return c;
}

std::string projDefinition(ChartProjection projection, bool southern, double lon0, EarthModel earth,
                           const StandardParallels &parallels)
{
    char buf[240];
    // The hemisphere's sign is printed in front of the numbers, so the parallels are given as
    // positive in the south too: 30 and 60 become -30 and -60, with the origin at -45.
    const char *sign = southern ? "-" : "";
    // +datum (not +ellps) so that exported descriptions name the WGS 84 datum itself.
    const char *figure = earth == EarthModel::Sphere ? "+R=6371000" : "+datum=WGS84";
    switch (projection) {
    case ChartProjection::PolarStereographic:
        std::snprintf(buf, sizeof buf, "+proj=stere +lat_0=%s90 +lat_ts=%s60 +lon_0=%.10g +x_0=0 +y_0=0 %s +units=m",
                      sign, sign, lon0, figure);
        break;
    case ChartProjection::Lambert:
        // The origin half way between the parallels: 45 for the usual 30 and 60.
        std::snprintf(buf, sizeof buf,
                      "+proj=lcc +lat_1=%s%.10g +lat_2=%s%.10g +lat_0=%s%.10g +lon_0=%.10g +x_0=0 +y_0=0 %s +units=m",
                      sign, parallels.lat1, sign, parallels.lat2, sign, (parallels.lat1 + parallels.lat2) / 2, lon0,
                      figure);
        break;
    case ChartProjection::AzimuthalEqualArea:
        std::snprintf(buf, sizeof buf, "+proj=laea +lat_0=%s90 +lon_0=%.10g +x_0=0 +y_0=0 %s +units=m", sign, lon0,
                      figure);
        break;
    case ChartProjection::Mercator:
    default:
        // No latitude of true scale is given, so metres are true at the equator; the fitted scales
        // take up the difference at the chart's own latitude.
        std::snprintf(buf, sizeof buf, "+proj=merc +lon_0=%.10g +x_0=0 +y_0=0 %s +units=m", lon0, figure);
        break;
    }
    return buf;
}

std::string ChartGeoref::projString() const
{
    return projDefinition(m_projection, m_south, m_lon0, m_earth, m_parallels);
}

GeorefParams ChartGeoref::params() const
{
    // Filled by position, so the order must follow the members of GeorefParams. Given to
    // fromParams with the same picture size it restores the transform, but not the residual, the
    // bound or the squash.
    return {m_projection, m_south, m_lon0, m_earth, m_sx, m_sy, m_tx, m_ty, m_shear, m_parallels};
}

namespace {

struct Search {
    double lon0 = 0;
    Fit fit;
};

// Each trial meridian builds its own projector, as the meridian is part of the definition. This is
// the main cost of a search, so the number of trials matters.
Fit fitAtMeridian(ChartProjection projection, bool south, double lon0, const std::vector<Sample> &s, double ratio)
{
    const ChartGeoref::Projector proj(projDefinition(projection, south, wrap180(lon0)));
    Fit f = proj.ok() ? fitWith(proj, s, ratio) : Fit();
    // The meridian half a turn away fits as well with the picture upside down: never prefer it.
    if (f.ok && (f.sx <= 0 || f.sy <= 0))
        f.sse = 1e30 + f.sse;
    return f;
}

// Golden-section search for the central meridian with the least squared residual in
// [centre - half, centre + half].
Search refineMeridian(ChartProjection projection, bool south, double centre, double half, const std::vector<Sample> &s,
                      double ratio)
{
    auto eval = [&](double lon0) { return fitAtMeridian(projection, south, lon0, s, ratio); };
    Search best;
    best.lon0 = centre;
    best.fit = eval(centre);
    // The golden ratio's inverse, 0.618, is chosen so that after each cut one inner point falls
    // where the next step needs it. Each step then costs one fit, not two.
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = centre - half, b = centre + half;
    double c = b - g * (b - a), d = a + g * (b - a);
    Fit fc = eval(c), fd = eval(d);
    // Each step keeps 0.618 of the interval. A width of 10 degrees falls below 1e-7 after 39 steps
    // and one of 20 degrees after 40, so the limit of 48 is a mere backstop.
    for (int i = 0; i < 48 && b - a > 1e-7; ++i) {
        if (fc.sse < fd.sse) {
            // The order matters: b takes the old d before d takes the old c, and the fit moves
            // with its meridian. The other branch mirrors this.
            b = d, d = c, fd = fc;
            c = b - g * (b - a);
            fc = eval(c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a);
            fd = eval(d);
        }
    }
    const double lon0 = (a + b) / 2;
    const Fit f = eval(lon0);
    // The search assumes a single dip in the interval. If there are several it can end at a worse
    // place, and then the fit at the centre is kept.
    if (f.ok && f.sse <= best.fit.sse) {
        best.lon0 = lon0;
        best.fit = f;
    }
    return best;
}

// The central meridian with the least squared residual: a scan in 5-degree steps around the
// whole circle, then a golden-section search around the best step.
Search searchMeridian(ChartProjection projection, bool south, double centre, const std::vector<Sample> &s, double ratio)
{
    Search best;
    best.lon0 = centre;
    best.fit = fitAtMeridian(projection, south, centre, s, ratio);
    // Runs from -180 to +175 degrees from the centre, 72 trials; +180 would repeat -180. The scan
    // comes first because the residual can dip more than once round the circle, and a
    // golden-section search alone could settle in the wrong dip.
    for (int k = -36; k < 36; ++k) {
        const double lon0 = centre + 5.0 * k;
        const Fit f = fitAtMeridian(projection, south, lon0, s, ratio);
        if (f.ok && f.sse < best.fit.sse) {
            best.lon0 = lon0;
            best.fit = f;
        }
    }
    if (!best.fit.ok)
        return best;
    // Half a width of 5 degrees reaches both neighbours of the best step, so a dip between two
    // steps is not missed.
    const Search refined = refineMeridian(projection, south, best.lon0, 5.0, s, ratio);
    return refined.fit.ok && refined.fit.sse <= best.fit.sse ? refined : best;
}

// How many coordinates a projection's fit needs to be fixed: the scales and offsets, and the
// central meridian of the polar and conic charts.
int unknowns(ChartProjection projection, double ratio)
{
    // A free Lambert fit has 5 unknowns, so it needs three points (6 coordinates). With tied
    // scales it has 4, which two points just supply. Mercator has no meridian to find, as moving
    // it only changes the x offset.
    return (ratio > 0 ? 3 : 4) + (projection == ChartProjection::Mercator ? 0 : 1);
}

// One fitting task, kept apart from the points so that the same task can be run again on fewer of
// them. `hint` is borrowed and must outlive the problem.
struct Problem {
    ChartProjection projection;
    bool south;
    double centre;   // longitude the meridian search starts from
    double ratio;    // > 0: square pixels
    bool searchWide; // scan the whole circle for the meridian
    const ChartCorners *hint = nullptr;
};

Search fitProblem(const Problem &pb, const std::vector<Sample> &s, int width, int height);

} // namespace

// Fits the corners twice: first with a scale per axis through fitPoints, then with square pixels
// from the top edge alone. The second fit tells where the bottom edge ought to lie, which the
// first cannot, since it stretches the chart to whatever height the picture has. Corners run
// clockwise from the top left.
ChartGeoref ChartGeoref::fromCorners(int width, int height, const ChartCorners &corners, ChartProjection projection,
                                     const PictureFacts &facts)
{
    std::vector<GridPoint> points(4);
    const double px[4] = {0, double(width), double(width), 0};
    const double py[4] = {0, 0, double(height), double(height)};
    for (int k = 0; k < 4; ++k)
        points[k] = {px[k], py[k], corners.corner[k]};
    // A Mercator chart's longitudes run east from its west corners to its east ones, even past
    // half a turn: centre it between them, where the mean direction would take the short way.
    double centre = meanLongitude({corners.corner, corners.corner + 4});
    if (projection == ChartProjection::Mercator) {
        const double west = corners.corner[0].lon, east = corners.corner[1].lon;
        // Adding two turns keeps the argument of fmod from going negative. West 170 and east -170
        // give a span of 20; west -100 and east 120 give 220 and a centre of 10, where the mean
        // direction would be -170.
        double span = std::fmod(east - west + 720.0, 360.0);
        if (span == 0)
            span = 360.0;
        centre = wrap180(west + span / 2);
        // Rewrites each longitude as an offset from the centre, so that the chart is unbroken:
        // around a centre of -180, the corners 170 and -170 become -190 and -170.
        for (GridPoint &p : points)
            p.pos.lon = centre + wrap180(p.pos.lon - centre);
    }
    const double aspect = facts.pixelAspect > 0 && std::isfinite(facts.pixelAspect) ? facts.pixelAspect : 1.0;
    ChartGeoref free = fitPoints(width, height, points, projection, nullptr, facts, &centre);
    free.m_fromGrid = false;
    // An incomplete picture goes on even when this fit failed: its last line is not the chart's
    // bottom edge, so the bottom corners were set at a wrong height here.
    if (!free.isValid() && !facts.incomplete)
        return free;

    // The same corners with square pixels, from the top: the bottom corners give their columns
    // but not their line, which an incomplete picture never reached.
    std::vector<Sample> s;
    // Weights of 1 for x and 0 for y at the bottom corners leave 6 known coordinates for at most 4
    // unknowns.
    for (int k = 0; k < 4; ++k)
        s.push_back({points[k].x, points[k].y, points[k].pos, 1.0, k < 2 ? 1.0 : 0.0});
    // When the free fit worked, its meridian is a good start and a search close around it is
    // enough; otherwise the whole circle is scanned, and the hemisphere comes from the two left
    // corners.
    Problem pb{projection, free.isValid() ? free.m_south : (corners.corner[0].lat + corners.corner[3].lat < 0),
               free.isValid() && projection != ChartProjection::Mercator ? free.m_lon0 : centre, 1.0 / aspect,
               !free.isValid()};
    const Search top = fitProblem(pb, s, width, height);
    ChartGeoref square = free;
    if (top.fit.ok && top.fit.sx > 0 && top.fit.sy > 0) {
        auto proj = std::make_shared<Projector>(projDefinition(projection, pb.south, wrap180(top.lon0)));
        if (proj->ok()) {
            square = ChartGeoref();
            square.m_projection = projection;
            square.m_width = width;
            square.m_height = height;
            square.m_south = pb.south;
            square.m_lon0 = wrap180(top.lon0);
            square.m_sx = top.fit.sx, square.m_sy = top.fit.sy, square.m_tx = top.fit.tx, square.m_ty = top.fit.ty;
            square.m_residual = top.fit.maxErr;
            square.m_rms = top.fit.rms;
            // The points are not left out in turn for this fit; its largest error serves as the
            // bound.
            square.m_bound = top.fit.maxErr;
            square.m_proj = std::move(proj);
        }
    }
    if (!square.isValid())
        return free;
    // Where the bottom corners' line lies with square pixels: the chart's full height.
    double fullHeight = 0;
    for (int k = 2; k < 4; ++k) {
        double x, y;
        // Each bottom corner adds half its line, so the sum is the mean of the two.
        if (square.toPicture(points[k].pos, &x, &y))
            fullHeight += y / 2;
    }
    const double ratio = fullHeight > 0 ? height / fullHeight : 0;
    if (facts.incomplete) {
        // Placed as far as it was received; the bound is the one of the top corners' fit.
        return square;
    }
    // A picture whose height does not match its corners at square pixels would be stretched to
    // fit them: a squashed or cut picture always "fits" four corners with a scale per axis.
    // (Corners that fit no picture of this projection are reported as such instead.)
    if (free.isValid() && free.m_bound <= FitTolerance && std::fabs(fullHeight - height) > FitTolerance) {
        // A picture of 700 lines whose corners call for 1000 gets a squash of 0.7 and a residual
        // of at least 300 pixels. The bound is raised along with it, so that the placement does
        // not pass for a good one.
        square.m_squash = ratio > 0 ? ratio : 1e-9;
        square.m_residual = std::max(square.m_residual, std::fabs(fullHeight - height));
        square.m_bound = std::max(square.m_bound, square.m_residual);
        return square;
    }
    return free;
}

ChartGeoref ChartGeoref::fromGridPoints(int width, int height, const std::vector<GridPoint> &points,
                                        ChartProjection projection, const ChartCorners *hint, const PictureFacts &facts)
{
    return fitPoints(width, height, points, projection, hint, facts, nullptr);
}

// The common fit behind fromCorners and fromGridPoints. `centre`, when given, replaces the mean
// longitude as the meridian to start from; for Mercator it is the meridian used, as none is
// searched. A failure is returned as an object with m_error set and no projector.
ChartGeoref ChartGeoref::fitPoints(int width, int height, const std::vector<GridPoint> &points,
                                   ChartProjection projection, const ChartCorners *hint, const PictureFacts &facts,
                                   const double *centre)
{
    ChartGeoref g;
    g.m_projection = projection;
    g.m_width = width;
    g.m_height = height;
    g.m_fromGrid = true;
    if (width <= 0 || height <= 0) {
        g.m_error = "the picture is empty";
        return g;
    }
    if (points.size() < 2) {
        g.m_error = "at least two points are needed";
        return g;
    }
    if (points.size() > size_t(MaxGridPoints)) {
        g.m_error = "more than " + std::to_string(MaxGridPoints) + " points";
        return g;
    }
    std::vector<Sample> s;
    std::vector<LonLat> pos;
    double latSum = 0;
    for (const GridPoint &p : points) {
        // Longitudes up to 360 either way are accepted because fromCorners passes values beyond
        // 180 for charts across the date line.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.pos.lon) || !std::isfinite(p.pos.lat)
            || std::fabs(p.pos.lat) > 90.0 || std::fabs(p.pos.lon) > 360.0) {
            g.m_error = "a position is out of range";
            return g;
        }
        // Mercator stretches without end towards the poles, so such a point would swamp the fit;
        // it is refused here with a message that says why.
        if (projection == ChartProjection::Mercator && std::fabs(p.pos.lat) > MercatorLimit) {
            g.m_error = "a Mercator chart cannot reach latitude " + std::to_string(int(std::lround(p.pos.lat)))
                        + " (it ends at 85 degrees north and south)";
            return g;
        }
        s.push_back({p.x, p.y, p.pos});
        pos.push_back(p.pos);
        latSum += p.pos.lat;
    }
    std::vector<LonLat> hintPos;
    if (hint)
        hintPos.assign(hint->corner, hint->corner + 4);
    double hintLat = 0;
    for (const LonLat &p : hintPos)
        hintLat += p.lat;
    const double aspect = facts.pixelAspect > 0 && std::isfinite(facts.pixelAspect) ? facts.pixelAspect : 1.0;
    // Two points give four coordinates, too few for two scales, two offsets and a meridian, so
    // square pixels are assumed. With more points the ratio is negative: free scales, and square
    // pixels only as the fallback in solve(). The hemisphere is taken from the sum of the hint's
    // latitudes, or else of the points'.
    Problem pb{projection,
               hint ? hintLat < 0 : latSum < 0,
               centre ? *centre : meanLongitude(hint ? hintPos : pos),
               points.size() == 2 ? 1.0 / aspect : -1.0 / aspect,
               true,
               hint};
    g.m_south = pb.south;
    const Search best = fitProblem(pb, s, width, height);
    if (!best.fit.ok) {
        g.m_error = "the points cannot be placed in this projection";
        return g;
    }
    g.m_lon0 = wrap180(best.lon0);
    g.m_sx = best.fit.sx;
    g.m_sy = best.fit.sy;
    g.m_tx = best.fit.tx;
    g.m_ty = best.fit.ty;
    g.m_residual = best.fit.maxErr;
    g.m_rms = best.fit.rms;
    // Tested before the projector is set, so a mirrored fit cannot be used for transforms. For
    // Mercator, a negative x scale alone usually means that longitudes were wrapped the short way
    // round, hence the separate message.
    if (g.m_sx <= 0 || g.m_sy <= 0) {
        if (projection == ChartProjection::Mercator && g.m_sx <= 0 && g.m_sy > 0)
            g.m_error = "the points run from east to west across the picture: a Mercator chart wider than 180 degrees "
                        "needs points less than 180 degrees of longitude apart as well";
        else
            g.m_error = "the points give a mirrored picture";
        return g;
    }
    auto proj = std::make_shared<Projector>(g.projString());
    if (!proj->ok()) {
        g.m_error = "PROJ does not accept the projection";
        return g;
    }
    g.m_proj = std::move(proj);

    // The bound: each point left out in turn, where the fit without it puts that point and how
    // far it moves any place of the picture.
    g.m_bound = g.m_residual;
    const int need = unknowns(projection, pb.ratio);
    int equations = 0;
    for (const Sample &x : s)
        equations += int(x.wx > 0) + int(x.wy > 0);
    // Leaving out a point removes two coordinates, and the rest must still fix the fit. Free
    // Mercator (4 unknowns) thus needs 3 points, and the other projections (5) need 4.
    if (equations - 2 >= need) {
        // Leaving out one point should move the meridian little, so each refit searches 10 degrees
        // either side of the one found and skips the scan of the circle.
        Problem local = pb;
        local.centre = best.lon0;
        local.searchWide = false;
        std::vector<size_t> leftOut(s.size());
        for (size_t k = 0; k < s.size(); ++k)
            leftOut[k] = k;
        if (s.size() > kLeftOutFar + kLeftOutWorst) {
            double cx = 0, cy = 0;
            for (const Sample &x : s)
                cx += x.x / double(s.size()), cy += x.y / double(s.size());
            // A point that cannot be projected keeps an infinite error and so sorts first among
            // the worst.
            std::vector<double> far(s.size()), worst(s.size(), kInf);
            for (size_t k = 0; k < s.size(); ++k) {
                far[k] = std::hypot(s[k].x - cx, s[k].y - cy);
                double x, y;
                if (g.toPicture(s[k].pos, &x, &y))
                    worst[k] = std::hypot(x - s[k].x, y - s[k].y);
            }
            std::vector<size_t> byFar = leftOut, byWorst = leftOut;
            std::partial_sort(byFar.begin(), byFar.begin() + long(kLeftOutFar), byFar.end(),
                              [&](size_t a, size_t b) { return far[a] > far[b]; });
            std::partial_sort(byWorst.begin(), byWorst.begin() + long(kLeftOutWorst), byWorst.end(),
                              [&](size_t a, size_t b) { return worst[a] > worst[b]; });
            leftOut.assign(byFar.begin(), byFar.begin() + long(kLeftOutFar));
            // A point can be both far and badly fitted; it is refitted once.
            for (size_t i = 0; i < kLeftOutWorst; ++i)
                if (std::find(leftOut.begin(), leftOut.end(), byWorst[i]) == leftOut.end())
                    leftOut.push_back(byWorst[i]);
        }
        for (const size_t k : leftOut) {
            std::vector<Sample> rest = s;
            rest.erase(rest.begin() + long(k));
            const Search loo = fitProblem(local, rest, width, height);
            // If the rest cannot be placed upright, the whole placement hangs on this one point.
            // No finite bound would be honest, and further refits could not lower it.
            if (!loo.fit.ok || loo.fit.sx <= 0 || loo.fit.sy <= 0) {
                g.m_bound = kInf;
                break;
            }
            const ChartGeoref other = fromParams(width, height,
                                                 {projection,
                                                  g.m_south,
                                                  loo.lon0,
                                                  EarthModel::Wgs84,
                                                  loo.fit.sx,
                                                  loo.fit.sy,
                                                  loo.fit.tx,
                                                  loo.fit.ty,
                                                  0.0,
                                                  {}});
            double x, y;
            if (!other.toPicture(s[k].pos, &x, &y)) {
                g.m_bound = kInf;
                break;
            }
            // A misplaced point pulls the full fit towards itself and hides its own error. The fit
            // without it feels no such pull, so the distance shows the error in full.
            g.m_bound = std::max(g.m_bound, std::hypot(x - s[k].x, y - s[k].y));
            // Compares both fits at 25 places, the corners and edges included, because a small
            // change of scale or turn grows away from the points. Places without a position in
            // either fit are skipped.
            for (int j = 0; j <= 4; ++j)
                for (int i = 0; i <= 4; ++i) {
                    LonLat p;
                    double ox, oy;
                    if (g.toLonLat(width * i / 4.0, height * j / 4.0, &p) && other.toPicture(p, &ox, &oy))
                        g.m_bound = std::max(g.m_bound, std::hypot(ox - width * i / 4.0, oy - height * j / 4.0));
                }
        }
    }
    return g;
}

namespace {

// Chooses how the meridian is found. Mercator takes the given centre as it is, since another one
// would only shift x and the offset absorbs that. The others search, over the whole circle or
// close to the centre as the problem says.
Search fitProblem(const Problem &pb, const std::vector<Sample> &s, int width, int height)
{
    Search best;
    if (pb.projection == ChartProjection::Mercator) {
        best.lon0 = pb.centre;
        best.fit = fitAtMeridian(pb.projection, pb.south, pb.centre, s, pb.ratio);
        return best;
    }
    int equations = 0;
    for (const Sample &x : s)
        equations += int(x.wx > 0) + int(x.wy > 0);
    if (equations >= unknowns(pb.projection, pb.ratio))
        return pb.searchWide ? searchMeridian(pb.projection, pb.south, pb.centre, s, pb.ratio)
                             : refineMeridian(pb.projection, pb.south, pb.centre, 10.0, s, pb.ratio);
    // Too few points to tell the meridian from a turn of the picture: take it from the corners,
    // which can.
    best.lon0 = pb.centre;
    if (pb.hint) {
        const ChartGeoref fromHint = ChartGeoref::fromCorners(width, height, *pb.hint, pb.projection);
        if (fromHint.isValid())
            best.lon0 = fromHint.centralMeridian();
    }
    best.fit = fitAtMeridian(pb.projection, pb.south, best.lon0, s, pb.ratio);
    return best;
}

} // namespace

ChartGeoref ChartGeoref::fromProjection(int width, int height, ChartProjection projection, bool southern, double lon0,
                                        double scaleX, double scaleY, double offsetX, double offsetY)
{
    return fromParams(width, height,
                      {projection, southern, lon0, EarthModel::Wgs84, scaleX, scaleY, offsetX, offsetY, 0.0, {}});
}

// Builds a placement from known figures without fitting, so no residual or bound is worked out
// here. The refits in fitPoints use it to get a working transform.
ChartGeoref ChartGeoref::fromParams(int width, int height, const GeorefParams &p)
{
    ChartGeoref g;
    g.m_projection = p.projection;
    g.m_width = width;
    g.m_height = height;
    g.m_south = p.southern;
    g.m_lon0 = wrap180(p.lon0);
    g.m_earth = p.earth;
    g.m_sx = p.scaleX;
    g.m_sy = p.scaleY;
    g.m_tx = p.offsetX;
    g.m_ty = p.offsetY;
    g.m_shear = p.shear;
    // Parallels are taken over for Lambert alone; for the other projections the defaults stay, and
    // stray values cannot make the check below fail.
    if (p.projection == ChartProjection::Lambert)
        g.m_parallels = p.parallels;
    if (!g.m_parallels.valid()) {
        g.m_error = "the standard parallels are out of range";
        return g;
    }
    // Written as !(scale > 0) so that NaN is refused along with zero and negative scales; toLonLat
    // divides by both.
    if (width <= 0 || height <= 0 || !(p.scaleX > 0) || !(p.scaleY > 0) || !std::isfinite(p.scaleX)
        || !std::isfinite(p.scaleY) || !std::isfinite(p.offsetX) || !std::isfinite(p.offsetY) || !std::isfinite(p.shear)
        || !std::isfinite(p.lon0)) {
        g.m_error = "the picture or its scale is empty";
        return g;
    }
    auto proj = std::make_shared<Projector>(g.projString());
    if (proj->ok())
        g.m_proj = std::move(proj);
    else
        g.m_error = "PROJ does not accept the projection";
    return g;
}

bool ChartGeoref::project(const LonLat &pos, double *e, double *n) const
{
    return m_proj && m_proj->forward(pos, e, n);
}

bool ChartGeoref::unproject(double e, double n, LonLat *pos) const
{
    return m_proj && m_proj->inverse(e, n, pos);
}

bool ChartGeoref::toPicture(const LonLat &pos, double *x, double *y) const
{
    double e, n;
    if (!project(pos, &e, &n))
        return false;
    *y = m_ty - m_sy * n;
    *x = m_sx * e + m_tx + m_shear * *y;
    return true;
}

// The batch form works in place: x and y hold degrees, then metres, then pixels. Positions that
// cannot be projected come out as NaN in both, so the caller has to test each one.
void ChartGeoref::toPicture(const LonLat *pos, int count, double *x, double *y) const
{
    for (int i = 0; i < count; ++i) {
        x[i] = pos[i].lon;
        y[i] = pos[i].lat;
    }
    if (!m_proj) {
        std::fill(x, x + count, std::numeric_limits<double>::quiet_NaN());
        std::fill(y, y + count, std::numeric_limits<double>::quiet_NaN());
        return;
    }
    m_proj->forwardMany(x, y, count);
    for (int i = 0; i < count; ++i) {
        // Both metres are read before either is overwritten. NaN passes through the arithmetic, so
        // bad points need no test here.
        const double e = x[i], n = y[i];
        y[i] = m_ty - m_sy * n;
        x[i] = m_sx * e + m_tx + m_shear * y[i];
    }
}

bool ChartGeoref::toLonLat(double x, double y, LonLat *pos) const
{
    if (!m_proj)
        return false;
    // The shear is taken off first, using the line as given, which exactly undoes the last step of
    // toPicture. The scales are not zero, as a projector is set only for positive ones.
    return unproject((x - m_shear * y - m_tx) / m_sx, (m_ty - y) / m_sy, pos);
}

// Clockwise from the top left, the order fromCorners expects. When a corner has no position the
// result is false, and the corners before it have already been written.
bool ChartGeoref::pictureCorners(ChartCorners *out) const
{
    const double px[4] = {0, double(m_width), double(m_width), 0};
    const double py[4] = {0, 0, double(m_height), double(m_height)};
    for (int k = 0; k < 4; ++k)
        if (!toLonLat(px[k], py[k], &out->corner[k]))
            return false;
    return true;
}

// Walks the picture's edge and gathers the extremes. The centre must have a position, as it seeds
// the extent and is what the longitudes are unwrapped around.
bool chartExtent(const ChartGeoref &g, GeoExtent *out)
{
    const double w = g.width(), h = g.height();
    LonLat c;
    if (!g.toLonLat(w / 2, h / 2, &c))
        return false;
    GeoExtent e{c.lon, c.lon, c.lat, c.lat};
    constexpr int n = 32;
    // 128 places clockwise from the top left, 32 a side. Each side leaves out its last corner,
    // which the next one starts with: i = 32 is the top right.
    for (int i = 0; i < 4 * n; ++i) {
        const int side = i / n;
        const double t = double(i % n) / n;
        const double x = side == 0 ? t * w : side == 1 ? w : side == 2 ? (1 - t) * w : 0;
        const double y = side == 0 ? 0 : side == 1 ? t * h : side == 2 ? h : (1 - t) * h;
        LonLat p;
        if (!g.toLonLat(x, y, &p))
            continue;
        // Keeps each longitude within half a turn of the centre, so that a chart centred on 175
        // sees -170 as 190 and its extent does not jump round the world.
        while (p.lon < c.lon - 180)
            p.lon += 360;
        while (p.lon > c.lon + 180)
            p.lon -= 360;
        e.west = std::min(e.west, p.lon), e.east = std::max(e.east, p.lon);
        e.south = std::min(e.south, p.lat), e.north = std::max(e.north, p.lat);
    }
    // With a pole inside the picture the edge misses the extreme latitude, and the chart touches
    // every longitude. The extent is then carried to the pole and opened to a full turn about the
    // centre.
    for (double pole : {90.0, -90.0}) {
        double x, y;
        if (g.toPicture({c.lon, pole}, &x, &y) && x >= 0 && x <= w && y >= 0 && y <= h) {
            e.south = std::min(e.south, pole), e.north = std::max(e.north, pole);
            e.west = c.lon - 180, e.east = c.lon + 180;
        }
    }
    // East may pass 180, but west is kept from falling below -180: an extent from -190 to -150 is
    // given as 170 to 210, so that west stays less than east across the date line.
    if (e.west < -180) {
        e.west += 360;
        e.east += 360;
    }
    *out = e;
    return true;
}

} // namespace orvane::geo
