#include "ChartGeoref.h"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvane::geo {

class ChartGeoref::Projector {
public:
    explicit Projector(const std::string &definition)
    {
        m_ctx = proj_context_create();
        if (!m_ctx)
            return;
        proj_log_level(m_ctx, PJ_LOG_NONE);
        m_pj = proj_create(m_ctx, definition.c_str());
    }
    ~Projector()
    {
        if (m_pj)
            proj_destroy(m_pj);
        if (m_ctx)
            proj_context_destroy(m_ctx);
    }
    Projector(const Projector &) = delete;
    Projector &operator=(const Projector &) = delete;

    bool ok() const { return m_pj != nullptr; }

    bool forward(const LonLat &p, double *e, double *n) const
    {
        if (!std::isfinite(p.lon) || !std::isfinite(p.lat) || std::fabs(p.lat) > 90.0)
            return false;
        proj_errno_reset(m_pj);
        const PJ_COORD out = proj_trans(m_pj, PJ_FWD, proj_coord(proj_torad(p.lon), proj_torad(p.lat), 0, 0));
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
                lonE[i] = latN[i] = HUGE_VAL;
                continue;
            }
            lonE[i] = proj_torad(lonE[i]);
            latN[i] = proj_torad(latN[i]);
        }
        proj_errno_reset(m_pj);
        proj_trans_generic(m_pj, PJ_FWD, lonE, sizeof(double), size_t(count), latN, sizeof(double), size_t(count), nullptr, 0, 0,
                           nullptr, 0, 0);
        for (int i = 0; i < count; ++i)
            if (!std::isfinite(lonE[i]) || !std::isfinite(latN[i]) || std::fabs(lonE[i]) > 1e15 || std::fabs(latN[i]) > 1e15)
                lonE[i] = latN[i] = std::numeric_limits<double>::quiet_NaN();
    }

private:
    PJ_CONTEXT *m_ctx = nullptr;
    PJ *m_pj = nullptr;
};

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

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
    double s = 0, c = 0;
    for (const LonLat &p : pos) {
        s += std::sin(p.lon * M_PI / 180.0);
        c += std::cos(p.lon * M_PI / 180.0);
    }
    return (s == 0 && c == 0) ? 0.0 : std::atan2(s, c) * 180.0 / M_PI;
}

struct Sample {
    double x, y;
    LonLat pos;
};

struct Fit {
    bool ok = false;
    double sx = 0, sy = 0, tx = 0, ty = 0;
    double sse = kInf, maxErr = kInf, rms = kInf;
};

// Least squares of x = sx*E + tx, y = ty - sy*N over the samples; one scale for both axes when
// `uniform` (or when the points do not spread along an axis).
Fit solve(const std::vector<double> &E, const std::vector<double> &N, const std::vector<Sample> &s, bool uniform)
{
    Fit f;
    const size_t n = s.size();
    if (n < 2)
        return f;
    double me = 0, mn = 0, mx = 0, my = 0;
    for (size_t i = 0; i < n; ++i) {
        me += E[i];
        mn += N[i];
        mx += s[i].x;
        my += s[i].y;
    }
    me /= n, mn /= n, mx /= n, my /= n;
    double vee = 0, vnn = 0, vex = 0, vny = 0, vxx = 0, vyy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double de = E[i] - me, dn = N[i] - mn, dx = s[i].x - mx, dy = s[i].y - my;
        vee += de * de;
        vnn += dn * dn;
        vex += de * dx;
        vny += dn * dy; // y grows down while N grows up: y - my = -sy (N - mn)
        vxx += dx * dx;
        vyy += dy * dy;
    }
    // Relative size of the spread along each axis, against the whole spread.
    const double spread = vee + vnn;
    if (!(spread > 0))
        return f;
    const bool flatE = vee < 1e-6 * spread, flatN = vnn < 1e-6 * spread;
    if (uniform || flatE || flatN) {
        f.sx = f.sy = (vex - vny) / spread;
    } else {
        f.sx = vex / vee;
        f.sy = -vny / vnn;
    }
    if (!std::isfinite(f.sx) || !std::isfinite(f.sy) || f.sx == 0 || f.sy == 0)
        return f;
    f.tx = mx - f.sx * me;
    f.ty = my + f.sy * mn;
    f.sse = 0;
    f.maxErr = 0;
    for (size_t i = 0; i < n; ++i) {
        const double ex = f.sx * E[i] + f.tx - s[i].x;
        const double ey = f.ty - f.sy * N[i] - s[i].y;
        const double d2 = ex * ex + ey * ey;
        f.sse += d2;
        f.maxErr = std::max(f.maxErr, std::sqrt(d2));
    }
    f.rms = std::sqrt(f.sse / n);
    f.ok = true;
    return f;
}

Fit fitWith(const ChartGeoref::Projector &proj, const std::vector<Sample> &s, bool uniform)
{
    std::vector<double> E(s.size()), N(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        if (!proj.forward(s[i].pos, &E[i], &N[i]))
            return Fit();
    return solve(E, N, s, uniform);
}

} // namespace

ProjectionChoice projectionFromLetter(char letter)
{
    switch (letter) {
    case 'M':
        return {ChartProjection::Mercator, false};
    case 'P':
        return {ChartProjection::PolarStereographic, false};
    case 'L':
        return {ChartProjection::Lambert, false};
    default:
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
    case ChartProjection::Mercator:
        break;
    }
    return "Mercator";
}

ChartCorners cornersFromMinutes(const int lonMinutes[4], const int latMinutes[4])
{
    ChartCorners c;
    for (int k = 0; k < 4; ++k)
        c.corner[k] = {lonMinutes[k] / 60.0, -latMinutes[k] / 60.0};
    return c;
}

std::string projDefinition(ChartProjection projection, bool southern, double lon0)
{
    char buf[200];
    const char *sign = southern ? "-" : "";
    switch (projection) {
    case ChartProjection::PolarStereographic:
        std::snprintf(buf, sizeof buf, "+proj=stere +lat_0=%s90 +lat_ts=%s60 +lon_0=%.10g +x_0=0 +y_0=0 +ellps=WGS84 +units=m", sign,
                      sign, lon0);
        break;
    case ChartProjection::Lambert:
        std::snprintf(buf, sizeof buf,
                      "+proj=lcc +lat_1=%s30 +lat_2=%s60 +lat_0=%s45 +lon_0=%.10g +x_0=0 +y_0=0 +ellps=WGS84 +units=m", sign, sign,
                      sign, lon0);
        break;
    case ChartProjection::Mercator:
    default:
        std::snprintf(buf, sizeof buf, "+proj=merc +lon_0=%.10g +x_0=0 +y_0=0 +ellps=WGS84 +units=m", lon0);
        break;
    }
    return buf;
}

std::string ChartGeoref::projString() const
{
    return projDefinition(m_projection, m_south, m_lon0);
}

namespace {

struct Search {
    double lon0 = 0;
    Fit fit;
};

// The central meridian with the least squared residual: a scan in 5-degree steps around the
// whole circle, then a golden-section search around the best step.
Search searchMeridian(ChartProjection projection, bool south, double centre, const std::vector<Sample> &s, bool uniform)
{
    auto eval = [&](double lon0) {
        const ChartGeoref::Projector proj(projDefinition(projection, south, wrap180(lon0)));
        Fit f = proj.ok() ? fitWith(proj, s, uniform) : Fit();
        // The meridian half a turn away fits as well with the picture upside down: never prefer it.
        if (f.ok && (f.sx <= 0 || f.sy <= 0))
            f.sse = 1e30 + f.sse;
        return f;
    };
    Search best;
    best.lon0 = centre;
    best.fit = eval(centre);
    for (int k = -36; k < 36; ++k) {
        const double lon0 = centre + 5.0 * k;
        const Fit f = eval(lon0);
        if (f.ok && f.sse < best.fit.sse) {
            best.lon0 = lon0;
            best.fit = f;
        }
    }
    if (!best.fit.ok)
        return best;
    const double g = (std::sqrt(5.0) - 1) / 2;
    double a = best.lon0 - 5.0, b = best.lon0 + 5.0;
    double c = b - g * (b - a), d = a + g * (b - a);
    Fit fc = eval(c), fd = eval(d);
    for (int i = 0; i < 48 && b - a > 1e-7; ++i) {
        if (fc.sse < fd.sse) {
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
    if (f.ok && f.sse <= best.fit.sse) {
        best.lon0 = lon0;
        best.fit = f;
    }
    return best;
}

} // namespace


ChartGeoref ChartGeoref::fromCorners(int width, int height, const ChartCorners &corners, ChartProjection projection)
{
    std::vector<GridPoint> points(4);
    const double px[4] = {0, double(width), double(width), 0};
    const double py[4] = {0, 0, double(height), double(height)};
    for (int k = 0; k < 4; ++k)
        points[k] = {px[k], py[k], corners.corner[k]};
    ChartGeoref g = fromGridPoints(width, height, points, projection, nullptr);
    g.m_fromGrid = false;
    return g;
}

ChartGeoref ChartGeoref::fromGridPoints(int width, int height, const std::vector<GridPoint> &points,
                                        ChartProjection projection, const ChartCorners *hint)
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
    std::vector<Sample> s;
    std::vector<LonLat> pos;
    double latSum = 0;
    for (const GridPoint &p : points) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.pos.lon) || !std::isfinite(p.pos.lat)
            || std::fabs(p.pos.lat) > 90.0 || std::fabs(p.pos.lon) > 360.0) {
            g.m_error = "a position is out of range";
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
    g.m_south = hint ? hintLat < 0 : latSum < 0;
    const double centre = meanLongitude(hint ? hintPos : pos);
    const bool uniform = points.size() == 2;

    Search best;
    if (projection == ChartProjection::Mercator) {
        best.lon0 = centre;
        const Projector proj(projDefinition(projection, g.m_south, centre));
        if (proj.ok())
            best.fit = fitWith(proj, s, uniform);
    } else if (points.size() >= 3) {
        best = searchMeridian(projection, g.m_south, centre, s, uniform);
    } else {
        // Two points cannot tell the meridian from a turn of the picture: take it from the
        // corners, which can.
        best.lon0 = centre;
        if (hint) {
            const ChartGeoref fromHint = fromCorners(width, height, *hint, projection);
            if (fromHint.isValid())
                best.lon0 = fromHint.m_lon0;
        }
        const Projector proj(projDefinition(projection, g.m_south, wrap180(best.lon0)));
        if (proj.ok())
            best.fit = fitWith(proj, s, uniform);
    }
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
    if (g.m_sx <= 0 || g.m_sy <= 0) {
        g.m_error = "the points give a mirrored picture";
        return g;
    }
    auto proj = std::make_shared<Projector>(g.projString());
    if (!proj->ok()) {
        g.m_error = "PROJ does not accept the projection";
        return g;
    }
    g.m_proj = std::move(proj);
    return g;
}

ChartGeoref ChartGeoref::fromProjection(int width, int height, ChartProjection projection, bool southern, double lon0,
                                        double scaleX, double scaleY, double offsetX, double offsetY)
{
    ChartGeoref g;
    g.m_projection = projection;
    g.m_width = width;
    g.m_height = height;
    g.m_south = southern;
    g.m_lon0 = wrap180(lon0);
    g.m_sx = scaleX;
    g.m_sy = scaleY;
    g.m_tx = offsetX;
    g.m_ty = offsetY;
    if (width <= 0 || height <= 0 || !(scaleX > 0) || !(scaleY > 0)) {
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
    *x = m_sx * e + m_tx;
    *y = m_ty - m_sy * n;
    return true;
}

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
        const double e = x[i], n = y[i];
        x[i] = m_sx * e + m_tx;
        y[i] = m_ty - m_sy * n;
    }
}

bool ChartGeoref::toLonLat(double x, double y, LonLat *pos) const
{
    if (!m_proj)
        return false;
    return unproject((x - m_tx) / m_sx, (m_ty - y) / m_sy, pos);
}

bool ChartGeoref::pictureCorners(ChartCorners *out) const
{
    const double px[4] = {0, double(m_width), double(m_width), 0};
    const double py[4] = {0, 0, double(m_height), double(m_height)};
    for (int k = 0; k < 4; ++k)
        if (!toLonLat(px[k], py[k], &out->corner[k]))
            return false;
    return true;
}

bool chartExtent(const ChartGeoref &g, GeoExtent *out)
{
    const double w = g.width(), h = g.height();
    LonLat c;
    if (!g.toLonLat(w / 2, h / 2, &c))
        return false;
    GeoExtent e{c.lon, c.lon, c.lat, c.lat};
    constexpr int n = 32;
    for (int i = 0; i < 4 * n; ++i) {
        const int side = i / n;
        const double t = double(i % n) / n;
        const double x = side == 0 ? t * w : side == 1 ? w : side == 2 ? (1 - t) * w : 0;
        const double y = side == 0 ? 0 : side == 1 ? t * h : side == 2 ? h : (1 - t) * h;
        LonLat p;
        if (!g.toLonLat(x, y, &p))
            continue;
        while (p.lon < c.lon - 180)
            p.lon += 360;
        while (p.lon > c.lon + 180)
            p.lon -= 360;
        e.west = std::min(e.west, p.lon), e.east = std::max(e.east, p.lon);
        e.south = std::min(e.south, p.lat), e.north = std::max(e.north, p.lat);
    }
    for (double pole : {90.0, -90.0}) {
        double x, y;
        if (g.toPicture({c.lon, pole}, &x, &y) && x >= 0 && x <= w && y >= 0 && y <= h) {
            e.south = std::min(e.south, pole), e.north = std::max(e.north, pole);
            e.west = c.lon - 180, e.east = c.lon + 180;
        }
    }
    if (e.west < -180) {
        e.west += 360;
        e.east += 360;
    }
    *out = e;
    return true;
}

} // namespace orvane::geo
