// orvane-geo: where a received chart lies on the earth. Shows how a saved picture is placed by
// its tags, places it from its own coastlines, sets its corners, projection or a manual fix,
// exports it for chart software, and shows it on the viewer's map.
#include "AutoPlacement.h"
#include "ChartExport.h"
#include "ChartPlacer.h"
#include "ChartTags.h"
#include "DataFiles.h"
#include "GeoExport.h"
#include "HandFix.h"
#include "MapChartLayer.h"
#include "MapViewTransform.h"
#include "ScheduleFiles.h"
#include "StationLookup.h"
#include "WorldCoastlines.h"
#include "WorldMapView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTextStream>

#include <cmath>
#include <memory>
#include <optional>

using namespace orvane;
using namespace orvane::geo;

namespace {

// Carries out one command per run and ends with its exit status: main hands the arguments to info,
// place, fix, exportPicture or show, and handles tag itself. fix and tag first write to the
// picture and then run info on it, so what they print is the placement found after the change.
// Status 0 means that all went well, 1 that a picture or an output failed, 2 that the command line
// was refused, and 3, from place alone, that the program has no coastlines. The text below goes to
// stderr with status 2, or to stdout with status 0 when --help asks for it.
const char *const kUsage =
    "usage: orvane-geo info PICTURE...\n"
    "       orvane-geo place PICTURE... [--near LAT,LON] [--projection M|P|L] [--data DIR]\n"
    "                                               from the chart's own coastlines\n"
    "       orvane-geo tag PICTURE CORNERS [M|P|L]     CORNERS: \"NW lat,lon NE lat,lon SE lat,lon SW lat,lon\"\n"
    "       orvane-geo fix PICTURE [--projection M|P|L] [\"x y lat lon\"...]\n"
    "                                               two or more grid points; none (and no letter) clears the fix\n"
    "       orvane-geo export PICTURE OUT... [--force]  the format by each name: OUT.kap (chart plotters),\n"
    "                                               OUT.mbtiles, OUT.tif (GeoTIFF), OUT.png (world file, Mercator)\n"
    "       orvane-geo show PICTURE... [--opacity PERCENT]\n"
    "Latitude first, degrees north and east positive (or 54.5N 10.25W); x y are picture pixels from the top-left "
    "corner. place takes the\n"
    "station's position from the Station tag and the station file in DIR (default: data below the\n"
    "working folder), or from --near.";

// Gives the whole content of a file, here Qt resources under ":/". One that cannot be opened gives
// an empty array, the same as an empty one, so the caller cannot tell the two apart.
QByteArray readResource(const char *path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length test is needed because contains() looks for a substring: it would accept "MP", "PL"
// and even an empty string. Case counts, so "m" is refused. Callers for whom the letter is
// optional must test for an empty one themselves.
bool isLetter(const QString &letter)
{
    return letter.size() == 1 && QStringLiteral("MPL").contains(letter);
}

// Prints how placePicture places each picture and returns 1 if at least one has no valid
// placement, after going through all of them. fix and tag end with this status too, so theirs also
// says whether the picture is placed after the change.
int info(const QStringList &paths, QTextStream &out)
{
    int failed = 0;
    for (const QString &path : paths) {
        const Placement p = placePicture(path);
        out << path << ": " << p.note << "\n";
        if (!p.georef.isValid()) {
            ++failed;
            continue;
        }
        ChartCorners c;
        // The corners are printed only when pictureCorners says it could fill them in; a valid
        // placement without them still gets its projection line.
        if (p.georef.pictureCorners(&c))
            out << "  corners as placed: " << formatCorners(c) << "\n";
        out << "  " << QString::fromStdString(p.georef.projString()) << "\n";
        // An automatic placement is judged by its score, any other by how far its points miss, in
        // pixels. The error bound can be infinite or not a number, and then words take the place
        // of the figure.
        if (p.automatic)
            out << QStringLiteral("  score %1\n").arg(p.score, 0, 'f', 3);
        else
            out << QStringLiteral("  residual %1 px (rms %2 px), %3\n")
                       .arg(p.georef.residual(), 0, 'f', 2)
                       .arg(p.georef.rmsResidual(), 0, 'f', 2)
                       .arg(std::isfinite(p.georef.errorBound())
                                ? QStringLiteral("off by up to %1 px inside the picture")
                                      .arg(p.georef.errorBound(), 0, 'f', 1)
                                : QStringLiteral("how far off inside the picture cannot be told"));
    }
    out.flush();
    return failed ? 1 : 0;
}

// Searches a placement for each picture from the coastlines. All arguments are read before the
// first search, so a bad option ends the command with 2 before any picture is touched. After that,
// a picture that fails is counted and the rest still get their turn.
int place(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList paths;
    std::optional<LonLat> near;
    QString letter, dataDir = dataFolder(QDir::currentPath());
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // An option that needs a value is matched only if another argument follows. A trailing
        // "--near" therefore falls through to the "--" branch below and is refused as unknown,
        // instead of reading past the end of the list.
        if (a == QLatin1String("--near") && i + 1 < args.size()) {
            const QStringList v = args[++i].split(QLatin1Char(','));
            bool okLat = false, okLon = false;
            const double lat = v.value(0).toDouble(&okLat), lon = v.value(1).toDouble(&okLon);
            if (v.size() != 2 || !okLat || !okLon || std::fabs(lat) > 90 || std::fabs(lon) > 360) {
                err << "not a position \"lat,lon\": " << args[i] << Qt::endl;
                return 2;
            }
            // The order turns round here: "54.5,-10.25" is latitude first, while LonLat takes
            // longitude first and becomes {-10.25, 54.5}.
            near = LonLat{lon, lat};
        } else if (a == QLatin1String("--projection") && i + 1 < args.size()) {
            letter = args[++i];
            if (!isLetter(letter)) {
                err << "not a projection letter (M, P or L): " << letter << Qt::endl;
                return 2;
            }
        } else if (a == QLatin1String("--data") && i + 1 < args.size()) {
            dataDir = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            err << "unknown option " << a << "\n" << kUsage << Qt::endl;
            return 2;
        } else {
            paths << a;
        }
    }
    if (paths.isEmpty()) {
        err << kUsage << Qt::endl;
        return 2;
    }
    const Coastlines coast = programWorldCoastlines();
    // Tested once, before the loop, since no picture can be placed without coastlines. It has a
    // status of its own because neither the arguments nor the pictures are at fault.
    if (coast.empty()) {
        err << "the world map is missing from this program" << Qt::endl;
        return 3;
    }
    // The stations' positions, by the one station-name rule, when the data files are there.
    ScheduleFiles files;
    QString dataError;
    // With --near the station files are not even loaded. Without it, a folder that is not there or
    // does not load is no error: the search below gets nullptr for the schedule and goes ahead
    // without it.
    const bool haveSchedule = !near && QFileInfo(dataDir).isDir() && files.load(dataDir, &dataError);
    int failed = 0;
    for (const QString &path : paths) {
        PlaceOptions options;
        options.force = true;
        options.near = near;
        options.projection = letter;
        QElapsedTimer clock;
        clock.start();
        const SavedPlacement placed = placeSavedPicture(path, coast, haveSchedule ? &files.schedule : nullptr, options);
        // No search took place, so the result holds nothing to print; the reason goes to stderr
        // and the next picture follows.
        if (!placed.searched) {
            err << path << ": " << placed.error << Qt::endl;
            ++failed;
            continue;
        }
        const AutoPlacement &r = placed.result;
        out << path << ": " << r.note << "\n";
        // A valid georef does not yet mean that the chart was placed. The search can hand back its
        // best candidate with placed false, and the wording of the corners line keeps the two
        // apart.
        if (r.georef.isValid()) {
            ChartCorners c;
            if (r.georef.pictureCorners(&c))
                out << "  corners " << (r.placed ? "as placed" : "of the best found") << ": " << formatCorners(c)
                    << "\n";
            out << "  " << QString::fromStdString(r.georef.projString()) << "\n";
        }
        out << QStringLiteral("  score %1 (lines met by chance %2, %3 coastline pixels judged); %4 search%5, %6 s\n")
                   .arg(r.quality.score, 0, 'f', 3)
                   .arg(r.quality.chance, 0, 'f', 2)
                   .arg(r.quality.coastSamples)
                   .arg(r.searches)
                   .arg(r.searches == 1 ? "" : "es")
                   .arg(clock.elapsed() / 1000.0, 0, 'f', 1);
        if (!placed.nearKnown)
            out << "  (no station position: searched the whole world)\n";
        // Comes after the result is printed, so the user still sees what was found when it could
        // not be saved. The continue keeps such a picture from being counted a second time below.
        if (!placed.written) {
            err << path << ": " << placed.error << Qt::endl;
            ++failed;
            continue;
        }
        // A picture whose search ran but did not place it counts as failed too, so a script can
        // tell from the status that not all the pictures were placed.
        if (!r.placed)
            ++failed;
        else if (placed.handFixed)
            out << "  (the picture's manual fix still comes first: clear it with orvane-geo fix PICTURE)\n";
    }
    out.flush();
    return failed ? 1 : 0;
}

// Sets or clears the grid points of one picture, its projection letter, or both. The arguments are
// all checked before the first write, so a mistyped point leaves the picture as it was.
int fix(const QString &picture, const QStringList &args, QTextStream &out, QTextStream &err)
{
    std::vector<GridPoint> points;
    QString letter;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--projection") && i + 1 < args.size()) {
            letter = args[++i];
            if (!isLetter(letter)) {
                err << "not a projection letter (M, P or L): " << letter << Qt::endl;
                return 2;
            }
            continue;
        }
        // Latitude first, as every other position the programs take; the tag keeps its own order.
        const QStringList v = args[i].simplified().split(QLatin1Char(' '));
        bool okX = false, okY = false;
        // simplified() brings runs of blanks down to one, so the split gives exactly four parts
        // for a good point. "100 200 54.5N 10.25W" gives x 100, y 200, latitude 54.5 and longitude
        // -10.25, and is stored longitude first as {100, 200, {-10.25, 54.5}}.
        const double x = v.value(0).toDouble(&okX), y = v.value(1).toDouble(&okY);
        const auto lat = HandFix::parseDegrees(v.value(2), true), lon = HandFix::parseDegrees(v.value(3), false);
        if (v.size() != 4 || !okX || !okY || !lat || !lon) {
            err << "not a grid point \"x y lat lon\": " << args[i] << Qt::endl;
            return 2;
        }
        points.push_back({x, y, {*lon, *lat}});
    }
    if (points.size() == 1) {
        err << "one point is no fix: give two or more" << Qt::endl;
        return 2;
    }
    QString error;
    // The letter alone leaves any fix as it is; points (or none, without a letter) replace it.
    if (!letter.isEmpty() && !writePngText(picture, {{tag::Projection, letter}}, &error)) {
        err << picture << ": " << error << Qt::endl;
        return 1;
    }
    // Three cases meet here. Points are saved, with or without a letter; neither points nor letter
    // saves an empty list, which clears the fix; a letter without points skips this step, so the
    // fix stays.
    if ((letter.isEmpty() || !points.empty()) && !saveGridPoints(picture, points, &error)) {
        err << picture << ": " << error << Qt::endl;
        return 1;
    }
    return info({picture}, out);
}

// Writes one picture in as many formats as there are output names. --force may stand anywhere
// among the arguments; of the others, the first is the picture and the rest are outputs.
int exportPicture(const QStringList &args, QTextStream &out, QTextStream &err)
{
    bool force = false;
    QStringList files;
    for (const QString &a : args) {
        if (a == QLatin1String("--force"))
            force = true;
        else
            files << a;
    }
    if (files.size() < 2) {
        err << kUsage << Qt::endl;
        return 2;
    }
    const QString picture = files.takeFirst();
    // Every name must say its format before anything is written: "chart.kap" is never a TIFF.
    for (const QString &file : files)
        if (exportFormatOf(file) == ExportFormat::Unknown) {
            err << file << ": not an export name (" << exportExtensions() << ")" << Qt::endl;
            return 2;
        }
    const Placement p = placePicture(picture);
    // Only a placement that is valid but does not fit is held back here. One that is not valid
    // goes on to exportPlacedChart, whose error is then printed for each output.
    if (p.georef.isValid() && !p.georef.fits()) {
        // Said again here: an export carries the placement into other software.
        err << picture << ": " << p.note << Qt::endl;
        if (!force) {
            err << "nothing exported (--force exports it as it is)" << Qt::endl;
            return 1;
        }
    }
    int status = 0;
    for (const QString &file : files) {
        QString error, note;
        // --force does not lift this rule. Only this output is skipped: a .kap or .tif named in
        // the same command is still written, and the status becomes 1.
        if (exportFormatOf(file) == ExportFormat::WorldPng && p.georef.isValid()
            && p.georef.projection() != ChartProjection::Mercator) {
            err << "not written: " << file << ": a world file can only place a Mercator chart, and this one is "
                << projectionName(p.georef.projection()) << Qt::endl;
            status = 1;
            continue;
        }
        if (!exportPlacedChart(picture, file, &error, force, &note)) {
            err << picture << ": " << error << Qt::endl;
            status = 1;
            continue;
        }
        out << "wrote " << file << " (" << note << ")" << Qt::endl;
    }
    return status;
}

// Draws the pictures over the world map in a window and returns when the event loop ends. The
// notes go to stderr, and a picture that cannot be placed does not keep the others from being
// shown.
int show(QApplication &app, const QStringList &args, QTextStream &err)
{
    double opacity = MapChartLayer::DefaultOpacity;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        // The option is a percentage and the layer takes a fraction: "40" becomes 0.4.
        if (args[i] == QLatin1String("--opacity") && i + 1 < args.size())
            opacity = args[++i].toDouble() / 100.0;
        else
            paths << args[i];
    }
    MapChartLayer layer;
    layer.setOpacity(opacity);
    GeoExtent all;
    bool any = false;
    for (const QString &path : paths) {
        const Placement p = layer.addPicture(path);
        err << path << ": " << p.note << Qt::endl;
        GeoExtent e;
        // Grows one extent around all the placed charts. The first replaces the default extent
        // instead of joining it, or the default's own values would stretch the result. Charts from
        // -10 to 5 and from -20 to 0 in longitude give -20 to 5.
        if (p.georef.isValid() && chartExtent(p.georef, &e)) {
            all = any ? GeoExtent{std::min(all.west, e.west), std::max(all.east, e.east), std::min(all.south, e.south),
                                  std::max(all.north, e.north)}
                      : e;
            any = true;
        }
    }
    // With nothing to show there is no area to zoom to, so the command ends before a window is
    // made.
    if (!any)
        return 1;
    // Must be declared after layer: the drawing callback below holds a reference to it, and locals
    // are destroyed in reverse order, so the layer outlives the view that draws it.
    WorldMapView view;
    view.setRegionTable(readResource(":/WMO_REGION.bin"));
    view.setWindowTitle(QStringLiteral("orvane-geo: %1").arg(paths.join(QStringLiteral(", "))));
    view.setMapData(readResource(":/WORLD_HDR.bin"), readResource(":/WORLD_WIN.bin"), readResource(":/WORLD_LIN.bin"));
    view.setChartLayer(
        [&layer](QPainter &painter, const MapViewport &viewport) { layer.draw(painter, viewTransformOf(viewport)); });
    view.resize(960, 640);
    view.show();
    view.OnInitialUpdate();
    // The view only announces a command; without this connection, nothing here would carry it out.
    // It is handed straight back to the same view.
    QObject::connect(&view, &WorldMapView::commandRequested, &view, [&view](int id) { view.runCommand(id); });
    // Leaves a border of 5% of the longer side. The view takes degrees times 60 with y growing
    // southward, hence the minus signs and north before south. For 20 W to 20 E and 40 to 60 N the
    // margin is 2, and the call gets -1320, -3720, 1320, -2280.
    const double margin = 0.05 * std::max(all.east - all.west, all.north - all.south);
    view.zoomToArea((all.west - margin) * 60, -(all.north + margin) * 60, (all.east + margin) * 60,
                    -(all.south - margin) * 60);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Only "show" opens a window: the other commands run without a display.
    std::unique_ptr<QCoreApplication> app;
    // The raw argv has to be read here, as arguments() needs an application object first. The cast
    // in the show branch below relies on this test, so the two must name the same command.
    if (argc > 1 && qstrcmp(argv[1], "show") == 0)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app->arguments().mid(1);
    const QString command = args.value(0);
    // Each command needs at least one argument after its name, which also makes args[1] below
    // valid. A bare "info" gets the usage on stderr and status 2.
    if (args.size() < 2 || command == QLatin1String("--help")) {
        (args.size() < 2 && command != QLatin1String("--help") ? err : out) << kUsage << Qt::endl;
        return command == QLatin1String("--help") ? 0 : 2;
    }
    const QString picture = args[1];
    QString error;
    if (command == QLatin1String("info"))
        return info(args.mid(1), out);
    if (command == QLatin1String("place"))
        return place(args.mid(1), out, err);
    if (command == QLatin1String("show"))
        return show(*static_cast<QApplication *>(app.get()), args.mid(1), err);
    // The corners are one quoted argument, so there are three arguments, or four with a letter.
    // Any other number falls through to the usage text at the end.
    if (command == QLatin1String("tag") && (args.size() == 3 || args.size() == 4)) {
        const auto corners = parseCorners(args[2]);
        const QString letter = args.value(3);
        if (!corners || (!letter.isEmpty() && !isLetter(letter))) {
            err << "not corners and a projection letter: " << args.mid(2).join(QLatin1Char(' ')) << "\n"
                << kUsage << Qt::endl;
            return 2;
        }
        // Corners given by hand say where the chart lies: an automatic placement, which would
        // come before them, goes. A hand fix still comes first, and is said to.
        const Placement before = placePicture(picture);
        // A missing letter is still passed on, as an empty value, unlike in fix, which does not
        // write the projection tag unless a letter is given.
        TagMap tags{{tag::Corners, formatCorners(*corners)}, {tag::Projection, letter}};
        if (before.automatic)
            tags.insert(
                {{tag::Placement, QString()}, {tag::PlacementScore, QString()}, {tag::PlacementFit, QString()}});
        if (!writePngText(picture, tags, &error)) {
            err << picture << ": " << error << Qt::endl;
            return 1;
        }
        // Said only once the write has succeeded. A negative score is left out of the message.
        if (before.automatic)
            out << picture << ": the automatic placement"
                << (before.score >= 0 ? QStringLiteral(" (score %1)").arg(before.score, 0, 'f', 2) : QString())
                << " is removed: these corners place it now\n";
        const int status = info({picture}, out);
        if (before.manual)
            out << "  (the picture's manual fix still comes first: clear it with orvane-geo fix PICTURE)\n";
        out.flush();
        return status;
    }
    if (command == QLatin1String("fix"))
        return fix(picture, args.mid(2), out, err);
    if (command == QLatin1String("export"))
        return exportPicture(args.mid(1), out, err);
    err << kUsage << Qt::endl;
    return 2;
}
