// Map paint on the shipped map resources at 1920 x 1080: the whole world, and x16 and x1024
// centred on Europe, x16 after a scroll step to the left, and the whole world again at device
// pixel ratio 2 (3840 x 2160 device pixels). For each view: the time of a whole paint (select, project, draw, overlays) from the
// map data decoded once, and the time of the same picture with selection and projection taken
// out (the figures of that paint pre-projected and drawn straight: the raster floor), with the
// ratio. Target: at most 1.3x at every view.
//
// The two are timed in one interleaved run, paint and floor alternately, so that load on the
// machine and its clock speed hit both alike; the ratio is that of the medians, and of the
// medians of this thread's CPU time beside it. Before timing, the run checks that the paint,
// the paint with every point handed to the painter, and the floor give the same picture.
// Run: build/bench/bench_map [rounds]   (default 31)
#include "MapPalette.h"
#include "MapRender.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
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
    std::size_t first; // in Figures::points
    int count;
};

// All points back to back, so that the floor reads them as tightly as the paint does.
struct Figures {
    std::vector<Figure> list;
    std::vector<QPoint> points;
};

struct Case {
    const char *name;
    MapViewport viewport;
    double ratio;
};

class Bench {
public:
    Bench(const Case &c, std::shared_ptr<const MapGeometry> geometry)
        : m_case(c)
        , m_geometry(std::move(geometry))
        , m_regions(resources().regions)
        , m_overlay(overlay())
    {
    }

    // The paint as the pane does it.
    QImage paint(MapDrawStats *stats = nullptr, bool allPoints = false, Figures *figures = nullptr) const
    {
        const MapViewport &v = m_case.viewport;
        QImage image = newMapImage(v, m_case.ratio);
        QPainter painter(&image);
        MapDrawing drawing(v, m_geometry, m_case.ratio);
        drawing.setStats(stats);
        drawing.setDropRepeatedPoints(!allPoints);
        if (figures)
            drawing.setFigureSink([figures](const MapFigure &f) {
                figures->list.push_back(Figure{f.area, f.pen, f.brush, figures->points.size(), f.count});
                figures->points.insert(figures->points.end(), f.points, f.points + f.count);
            });
        const MapOverlays overlays(v, m_regions, m_overlay, m_case.ratio);
        drawing.FillSea(painter, image.rect());
        DrawMap(painter, drawing, overlays, {});
        return image;
    }

    // The same picture from recorded figures: fill, polygons and polylines, overlays.
    QImage rasterOnly(const Figures &figures) const
    {
        const MapViewport &v = m_case.viewport;
        QImage image = newMapImage(v, m_case.ratio);
        QPainter painter(&image);
        painter.fillRect(image.rect(), MapPalette(mapcolour::Sea));
        for (const Figure &f : figures.list) {
            painter.setPen(f.pen);
            const QPoint *points = figures.points.data() + f.first;
            if (f.area) {
                painter.setBrush(f.brush);
                painter.drawPolygon(points, f.count, Qt::OddEvenFill);
            } else {
                painter.drawPolyline(points, f.count);
            }
        }
        MapOverlays(v, m_regions, m_overlay, m_case.ratio).DrawOverlays(painter);
        return image;
    }

private:
    Case m_case;
    std::shared_ptr<const MapGeometry> m_geometry;
    RegionTable m_regions;
    OverlayState m_overlay;
};

struct Clock {
    double wall;
    double cpu;
    static Clock now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                t.tv_sec * 1e3 + t.tv_nsec * 1e-6};
    }
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the overlays
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 31;

    const Resources &r = resources();
    const Clock decodeStart = Clock::now();
    const auto geometry = std::make_shared<const MapGeometry>(WorldMapData(r.hdr, r.win, r.lin));
    const Clock decodeEnd = Clock::now();
    std::printf("map data decoded once: %zu points in %.2f ms (CPU %.2f ms)\n", geometry->pointCount(),
                decodeEnd.wall - decodeStart.wall, decodeEnd.cpu - decodeStart.cpu);

    MapViewport scrolled = view(16);
    scrolled.ChangeView(MapViewport::KeyLeft); // a scroll step: the same scale, a new offset
    const Case cases[] = {
        {"world", view(1), 1.0},    {"x16", view(16), 1.0},    {"x16 left", scrolled, 1.0},
        {"x1024", view(1024), 1.0}, {"world@2", view(1), 2.0},
    };
    std::printf("%d interleaved rounds; medians, wall clock and (in brackets) this thread's CPU time\n", rounds);
    std::printf("%-8s %10s %10s %7s %10s %10s %8s %9s %9s %9s %s\n", "view", "paint ms", "raster ms", "ratio",
                "(paint)", "(raster)", "(ratio)", "projected", "drawn", "undropped", "pixels");
    bool allSame = true;
    for (const Case &c : cases) {
        const Bench bench(c, geometry);
        MapDrawStats stats, allStats;
        Figures figures;
        const QImage reference = bench.paint(&stats, false, &figures);
        const bool same = bench.paint(&allStats, true) == reference && bench.rasterOnly(figures) == reference;
        allSame = allSame && same;
        std::vector<double> paintWall, paintCpu, rasterWall, rasterCpu;
        for (int i = 0; i < rounds; ++i) {
            // Each image is freed inside its own timing, so that both meet the allocator alike;
            // the order alternates, so that neither always runs on the other's warm caches.
            const bool paintFirst = i % 2 == 0;
            const Clock a = Clock::now();
            if (paintFirst)
                bench.paint();
            else
                bench.rasterOnly(figures);
            const Clock b = Clock::now();
            if (paintFirst)
                bench.rasterOnly(figures);
            else
                bench.paint();
            const Clock d = Clock::now();
            const Clock &paintStart = paintFirst ? a : b, &paintEnd = paintFirst ? b : d;
            const Clock &rasterStart = paintFirst ? b : a, &rasterEnd = paintFirst ? d : b;
            paintWall.push_back(paintEnd.wall - paintStart.wall);
            paintCpu.push_back(paintEnd.cpu - paintStart.cpu);
            rasterWall.push_back(rasterEnd.wall - rasterStart.wall);
            rasterCpu.push_back(rasterEnd.cpu - rasterStart.cpu);
        }
        const double pw = median(paintWall), rw = median(rasterWall);
        const double pc = median(paintCpu), rc = median(rasterCpu);
        std::printf("%-8s %10.2f %10.2f %7.2f %10.2f %10.2f %8.2f %9lld %9lld %9lld %s\n", c.name, pw, rw, pw / rw, pc,
                    rc, pc / rc, static_cast<long long>(stats.pointsDecoded), static_cast<long long>(stats.pointsDrawn),
                    static_cast<long long>(allStats.pointsDrawn), same ? "same" : "DIFFER");
    }
    return allSame ? 0 : 1;
}
