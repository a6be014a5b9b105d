#include "ChartWarp.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvane::geo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The map projects with truncation toward zero before adding the centre: pixel u = x - centre
// covers [u, u + 1) scale units right of the centre and (u - 1, u] left of it, and the centre
// pixel both sides. These are the middles of those spans.
double pixelMiddle(int u)
{
    return u > 0 ? u + 0.5 : u < 0 ? u - 0.5 : 0.0;
}

struct Interval {
    int lo, hi; // inclusive
};

} // namespace

ChartWarp::ChartWarp(const MapViewport &viewport, const ChartGeoref &georef, const QImage &picture)
    : m_viewport(viewport)
    , m_georef(georef)
    , m_grey(picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8))
{
}

double ChartWarp::lonAt(int x) const
{
    return (pixelMiddle(x - m_viewport.centerX()) * m_viewport.scale() - m_viewport.offsetX()) / 60.0;
}

double ChartWarp::latAt(int y) const
{
    return -(pixelMiddle(y - m_viewport.centerY()) * m_viewport.scaleY() - m_viewport.offsetY()) / 60.0;
}

LonLat ChartWarp::lonLatAt(int x, int y) const
{
    return {lonAt(x), latAt(y)};
}

bool ChartWarp::pictureAt(int x, int y, double *px, double *py) const
{
    return m_georef.toPicture(lonLatAt(x, y), px, py);
}

QImage ChartWarp::render(double opacity, QPoint *topLeft) const
{
    const int W = m_viewport.width(), H = m_viewport.height();
    if (!m_georef.isValid() || m_grey.isNull() || W <= 0 || H <= 0 || m_viewport.scale() <= 0)
        return QImage();
    const int pw = m_grey.width(), ph = m_grey.height();

    // The chart's extent in longitude and latitude, from its picture sampled on a grid.
    constexpr int n = 32;
    LonLat centre;
    if (!m_georef.toLonLat(pw / 2.0, ph / 2.0, &centre))
        return QImage();
    double lonLo = centre.lon, lonHi = centre.lon, latLo = centre.lat, latHi = centre.lat;
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j) {
            LonLat p;
            if (!m_georef.toLonLat(pw * double(i) / n, ph * double(j) / n, &p))
                continue;
            double lon = p.lon;
            while (lon < centre.lon - 180)
                lon += 360;
            while (lon > centre.lon + 180)
                lon -= 360;
            lonLo = std::min(lonLo, lon), lonHi = std::max(lonHi, lon);
            latLo = std::min(latLo, p.lat), latHi = std::max(latHi, p.lat);
        }
    for (double pole : {90.0, -90.0}) {
        double x, y;
        if (m_georef.toPicture({centre.lon, pole}, &x, &y) && x >= 0 && x <= pw && y >= 0 && y <= ph) {
            latLo = std::min(latLo, pole), latHi = std::max(latHi, pole);
            lonLo = centre.lon - 180, lonHi = centre.lon + 180;
        }
    }
    // Between the samples the outline may bulge a little further.
    const double lonPad = (lonHi - lonLo) / n + 0.01, latPad = (latHi - latLo) / n + 0.01;
    lonLo -= lonPad, lonHi += lonPad;
    latLo = std::max(-90.0, latLo - latPad), latHi = std::min(90.0, latHi + latPad);

    const double scale = m_viewport.scale(), scaleY = m_viewport.scaleY();
    auto xOf = [&](double lon) { return (lon * 60.0 + m_viewport.offsetX()) / scale + m_viewport.centerX(); };
    auto yOf = [&](double lat) { return (-lat * 60.0 + m_viewport.offsetY()) / scaleY + m_viewport.centerY(); };
    const int y0 = std::max(0, int(std::floor(yOf(latHi))) - 1);
    const int y1 = std::min(H - 1, int(std::ceil(yOf(latLo))) + 1);
    if (y0 > y1)
        return QImage();
    std::vector<Interval> spans;
    for (double shift : {-360.0, 0.0, 360.0}) {
        const double lo = std::max(-180.0, lonLo + shift), hi = std::min(180.0, lonHi + shift);
        if (lo > hi)
            continue;
        const int a = std::max(0, int(std::floor(xOf(lo))) - 1), b = std::min(W - 1, int(std::ceil(xOf(hi))) + 1);
        if (a <= b)
            spans.push_back({a, b});
    }
    if (spans.empty())
        return QImage();
    std::sort(spans.begin(), spans.end(), [](const Interval &l, const Interval &r) { return l.lo < r.lo; });
    std::vector<Interval> merged;
    for (const Interval &s : spans) {
        if (!merged.empty() && s.lo <= merged.back().hi + 1)
            merged.back().hi = std::max(merged.back().hi, s.hi);
        else
            merged.push_back(s);
    }
    const int x0 = merged.front().lo, x1 = merged.back().hi;

    // Grid nodes: every step pixels within each span and at its last pixel; rows likewise.
    std::vector<int> nodeX, nodeY;
    for (const Interval &s : merged) {
        for (int x = s.lo; x < s.hi; x += m_step)
            nodeX.push_back(x);
        nodeX.push_back(s.hi);
    }
    for (int y = y0; y < y1; y += m_step)
        nodeY.push_back(y);
    nodeY.push_back(y1);
    const int nx = int(nodeX.size()), ny = int(nodeY.size());
    std::vector<double> gx(size_t(nx) * ny), gy(size_t(nx) * ny);
    std::vector<double> nodeLon(nx), nodeLat(ny);
    for (int i = 0; i < nx; ++i)
        nodeLon[i] = lonAt(nodeX[i]);
    for (int j = 0; j < ny; ++j)
        nodeLat[j] = latAt(nodeY[j]);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            double px, py;
            const bool ok = m_georef.toPicture({nodeLon[i], nodeLat[j]}, &px, &py);
            gx[size_t(j) * nx + i] = ok ? px : kNaN;
            gy[size_t(j) * nx + i] = ok ? py : kNaN;
        }

    // Per column and per row: the grid cell and the fraction across it, measured in longitude
    // and latitude so that the map's uneven centre pixel is followed exactly.
    const int outW = x1 - x0 + 1, outH = y1 - y0 + 1;
    std::vector<int> cellX(outW, -1);
    std::vector<double> fracX(outW, 0.0);
    for (int c = 0; c + 1 < nx; ++c) {
        if (nodeX[c + 1] <= nodeX[c] || nodeX[c + 1] - nodeX[c] > m_step)
            continue; // the gap between two spans
        const double span = nodeLon[c + 1] - nodeLon[c];
        for (int x = nodeX[c]; x <= nodeX[c + 1]; ++x) {
            cellX[x - x0] = c;
            fracX[x - x0] = span != 0 ? (lonAt(x) - nodeLon[c]) / span : 0.0;
        }
    }
    if (nx == 1)
        cellX[nodeX[0] - x0] = -2; // a span of one pixel: exact
    std::vector<int> cellY(outH, -1);
    std::vector<double> fracY(outH, 0.0);
    for (int r = 0; r + 1 < ny; ++r) {
        const double span = nodeLat[r + 1] - nodeLat[r];
        for (int y = nodeY[r]; y <= nodeY[r + 1]; ++y) {
            cellY[y - y0] = r;
            fracY[y - y0] = span != 0 ? (latAt(y) - nodeLat[r]) / span : 0.0;
        }
    }

    QImage out(outW, outH, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    const int alpha = std::clamp(int(std::lround(opacity * 255)), 0, 255);
    if (alpha == 0)
        return QImage();
    quint32 lut[256];
    for (int g = 0; g < 256; ++g) {
        const int v = (g * alpha + 127) / 255;
        lut[g] = (quint32(alpha) << 24) | (quint32(v) << 16) | (quint32(v) << 8) | quint32(v);
    }
    const uchar *pic = m_grey.constBits();
    const qsizetype picStride = m_grey.bytesPerLine();
    for (int y = y0; y <= y1; ++y) {
        auto *line = reinterpret_cast<quint32 *>(out.scanLine(y - y0));
        const int r = cellY[y - y0];
        const double fy = fracY[y - y0];
        for (int x = x0; x <= x1; ++x) {
            const int c = cellX[x - x0];
            if (c == -1)
                continue;
            double px = kNaN, py = kNaN;
            if (c >= 0 && r >= 0) {
                const size_t k = size_t(r) * nx + c;
                const double a = gx[k], b = gx[k + 1], d = gx[k + nx], e = gx[k + nx + 1];
                const double fx = fracX[x - x0];
                px = (a + (b - a) * fx) + ((d + (e - d) * fx) - (a + (b - a) * fx)) * fy;
                const double a2 = gy[k], b2 = gy[k + 1], d2 = gy[k + nx], e2 = gy[k + nx + 1];
                py = (a2 + (b2 - a2) * fx) + ((d2 + (e2 - d2) * fx) - (a2 + (b2 - a2) * fx)) * fy;
            }
            if (std::isnan(px) || std::isnan(py)) {
                // A cell that touches the projection's edge (or no cell): exactly, pixel by pixel.
                if (!pictureAt(x, y, &px, &py))
                    continue;
            }
            if (!(px >= 0 && py >= 0 && px < pw && py < ph))
                continue;
            line[x - x0] = lut[pic[qsizetype(py) * picStride + int(px)]];
        }
    }
    if (topLeft)
        *topLeft = QPoint(x0, y0);
    return out;
}

void ChartWarp::draw(QPainter &painter, double opacity) const
{
    QPoint at;
    const QImage image = render(opacity, &at);
    if (!image.isNull())
        painter.drawImage(at, image);
}

} // namespace orvane::geo
