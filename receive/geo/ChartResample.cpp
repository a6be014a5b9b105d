/*
 * Copies grey pixels onto other grids: halved by averaging, read at fractional positions, or
 * redrawn in Mercator. resampleToMercator works backwards, from output to source: it fixes a new
 * georeference from the chart's extent, finds the longitude of each column and the latitude of
 * each row, sends these through the chart's own georeference and reads the grey there with
 * samplePicture. Positions are continuous, with pixel centres at halves, on both sides. When it
 * fails, the two outputs are left untouched.
 */
#include "ChartResample.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace orvane::geo {

// The first copy drops the stride, so with times 0 the result is a compact copy. Halving stops
// once a side is 1 pixel, and an odd last row or column is dropped: 5 x 3 becomes 2 x 1.
GreyRaster halvedPicture(const GreyPicture &picture, int times)
{
    GreyRaster r;
    r.width = picture.width;
    r.height = picture.height;
    r.pixels.resize(std::size_t(r.width) * std::size_t(r.height));
    for (int y = 0; y < r.height; ++y)
        std::copy_n(picture.pixels + std::size_t(y) * picture.stride, r.width,
                    r.pixels.begin() + std::ptrdiff_t(y) * r.width);
    for (int t = 0; t < times && r.width > 1 && r.height > 1; ++t) {
        GreyRaster half;
        half.width = r.width / 2;
        half.height = r.height / 2;
        half.pixels.resize(std::size_t(half.width) * std::size_t(half.height));
        for (int y = 0; y < half.height; ++y)
            for (int x = 0; x < half.width; ++x) {
                const std::uint8_t *p = &r.pixels[std::size_t(2 * y) * r.width + std::size_t(2 * x)];
                // Adding 2 rounds to nearest, where plain division would darken the picture a
                // little at each halving: 10, 10, 11, 11 sum to 42 and give 11.
                half.pixels[std::size_t(y) * half.width + std::size_t(x)] =
                    std::uint8_t((p[0] + p[1] + p[r.width] + p[r.width + 1] + 2) / 4);
            }
        r = std::move(half);
    }
    return r;
}

bool samplePicture(const GreyPicture &picture, double x, double y, std::uint8_t *value)
{
    // Written as a negation so that NaN is refused too.
    if (!(x >= 0 && y >= 0 && x < picture.width && y < picture.height))
        return false;
    // Pixel centres lie at half pixels.
    const double fx = std::clamp(x - 0.5, 0.0, picture.width - 1.0),
                 fy = std::clamp(y - 0.5, 0.0, picture.height - 1.0);
    // At x = 3.25, fx is 2.75: one quarter of column 2 and three quarters of column 3. In the
    // outer half pixel the clamp repeats the edge pixel.
    const int x0 = int(fx), y0 = int(fy);
    const int x1 = std::min(x0 + 1, picture.width - 1), y1 = std::min(y0 + 1, picture.height - 1);
    const double ax = fx - x0, ay = fy - y0;
    const std::uint8_t *r0 = picture.pixels + std::size_t(y0) * picture.stride;
    const std::uint8_t *r1 = picture.pixels + std::size_t(y1) * picture.stride;
    const double top = r0[x0] + (r0[x1] - r0[x0]) * ax, bottom = r1[x0] + (r1[x1] - r1[x0]) * ax;
    *value = std::uint8_t(std::lround(top + (bottom - top) * ay));
    return true;
}

bool resampleToMercator(const GreyPicture &picture, const ChartGeoref &g, GreyRaster *out, ChartGeoref *outGeoref,
                        QString *error)
{
    GeoExtent e;
    if (!g.isValid() || !chartExtent(g, &e)) {
        if (error)
            *error = QStringLiteral("the chart is not placed");
        return false;
    }
    if (g.projection() == ChartProjection::Mercator && g.shear() == 0 && g.earth() == EarthModel::Wgs84) {
        *out = halvedPicture(picture, 0);
        *outGeoref = g;
        return true;
    }
    // Mercator northing grows without bound towards the poles, so the extent is cut before it is
    // projected.
    e.north = std::min(e.north, ResampleLatitudeLimit);
    e.south = std::max(e.south, -ResampleLatitudeLimit);
    const double lon0 = (e.west + e.east) / 2;
    if (e.north <= e.south || e.east <= e.west) {
        if (error)
            *error = QStringLiteral("the chart lies beyond %1 degrees of latitude").arg(ResampleLatitudeLimit);
        return false;
    }
    // A 1 x 1 chart of unit scale, used just to turn degrees into Mercator metres.
    ChartGeoref probe = ChartGeoref::fromProjection(1, 1, ChartProjection::Mercator, false, lon0, 1, 1, 0, 0);
    double westE = 0, eastE = 0, northN = 0, southN = 0, dummy = 0;
    if (!probe.project({e.west, 0}, &westE, &dummy) || !probe.project({e.east, 0}, &eastE, &dummy)
        || !probe.project({lon0, e.north}, &dummy, &northN) || !probe.project({lon0, e.south}, &dummy, &southN)) {
        if (error)
            *error = QStringLiteral("PROJ cannot take the chart into Mercator");
        return false;
    }
    // As many pixels as the chart has, square in Mercator metres.
    const double spanE = eastE - westE, spanN = northN - southN;
    // 4,000,000 by 1,000,000 m from a 1000 x 1000 picture gives 2000 m a pixel, so 2000 x 500
    // pixels.
    const double metres = std::sqrt(spanE * spanN / (double(picture.width) * picture.height));
    const int w = std::max(1, int(std::ceil(spanE / metres))), h = std::max(1, int(std::ceil(spanN / metres)));
    // The offsets put the west edge at column 0 and the north edge at row 0.
    const ChartGeoref m = ChartGeoref::fromProjection(w, h, ChartProjection::Mercator, false, lon0, 1 / metres,
                                                      1 / metres, -westE / metres, northN / metres);
    if (!m.isValid()) {
        if (error)
            *error = QString::fromStdString(m.error());
        return false;
    }
    // Mercator without slant: the longitude follows the column alone, the latitude the row.
    std::vector<double> lonOf(static_cast<std::size_t>(w)), latOf(static_cast<std::size_t>(h));
    // This takes w + h inverse projections, at pixel centres, instead of w times h.
    for (int x = 0; x < w; ++x) {
        LonLat p;
        m.toLonLat(x + 0.5, h / 2.0, &p);
        lonOf[std::size_t(x)] = p.lon;
    }
    for (int y = 0; y < h; ++y) {
        LonLat p;
        m.toLonLat(w / 2.0, y + 0.5, &p);
        latOf[std::size_t(y)] = p.lat;
    }
    out->width = w;
    out->height = h;
    // White beforehand, because samplePicture leaves the pixel alone where the position falls
    // outside the chart.
    out->pixels.assign(std::size_t(w) * std::size_t(h), 255);
    std::vector<LonLat> row(static_cast<std::size_t>(w));
    std::vector<double> sx(static_cast<std::size_t>(w)), sy(static_cast<std::size_t>(w));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[std::size_t(x)] = {lonOf[std::size_t(x)], latOf[std::size_t(y)]};
        g.toPicture(row.data(), w, sx.data(), sy.data());
        std::uint8_t *dst = &out->pixels[std::size_t(y) * std::size_t(w)];
        for (int x = 0; x < w; ++x)
            samplePicture(picture, sx[std::size_t(x)], sy[std::size_t(x)], &dst[x]);
    }
    *outGeoref = m;
    return true;
}

} // namespace orvane::geo
