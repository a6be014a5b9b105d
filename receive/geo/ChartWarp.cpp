#include "ChartWarp.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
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

ChartWarp::ChartWarp(const ViewTransform &view, const ChartGeoref &georef, const QImage &picture,
                     const QList<QImage> *halves)
    : m_view(view)
    , m_georef(georef)
    , m_grey(picture.format() == QImage::Format_Grayscale8 ? picture
                                                           : picture.convertToFormat(QImage::Format_Grayscale8))
    , m_halves(halves)
{
}

QList<QImage> ChartWarp::makeHalves(const QImage &picture)
{
    QList<QImage> out;
    QImage level = picture.convertToFormat(QImage::Format_Grayscale8);
    while (level.width() >= 128 && level.height() >= 128) {
        level = level.scaled(level.width() / 2, level.height() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        out.append(level);
    }
    return out;
}

double ChartWarp::lonAt(int x) const
{
    return (pixelMiddle(x - m_view.centerX) * m_view.scale - m_view.offsetX) / 60.0;
}

double ChartWarp::latAt(int y) const
{
    return -(pixelMiddle(y - m_view.centerY) * m_view.scaleY - m_view.offsetY) / 60.0;
}

LonLat ChartWarp::lonLatAt(int x, int y) const
{
    return {lonAt(x), latAt(y)};
}

bool ChartWarp::pictureAt(int x, int y, double *px, double *py) const
{
    return m_georef.toPicture(lonLatAt(x, y), px, py);
}

namespace {

// dst x (255 - alpha) / 255 plus the premultiplied grey, for an opaque destination pixel.
inline quint32 blendOver(quint32 src, quint32 dst, quint32 inverseAlpha)
{
    quint32 rb = (dst & 0xff00ff) * inverseAlpha;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 g = ((dst >> 8) & 0xff) * inverseAlpha;
    g = ((g + (g >> 8) + 0x80) >> 8) & 0xff;
    return 0xff000000u | ((rb | (g << 8)) + (src & 0xffffff));
}

} // namespace

QImage ChartWarp::render(double opacity, QPoint *topLeft) const
{
    return warp(opacity, topLeft, nullptr, Output::Premultiplied);
}

QImage ChartWarp::renderMask(QPoint *topLeft) const
{
    return warp(1.0, topLeft, nullptr, Output::Mask);
}

QImage ChartWarp::warp(double opacity, QPoint *topLeft, QImage *target, Output output) const
{
    const int W = m_view.width, H = m_view.height;
    if (!m_georef.isValid() || m_grey.isNull() || W <= 0 || H <= 0 || m_view.scale <= 0)
        return QImage();
    const int pw = m_grey.width(), ph = m_grey.height();

    // The chart's extent in longitude and latitude (its border sampled, a pole inside counted).
    GeoExtent extent;
    if (!chartExtent(m_georef, &extent))
        return QImage();
    constexpr int n = 32; // border samples per side in chartExtent
    double lonLo = extent.west, lonHi = extent.east, latLo = extent.south, latHi = extent.north;
    // Between the samples the outline may bulge a little further.
    const double lonPad = (lonHi - lonLo) / n + 0.01, latPad = (latHi - latLo) / n + 0.01;
    lonLo -= lonPad, lonHi += lonPad;
    latLo = std::max(-90.0, latLo - latPad), latHi = std::min(90.0, latHi + latPad);

    const double scale = m_view.scale, scaleY = m_view.scaleY;
    auto xOf = [&](double lon) { return (lon * 60.0 + m_view.offsetX) / scale + m_view.centerX; };
    auto yOf = [&](double lat) { return (-lat * 60.0 + m_view.offsetY) / scaleY + m_view.centerY; };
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
    std::vector<LonLat> nodes(size_t(nx) * ny);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i)
            nodes[size_t(j) * nx + i] = {nodeLon[i], nodeLat[j]};
    m_georef.toPicture(nodes.data(), int(nodes.size()), gx.data(), gy.data());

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

    const int alpha = std::clamp(int(std::lround(opacity * 255)), 0, 255);
    if (alpha == 0)
        return QImage();
    // Into the map's own picture where the caller allows it: no second image to fill and blend.
    QImage out;
    if (output == Output::Premultiplied) {
        out = QImage(outW, outH, QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
    } else if (output == Output::Mask) {
        out = QImage(outW, outH, QImage::Format_Grayscale8);
        out.fill(0);
    }
    if (output != Output::Blend && out.isNull())
        return QImage(); // too large to hold
    const quint32 inverseAlpha = quint32(255 - alpha);
    quint32 lut[256];
    for (int g = 0; g < 256; ++g) {
        const int v = (g * alpha + 127) / 255;
        lut[g] = output == Output::Mask ? quint32(std::max(1, g))
                                        : (quint32(alpha) << 24) | (quint32(v) << 16) | (quint32(v) << 8) | quint32(v);
    }
    // Where the map shows the chart at half its size or less, read a halved picture: how many
    // picture pixels one map pixel spans, at the grid cell nearest the middle.
    const QImage *source = &m_grey;
    double shrink = 1.0;
    if (m_halves && nx > 1 && ny > 1) {
        const int i = std::min(nx / 2, nx - 2), j = std::min(ny / 2, ny - 2);
        const size_t k = size_t(j) * nx + i;
        const double across = std::hypot(gx[k + 1] - gx[k], gy[k + 1] - gy[k]) / std::max(1, nodeX[i + 1] - nodeX[i]);
        for (const QImage &half : *m_halves) {
            if (!(across >= 2 * shrink) || half.isNull())
                break;
            source = &half;
            shrink *= 2;
        }
    }
    const double toSource = 1.0 / shrink;
    const uchar *pic = source->constBits();
    const qsizetype picStride = source->bytesPerLine();
    const int sw = source->width(), sh = source->height();
    // Per row, the two grid rows are blended once per cell; per pixel only the step across the
    // cell is left.
    std::vector<double> rowX(nx), rowY(nx);
    for (int y = y0; y <= y1; ++y) {
        // Indexed by x - x0 in every case.
        quint32 *line = output == Output::Blend           ? reinterpret_cast<quint32 *>(target->scanLine(y)) + x0
                        : output == Output::Premultiplied ? reinterpret_cast<quint32 *>(out.scanLine(y - y0))
                                                          : nullptr;
        uchar *mask = output == Output::Mask ? out.scanLine(y - y0) : nullptr;
        const auto put = [line, mask, target, inverseAlpha](int i, quint32 src) {
            if (mask)
                mask[i] = uchar(src);
            else
                line[i] = target ? blendOver(src, line[i], inverseAlpha) : src;
        };
        const int r = cellY[y - y0];
        const double fy = fracY[y - y0];
        if (r >= 0)
            for (int i = 0; i < nx; ++i) {
                const size_t k = size_t(r) * nx + i;
                rowX[i] = gx[k] + (gx[k + nx] - gx[k]) * fy;
                rowY[i] = gy[k] + (gy[k + nx] - gy[k]) * fy;
            }
        auto exact = [&](int x) {
            double px, py;
            if (pictureAt(x, y, &px, &py) && px >= 0 && py >= 0 && px < pw && py < ph)
                put(x - x0,
                    lut[pic[std::min(sh - 1, int(py * toSource)) * picStride + std::min(sw - 1, int(px * toSource))]]);
        };
        int x = x0;
        while (x <= x1) {
            const int c = cellX[x - x0];
            if (c == -1) {
                ++x;
                continue;
            }
            // The run of pixels in this cell.
            int end = x;
            while (end < x1 && cellX[end + 1 - x0] == c)
                ++end;
            if (c < 0 || r < 0 || std::isnan(rowX[c]) || std::isnan(rowX[c + 1]) || std::isnan(rowY[c])
                || std::isnan(rowY[c + 1])) {
                // A cell that touches the projection's edge (or no cell): exactly, pixel by pixel.
                for (; x <= end; ++x)
                    exact(x);
                continue;
            }
            // In the source picture's pixels from here on.
            const float lx = float(rowX[c] * toSource), dx = float((rowX[c + 1] - rowX[c]) * toSource);
            const float ly = float(rowY[c] * toSource), dy = float((rowY[c + 1] - rowY[c]) * toSource);
            const float w = float(sw), h = float(sh);
            for (; x <= end; ++x) {
                const float fx = float(fracX[x - x0]);
                const float px = lx + dx * fx, py = ly + dy * fx;
                if (px >= 0 && py >= 0 && px < w && py < h)
                    put(x - x0, lut[pic[qsizetype(py) * picStride + int(px)]]);
            }
        }
    }
    if (topLeft)
        *topLeft = QPoint(x0, y0);
    return out;
}

void ChartWarp::draw(QPainter &painter, double opacity) const
{
    // The map paints into an opaque image of the view's size that nobody else shares: the
    // chart is then blended straight into it.
    QPaintDevice *device = painter.device();
    if (device && device->devType() == QInternal::Image) {
        auto *image = static_cast<QImage *>(device);
        if (image->format() == QImage::Format_RGB32 && image->isDetached() && image->width() == m_view.width
            && image->height() == m_view.height && painter.transform().isIdentity()
            && painter.compositionMode() == QPainter::CompositionMode_SourceOver && !painter.hasClipping()
            && image->devicePixelRatio() == 1.0) {
            warp(opacity, nullptr, image, Output::Blend);
            return;
        }
    }
    QPoint at;
    const QImage image = render(opacity, &at);
    if (!image.isNull())
        painter.drawImage(at, image);
}

} // namespace orvane::geo
