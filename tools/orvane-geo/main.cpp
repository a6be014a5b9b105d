// orvane-geo: where a received chart lies on the earth. Shows how a saved picture is placed by
// its tags, sets its corners or a manual fix, exports it for chart software, and shows it on the
// viewer's map.
#include "ChartTags.h"
#include "GeoExport.h"
#include "MapChartLayer.h"
#include "MapViewTransform.h"
#include "WorldMapView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <memory>

using namespace orvane;
using namespace orvane::geo;

namespace {

const char *const kUsage =
    "usage: orvane-geo info PICTURE...\n"
    "       orvane-geo tag PICTURE CORNERS [M|P|L]     CORNERS: \"NW lat,lon NE lat,lon SE lat,lon SW lat,lon\"\n"
    "       orvane-geo fix PICTURE \"x y lon lat\"...    two or more grid points; none clears the fix\n"
    "       orvane-geo export PICTURE OUT.tif [OUT.png] GeoTIFF; PNG with world file for Mercator\n"
    "       orvane-geo show PICTURE... [--opacity PERCENT]\n"
    "Degrees east and north positive; x y are picture pixels from the top-left corner.";

QByteArray readResource(const char *path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int info(const QStringList &paths, QTextStream &out, QTextStream &err)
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
        if (p.georef.pictureCorners(&c))
            out << "  corners as placed: " << formatCorners(c) << "\n";
        out << "  " << QString::fromStdString(p.georef.projString()) << "\n";
        out << QStringLiteral("  residual %1 px (rms %2 px)\n").arg(p.georef.residual(), 0, 'f', 2).arg(p.georef.rmsResidual(), 0, 'f', 2);
    }
    out.flush();
    (void)err;
    return failed ? 1 : 0;
}

int show(QApplication &app, const QStringList &args, QTextStream &err)
{
    double opacity = MapChartLayer::DefaultOpacity;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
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
        if (p.georef.isValid() && chartExtent(p.georef, &e)) {
            all = any ? GeoExtent{std::min(all.west, e.west), std::max(all.east, e.east), std::min(all.south, e.south),
                                  std::max(all.north, e.north)}
                      : e;
            any = true;
        }
    }
    if (!any)
        return 1;
    WorldMapView view;
    view.setRegionTable(readResource(":/WMO_REGION.bin"));
    view.setWindowTitle(QStringLiteral("orvane-geo: %1").arg(paths.join(QStringLiteral(", "))));
    view.setMapData(readResource(":/WORLD_HDR.bin"), readResource(":/WORLD_WIN.bin"), readResource(":/WORLD_LIN.bin"));
    view.setChartLayer([&layer](QPainter &painter, const MapViewport &viewport) { layer.draw(painter, viewTransformOf(viewport)); });
    view.resize(960, 640);
    view.show();
    view.OnInitialUpdate();
    QObject::connect(&view, &WorldMapView::commandRequested, &view, [&view](int id) { view.runCommand(id); });
    const double margin = 0.05 * std::max(all.east - all.west, all.north - all.south);
    view.zoomToArea((all.west - margin) * 60, -(all.north + margin) * 60, (all.east + margin) * 60, -(all.south - margin) * 60);
    return app.exec();
}

} // namespace

int main(int argc, char **argv)
{
    // Only "show" opens a window: the other commands run without a display.
    std::unique_ptr<QCoreApplication> app;
    if (argc > 1 && qstrcmp(argv[1], "show") == 0)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QStringList args = app->arguments().mid(1);
    const QString command = args.value(0);
    if (args.size() < 2 || command == QLatin1String("--help")) {
        (args.size() < 2 && command != QLatin1String("--help") ? err : out) << kUsage << Qt::endl;
        return command == QLatin1String("--help") ? 0 : 2;
    }
    const QString picture = args[1];
    QString error;
    if (command == QLatin1String("info"))
        return info(args.mid(1), out, err);
    if (command == QLatin1String("show"))
        return show(*static_cast<QApplication *>(app.get()), args.mid(1), err);
    if (command == QLatin1String("tag") && (args.size() == 3 || args.size() == 4)) {
        const auto corners = parseCorners(args[2]);
        const QString letter = args.value(3);
        if (!corners || (!letter.isEmpty() && !QStringLiteral("MPL").contains(letter) ) || letter.size() > 1) {
            err << "not corners and a projection letter: " << args.mid(2).join(QLatin1Char(' ')) << "\n" << kUsage << Qt::endl;
            return 2;
        }
        TagMap tags{{tag::Corners, formatCorners(*corners)}, {tag::Projection, letter}};
        if (!writePngText(picture, tags, &error)) {
            err << picture << ": " << error << Qt::endl;
            return 1;
        }
        return info({picture}, out, err);
    }
    if (command == QLatin1String("fix")) {
        std::vector<GridPoint> points;
        for (const QString &text : args.mid(2)) {
            const auto p = parseGridPoints(text);
            if (!p || p->size() != 1) {
                err << "not a grid point \"x y lon lat\": " << text << Qt::endl;
                return 2;
            }
            points.push_back(p->front());
        }
        if (points.size() == 1) {
            err << "one point is no fix: give two or more" << Qt::endl;
            return 2;
        }
        if (!saveGridPoints(picture, points, &error)) {
            err << picture << ": " << error << Qt::endl;
            return 1;
        }
        return info({picture}, out, err);
    }
    if (command == QLatin1String("export") && (args.size() == 3 || args.size() == 4)) {
        if (!exportChart(picture, args[2], args.value(3), &error)) {
            err << picture << ": " << error << Qt::endl;
            return 1;
        }
        out << "wrote " << args[2];
        if (args.size() == 4)
            out << " and " << args[3] << (placePicture(picture).georef.projection() == ChartProjection::Mercator
                                               ? QStringLiteral(" with its world file")
                                               : QStringLiteral(" (not written: a world file needs a Mercator chart)"));
        out << Qt::endl;
        return 0;
    }
    err << kUsage << Qt::endl;
    return 2;
}
