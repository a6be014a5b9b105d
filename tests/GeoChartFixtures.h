// Charts drawn by our own map code in a chosen projection (the shipped land areas, black on
// white), the map view in which such a chart fills the pane, and the distance between the
// chart's coastlines warped onto the map and the map's own coastlines.
#pragma once

#include "ChartGeoref.h"
#include "ChartWarp.h"
#include "MapDrawing.h"
#include "MapPalette.h"
#include "MapRender.h"
#include "MapViewTransform.h"
#include "MapViewport.h"
#include "WorldMapData.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace geofixture {

using orvane::geo::ChartGeoref;
using orvane::geo::ChartProjection;
using orvane::geo::LonLat;

struct ShippedMap {
    QByteArray hdr, win, lin;
    bool ok() const { return !hdr.isEmpty() && !win.isEmpty() && !lin.isEmpty(); }
    orvane::WorldMapData data() const { return orvane::WorldMapData(hdr, win, lin); }
};

inline QByteArray readResource(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/viewer/res/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline ShippedMap shippedMap()
{
    return {readResource("WORLD_HDR.bin"), readResource("WORLD_WIN.bin"), readResource("WORLD_LIN.bin")};
}

// A chart of width x height pixels in `projection` centred on `centre`, `metresPerPixel` on
// both axes, the central meridian through the centre.
inline ChartGeoref chartAround(ChartProjection projection, LonLat centre, double metresPerPixel, int width = 1810,
                               int height = 1200)
{
    const bool south = centre.lat < 0;
    const ChartGeoref unit = ChartGeoref::fromProjection(width, height, projection, south, centre.lon, 1, 1, 0, 0);
    double e = 0, n = 0;
    unit.project(centre, &e, &n);
    const double s = 1.0 / metresPerPixel;
    return ChartGeoref::fromProjection(width, height, projection, south, centre.lon, s, s, width / 2.0 - s * e,
                                       height / 2.0 + s * n);
}

inline orvane::geo::GeoExtent extentOf(const ChartGeoref &g)
{
    orvane::geo::GeoExtent e;
    orvane::geo::chartExtent(g, &e);
    return e;
}

// Land areas of the shipped map (layer 4) filled black on white in the chart's projection.
inline QImage drawChart(const ShippedMap &map, const ChartGeoref &g)
{
    QImage image(g.width(), g.height(), QImage::Format_Grayscale8);
    image.fill(255);
    const orvane::WorldMapData data = map.data();
    const orvane::geo::GeoExtent ext = extentOf(g);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    auto walk = data.walk(data.header().layerOffset[4]);
    orvane::WorldMapRecord r;
    static orvane::MapPoint points[orvane::WorldMapData::MaxPoints];
    const double u = 60000.0; // map units per degree
    while (walk.next(r)) {
        // Records far off the chart are left out: the far side of a pole has no picture position.
        const double north = -r.north / u, south = -r.south / u;
        if (south > ext.north + 5 || north < ext.south - 5)
            continue;
        const int count = data.decode(r, points);
        QPolygonF poly;
        bool ok = count > 2;
        // A Mercator chart repeats every 360 degrees: an area that runs past the chart's far
        // meridian continues beyond the picture instead of jumping back across it.
        const double period = g.scaleX() * 6378137.0 * 2 * M_PI;
        double lastLon = 0;
        int turns = 0;
        for (int i = 0; ok && i < count; ++i) {
            double x, y;
            const double lon = points[i].lon / u;
            if (i > 0 && lon - lastLon > 180)
                --turns;
            else if (i > 0 && lon - lastLon < -180)
                ++turns;
            lastLon = lon;
            ok = g.toPicture({lon, -points[i].lat / u}, &x, &y) && std::fabs(x) < 1e6 && std::fabs(y) < 1e6;
            if (g.projection() == ChartProjection::Mercator) {
                double rel = std::fmod(lon - g.centralMeridian() + 540.0, 360.0) - 180.0; // as PROJ wraps it
                const double unwrapped = lon + 360.0 * turns - g.centralMeridian();
                x += period * std::round((unwrapped - rel) / 360.0);
            }
            poly << QPointF(x, y);
        }
        if (ok && poly.boundingRect().intersects(QRectF(0, 0, g.width(), g.height())))
            painter.drawPolygon(poly, Qt::OddEvenFill);
    }
    return image;
}

// A pane of width x height in which the chart's extent fills the pane.
inline orvane::MapViewport viewportFilledBy(const ChartGeoref &g, int width = 960, int height = 640)
{
    const orvane::geo::GeoExtent e = extentOf(g);
    orvane::MapViewport v;
    v.InitialUpdate(width, height);
    v.Resize(width, height);
    const double scale =
        std::max((e.east - e.west) * 60.0 / width, (e.north - e.south) * 60.0 / (height * orvane::MapViewport::Aspect));
    double lonC = (e.east + e.west) / 2;
    if (lonC > 180)
        lonC -= 360;
    v.setView(scale, -lonC * 60.0, (e.north + e.south) / 2 * 60.0);
    return v;
}

// The map's land layer alone, as the map paints it.
inline QImage landOnly(const ShippedMap &map, const orvane::MapViewport &v)
{
    QImage image = orvane::newMapImage(v.width(), v.height());
    const orvane::WorldMapData data = map.data();
    orvane::MapDrawing drawing(v, data);
    QPainter painter(&image);
    drawing.FillSea(painter, image.rect());
    drawing.DrawBaseLayer(painter);
    drawing.DrawLayer(painter, 4);
    return image;
}

struct Alignment {
    double median = 1e9;
    double p95 = 1e9;
    int coastPixels = 0; // chart coastline pixels measured
};

// For each coastline pixel of the chart warped onto the map (the edge between its dark and light
// pixels, inside the chart), the distance to the nearest coastline pixel of the map's own land.
// `edgeMargin`: chart pixels closer than this to the chart's edge are not judged (a received
// picture's first and last columns carry what the decoder makes of the line start).
inline Alignment measureAlignment(const QImage &land, const QImage &withChart, int searchRadius = 24,
                                  int edgeMargin = 0)
{
    const int W = land.width(), H = land.height();
    const QRgb landColour = orvane::MapPalette(14).rgb();
    auto isLand = [&](int x, int y) { return land.pixel(x, y) == landColour; };
    std::vector<char> mapCoast(size_t(W) * H, 0);
    for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x)
            if (isLand(x, y) && (!isLand(x - 1, y) || !isLand(x + 1, y) || !isLand(x, y - 1) || !isLand(x, y + 1)))
                mapCoast[size_t(y) * W + x] = 1;
    // Chart pixels are grey; the map's own colours never are. A received chart carries noise
    // (dark specks, and streaks a few lines high where the signal faded): the chart's land is what
    // the majority of a neighbourhood 5 wide and 9 high says, so that only real coastlines count.
    std::vector<int> grey(size_t(W) * H, -1);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const QRgb p = withChart.pixel(x, y);
            if (qRed(p) == qGreen(p) && qGreen(p) == qBlue(p))
                grey[size_t(y) * W + x] = qRed(p);
        }
    std::vector<int> landVotes(size_t(W) * H, -1); // -1 outside the chart, else 0 sea, 1 land
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (grey[size_t(y) * W + x] < 0)
                continue;
            int dark = 0, all = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= W || yy >= H || grey[size_t(yy) * W + xx] < 0)
                        continue;
                    ++all;
                    dark += grey[size_t(yy) * W + xx] < 128;
                }
            // Near the chart's edge the neighbourhood is cut short: such pixels are not judged.
            bool far = all == 45;
            for (int d = 3; far && d <= edgeMargin; ++d)
                far = x - d >= 0 && y - d >= 0 && x + d < W && y + d < H && grey[size_t(y) * W + x - d] >= 0
                      && grey[size_t(y) * W + x + d] >= 0 && grey[size_t(y - d) * W + x] >= 0
                      && grey[size_t(y + d) * W + x] >= 0;
            if (far)
                landVotes[size_t(y) * W + x] = 2 * dark > all ? 1 : 0;
        }
    auto chartValue = [&](int x, int y) {
        const int v = landVotes[size_t(y) * W + x];
        return v < 0 ? -1 : v == 1 ? 0 : 255;
    };
    std::vector<double> dist;
    for (int y = 1; y + 1 < H; ++y)
        for (int x = 1; x + 1 < W; ++x) {
            const int v = chartValue(x, y);
            if (v < 0 || v >= 128)
                continue;
            bool edge = false, inside = true;
            for (const auto &d : {std::pair{-1, 0}, std::pair{1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
                const int n = chartValue(x + d.first, y + d.second);
                inside = inside && n >= 0;
                edge = edge || n >= 128;
            }
            if (!edge || !inside)
                continue;
            double best = searchRadius + 1;
            for (int dy = -searchRadius; dy <= searchRadius; ++dy)
                for (int dx = -searchRadius; dx <= searchRadius; ++dx) {
                    const int xx = x + dx, yy = y + dy;
                    if (xx < 0 || yy < 0 || xx >= W || yy >= H || !mapCoast[size_t(yy) * W + xx])
                        continue;
                    best = std::min(best, std::hypot(dx, dy));
                }
            dist.push_back(best);
        }
    Alignment a;
    a.coastPixels = int(dist.size());
    if (dist.empty())
        return a;
    std::sort(dist.begin(), dist.end());
    a.median = dist[dist.size() / 2];
    a.p95 = dist[std::min(dist.size() - 1, size_t(dist.size() * 0.95))];
    return a;
}

// The chart warped onto the land layer at full opacity, and its alignment.
inline Alignment alignmentOnMap(const ShippedMap &map, const QImage &picture, const ChartGeoref &placed,
                                const orvane::MapViewport &v, QImage *shown = nullptr, int edgeMargin = 0)
{
    const QImage land = landOnly(map, v);
    QImage with = land;
    {
        QPainter painter(&with);
        orvane::geo::ChartWarp(orvane::viewTransformOf(v), placed, picture).draw(painter, 1.0);
    }
    if (shown)
        *shown = with;
    return measureAlignment(land, with, 24, edgeMargin);
}

} // namespace geofixture
