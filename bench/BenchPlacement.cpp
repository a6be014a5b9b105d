// Automatic placement of received charts: for each projection, the share of test charts placed,
// the error against the truth (km, over a grid of points inside each placed picture: median,
// 90th percentile, worst), the charts placed wrong with a passing score, and the time per
// chart (CPU of this thread). The charts are drawn unlike the map they are matched against
// (tests/PlacementCharts.h); some go through the fax encoder, the simulated HF channel and the
// decoder.
// Run build/bench/bench_placement [--only TEXT] [--hint station|letter|none] [--save DIR] [--no-air | --air-only]
// [--decoys] (each chart also mirrored: a picture that fits nowhere, to see what a wrong placement scores)
//
// With --real DIR, the real received charts of DIR (index.tsv, truth.json) instead: each as our
// decoder would give it (a row per line, round(pi x IOC) pixels a line) with the station's
// position, or with --as-saved the pictures as another decoder saved them (pixels not square,
// slant) with no hint at all. For every picture what placement decided and why, its score and
// time, and for the charts with a measured georeference the error (km); --save DIR writes each
// placed chart with the map's coastline (red) and graticule (blue) drawn through the placement.
#include "AutoPlacement.h"
#include "ChartInk.h"
#include "ChartLines.h"
#include "ChartPlacer.h"
#include "GeoChartFixtures.h"
#include "GeoReceivedChart.h"
#include "PlacementCases.h"
#include "PlacementMemory.h"
#include "PoleSearch.h"
#include "RealChartCorpus.h"
#include "ScheduleFiles.h"
#include "StationLookup.h"
#include "WorldCoastlines.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

using namespace orvane::geo;
using namespace placementtest;

namespace {

// Only the difference between two calls means anything. Time the thread spends waiting does not
// count, nor does work done by other threads.
double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Takes the values by copy because it sorts them, so the caller's list keeps its order. No
// interpolation: the result is one of the values, the one at index p x n rounded down. Four values
// at p = 0.5 give index 2, the upper of the middle two; p = 0 gives the smallest. An empty list
// gives 0, so a 0.0 in the tables can also mean that there was nothing to measure.
double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // At p = 1 the product equals the size, one past the end; the limit turns that into the
    // largest value, which the callers use as "worst".
    return v[std::min(v.size() - 1, std::size_t(p * v.size()))];
}

// The chart with the map's coastline and a 10-degree graticule drawn through its placement.
QImage overlay(const QImage &chart, const ChartGeoref &g, const Coastlines &coast)
{
    // The picture comes in as grey, which could not hold the red and blue lines. The conversion
    // also gives a separate image to draw on, so the chart itself stays unchanged.
    QImage out = chart.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // Projects the whole list in one call, then joins neighbouring points. A piece is left out if
    // either end has no finite x, or if it is 80 pixels or longer: neighbours lie close together
    // on the ground, so such a jump is taken for a break in the projection and would otherwise
    // draw a stroke across the chart. At the graticule's half-degree step the limit is reached at
    // 160 pixels a degree.
    auto drawLine = [&](const std::vector<LonLat> &pts, const QColor &colour) {
        std::vector<double> x(pts.size()), y(pts.size());
        g.toPicture(pts.data(), int(pts.size()), x.data(), y.data());
        p.setPen(QPen(colour, 1.5));
        for (std::size_t i = 1; i < pts.size(); ++i)
            if (std::isfinite(x[i - 1]) && std::isfinite(x[i]) && std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]) < 80)
                p.drawLine(QPointF(x[i - 1], y[i - 1]), QPointF(x[i], y[i]));
    };
    // Stops before 180 because that is the same meridian as -180. The latitudes end at 89 degrees
    // either side, which keeps the poles themselves out of the projection.
    for (int lon = -180; lon < 180; lon += 10) {
        std::vector<LonLat> m;
        for (double lat = -89; lat <= 89; lat += 0.5)
            m.push_back({double(lon), lat});
        drawLine(m, QColor(0, 90, 255));
    }
    // Here the longitudes do run to 180 inclusive, so that each parallel closes on its starting
    // point.
    for (int lat = -80; lat <= 80; lat += 10) {
        std::vector<LonLat> m;
        for (double lon = -180; lon <= 180; lon += 0.5)
            m.push_back({lon, double(lat)});
        drawLine(m, QColor(0, 90, 255));
    }
    // Line i owns the points from first[i] up to, but not including, first[i + 1]. The offsets
    // therefore need one more entry than there are lines.
    for (int i = 0; i < coast.lineCount(); ++i) {
        std::vector<LonLat> m;
        for (std::uint32_t j = coast.first[i]; j < coast.first[i + 1]; ++j)
            m.push_back({coast.lon[j], coast.lat[j]});
        drawLine(m, QColor(230, 0, 0));
    }
    return out;
}

// Filled by main from the command line. If several modes are set, linesOnly wins over atTruth, and
// atTruth over placing.
struct RealOptions {
    QString dir, only, saveDir;
    bool asSaved = false; // the pictures as saved, no hint
    bool hint = true;     // the station's position
    bool decoys = false;
    bool atTruth = false;   // score the measured georeference instead of placing
    bool linesOnly = false; // draw the long lines and poles found
    QRectF part;            // place only this part of each picture (fractions of its size)
    bool memory = false;    // each placement remembered for the station's next chart
};

// Returns 1 only if the corpus gives no charts. An unreadable picture, an absent schedule or a
// wrong placement is reported in the output and the run still ends with 0, so a script has to read
// the table.
int runReal(const RealOptions &o, const Coastlines &coast)
{
    QString error;
    const std::vector<realcharts::Chart> charts = realcharts::readCorpus(o.dir, &error);
    if (charts.empty()) {
        std::fprintf(stderr, "bench_placement: %s\n",
                     qPrintable(error.isEmpty() ? QStringLiteral("no charts") : error));
        return 1;
    }
    // The run goes on without a schedule; the hints then simply carry no station position.
    orvane::ScheduleFiles files;
    const bool haveSchedule = files.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error);
    if (!haveSchedule)
        std::fprintf(stderr, "bench_placement: no schedule (%s): no station positions\n", qPrintable(error));
    std::printf("real charts of %s, %s, %s\n", qPrintable(o.dir),
                o.asSaved ? "as saved (pixels not square, slant)" : "at our decoder's width (a row per line)",
                o.hint ? "with the station's position" : "with no hint");
    std::printf("%-36s %-10s %-8s %6s %6s %6s %6s %7s %7s  %s\n", "picture", "kind", "decided", "score", "lift", "grat",
                "sec", "med km", "p90 km", "note");
    int singles = 0, singlesPlaced = 0, wrongPlaced = 0, multiPlaced = 0, notMapPlaced = 0, decoysPlaced = 0,
        decoysTried = 0;
    // truthErrors pools the grid points of all placed charts, while truthMedians keeps one value
    // per placed chart, so that its maximum is the worst chart's median and not the worst single
    // point.
    std::vector<double> truthErrors, truthMedians, seconds, memorySeconds;
    // Lives for this one run and starts empty, so a chart can only profit from charts earlier in
    // the corpus; the order of the corpus affects the result of --memory.
    PlacementMemory memory;
    int truthCharts = 0, truthPlaced = 0;
    for (const realcharts::Chart &c : charts) {
        if (!o.only.isEmpty() && !c.file.contains(o.only))
            continue;
        const QImage saved(o.dir + QLatin1Char('/') + c.file);
        if (saved.isNull()) {
            std::printf("%-36s unreadable\n", qPrintable(c.file));
            continue;
        }
        QImage picture =
            o.asSaved ? saved.convertToFormat(QImage::Format_Grayscale8) : realcharts::decoderPicture(saved, c.ioc);
        // The fractions are turned into whole pixels by cutting off the rest: for a picture 1,000
        // pixels wide, x = 0.25 and width = 0.5 copy 500 columns from column 250. A part of zero
        // width, the default, leaves the picture whole.
        if (o.part.width() > 0)
            picture = picture.copy(int(o.part.x() * picture.width()), int(o.part.y() * picture.height()),
                                   int(o.part.width() * picture.width()), int(o.part.height() * picture.height()));
        PlacementHint hint;
        if (o.hint && haveSchedule)
            hint.near = stationLonLat(files.schedule, c.stationName());
        // A decoder line at this index of cooperation is pi x IOC pixels long, so the quotient is
        // 1 for square pixels. With IOC 576 that is 1,809.6 pixels, and a picture 1,810 wide gives
        // 1.0002.
        if (!o.asSaved)
            hint.facts.pixelAspect = picture.width() / (M_PI * c.ioc);
        else
            hint.aspectKnown = false; // another decoder's picture: no IOC to tell its pixels' aspect
        // The row length goes along separately from the width because QImage pads each row to a
        // multiple of four bytes: 1,810 grey pixels take 1,812 bytes. Reading by width alone would
        // slant the picture.
        const GreyPicture grey{picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine())};
        // Taken after loading and scaling, so that the time covers the placement and, with
        // --memory, the look-up and the remembering, but no file access.
        const double t0 = cpuSeconds();
        AutoPlacement r;
        // This branch ends in a continue before any counter is touched, so in this mode the
        // summary at the end shows zeros.
        if (o.linesOnly) {
            // What the graticule search sees: the long lines (green), those through a pole (red).
            const LinePixels px(grey);
            // The third argument follows the shorter side of the picture: 144 for one of 1,810 x
            // 1,200. The angle is handed over in radians.
            const std::vector<StraightLine> lines =
                findStraightLines(px, 100, 0.12 * std::min(grey.width, grey.height), 12 * M_PI / 180);
            const std::vector<ChartPole> poles = findPoles(lines, grey.width, grey.height, 3);
            QImage out(picture.width(), picture.height(), QImage::Format_RGB32);
            for (int y = 0; y < out.height(); ++y)
                for (int x = 0; x < out.width(); ++x)
                    out.setPixel(x, y, px.on(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            QPainter p(&out);
            auto draw = [&](const StraightLine &l, QColor c) {
                double x0, y0, x1, y1;
                l.pointAt(l.from - 3000, &x0, &y0);
                l.pointAt(l.to + 3000, &x1, &y1);
                p.setPen(QPen(c, 2));
                p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
            };
            for (const StraightLine &l : lines)
                draw(l, QColor(0, 190, 0, 160));
            // Only the first pole's lines turn red, painted over the green ones; the other poles
            // appear only in the printed list.
            if (!poles.empty())
                for (const StraightLine &l : poles[0].lines)
                    draw(l, QColor(230, 0, 0));
            std::printf("%-36s lines %zu poles %zu", qPrintable(c.file), lines.size(), poles.size());
            for (const ChartPole &q : poles) {
                std::printf("\n   (%.0f %.0f: %d, %.0f, %.2f deg) dirs", q.x, q.y, q.meridians, q.support,
                            q.spacing * 180 / M_PI);
                for (const StraightLine &l : q.lines) {
                    double mx, my;
                    l.pointAt((l.from + l.to) / 2, &mx, &my);
                    // The pole's position along the line, found by projecting it on the line's
                    // direction (-sin theta, cos theta); with theta = 0 that is just q.y. If it
                    // falls between from and to, the found stretch runs through the pole, and the
                    // printout marks the line with a star.
                    const double tp = -q.x * std::sin(l.theta) + q.y * std::cos(l.theta);
                    std::printf(" %.1f[%.0f%s]", std::atan2(my - q.y, mx - q.x) * 180 / M_PI, l.length(),
                                tp > l.from && tp < l.to ? "*" : "");
                }
            }
            std::printf("\n");
            if (!o.saveDir.isEmpty()) {
                QDir().mkpath(o.saveDir);
                out.save(o.saveDir + QStringLiteral("/lines-") + c.file);
            }
            continue;
        }
        if (o.atTruth) {
            // The measured georeference itself, scored as a placement would be: what a right
            // placement of this chart can score.
            r.georef = realcharts::truthGeoref(c, saved.width(), saved.height(), picture.width(), picture.height());
            r.quality = placementQuality(ChartInk(grey), coast, r.georef);
            // Uses the same acceptance test on the measured georeference, so "declined" in this
            // mode means that even the right answer would not pass. The validity check comes
            // first, so a chart without a usable georeference is never counted as placed.
            r.placed = r.georef.isValid() && AutoPlacement::trustworthy(r.quality, picture.width());
        } else {
            // The candidates must be fetched before this chart is remembered below, or it would be
            // offered its own placement.
            if (o.memory)
                hint.remembered = memory.candidates(c.stationName(), QString(), picture.width(), picture.height());
            r = placeAutomatically(grey, coast, hint);
            // Acceptance alone decides what is remembered; the truth plays no part. The time stamp
            // is moved on by the number of pictures timed so far (0 s for the first, 1 s for the
            // second), which keeps the entries in order although several may be made within one
            // second.
            if (o.memory && r.placed)
                memory.remember(c.stationName(), c.file, picture.width(), picture.height(), r.georef.params(), false,
                                QDateTime::currentDateTimeUtc().addSecs(seconds.size()));
        }
        const double cpu = cpuSeconds() - t0;
        seconds.push_back(cpu);
        // These times are also in the list for all pictures; the second list lets the quick path
        // be judged by itself.
        if (r.placed && r.source == QLatin1String("memory"))
            memorySeconds.push_back(cpu);
        const std::vector<double> err = realcharts::errorsKm(c, saved.width(), saved.height(), r.georef);
        const double med = realcharts::percentile(err, 0.5), p90 = realcharts::percentile(err, 0.9);
        const double lift = r.quality.lift();
        // A chart without a measured georeference can never be counted as wrong, however odd its
        // placement; the summary's count covers only the charts with known truth.
        const bool wrong = r.placed && c.truth.known && med > 25;
        if (c.single()) {
            ++singles;
            singlesPlaced += r.placed;
        }
        // Errors enter the pools only for accepted placements, so a declined chart lowers the
        // placed count but leaves the error figures alone.
        if (c.truth.known) {
            ++truthCharts;
            if (r.placed) {
                ++truthPlaced;
                truthErrors.insert(truthErrors.end(), err.begin(), err.end());
                truthMedians.push_back(med);
            }
        }
        wrongPlaced += wrong;
        multiPlaced += r.placed && c.multiPanel();
        notMapPlaced += r.placed && c.notAMap();
        // The error columns are also filled for a declined chart if it has a valid best guess,
        // which shows whether declining was a loss. The temporary strings behind qPrintable live
        // until the printf call has returned, so their pointers hold for its duration.
        std::printf("%-36s %-10s %-8s %6.3f %6.3f %6.3f %6.3f %6.2f %7s %7s  %s\n", qPrintable(c.file),
                    qPrintable(c.kind),
                    r.placed ? (wrong                                 ? "WRONG"
                                : r.source == QLatin1String("memory") ? "memory"
                                                                      : "placed")
                             : "declined",
                    r.quality.score, lift, r.quality.graticule, r.quality.weakestHalfLift, cpu,
                    c.truth.known && r.georef.isValid() ? qPrintable(QString::number(med, 'f', 1)) : "-",
                    c.truth.known && r.georef.isValid() ? qPrintable(QString::number(p90, 'f', 1)) : "-",
                    qPrintable(r.note));
        // Takes a 7 x 7 grid at eighths of the picture, from the truth to the ground and back
        // through the placement. The shift is placement minus truth. A large mean with a small
        // spread is a plain offset; a large spread points to a difference in scale, rotation or
        // projection.
        if (c.truth.known && r.georef.isValid() && !o.asSaved) {
            // Where the placement puts the truth's grid, on average and how it spreads, pixels.
            const ChartGeoref t =
                realcharts::truthGeoref(c, saved.width(), saved.height(), picture.width(), picture.height());
            double sx = 0, sy = 0, sxx = 0, syy = 0;
            int n = 0;
            for (int j = 1; j < 8; ++j)
                for (int i = 1; i < 8; ++i) {
                    LonLat q;
                    double x, y;
                    const double px = picture.width() * i / 8.0, py = picture.height() * j / 8.0;
                    if (t.isValid() && t.toLonLat(px, py, &q) && r.georef.toPicture(q, &x, &y)) {
                        sx += x - px, sy += y - py, sxx += (x - px) * (x - px), syy += (y - py) * (y - py);
                        ++n;
                    }
                }
            // The spread is the root of the mean square less the squared mean: shifts of 2 and 4
            // pixels have mean 3 and mean square 10, so spread 1. With equal shifts, rounding can
            // push the difference just below zero, and the limit at 0 keeps the root from becoming
            // NaN.
            if (n > 0)
                std::printf("%-36s %-10s off by %.1f %.1f px (spread %.1f %.1f)\n", "", "", sx / n, sy / n,
                            std::sqrt(std::max(0.0, sxx / n - sx * sx / n / n)),
                            std::sqrt(std::max(0.0, syy / n - sy * sy / n / n)));
        }
        // The parts are only listed; none of them enters the counters, which look at the page as a
        // whole.
        for (const AutoPlacement::Panel &pn : r.panels)
            std::printf("%-36s %-10s %-8s %6.3f %6.3f %6.3f  part %d,%d %dx%d\n", "", "a part",
                        pn.placed ? "placed" : "declined", pn.quality.score, pn.quality.lift(), pn.quality.graticule,
                        pn.x, pn.y, pn.width, pn.height);
        if (!o.saveDir.isEmpty() && r.placed) {
            // The placement as chart software reads it, for an independent check of the error.
            QDir().mkpath(o.saveDir);
            QString error;
            if (!writeGeoTiff(o.saveDir + QLatin1Char('/')
                                  + QString(c.file).replace(QStringLiteral(".png"), QStringLiteral(".tif")),
                              grey, r.georef, &error))
                std::printf("%-36s GeoTIFF not written: %s\n", "", qPrintable(error));
        }
        // Unlike the GeoTIFF above, this is also written for a declined chart with a valid
        // georeference; the file name starts with "best-" instead of "placed-", so both kinds can
        // share a directory.
        if (!o.saveDir.isEmpty() && r.georef.isValid()) {
            QDir().mkpath(o.saveDir);
            overlay(picture, r.georef, coast)
                .save(o.saveDir + QLatin1Char('/') + (r.placed ? QStringLiteral("placed-") : QStringLiteral("best-"))
                      + c.file);
        }
        // The mirrored picture gets the same hint as the real one, remembered candidates included,
        // so it has every help towards a false match. Its time and placement are not recorded.
        // Pages that are neither a single map nor measured are passed over.
        if (o.decoys && (c.single() || c.truth.known)) {
            const QImage mirrored = picture.mirrored(true, false);
            const GreyPicture m{mirrored.constBits(), mirrored.width(), mirrored.height(),
                                int(mirrored.bytesPerLine())};
            const AutoPlacement d = placeAutomatically(m, coast, hint);
            ++decoysTried;
            decoysPlaced += d.placed;
            std::printf("%-36s %-10s %-8s %6.3f %6.3f %6.3f %6.3f\n", "", "mirrored", d.placed ? "PLACED" : "declined",
                        d.quality.score, d.quality.lift(), d.quality.graticule, d.quality.weakestHalfLift);
        }
        // Output to a file or pipe is buffered in blocks; flushing here lets a long run be
        // followed row by row and keeps the finished rows if it is stopped.
        std::fflush(stdout);
    }
    std::printf("\nsingle maps: %d, placed %d (%.0f %%)\n", singles, singlesPlaced,
                singles ? 100.0 * singlesPlaced / singles : 0.0);
    // The median and 90th percentile run over all points together, so a chart with more grid
    // points weighs more.
    std::printf(
        "with a measured georeference: %d, placed %d, error over their grid points median %.1f km, 90th percentile "
        "%.1f km, worst chart's median %.1f km; placed wrong (median over 25 km): %d\n",
        truthCharts, truthPlaced, realcharts::percentile(truthErrors, 0.5), realcharts::percentile(truthErrors, 0.9),
        realcharts::percentile(truthMedians, 1.0), wrongPlaced);
    std::printf("multi-panel pages placed as one map: %d; not-a-map pages placed: %d\n", multiPlaced, notMapPlaced);
    if (o.decoys)
        std::printf("decoys (mirrored): %d, placed %d\n", decoysTried, decoysPlaced);
    std::printf("cpu seconds per picture: median %.2f, worst %.2f\n", realcharts::percentile(seconds, 0.5),
                realcharts::percentile(seconds, 1.0));
    if (o.memory)
        std::printf(
            "placed from an earlier chart's placement: %zu, cpu seconds median %.2f, worst %.2f (target < 0.5)\n",
            memorySeconds.size(), realcharts::percentile(memorySeconds, 0.5),
            realcharts::percentile(memorySeconds, 1.0));
    std::printf(
        "targets: >= 90 %% of single maps placed; median < 8 km, 90th percentile < 15 km; no multi-panel page or "
        "not-a-map page placed as one map; no decoy placed; never wrong\n");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Pictures only, no windows: no display needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt reads the platform name while this object is built, so the variable has to be set before
    // it.
    QGuiApplication app(argc, argv);
    QString only, saveDir, hintMode = QStringLiteral("letter");
    // hintGiven tells an explicit --hint from the default mode, which the real charts need further
    // down.
    bool air = true, decoys = false, airOnly = false, hintGiven = false;
    RealOptions real;
    // Unknown arguments are ignored without a message, and so is an option whose value is absent
    // because it stands last.
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "--real" && i + 1 < argc)
            real.dir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--as-saved")
            real.asSaved = true;
        else if (a == "--at-truth")
            real.atTruth = true;
        else if (a == "--lines")
            real.linesOnly = true;
        else if (a == "--memory")
            real.memory = true;
        else if (a == "--part" && i + 1 < argc) {
            // For example, 0.5,0,0.5,1 is the right half. Anything but four fields leaves the part
            // unset and so places the whole picture; a field that is not a number counts as 0.
            const QStringList f = QString::fromLocal8Bit(argv[++i]).split(QLatin1Char(','));
            if (f.size() == 4)
                real.part = QRectF(f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble());
        } else if (a == "--only" && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--save" && i + 1 < argc)
            saveDir = QString::fromLocal8Bit(argv[++i]);
        else if (a == "--hint" && i + 1 < argc) {
            hintMode = QString::fromLocal8Bit(argv[++i]);
            hintGiven = true;
        } else if (a == "--no-air")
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
    if (!real.dir.isEmpty()) {
        real.only = only;
        real.saveDir = saveDir;
        real.decoys = decoys;
        // For real charts, "station" and "letter" do the same: only "none" takes the position
        // away. Without --hint the position is given, except with --as-saved.
        real.hint = hintGiven ? hintMode != QLatin1String("none") : !real.asSaved;
        return runReal(real, coast);
    }
    std::printf("hints: %s (station: the station's position; letter: and the projection letter; none: nothing)\n",
                qPrintable(hintMode));
    std::printf("%-26s %5s %6s %7s %7s %7s %6s %6s %s\n", "chart", "ok", "score", "med km", "p90 km", "max km", "cpu s",
                "earth", "found");
    // One row of the summary. charts and seconds count each chart that was tried; errors holds the
    // points of placed ones only.
    struct Sum {
        int charts = 0, placed = 0, wrong = 0;
        std::vector<double> errors, medians, seconds;
    };
    std::map<std::string, Sum> sums;
    std::vector<double> decoyScores, trueScores;
    int decoysPlaced = 0;
    for (const Case &c : placementCases()) {
        // With both --air-only and --no-air the over-the-air cases are still the ones chosen, but
        // they are placed as drawn, without the channel.
        if ((!only.isEmpty() && !QString::fromLatin1(c.drawing.name).contains(only)) || (airOnly && !c.overTheAir))
            continue;
        TestChart chart = drawTestChart(c.drawing, coast);
        if (c.overTheAir && air) {
            // The whole picture as radiofax through a moderate channel; the decoder's picture
            // has the sent one's lines, so the truth stands.
            // The decoder's picture against the sent one: its width, phase, slant and first line.
            const QImage got = geofixture::throughTheAir(chart.picture, faxtest::Channel::moderate().snr(25));
            // Skipped before any sum is touched, so a chart that was not received does not count
            // towards the share placed.
            if (got.isNull()) {
                std::printf("%-26s nothing received\n", c.drawing.name);
                continue;
            }
            // Reception may give more or fewer lines than were sent; only the common height is
            // kept. The truth is then rebuilt for the cropped size, because the grids below are
            // laid out from its width and height.
            const int h = std::min(got.height(), chart.picture.height());
            const ChartGeoref truth = geofixture::receivedTruth(chart.picture, got, chart.truth);
            chart.picture = got.copy(0, 0, got.width(), h);
            chart.truth = ChartGeoref::fromParams(got.width(), h, truth.params());
        }
        // "station" sets the position alone and "letter" the projection as well. Any other word
        // except "none" acts like "station".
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
        // Samples the centres of 8 x 8 cells: at 1,600 pixels wide, x = 100, 300 and so on to
        // 1,500. The path is the reverse of the one for real charts, from the placement to the
        // ground and into the truth, so the sign is reversed too: positive means that the truth
        // lies further right or down.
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
        // Charts are grouped by the projection they were drawn in, not the one found, so a mix-up
        // counts against the true one. Whatever is neither Mercator nor Lambert goes to the last
        // group.
        const char *key = c.drawing.projection == ChartProjection::Mercator  ? "Mercator"
                          : c.drawing.projection == ChartProjection::Lambert ? "Lambert"
                                                                             : "polar stereographic";
        // The entry is created at a projection's first chart, so each group in the summary has at
        // least one and its placed share never divides by zero.
        Sum &s = sums[key];
        ++s.charts;
        s.seconds.push_back(cpu);
        // Wrong: placed, and off by more than 25 km at the median point.
        const bool wrong = r.placed && med > 25;
        // Also takes charts that were declined although the best guess was right, so the lowest
        // score here shows how far down correct fits reach.
        if (!wrong && r.georef.isValid() && med < 25)
            trueScores.push_back(r.quality.score);
        if (r.placed) {
            ++s.placed;
            s.wrong += wrong;
            s.errors.insert(s.errors.end(), err.begin(), err.end());
            s.medians.push_back(med);
        }
        // QString::arg fills the lowest-numbered marker left, so the values come in the order %1
        // to %7 although lift (%6) and graticule (%7) are printed first. A new value must be added
        // by its number, not by its place in the text.
        std::printf("%-26s %5s %6.3f %7.1f %7.1f %7.1f %6.2f %6s %s%s%s\n", c.drawing.name,
                    r.placed ? (wrong ? "WRONG" : "yes") : "no", r.quality.score, med, p90, worst, cpu,
                    r.georef.isValid() ? (r.georef.earth() == EarthModel::Sphere ? "sphere" : "wgs84") : "-",
                    r.georef.isValid() ? projectionName(r.georef.projection()) : "nothing",
                    c.overTheAir && air ? " (over the air)" : "",
                    QStringLiteral(" lift %6 grat %7 chance %1 coast %2 truth %3, off by %4 %5 px")
                        .arg(r.quality.chance, 0, 'f', 2)
                        .arg(r.quality.coastSamples)
                        .arg(c.drawing.earth == EarthModel::Sphere ? "sphere" : "wgs84")
                        .arg(shifts ? shiftX / shifts : 0.0, 0, 'f', 1)
                        .arg(shifts ? shiftY / shifts : 0.0, 0, 'f', 1)
                        .arg(r.quality.lift(), 0, 'f', 2)
                        .arg(r.quality.graticule, 0, 'f', 2)
                        .toLatin1()
                        .constData());
        if (decoys) {
            // The chart mirrored: no place on earth fits it, so whatever is accepted is wrong.
            const QImage mirrored = chart.picture.mirrored(true, false);
            const GreyPicture m{mirrored.constBits(), mirrored.width(), mirrored.height(),
                                int(mirrored.bytesPerLine())};
            const AutoPlacement d = placeAutomatically(m, coast, hint);
            // Recorded whether or not the decoy was accepted, so that the best score shows how
            // close a false fit came.
            decoyScores.push_back(d.quality.score);
            decoysPlaced += d.placed;
            std::printf("%-26s decoy (mirrored): %s, score %.3f lift %.2f grat %.2f chance %.2f coast %d\n", "",
                        d.placed ? "PLACED" : "not placed", d.quality.score, d.quality.lift(), d.quality.graticule,
                        d.quality.chance, d.quality.coastSamples);
        }
        // Saves the picture as the placement saw it, after the channel and the cropping, with the
        // spaces of the name turned into underscores.
        if (!saveDir.isEmpty()) {
            QDir().mkpath(saveDir);
            chart.picture.save(saveDir + QLatin1Char('/')
                               + QString::fromLatin1(c.drawing.name).replace(QLatin1Char(' '), QLatin1Char('_'))
                               + QStringLiteral(".png"));
        }
        std::fflush(stdout);
    }
    std::printf("\n%-20s %7s %7s %7s %7s %7s %9s %7s %7s\n", "projection", "charts", "placed", "med km", "p90 km",
                "max km", "<15km pts", "wrong", "cpu s");
    for (const auto &[name, s] : sums) {
        // Counts single grid points, not charts: a chart with a good median can still have points
        // beyond 15 km.
        int under = 0;
        for (double e : s.errors)
            under += e < 15;
        std::printf("%-20s %7d %6.0f%% %7.1f %7.1f %7.1f %8.0f%% %7d %7.2f\n", name.c_str(), s.charts,
                    100.0 * s.placed / s.charts, percentile(s.errors, 0.5), percentile(s.errors, 0.9),
                    percentile(s.errors, 1.0), s.errors.empty() ? 0.0 : 100.0 * under / s.errors.size(), s.wrong,
                    percentile(s.seconds, 0.5));
    }
    // Sets the highest decoy score against the lowest score of a right fit. If the first is below
    // the second, a threshold between them would separate the two groups in this run.
    if (decoys)
        std::printf(
            "decoys (mirrored charts): %zu, placed %d, best score %.3f (scores of right placements from %.3f)\n",
            decoyScores.size(), decoysPlaced, decoyScores.empty() ? 0.0 : percentile(decoyScores, 1.0),
            trueScores.empty() ? 0.0 : percentile(trueScores, 0.0));
    std::printf(
        "targets: >= 90 %% placed, median < 8 km, 90 %% of points < 15 km, none wrong (placed with a median error "
        "over 25 km); cpu: median seconds per chart, target <= 2 s for 1,810 x 1,200\n");
    // Missed targets and wrong placements do not change the exit status; they show only in the
    // printed figures.
    return 0;
}
