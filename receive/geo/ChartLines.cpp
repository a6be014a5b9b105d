#include "ChartLines.h"

#include "ChartGeoref.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::geo {

namespace {

// Running maximum over 2r + 1 pixels along rows, then columns (a column's pass row by row, so
// that memory is read in order), cut at the edges.
std::vector<float> maxFilter(const std::vector<float> &in, int w, int h, int r)
{
    std::vector<float> tmp(in.size()), out(in.size());
    for (int y = 0; y < h; ++y) {
        const float *src = in.data() + std::size_t(y) * w;
        float *dst = tmp.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            float m = src[x];
            for (int k = std::max(0, x - r), e = std::min(w - 1, x + r); k <= e; ++k)
                m = std::max(m, src[k]);
            dst[x] = m;
        }
    }
    for (int y = 0; y < h; ++y) {
        float *dst = out.data() + std::size_t(y) * w;
        std::copy(tmp.begin() + std::size_t(y) * w, tmp.begin() + std::size_t(y + 1) * w, dst);
        for (int k = std::max(0, y - r), e = std::min(h - 1, y + r); k <= e; ++k) {
            const float *src = tmp.data() + std::size_t(k) * w;
            for (int x = 0; x < w; ++x)
                dst[x] = std::max(dst[x], src[x]);
        }
    }
    return out;
}

// Mean over the (2r + 1)^2 square, cut at the edges: running sums along rows, then down the
// columns all at once.
std::vector<float> boxMean(const std::vector<float> &in, int w, int h, int r)
{
    std::vector<float> tmp(in.size()), out(in.size());
    for (int y = 0; y < h; ++y) {
        const float *src = in.data() + std::size_t(y) * w;
        float *dst = tmp.data() + std::size_t(y) * w;
        double sum = 0;
        int lo = 0, hi = -1; // src[lo..hi] summed
        for (int x = 0; x < w; ++x) {
            while (hi < std::min(w - 1, x + r))
                sum += src[++hi];
            while (lo < x - r)
                sum -= src[lo++];
            dst[x] = float(sum / (hi - lo + 1));
        }
    }
    std::vector<double> sum(w, 0.0);
    int lo = 0, hi = -1; // rows lo..hi summed
    for (int y = 0; y < h; ++y) {
        while (hi < std::min(h - 1, y + r)) {
            const float *src = tmp.data() + std::size_t(++hi) * w;
            for (int x = 0; x < w; ++x)
                sum[x] += src[x];
        }
        while (lo < y - r) {
            const float *src = tmp.data() + std::size_t(lo++) * w;
            for (int x = 0; x < w; ++x)
                sum[x] -= src[x];
        }
        const double k = 1.0 / (hi - lo + 1);
        float *dst = out.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = float(sum[x] * k);
    }
    return out;
}

constexpr double ThetaStep = 0.25 * M_PI / 180.0;
constexpr int ThetaBins = 720;
constexpr int VoteHalf = 24; // each pixel votes within 6 degrees of its own direction

} // namespace

LinePixels::LinePixels(const GreyPicture &picture)
{
    if (!picture.pixels || picture.width <= 2 || picture.height <= 2 || picture.stride < picture.width)
        return;
    const int W = picture.width, H = picture.height;
    m_width = W;
    m_height = H;
    std::vector<float> v(std::size_t(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            v[std::size_t(y) * W + x] = picture.pixels[std::size_t(y) * picture.stride + x];
    // The paper around each pixel: the lightest nearby, smoothed. Ink is how much darker a
    // pixel is: a grey graticule on white paper is ink, a black band is paper of its own.
    const std::vector<float> paper = boxMean(maxFilter(v, W, H, 4), W, H, 3);
    std::vector<float> ink(v.size());
    std::vector<float> dark(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        ink[i] = std::max(0.0f, paper[i] - v[i]);
        dark[i] = ink[i] > 32.0f && paper[i] > 90.0f ? 1.0f : 0.0f;
    }
    // Inside a filled area (a black blob, bold text) is no line; lines drawn five pixels wide
    // are still lines.
    const std::vector<float> filled = boxMean(dark, W, H, 5);
    // The structure tensor of the ink: its dominant direction is the line's normal. Taken on the
    // ink smoothed by a pixel, so that speckle does not turn a faint line's pixels every way; and
    // once more on the ink smoothed over seven pixels, where the dots of a dotted line (which have
    // no direction of their own) run together into one.
    struct Tensor {
        std::vector<float> xx, yy, xy;
    };
    auto tensor = [&](int smoothRadius, int windowRadius) {
        const std::vector<float> soft = boxMean(ink, W, H, smoothRadius);
        Tensor t{std::vector<float>(v.size(), 0.0f), std::vector<float>(v.size(), 0.0f),
                 std::vector<float>(v.size(), 0.0f)};
        for (int y = 1; y + 1 < H; ++y)
            for (int x = 1; x + 1 < W; ++x) {
                auto at = [&](int dx, int dy) { return soft[std::size_t(y + dy) * W + x + dx]; };
                const float gx = (at(1, -1) + 2 * at(1, 0) + at(1, 1)) - (at(-1, -1) + 2 * at(-1, 0) + at(-1, 1));
                const float gy = (at(-1, 1) + 2 * at(0, 1) + at(1, 1)) - (at(-1, -1) + 2 * at(0, -1) + at(1, -1));
                const std::size_t i = std::size_t(y) * W + x;
                t.xx[i] = gx * gx, t.yy[i] = gy * gy, t.xy[i] = gx * gy;
            }
        t.xx = boxMean(boxMean(t.xx, W, H, windowRadius), W, H, 1);
        t.yy = boxMean(boxMean(t.yy, W, H, windowRadius), W, H, 1);
        t.xy = boxMean(boxMean(t.xy, W, H, windowRadius), W, H, 1);
        return t;
    };
    const Tensor fine = tensor(1, 2), coarse = tensor(3, 4);
    // The normal and how clearly the ink there runs one way (0..1).
    auto direction = [](const Tensor &t, std::size_t i, double *normal) {
        const double a = t.xx[i], b = t.yy[i], c = t.xy[i];
        double n = 0.5 * std::atan2(2 * c, a - b);
        *normal = n < 0 ? n + M_PI : n;
        return std::sqrt((a - b) * (a - b) + 4 * c * c) / (a + b + 1e-6);
    };
    m_on.assign(v.size(), 0);
    m_normal.assign(v.size(), std::numeric_limits<float>::quiet_NaN());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (!(dark[i] > 0) || filled[i] > 0.5f)
            continue;
        double n = 0;
        // A corner or a letter's knot has no one direction at either scale.
        if (direction(fine, i, &n) < 0.5 && direction(coarse, i, &n) < 0.5)
            continue;
        m_on[i] = 1;
        m_normal[i] = float(n);
        ++m_count;
    }
    std::vector<float> onF(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        onF[i] = m_on[i];
    const std::vector<float> dilated = maxFilter(onF, W, H, 2);
    m_near.assign(v.size(), 0);
    for (std::size_t i = 0; i < v.size(); ++i)
        m_near[i] = dilated[i] > 0;
}

GraticuleAgreement graticuleAgreement(const LinePixels &px, const ChartGeoref &g)
{
    return graticuleAgreement([&px](int x, int y) { return px.near(x, y); }, px.width(), px.height(), g);
}

GraticuleAgreement graticuleAgreement(const std::function<bool(int x, int y)> &nearLine, int W, int H,
                                      const ChartGeoref &g)
{
    GraticuleAgreement best;
    GeoExtent ext;
    if (W == 0 || !g.isValid() || !chartExtent(g, &ext))
        return best;
    // Points about two pixels apart along a line: degrees per step from the picture's scale.
    const double metresPerPixel = 1.0 / std::max(1e-12, std::min(g.scaleX(), g.scaleY()));
    const double step = std::clamp(2 * metresPerPixel / 111000.0, 0.005, 0.5);
    constexpr int Edge = 3;
    auto fraction = [&](double every, double offset, int *samples) {
        std::vector<LonLat> pts;
        const double south = std::max(-85.0, ext.south), north = std::min(85.0, ext.north);
        for (double lon = std::ceil((ext.west - offset) / every) * every + offset; lon <= ext.east; lon += every)
            for (double lat = south; lat <= north; lat += step)
                pts.push_back({lon, lat});
        for (double lat = std::ceil((south - offset) / every) * every + offset; lat <= north; lat += every) {
            const double widen = 1.0 / std::max(0.05, std::cos(lat * M_PI / 180));
            for (double lon = ext.west; lon <= ext.east; lon += step * widen)
                pts.push_back({lon, lat});
        }
        std::vector<double> x(pts.size()), y(pts.size());
        g.toPicture(pts.data(), int(pts.size()), x.data(), y.data());
        int n = 0, hit = 0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
                continue;
            const int ix = int(std::floor(x[i])), iy = int(std::floor(y[i]));
            if (ix < Edge || iy < Edge || ix >= W - Edge || iy >= H - Edge)
                continue;
            ++n;
            hit += nearLine(ix, iy);
        }
        *samples = n;
        return n ? double(hit) / n : 0.0;
    };
    for (double every : {10.0, 5.0}) {
        int on = 0, between = 0;
        const double f = fraction(every, 0, &on), b = fraction(every, every / 2, &between);
        // Too little of the graticule in the picture to tell: a few hundred pixels of it.
        if (on < 300 || between < 300)
            continue;
        const double lift = b < 1 ? (f - b) / (1 - b) : 0;
        if (best.samples == 0 || lift > best.lift) {
            best.lift = lift;
            best.samples = on;
            best.stepDegrees = every;
        }
    }
    return best;
}

std::vector<StraightLine> findStraightLines(const LinePixels &px, int maxLines, double minLength, double skipRows)
{
    std::vector<StraightLine> out;
    const int W = px.width(), H = px.height();
    if (W == 0 || H == 0 || px.count() == 0)
        return out;
    const double diag = std::hypot(W, H);
    const int offset = W + 2, bins = int(std::ceil(diag)) + W + 4;
    double cs[ThetaBins], sn[ThetaBins];
    for (int t = 0; t < ThetaBins; ++t)
        cs[t] = std::cos(t * ThetaStep), sn[t] = std::sin(t * ThetaStep);
    std::vector<float> acc(std::size_t(ThetaBins) * bins, 0.0f);
    // Rows' normals point straight down: theta = pi / 2.
    std::vector<std::uint8_t> skip(ThetaBins, 0);
    for (int t = 0; t < ThetaBins; ++t)
        skip[t] = std::fabs(t * ThetaStep - M_PI / 2) < skipRows;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!px.on(x, y))
                continue;
            const double fx = x + 0.5, fy = y + 0.5;
            const int b = int(std::lround(px.normal(x, y) / ThetaStep));
            for (int k = -VoteHalf; k <= VoteHalf; ++k) {
                const int t = ((b + k) % ThetaBins + ThetaBins) % ThetaBins;
                if (skip[t])
                    continue;
                const int r = int(std::lround(fx * cs[t] + fy * sn[t])) + offset;
                acc[std::size_t(t) * bins + r] += 1.0f;
            }
        }
    // Above the ink met along any line there (text, isobars): less the mean of the 41 nearest
    // parallel lines.
    struct Cell {
        float value;
        int t, r;
    };
    std::vector<Cell> cells;
    const float threshold = float(0.25 * minLength);
    std::vector<double> prefix(bins + 1);
    for (int t = 0; t < ThetaBins; ++t) {
        const float *row = acc.data() + std::size_t(t) * bins;
        prefix[0] = 0;
        for (int r = 0; r < bins; ++r)
            prefix[r + 1] = prefix[r] + row[r];
        for (int r = 0; r < bins; ++r) {
            if (row[r] < threshold)
                continue;
            const int r0 = std::max(0, r - 20), r1 = std::min(bins - 1, r + 20);
            const float base = float((prefix[r1 + 1] - prefix[r0] - row[r]) / (r1 - r0));
            const float value = row[r] - base;
            if (value >= threshold)
                cells.push_back({value, t, r});
        }
    }
    std::sort(cells.begin(), cells.end(), [](const Cell &a, const Cell &b) { return a.value > b.value; });
    // The strongest first; a cell near one already taken is the same line.
    std::vector<Cell> peaks;
    for (const Cell &c : cells) {
        bool near = false;
        for (const Cell &p : peaks) {
            int dt = std::abs(c.t - p.t);
            int dr = std::abs(c.r - p.r);
            if (dt > ThetaBins / 2) { // across theta = 0 / pi: the same line with rho negated
                dt = ThetaBins - dt;
                dr = std::abs((c.r - offset) + (p.r - offset));
            }
            if (dt <= 8 && dr <= 8) {
                near = true;
                break;
            }
        }
        if (!near)
            peaks.push_back(c);
        if (int(peaks.size()) >= 4 * maxLines)
            break;
    }
    // Each peak fitted to its own pixels (total least squares), twice, closer the second time.
    for (const Cell &c : peaks) {
        StraightLine line;
        line.theta = c.t * ThetaStep;
        line.rho = c.r - offset;
        bool ok = true;
        std::vector<double> ts;
        for (double reach : {2.5, 1.5}) {
            double sw = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            ts.clear();
            const double ct = std::cos(line.theta), st = std::sin(line.theta);
            // Walk the line across the picture and look a few pixels either side.
            for (double t = -diag; t <= diag; t += 1.0) {
                double lx, ly;
                line.pointAt(t, &lx, &ly);
                if (lx < -3 || ly < -3 || lx > W + 3 || ly > H + 3)
                    continue;
                for (int d = -3; d <= 3; ++d) {
                    const int ix = int(std::floor(lx + d * ct)), iy = int(std::floor(ly + d * st));
                    if (ix < 0 || iy < 0 || ix >= W || iy >= H || !px.on(ix, iy))
                        continue;
                    const double fx = ix + 0.5, fy = iy + 0.5;
                    if (std::fabs(line.distance(fx, fy)) > reach)
                        continue;
                    double dn = std::fabs(px.normal(ix, iy) - line.theta);
                    dn = std::min(dn, M_PI - dn);
                    if (dn > 10 * M_PI / 180)
                        continue;
                    sw += 1, sx += fx, sy += fy, sxx += fx * fx, syy += fy * fy, sxy += fx * fy;
                    ts.push_back(-fx * st + fy * ct);
                }
            }
            if (sw < 0.3 * minLength) {
                ok = false;
                break;
            }
            const double mx = sx / sw, my = sy / sw;
            const double cxx = sxx / sw - mx * mx, cyy = syy / sw - my * my, cxy = sxy / sw - mx * my;
            // The normal is the direction of least spread.
            double theta = 0.5 * std::atan2(2 * cxy, cxx - cyy) + M_PI / 2;
            theta = std::fmod(theta + 2 * M_PI, M_PI);
            line.theta = theta;
            line.rho = mx * std::cos(theta) + my * std::sin(theta);
            line.pixels = int(sw);
        }
        if (!ok || ts.size() < 10)
            continue;
        std::sort(ts.begin(), ts.end());
        line.from = ts[ts.size() * 3 / 100];
        line.to = ts[ts.size() * 97 / 100];
        line.strength = c.value;
        if (line.length() < minLength)
            continue;
        out.push_back(line);
    }
    std::sort(out.begin(), out.end(), [](const StraightLine &a, const StraightLine &b) { return a.pixels > b.pixels; });
    // Two peaks that fitted to one line.
    std::vector<StraightLine> distinct;
    for (const StraightLine &l : out) {
        bool same = false;
        for (const StraightLine &d : distinct) {
            double dt = std::fabs(l.theta - d.theta);
            double dr = std::fabs(l.rho - d.rho);
            if (dt > M_PI / 2) {
                dt = M_PI - dt;
                dr = std::fabs(l.rho + d.rho);
            }
            if (dt < 0.5 * M_PI / 180 && dr < 3) {
                same = true;
                break;
            }
        }
        if (!same)
            distinct.push_back(l);
        if (int(distinct.size()) >= maxLines)
            break;
    }
    return distinct;
}

} // namespace orvane::geo
