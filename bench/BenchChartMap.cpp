// Received charts on the map: how well the coastlines of a chart warped onto the map meet the
// map's own (median and 95th percentile, map pixels, at the zoom where the chart fills the
// pane), and the paint time of the map with one chart shown against the same map without it
// (median CPU time of the painting thread over 15 paints each, so that other work on the machine
// does not count).
// Run build/bench/bench_chartmap [--save DIR] (DIR gets the pictures for a look).
#include "ChartTags.h"
#include "GeoChartFixtures.h"
#include "GeoReceivedChart.h"
#include "MapChartLayer.h"
#include "MapRender.h"
#include "RegionTable.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace orvane::geo;
using namespace geofixture;

namespace {

struct Case {
    const char *name;
    ChartProjection projection;
    LonLat centre;
    double metresPerPixel;
    bool overTheAir = false; // encoded, moderate HF channel, decoded
};

// CPU time of this thread, ms: the machine's other work does not count.
double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Elapsed CPU time since `start`.
struct CpuTimer {
    double start = cpuMs();
    double ms() const { return cpuMs() - start; }
    void restart() { start = cpuMs(); }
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
        {"Mercator, received (moderate channel)", ChartProjection::Mercator, {-35, 42}, 3800, true},
        {"polar, received (moderate channel)", ChartProjection::PolarStereographic, {-30, 55}, 3200, true},
    };
    std::printf("%-38s %10s %10s %8s %10s %10s %10s %6s\n", "chart (1810 x 1200, placed from corners)", "median px",
                "p95 px", "pixels", "paint ms", "+chart ms", "warp ms", "ratio");
    for (const Case &c : cases) {
        const ChartGeoref truth = chartAround(c.projection, c.centre, c.metresPerPixel);
        QImage picture = drawChart(map, truth);
        if (c.overTheAir) {
            picture = throughTheAir(picture, faxtest::Channel::moderate());
            if (picture.isNull()) {
                std::printf("%-38s nothing received\n", c.name);
                continue;
            }
        }
        ChartCorners corners;
        truth.pictureCorners(&corners);
        // Placed from the entry's corners over the picture as it came.
        const ChartGeoref placed = ChartGeoref::fromCorners(picture.width(), picture.height(), corners, c.projection);
        const orvane::MapViewport v = viewportFilledBy(truth);
        QImage shown;
        const Alignment a = alignmentOnMap(map, picture, placed, v, &shown, c.overTheAir ? 12 : 0);

        MapChartLayer layer;
        layer.addChart(QStringLiteral("bench"), picture, placed);
        const orvane::MapLayerHook hook = [&layer](QPainter &p, const orvane::MapViewport &vp) {
            layer.draw(p, orvane::viewTransformOf(vp));
        };
        orvane::OverlayState overlay;
        std::vector<double> plain, with, warp;
        for (int run = 0; run < 15; ++run) {
            CpuTimer t;
            const QImage a1 = orvane::Draw(v, data, regions, overlay).image;
            plain.push_back(t.ms());
            t.restart();
            const QImage a2 = orvane::Draw(v, data, regions, overlay, {}, nullptr, hook).image;
            with.push_back(t.ms());
            QPoint at;
            const QList<QImage> halves = ChartWarp::makeHalves(picture);
            t.restart();
            const QImage a3 = ChartWarp(orvane::viewTransformOf(v), placed, picture, &halves).render(1.0, &at);
            warp.push_back(t.ms());
            if (run == 0 && !saveDir.isEmpty()) {
                QDir().mkpath(saveDir);
                const QString base = saveDir + QLatin1Char('/')
                                     + QString::fromLatin1(c.name)
                                           .section(QLatin1Char('('), 0, 0)
                                           .trimmed()
                                           .replace(QLatin1String(", "), QLatin1String("_"))
                                           .replace(QLatin1Char(' '), QLatin1Char('_'));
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
        std::printf("%-38s %10.2f %10.2f %8d %10.2f %10.2f %10.2f %6.2f\n", c.name, a.median, a.p95, a.coastPixels, p,
                    w, medianMs(warp), w / p);
    }
    std::printf(
        "targets: median <= 2 px, 95th percentile <= 4 px, ratio <= 1.5\n"
        "received pictures: coastline pixels within 12 px of the chart's edge are left out (decoder's edge columns)\n");
    return 0;
}
