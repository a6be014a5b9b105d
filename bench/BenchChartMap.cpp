// Received charts on the map: how well the coastlines of a chart warped onto the map meet the
// map's own (median and 95th percentile, map pixels, at the zoom where the chart fills the
// pane), and the paint time of the map with one chart shown against the same map without it.
// Run build/bench/bench_chartmap [--save DIR] (DIR gets the pictures for a look).
#include "GeoChartFixtures.h"
#include "ChartTags.h"
#include "MapChartLayer.h"
#include "MapRender.h"
#include "RegionTable.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane::geo;
using namespace geofixture;

namespace {

struct Case {
    const char *name;
    ChartProjection projection;
    LonLat centre;
    double metresPerPixel;
};

double medianMs(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QString saveDir;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--save")
            saveDir = QString::fromLocal8Bit(argv[i + 1]);
    const ShippedMap map = shippedMap();
    if (!map.ok()) {
        std::fprintf(stderr, "bench_chartmap: the map resources are missing\n");
        return 1;
    }
    const QByteArray regionBytes = readResource("WMO_REGION.bin");
    const orvane::RegionTable regions(regionBytes);
    const orvane::WorldMapData data = map.data();

    const Case cases[] = {
        {"Mercator, North Atlantic", ChartProjection::Mercator, {-35, 42}, 3800},
        {"polar stereographic, North Atlantic", ChartProjection::PolarStereographic, {-30, 55}, 3200},
        {"Lambert conformal, Far East", ChartProjection::Lambert, {130, 35}, 3000},
    };
    std::printf("%-38s %10s %10s %8s %10s %10s %10s %6s\n", "chart (1810 x 1200, placed from corners)", "median px", "p95 px",
                "pixels", "paint ms", "+chart ms", "warp ms", "ratio");
    for (const Case &c : cases) {
        const ChartGeoref truth = chartAround(c.projection, c.centre, c.metresPerPixel);
        const QImage picture = drawChart(map, truth);
        ChartCorners corners;
        truth.pictureCorners(&corners);
        const ChartGeoref placed = ChartGeoref::fromCorners(truth.width(), truth.height(), corners, c.projection);
        const orvane::MapViewport v = viewportFilledBy(truth);
        QImage shown;
        const Alignment a = alignmentOnMap(map, picture, placed, v, &shown);

        MapChartLayer layer;
        layer.addChart(QStringLiteral("bench"), picture, placed);
        const orvane::MapLayerHook hook = [&layer](QPainter &p, const orvane::MapViewport &vp) { layer.draw(p, vp); };
        orvane::OverlayState overlay;
        std::vector<double> plain, with, warp;
        for (int run = 0; run < 15; ++run) {
            QElapsedTimer t;
            t.start();
            const QImage a1 = orvane::Draw(v, data, regions, overlay).image;
            plain.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            const QImage a2 = orvane::Draw(v, data, regions, overlay, {}, nullptr, hook).image;
            with.push_back(t.nsecsElapsed() / 1e6);
            t.restart();
            QPoint at;
            const QImage a3 = ChartWarp(v, placed, picture).render(1.0, &at);
            warp.push_back(t.nsecsElapsed() / 1e6);
            if (run == 0 && !saveDir.isEmpty()) {
                QDir().mkpath(saveDir);
                const QString base = saveDir + QLatin1Char('/') + QString::fromLatin1(c.name).section(QLatin1Char(','), 0, 0).replace(QLatin1Char(' '), QLatin1Char('_'));
                // Tagged as a received picture, so that orvane-geo can place and show it.
                QImage tagged = picture;
                tagged.setText(tag::Corners, formatCorners(corners));
                tagged.setText(tag::Projection, QString(QLatin1Char(projectionLetter(c.projection))));
                tagged.save(base + QStringLiteral("_chart.png"));
                shown.save(base + QStringLiteral("_aligned.png"));
                a2.save(base + QStringLiteral("_map.png"));
            }
        }
        const double p = medianMs(plain), w = medianMs(with);
        std::printf("%-38s %10.2f %10.2f %8d %10.2f %10.2f %10.2f %6.2f\n", c.name, a.median, a.p95, a.coastPixels, p, w,
                    medianMs(warp), w / p);
    }
    std::printf("targets: median <= 2 px, 95th percentile <= 4 px, ratio <= 1.5\n");
    return 0;
}
