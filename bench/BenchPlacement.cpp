// Automatic placement of received charts: for each projection, the share of test charts placed,
// the error against the truth (km, over a grid of points inside each placed picture: median,
// 90th percentile, worst), the charts placed wrong with a passing score, and the time per
// chart (CPU of this thread). The charts are drawn unlike the map they are matched against
// (tests/PlacementCharts.h); some go through the fax encoder, the simulated HF channel and the
// decoder.
// Run build/bench/bench_placement [--only TEXT] [--hint station|letter|none] [--save DIR] [--no-air | --air-only]
// [--decoys] (each chart also mirrored: a picture that fits nowhere, to see what a wrong placement scores)
#include "AutoPlacement.h"
#include "GeoChartFixtures.h"
#include "GeoReceivedChart.h"
#include "PlacementCases.h"
#include "WorldCoastlines.h"

#include <QDir>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

using namespace orvane::geo;
using namespace placementtest;

namespace {

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * v.size()))];
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QString only, saveDir, hintMode = QStringLiteral("letter");
    bool air = true, decoys = false, airOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--only" && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--save" && i + 1 < argc)
            saveDir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--hint" && i + 1 < argc)
            hintMode = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--no-air")
            air = false;
        else if (a == "--decoys")
            decoys = true;
        else if (a == "--air-only")
            airOnly = true;
    }
    const geofixture::ShippedMap map = geofixture::shippedMap();
    const Coastlines coast = orvane::worldCoastlines(map.hdr, map.win, map.lin);
    if (coast.empty()) {
        std::fprintf(stderr, "bench_placement: the map resources are missing\n");
        return 1;
    }
    std::printf("hints: %s (station: the station's position; letter: and the projection letter; none: nothing)\n",
                qPrintable(hintMode));
    std::printf("%-26s %5s %6s %7s %7s %7s %6s %6s %s\n", "chart", "ok", "score", "med km", "p90 km", "max km", "cpu s",
                "earth", "found");
    struct Sum {
        int charts = 0, placed = 0, wrong = 0;
        std::vector<double> errors, medians, seconds;
    };
    std::map<std::string, Sum> sums;
    std::vector<double> decoyScores, trueScores;
    int decoysPlaced = 0;
    for (const Case &c : placementCases()) {
        if ((!only.isEmpty() && !QString::fromLatin1(c.drawing.name).contains(only)) || (airOnly && !c.overTheAir))
            continue;
        TestChart chart = drawTestChart(c.drawing, coast);
        if (c.overTheAir && air) {
            // The whole picture as radiofax through a moderate channel; the decoder's picture
            // has the sent one's lines, so the truth stands.
            // The decoder's picture against the sent one: its width, phase, slant and first line.
            const QImage got = geofixture::throughTheAir(chart.picture, faxtest::Channel::moderate().snr(25));
            if (got.isNull()) {
                std::printf("%-26s nothing received\n", c.drawing.name);
                continue;
            }
            const int h = std::min(got.height(), chart.picture.height());
            const ChartGeoref truth = geofixture::receivedTruth(chart.picture, got, chart.truth);
            chart.picture = got.copy(0, 0, got.width(), h);
            chart.truth = ChartGeoref::fromParams(got.width(), h, truth.params());
        }
        PlacementHint hint;
        if (hintMode != QLatin1String("none"))
            hint.near = c.station;
        if (hintMode == QLatin1String("letter"))
            hint.projection = c.drawing.projection;
        const GreyPicture grey{chart.picture.constBits(), chart.picture.width(), chart.picture.height(),
                               int(chart.picture.bytesPerLine())};
        const double t0 = cpuSeconds();
        const AutoPlacement r = placeAutomatically(grey, coast, hint);
        const double cpu = cpuSeconds() - t0;
        const std::vector<double> err = errorsKm(chart.truth, r.georef);
        // The mean shift in the picture between the placement and the truth, pixels.
        double shiftX = 0, shiftY = 0;
        int shifts = 0;
        for (int j = 0; j < 8 && r.georef.isValid(); ++j)
            for (int i = 0; i < 8; ++i) {
                LonLat q;
                double x, y;
                const double px = (i + 0.5) / 8 * chart.truth.width(), py = (j + 0.5) / 8 * chart.truth.height();
                if (r.georef.toLonLat(px, py, &q) && chart.truth.toPicture(q, &x, &y)) {
                    shiftX += x - px, shiftY += y - py;
                    ++shifts;
                }
            }
        const double med = percentile(err, 0.5), p90 = percentile(err, 0.9), worst = percentile(err, 1.0);
        const char *key = c.drawing.projection == ChartProjection::Mercator ? "Mercator"
                          : c.drawing.projection == ChartProjection::Lambert ? "Lambert"
                                                                           : "polar stereographic";
        Sum &s = sums[key];
        ++s.charts;
        s.seconds.push_back(cpu);
        // Wrong: placed, and off by more than 25 km at the median point.
        const bool wrong = r.placed && med > 25;
        if (!wrong && r.georef.isValid() && med < 25)
            trueScores.push_back(r.quality.score);
        if (r.placed) {
            ++s.placed;
            s.wrong += wrong;
            s.errors.insert(s.errors.end(), err.begin(), err.end());
            s.medians.push_back(med);
        }
        std::printf("%-26s %5s %6.3f %7.1f %7.1f %7.1f %6.2f %6s %s%s%s\n", c.drawing.name, r.placed ? (wrong ? "WRONG" : "yes") : "no",
                    r.quality.score, med, p90, worst, cpu, r.georef.isValid() ? (r.georef.earth() == EarthModel::Sphere ? "sphere" : "wgs84") : "-",
                    r.georef.isValid() ? projectionName(r.georef.projection()) : "nothing", c.overTheAir && air ? " (over the air)" : "",
                    QStringLiteral(" chance %1 coast %2 truth %3, off by %4 %5 px").arg(r.quality.chance, 0, 'f', 2).arg(r.quality.coastSamples).arg(c.drawing.earth == EarthModel::Sphere ? "sphere" : "wgs84").arg(shifts ? shiftX / shifts : 0.0, 0, 'f', 1).arg(shifts ? shiftY / shifts : 0.0, 0, 'f', 1).toLatin1().constData());
        if (decoys) {
            // The chart mirrored: no place on earth fits it, so whatever is accepted is wrong.
            const QImage mirrored = chart.picture.mirrored(true, false);
            const GreyPicture m{mirrored.constBits(), mirrored.width(), mirrored.height(), int(mirrored.bytesPerLine())};
            const AutoPlacement d = placeAutomatically(m, coast, hint);
            decoyScores.push_back(d.quality.score);
            decoysPlaced += d.placed;
            std::printf("%-26s decoy (mirrored): %s, score %.3f chance %.2f coast %d\n", "", d.placed ? "PLACED" : "not placed",
                        d.quality.score, d.quality.chance, d.quality.coastSamples);
        }
        if (!saveDir.isEmpty()) {
            QDir().mkpath(saveDir);
            chart.picture.save(saveDir + QLatin1Char('/') + QString::fromLatin1(c.drawing.name).replace(QLatin1Char(' '), QLatin1Char('_')) + QStringLiteral(".png"));
        }
        std::fflush(stdout);
    }
    std::printf("\n%-20s %7s %7s %7s %7s %7s %9s %7s %7s\n", "projection", "charts", "placed", "med km", "p90 km", "max km",
                "<15km pts", "wrong", "cpu s");
    for (const auto &[name, s] : sums) {
        int under = 0;
        for (double e : s.errors)
            under += e < 15;
        std::printf("%-20s %7d %6.0f%% %7.1f %7.1f %7.1f %8.0f%% %7d %7.2f\n", name.c_str(), s.charts, 100.0 * s.placed / s.charts,
                    percentile(s.errors, 0.5), percentile(s.errors, 0.9), percentile(s.errors, 1.0),
                    s.errors.empty() ? 0.0 : 100.0 * under / s.errors.size(), s.wrong, percentile(s.seconds, 0.5));
    }
    if (decoys)
        std::printf("decoys (mirrored charts): %zu, placed %d, best score %.3f (scores of right placements from %.3f)\n",
                    decoyScores.size(), decoysPlaced, decoyScores.empty() ? 0.0 : percentile(decoyScores, 1.0),
                    trueScores.empty() ? 0.0 : percentile(trueScores, 0.0));
    std::printf("targets: >= 90 %% placed, median < 8 km, 90 %% of points < 15 km, none wrong (placed with a median error "
                "over 25 km); cpu: median seconds per chart, target <= 2 s for 1,810 x 1,200\n");
    return 0;
}
