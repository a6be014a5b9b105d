// Map paint on the shipped map resources at 1920 x 1080: the whole world, and x16 and x1024
// centred on Europe. For each view: median time of a whole paint (decode, project, draw,
// overlays), points decoded and drawn, and the time of the same paint with decoding and
// projection taken out (the figures pre-projected and drawn straight), with the ratio.
// Target: the whole-world paint at most 1.5x its raster-only time and under 20 ms. Points that
// land on the pixel of the point before are left out; the run checks that this leaves the
// picture as it is and also prints how many points would be drawn without it.
// Run: build/bench/bench_map [--benchmark_repetitions=N]
#include "MapPalette.h"
#include "MapRender.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace orvane;

namespace {

QByteArray readResource(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/viewer/res/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", name);
    return file.readAll();
}

struct Resources {
    QByteArray hdr = readResource("WORLD_HDR.bin");
    QByteArray win = readResource("WORLD_WIN.bin");
    QByteArray lin = readResource("WORLD_LIN.bin");
    QByteArray regions = readResource("WMO_REGION.bin");
};

const Resources &resources()
{
    static const Resources r;
    return r;
}

// Hamburg as the current station, a chart over the North Atlantic and Europe selected.
OverlayState overlay()
{
    OverlayState o;
    o.stationRegion = 6;
    o.stationLon = 600;
    o.stationLat = -3213;
    o.chartSelected = true;
    o.chart.setCorner(1, -3600, -4200);
    o.chart.setCorner(2, 2400, -4200);
    o.chart.setCorner(3, 2400, -1800);
    o.chart.setCorner(4, -3600, -1800);
    return o;
}

constexpr int Width = 1920;
constexpr int Height = 1080;

// Zoom factor 1 (whole world), 16 or 1024, the larger ones centred on 15 E 50 N.
MapViewport view(int zoom)
{
    MapViewport v;
    v.InitialUpdate(Width, Height);
    v.Resize(Width, Height);
    if (zoom > 1) {
        v.setView(v.homeScale() / zoom, -900.0, 3000.0);
        v.ClampView();
    }
    return v;
}

struct Figure {
    bool area;
    QPen pen;
    QBrush brush;
    std::vector<QPoint> points;
};

// The figures one paint hands to the painter, kept for the raster-only run.
std::vector<Figure> recordFigures(const MapViewport &v, MapDrawStats *stats)
{
    const Resources &r = resources();
    const WorldMapData data(r.hdr, r.win, r.lin);
    std::vector<Figure> figures;
    MapDrawing drawing(v, data);
    drawing.setStats(stats);
    drawing.setFigureSink([&figures](const MapFigure &f) {
        figures.push_back(Figure{f.area, f.pen, f.brush, std::vector<QPoint>(f.points, f.points + f.count)});
    });
    QImage image = newMapImage(v.width(), v.height());
    QPainter painter(&image);
    DrawMap(painter, drawing, MapOverlays(v, RegionTable(r.regions), overlay()), {});
    return figures;
}

QImage paint(const MapViewport &v)
{
    const Resources &r = resources();
    const WorldMapData data(r.hdr, r.win, r.lin);
    const RegionTable regions(r.regions);
    return Draw(v, data, regions, overlay()).image;
}

// The paint with every decoded point handed to the painter.
QImage paintAllPoints(const MapViewport &v, MapDrawStats *stats)
{
    const Resources &r = resources();
    const WorldMapData data(r.hdr, r.win, r.lin);
    MapDrawing drawing(v, data);
    drawing.setDropRepeatedPoints(false);
    drawing.setStats(stats);
    QImage image = newMapImage(v.width(), v.height());
    QPainter painter(&image);
    drawing.FillSea(painter, image.rect());
    DrawMap(painter, drawing, MapOverlays(v, RegionTable(r.regions), overlay()), {});
    return image;
}

// The same picture from the recorded figures: fill, polygons and polylines, overlays.
QImage rasterOnly(const MapViewport &v, const std::vector<Figure> &figures)
{
    const Resources &r = resources();
    const RegionTable regions(r.regions);
    const OverlayState o = overlay();
    QImage image = newMapImage(v.width(), v.height());
    QPainter painter(&image);
    painter.fillRect(image.rect(), MapPalette(mapcolour::Sea));
    for (const Figure &f : figures) {
        painter.setPen(f.pen);
        if (f.area) {
            painter.setBrush(f.brush);
            painter.drawPolygon(f.points.data(), int(f.points.size()), Qt::OddEvenFill);
        } else {
            painter.drawPolyline(f.points.data(), int(f.points.size()));
        }
    }
    MapOverlays(v, regions, o).DrawOverlays(painter);
    return image;
}

void BM_Paint(benchmark::State &state)
{
    const MapViewport v = view(int(state.range(0)));
    MapDrawStats stats;
    recordFigures(v, &stats);
    MapDrawStats allStats;
    if (paintAllPoints(v, &allStats) != paint(v))
        state.SkipWithError("leaving out repeated pixels changed the picture");
    for (auto _ : state)
        benchmark::DoNotOptimize(paint(v));
    state.counters["undropped"] = double(allStats.pointsDrawn);
    state.counters["decoded"] = double(stats.pointsDecoded);
    state.counters["drawn"] = double(stats.pointsDrawn);
    state.counters["records"] = double(stats.recordsDrawn);
}

void BM_RasterOnly(benchmark::State &state)
{
    const MapViewport v = view(int(state.range(0)));
    const std::vector<Figure> figures = recordFigures(v, nullptr);
    if (rasterOnly(v, figures) != paint(v))
        state.SkipWithError("the raster-only picture differs from the paint");
    for (auto _ : state)
        benchmark::DoNotOptimize(rasterOnly(v, figures));
}

BENCHMARK(BM_Paint)->Arg(1)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RasterOnly)->Arg(1)->Arg(16)->Arg(1024)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Keeps the median of each run for the summary.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] = run;
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Run> medians;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the overlays
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nmedians, wall clock and (in brackets) CPU time of this process\n");
    std::printf("%-8s %10s %10s %8s %10s %10s %8s %10s %10s %10s\n", "view", "paint ms", "raster ms", "ratio",
                "(paint)", "(raster)", "(ratio)", "decoded", "drawn", "undropped");
    for (const char *arg : {"1", "16", "1024"}) {
        const auto paintRun = reporter.medians.find(std::string("BM_Paint/") + arg);
        const auto rasterRun = reporter.medians.find(std::string("BM_RasterOnly/") + arg);
        if (paintRun == reporter.medians.end() || rasterRun == reporter.medians.end())
            continue;
        const double paintMs = paintRun->second.GetAdjustedRealTime();
        const double rasterMs = rasterRun->second.GetAdjustedRealTime();
        const auto counter = [&](const char *name) {
            const auto it = paintRun->second.counters.find(name);
            return it == paintRun->second.counters.end() ? 0.0 : double(it->second);
        };
        const double paintCpu = paintRun->second.GetAdjustedCPUTime();
        const double rasterCpu = rasterRun->second.GetAdjustedCPUTime();
        std::printf("%-8s %10.2f %10.2f %8.2f %10.2f %10.2f %8.2f %10.0f %10.0f %10.0f\n",
                    arg == std::string("1") ? "world" : (std::string("x") + arg).c_str(), paintMs, rasterMs,
                    paintMs / rasterMs, paintCpu, rasterCpu, paintCpu / rasterCpu, counter("decoded"),
                    counter("drawn"), counter("undropped"));
    }
    benchmark::Shutdown();
    return 0;
}
