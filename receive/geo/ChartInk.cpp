#include "ChartInk.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane::geo {

namespace {

constexpr std::int32_t Far = std::numeric_limits<std::int32_t>::max() / 4;

// Between the dark and light levels by Otsu's rule, kept within a band so that a picture of
// nearly one level does not split its noise.
int darkThreshold(const GreyPicture &p)
{
    std::int64_t hist[256] = {};
    for (int y = 0; y < p.height; ++y) {
        const std::uint8_t *row = p.pixels + std::size_t(y) * p.stride;
        for (int x = 0; x < p.width; ++x)
            ++hist[row[x]];
    }
    const double total = double(p.width) * p.height;
    double sumAll = 0;
    for (int i = 0; i < 256; ++i)
        sumAll += double(i) * hist[i];
    double w0 = 0, sum0 = 0, best = -1;
    int t = 128;
    for (int i = 0; i < 255; ++i) {
        w0 += hist[i];
        sum0 += double(i) * hist[i];
        const double w1 = total - w0;
        if (w0 == 0 || w1 == 0)
            continue;
        const double m0 = sum0 / w0, m1 = (sumAll - sum0) / w1;
        const double between = w0 * w1 * (m0 - m1) * (m0 - m1);
        if (between > best) {
            best = between;
            t = i + 1;
        }
    }
    return std::clamp(t, 64, 176);
}

// Exact Euclidean distance transform (Felzenszwalb and Huttenlocher's lower envelope of
// parabolas) of one row or column: f[i] squared distances in (Far for none), d[i] and the index
// of the minimum out.
void envelope(const std::int64_t *f, int n, std::int64_t *d, int *arg, int *v, double *z)
{
    int k = 0;
    v[0] = 0;
    z[0] = -1e300;
    z[1] = 1e300;
    for (int q = 1; q < n; ++q) {
        auto cross = [&](int p) {
            return (double(f[q]) + double(q) * q - double(f[p]) - double(p) * p) / (2.0 * (q - p));
        };
        double s = cross(v[k]);
        while (s <= z[k]) // z[0] is minus infinity: never below the first
            s = cross(v[--k]);
        ++k;
        v[k] = q;
        z[k] = s;
        z[k + 1] = 1e300;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[k + 1] < q)
            ++k;
        const std::int64_t dq = q - v[k];
        d[q] = dq * dq + f[v[k]];
        arg[q] = v[k];
    }
}

} // namespace

ChartInk::ChartInk(const GreyPicture &picture)
{
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || picture.stride < picture.width)
        return;
    m_width = picture.width;
    m_height = picture.height;
    const int W = m_width, H = m_height;
    m_threshold = darkThreshold(picture);
    std::vector<std::uint8_t> dark(std::size_t(W) * H);
    for (int y = 0; y < H; ++y) {
        const std::uint8_t *row = picture.pixels + std::size_t(y) * picture.stride;
        for (int x = 0; x < W; ++x)
            dark[std::size_t(y) * W + x] = row[x] < m_threshold;
    }
    // Counts of dark pixels over every 7 x 7 square: a pixel whose whole square is dark lies
    // inside a filled area and is no line.
    const MaskCounts counts(dark, W, H);
    auto boxCount = [&](int x0, int y0, int x1, int y1) { return counts.count(x0, y0, x1, y1); };
    constexpr int R = 3;
    m_line.assign(std::size_t(W) * H, 0);
    std::int64_t lines = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (!dark[std::size_t(y) * W + x])
                continue;
            const int x0 = std::max(x - R, 0), y0 = std::max(y - R, 0), x1 = std::min(x + R, W - 1),
                      y1 = std::min(y + R, H - 1);
            const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
            if (boxCount(x0, y0, x1, y1) == area)
                continue; // inside a filled area
            // A speck: no dark neighbour in the 3 x 3 square.
            if (boxCount(x - 1, y - 1, x + 1, y + 1) <= 1)
                continue;
            m_line[std::size_t(y) * W + x] = 1;
            ++lines;
        }
    m_lineShare = double(lines) / (double(W) * H);

    // Distance transform: columns first (each pixel gets its column's nearest line pixel's
    // squared distance and row), then rows.
    m_dist2.assign(std::size_t(W) * H, Far);
    m_nearest.assign(std::size_t(W) * H, -1);
    const int n = std::max(W, H);
    std::vector<std::int64_t> f(n), d(n);
    std::vector<int> arg(n), v(n);
    std::vector<double> z(n + 1);
    for (int x = 0; x < W; ++x) {
        for (int y = 0; y < H; ++y)
            f[y] = m_line[std::size_t(y) * W + x] ? 0 : Far;
        envelope(f.data(), H, d.data(), arg.data(), v.data(), z.data());
        for (int y = 0; y < H; ++y) {
            m_dist2[std::size_t(y) * W + x] = std::int32_t(std::min<std::int64_t>(d[y], Far));
            m_nearest[std::size_t(y) * W + x] = arg[y];
        }
    }
    std::vector<std::int32_t> rows(W);
    for (int y = 0; y < H; ++y) {
        std::int32_t *dist = m_dist2.data() + std::size_t(y) * W, *near = m_nearest.data() + std::size_t(y) * W;
        for (int x = 0; x < W; ++x)
            f[x] = dist[x];
        std::copy(near, near + W, rows.begin());
        envelope(f.data(), W, d.data(), arg.data(), v.data(), z.data());
        for (int x = 0; x < W; ++x) {
            if (d[x] >= Far) { // no line in the picture
                dist[x] = Far;
                near[x] = -1;
                continue;
            }
            dist[x] = std::int32_t(d[x]);
            near[x] = rows[arg[x]] * W + arg[x];
        }
    }
}

double ChartInk::shareWithin(double radius) const
{
    if (empty())
        return 0;
    const double r2 = radius * radius;
    std::int64_t near = 0;
    for (std::int32_t d : m_dist2)
        near += d <= r2;
    return double(near) / double(m_dist2.size());
}

std::vector<float> ChartInk::density(int factor, int *w, int *h) const
{
    factor = std::max(factor, 1);
    const int bw = (m_width + factor - 1) / factor, bh = (m_height + factor - 1) / factor;
    *w = bw;
    *h = bh;
    std::vector<float> out(std::size_t(bw) * bh, 0.0f);
    std::vector<int> count(std::size_t(bw) * bh, 0);
    for (int y = 0; y < m_height; ++y) {
        const int by = y / factor;
        for (int x = 0; x < m_width; ++x) {
            const std::size_t b = std::size_t(by) * bw + x / factor;
            out[b] += m_line[std::size_t(y) * m_width + x];
            ++count[b];
        }
    }
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = count[i] ? out[i] / count[i] : 0.0f;
    return out;
}

ChartInk::Signal ChartInk::signal(int factor) const
{
    Signal c;
    c.factor = std::max(1, factor);
    if (empty())
        return c;
    std::vector<float> d = density(c.factor, &c.w, &c.h);
    // A line two pixels wide across a block fills 2/factor of it: that much and more is a line.
    for (float &v : d)
        v = std::min(1.0f, v * c.factor / 2.0f);
    // Less the mean over a square of about a fifth of the chart's height, by summed areas.
    const int rad = std::max(2, std::min(c.w, c.h) / 10);
    std::vector<double> sat(std::size_t(c.w + 1) * (c.h + 1), 0.0);
    for (int y = 0; y < c.h; ++y) {
        double run = 0;
        for (int x = 0; x < c.w; ++x) {
            run += d[std::size_t(y) * c.w + x];
            sat[std::size_t(y + 1) * (c.w + 1) + x + 1] = sat[std::size_t(y) * (c.w + 1) + x + 1] + run;
        }
    }
    c.values.resize(d.size());
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const int x0 = std::max(0, x - rad), x1 = std::min(c.w - 1, x + rad), y0 = std::max(0, y - rad),
                      y1 = std::min(c.h - 1, y + rad);
            const double sum = sat[std::size_t(y1 + 1) * (c.w + 1) + x1 + 1] - sat[std::size_t(y0) * (c.w + 1) + x1 + 1]
                               - sat[std::size_t(y1 + 1) * (c.w + 1) + x0] + sat[std::size_t(y0) * (c.w + 1) + x0];
            c.values[std::size_t(y) * c.w + x] =
                float(d[std::size_t(y) * c.w + x] - sum / ((x1 - x0 + 1) * (y1 - y0 + 1)));
        }
    smoothGrid(c.values.data(), c.w, c.h);
    for (float v : c.values)
        c.norm += double(v) * v;
    c.norm = std::sqrt(c.norm);
    return c;
}

float ChartInk::Signal::at(double bx, double by) const
{
    const double fx = bx - 0.5, fy = by - 0.5;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    if (x0 < -1 || y0 < -1 || x0 >= w || y0 >= h)
        return 0.0f;
    const float tx = float(fx - x0), ty = float(fy - y0);
    const int xa = std::clamp(x0, 0, w - 1), xb = std::clamp(x0 + 1, 0, w - 1);
    const float *r0 = values.data() + std::size_t(std::clamp(y0, 0, h - 1)) * w;
    const float *r1 = values.data() + std::size_t(std::clamp(y0 + 1, 0, h - 1)) * w;
    return (1 - ty) * ((1 - tx) * r0[xa] + tx * r0[xb]) + ty * ((1 - tx) * r1[xa] + tx * r1[xb]);
}

MaskCounts::MaskCounts(const std::vector<std::uint8_t> &mask, int w, int h)
    : m_w(w)
    , m_h(h)
    , m_sat(std::size_t(w + 1) * (h + 1), 0)
{
    for (int y = 0; y < h; ++y) {
        std::int32_t run = 0;
        for (int x = 0; x < w; ++x) {
            run += mask[std::size_t(y) * w + x] != 0;
            m_sat[std::size_t(y + 1) * (w + 1) + x + 1] = m_sat[std::size_t(y) * (w + 1) + x + 1] + run;
        }
    }
}

std::int32_t MaskCounts::count(int x0, int y0, int x1, int y1) const
{
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, m_w - 1), y1 = std::min(y1, m_h - 1);
    if (x1 < x0 || y1 < y0)
        return 0;
    const int W = m_w + 1;
    return m_sat[std::size_t(y1 + 1) * W + x1 + 1] - m_sat[std::size_t(y0) * W + x1 + 1]
           - m_sat[std::size_t(y1 + 1) * W + x0] + m_sat[std::size_t(y0) * W + x0];
}

void smoothGrid(float *a, int w, int h)
{
    std::vector<float> tmp(std::max(w, h));
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = 0; y < h; ++y) {
            float *row = a + std::size_t(y) * w;
            for (int x = 0; x < w; ++x)
                tmp[x] = 0.25f * (x > 0 ? row[x - 1] : 0.0f) + 0.5f * row[x] + 0.25f * (x + 1 < w ? row[x + 1] : 0.0f);
            std::copy(tmp.begin(), tmp.begin() + w, row);
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                tmp[y] = 0.25f * (y > 0 ? a[std::size_t(y - 1) * w + x] : 0.0f) + 0.5f * a[std::size_t(y) * w + x]
                         + 0.25f * (y + 1 < h ? a[std::size_t(y + 1) * w + x] : 0.0f);
            for (int y = 0; y < h; ++y)
                a[std::size_t(y) * w + x] = tmp[y];
        }
    }
}

} // namespace orvane::geo
