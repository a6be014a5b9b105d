// A year of received charts: picture folders of 100, 1,000 and 10,000 charts (copies of one
// chart sent through the fax encoder, a simulated HF channel and the decoder, placed by its
// corners, named and tagged as our programs save them, each noted in the folder's catalogue
// with its thumbnail), and the map's chart layer holding 1 to 300 placed charts. Prints, each
// against a floor measured in the same run:
// - the gallery: until its first rows are shown and until every thumbnail on show is shown,
//   the memory it adds and what stays after it is closed (floor: the gallery of an empty folder);
// - the capture service's page, one request, and a prune check as the capture thread makes it
//   (floor: the same with an empty folder; beside it, reading every picture's tags, as the
//   listing did before the catalogue);
// - the catalogue made from the folder alone (a catalogue deleted or damaged);
// - the map of the whole world with N placed charts over the North Atlantic: the first paint of
//   the view (the charts warped and blended), a paint after it, and the memory added (floor:
//   the same view without charts).
// Run: build/bench/bench_charts [--sizes 100,1000,10000] [--map 1,10,100,300] [--keep DIR]
//      [--save DIR] [--snr DB]   (--keep: the folders made there and used again; --save:
//      screenshots; --snr: the channel's signal to noise, 30 dB unless given)
#include "CapturePlan.h"
#include "ChartGallery.h"
#include "FaxTestCharts.h"
#include "FreedMemory.h"
#include "GeoReceivedChart.h"
#include "HandFixDialog.h"
#include "MapChartLayer.h"
#include "MapRender.h"
#include "MapViewTransform.h"
#include "PictureCatalogue.h"
#include "PictureFolder.h"
#include "PictureName.h"
#include "PictureThumbnail.h"
#include "ReceiveFixtures.h"
#include "ReceiveWindow.h"
#include "ScheduleFiles.h"
#include "WatchPage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace orvane;

namespace {

double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

double mb(qint64 bytes)
{
    return bytes / (1024.0 * 1024.0);
}

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// The one chart every copy is made of: a surface analysis over the North Atlantic, sent through
// the channel and decoded, saved as a received picture is (placed by its corners).
struct Sample {
    QByteArray png;
    QImage picture;
    QByteArray thumbnail;
};

const char *const kCorners = "NW 70,-80 NE 70,10 SE 15,10 SW 15,-80";

Sample makeSample(const QString &scratch, double snrDb)
{
    faxtest::Channel channel;
    channel.snrDb = snrDb;
    const QImage decoded =
        geofixture::throughTheAir(faxtest::drawAnalysisChart(faxtest::Chart::NorthAtlantic), channel);
    if (decoded.isNull())
        qFatal("the sample chart did not decode");
    FaxPictureInfo info;
    info.startUtc = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    info.station = QStringLiteral("BOSTON, MASSACHUSETTS");
    info.contents = QStringLiteral("SURFACE ANALYSIS");
    info.frequency = QStringLiteral("12750.0 kHz");
    info.rpm = 120;
    info.ioc = 576;
    info.corners = QString::fromLatin1(kCorners);
    info.projection = QStringLiteral("M");
    QString path, error;
    if (!saveNewFaxPicture(scratch, decoded, info, &path, &error))
        qFatal("cannot save the sample: %s", qPrintable(error));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return {f.readAll(), decoded, thumbnailPng(decoded)};
}

const char *const kStations[] = {"BOSTON, MASSACHUSETTS",
                                 "HALIFAX",
                                 "NORTHWOOD",
                                 "HAMBURG/PINNEBERG",
                                 "OFFENBACH",
                                 "ATHENS",
                                 "KODIAK",
                                 "POINT REYES"};
const char *const kContents[] = {"SURFACE ANALYSIS", "24HR SURFACE FORECAST", "48HR SURFACE FORECAST",
                                 "500 MB ANALYSIS",  "WIND/WAVE ANALYSIS",    "SEA STATE ANALYSIS"};

// `count` copies of the sample in `dir`, 27 a day as a watch list keeps them, each tagged with
// its own time, station and contents (and `corners` as given), then catalogued as they would
// be at their saves: rows and thumbnails.
void makeFolder(const QString &dir, const Sample &sample, int count, const std::function<QString(int)> &corners = {})
{
    QDir().mkpath(dir);
    const QDateTime first(QDate(2026, 1, 1), QTime(0, 30), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const QDateTime start = first.addSecs(qint64(i) * 86400 / 27);
        const QString station = QLatin1String(kStations[i % 8]), contents = QLatin1String(kContents[(i / 8) % 6]);
        TagMap tags{{QStringLiteral("StartTime"), start.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))},
                    {QStringLiteral("Station"), station},
                    {QStringLiteral("Contents"), contents}};
        if (corners)
            tags.insert(QStringLiteral("Corners"), corners(i));
        QByteArray png = sample.png;
        setPngText(&png, tags);
        QFile f(QDir(dir).filePath(pictureFileName(start, station, contents)));
        if (!f.open(QIODevice::WriteOnly) || f.write(png) != png.size())
            qFatal("cannot write %s", qPrintable(f.fileName()));
    }
    PictureCatalogue catalogue(dir);
    catalogue.sync();
    for (const CatalogueEntry &e : catalogue.entries())
        catalogue.storeThumbnail(e.name, e.modifiedNs, sample.thumbnail);
}

int picturesIn(const QString &dir)
{
    return int(QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files).size());
}

struct GalleryFigures {
    double firstRowsMs = 0;
    double thumbnailsMs = 0;
    qint64 before = 0, with = 0, after = 0;
    int rows = 0, thumbnails = 0;
};

void spin()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    QThread::usleep(500);
}

GalleryFigures measureGallery(const QString &folder, const QString &saveAs)
{
    GalleryFigures f;
    releaseFreedMemory();
    f.before = residentBytes();
    QElapsedTimer t;
    t.start();
    auto *gallery = new ChartGallery(nullptr, folder);
    gallery->resize(1200, 820);
    gallery->show();
    GalleryModel *model = gallery->model();
    QListView *view = gallery->view();
    while ((model->rowCount() == 0 && !model->loaded()) && t.elapsed() < 600000)
        spin();
    view->viewport()->repaint(); // the first rows painted
    f.firstRowsMs = t.nsecsElapsed() / 1e6;
    // Every row on show with its thumbnail, after the folder was looked at.
    for (;;) {
        bool all = model->loaded();
        int shown = 0;
        for (int row = 0; all && row < model->rowCount(); ++row) {
            if (!view->visualRect(model->index(row)).intersects(view->viewport()->rect()))
                continue;
            ++shown;
            all = model->index(row).data(GalleryModel::ThumbnailRole).isValid();
        }
        if (all) {
            f.thumbnails = shown;
            break;
        }
        if (t.elapsed() > 600000)
            qFatal("the thumbnails did not come");
        view->viewport()->repaint();
        spin();
    }
    f.thumbnailsMs = t.nsecsElapsed() / 1e6;
    f.rows = model->rowCount();
    f.with = residentBytes();
    if (!saveAs.isEmpty())
        gallery->grab().save(saveAs);
    gallery->close();
    delete gallery;
    QCoreApplication::processEvents();
    releaseFreedMemory();
    f.after = residentBytes();
    return f;
}

struct PageSetup {
    ScheduleFiles files;
    WatchList list;
};

double pageMs(const QString &folder, const PageSetup &setup)
{
    // As the page's thread makes it for one request: the plan, the last pictures, the HTML.
    QElapsedTimer t;
    t.start();
    WatchPageView view;
    view.now = QDateTime::currentDateTimeUtc();
    view.state = QStringLiteral("Waiting for the next capture");
    view.upcoming = planCaptures(setup.files.schedule, setup.list, view.now, 24);
    view.pictures = listPictures(folder, kPagePictures);
    const QByteArray html = watchPageHtml(view);
    if (html.isEmpty())
        qFatal("no page");
    return t.nsecsElapsed() / 1e6;
}

double pruneMs(const QString &folder)
{
    // A check that finds nothing to remove: what the capture thread pays hourly and after each save.
    QElapsedTimer t;
    t.start();
    const QList<PictureRemoval> removed = prunePictureFolder(folder, 3650, 1 << 20, QDateTime::currentDateTimeUtc());
    if (!removed.isEmpty())
        qFatal("the check removed pictures");
    return t.nsecsElapsed() / 1e6;
}

double everyTagMs(const QString &folder)
{
    // The listing before the catalogue: every picture's name, then its tags.
    QElapsedTimer t;
    t.start();
    int ours = 0;
    for (const QFileInfo &f : QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks)) {
        TagMap tags;
        ours += readPngText(f.filePath(), &tags) && tags.contains(QStringLiteral("StartTime"));
    }
    return ours >= 0 ? t.nsecsElapsed() / 1e6 : 0;
}

// What a window leaves behind once closed: resident memory before it opened, while it was open
// (at its fullest) and after it went, its freed heap given back as the viewer does.
struct Kept {
    qint64 before = 0, open = 0, after = 0;
};

Kept receiveWindowKeeps(const QString &recording)
{
    Kept k;
    releaseFreedMemory();
    k.before = residentBytes();
    auto *window = new ReceiveWindow({});
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    bool finished = false;
    QObject::connect(window, &ReceiveWindow::runFinished, [&finished] { finished = true; });
    window->decodeRecording(recording);
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 300000)
        spin();
    k.open = residentBytes();
    QPointer<ReceiveWindow> gone(window);
    window->close();
    while (gone && t.elapsed() < 310000)
        spin();
    releaseFreedMemory();
    k.after = residentBytes();
    return k;
}

Kept handFixKeeps(const QString &picture)
{
    Kept k;
    releaseFreedMemory();
    k.before = residentBytes();
    {
        HandFixDialog dialog(picture);
        dialog.show();
        for (int i = 0; i < 20; ++i)
            spin();
        k.open = residentBytes();
    }
    QCoreApplication::processEvents();
    releaseFreedMemory();
    k.after = residentBytes();
    return k;
}

template <typename F> std::pair<double, double> interleaved(int rounds, F subject, F floor)
{
    std::vector<double> a, b;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2) {
            a.push_back(subject());
            b.push_back(floor());
        } else {
            b.push_back(floor());
            a.push_back(subject());
        }
    }
    return {medianOf(a), medianOf(b)};
}

QList<int> numbers(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.toInt();
    return out;
}

// The whole world on a 1920 x 1080 map, the charts over the North Atlantic.
MapViewport world()
{
    MapViewport v;
    v.InitialUpdate(1920, 1080);
    v.Resize(1920, 1080);
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    useOneHeap(); // as the viewer does
    QApplication app(argc, argv);
    QList<int> sizes{100, 1000, 10000}, mapCounts{1, 10, 100, 300};
    QString keep, save;
    double snr = 30;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--sizes"))
            sizes = numbers(args[++i]);
        else if (args[i] == QLatin1String("--map"))
            mapCounts = numbers(args[++i]);
        else if (args[i] == QLatin1String("--keep"))
            keep = args[++i];
        else if (args[i] == QLatin1String("--save"))
            save = args[++i];
        else if (args[i] == QLatin1String("--snr"))
            snr = args[++i].toDouble();
    }
    QTemporaryDir scratch;
    const QString root = keep.isEmpty() ? scratch.path() : keep;
    QDir().mkpath(root);
    if (!save.isEmpty())
        QDir().mkpath(save);

    QElapsedTimer total;
    total.start();
    const Sample sample = makeSample(scratch.filePath(QStringLiteral("sample")), snr);
    std::printf("sample chart: %d x %d, %.0f kB as saved, thumbnail %.1f kB\n", sample.picture.width(),
                sample.picture.height(), sample.png.size() / 1024.0, sample.thumbnail.size() / 1024.0);
    const QString empty = root + QStringLiteral("/empty");
    QDir().mkpath(empty);
    PictureCatalogue(empty).sync();

    PageSetup page;
    QString error;
    if (!page.files.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error))
        qFatal("%s", qPrintable(error));
    WatchItem every;
    every.kind = WatchKind::Contents; // every chart of every station: a long plan
    page.list.items << every;

    std::printf("\n%8s %12s %12s %12s %9s %9s %9s %8s %10s\n", "charts", "first rows", "thumbnails", "floor", "memory+",
                "kept", "rows", "shown", "(MB)");
    struct Row {
        int n;
        GalleryFigures g, floor;
        double page, pageFloor, prune, pruneFloor, everyTag, rebuild;
    };
    QList<Row> rows;
    for (const int n : sizes) {
        Row r{};
        r.n = n;
        const QString dir = root + QStringLiteral("/charts-%1").arg(n);
        if (picturesIn(dir) != n) {
            QDir(dir).removeRecursively();
            QElapsedTimer made;
            made.start();
            makeFolder(dir, sample, n);
            std::fprintf(stderr, "made %d charts in %.1f s\n", n, made.elapsed() / 1000.0);
        }
        // The catalogue made again from the pictures alone, as after it was deleted.
        {
            PictureCatalogue rebuilt(dir);
            QDir(QFileInfo(rebuilt.path()).path()).removeRecursively();
            QElapsedTimer t;
            t.start();
            PictureCatalogue(dir).sync();
            r.rebuild = t.elapsed() / 1000.0;
            PictureCatalogue catalogue(dir);
            for (const CatalogueEntry &e : catalogue.entries())
                catalogue.storeThumbnail(e.name, e.modifiedNs, sample.thumbnail);
        }
        r.floor = measureGallery(empty, QString());
        r.g = measureGallery(dir, save.isEmpty() ? QString() : save + QStringLiteral("/gallery-%1.png").arg(n));
        std::printf("%8d %10.0f ms %10.0f ms %10.0f ms %9.1f %9.1f %9d %8d\n", n, r.g.firstRowsMs, r.g.thumbnailsMs,
                    r.floor.thumbnailsMs, mb(r.g.with - r.g.before), mb(r.g.after - r.g.before), r.g.rows,
                    r.g.thumbnails);
        const auto p = interleaved(31, std::function<double()>([&] { return pageMs(dir, page); }),
                                   std::function<double()>([&] { return pageMs(empty, page); }));
        r.page = p.first;
        r.pageFloor = p.second;
        const auto q = interleaved(31, std::function<double()>([&] { return pruneMs(dir); }),
                                   std::function<double()>([&] { return pruneMs(empty); }));
        r.prune = q.first;
        r.pruneFloor = q.second;
        std::vector<double> tags;
        for (int i = 0; i < 3; ++i)
            tags.push_back(everyTagMs(dir));
        r.everyTag = medianOf(tags);
        rows << r;
    }
    std::printf("\n%8s %10s %10s %7s %10s %10s %7s %14s %12s\n", "charts", "page ms", "floor", "ratio", "prune ms",
                "floor", "ratio", "every tag ms", "catalogue s");
    for (const Row &r : rows)
        std::printf("%8d %10.2f %10.2f %7.2f %10.2f %10.2f %7.2f %14.1f %12.2f\n", r.n, r.page, r.pageFloor,
                    r.page / r.pageFloor, r.prune, r.pruneFloor, r.prune / r.pruneFloor, r.everyTag, r.rebuild);
    std::printf("gallery: first rows against the empty folder's gallery (floor = its rows and thumbnails): ");
    for (const Row &r : rows)
        std::printf("%d: %.2f  ", r.n, r.g.firstRowsMs / std::max(1.0, r.floor.thumbnailsMs));
    std::printf("\n");

    // The map with N placed charts over the North Atlantic, each placed a little elsewhere.
    const int most = mapCounts.isEmpty() ? 0 : *std::max_element(mapCounts.begin(), mapCounts.end());
    const QString mapDir = root + QStringLiteral("/map-%1").arg(most);
    if (most > 0 && picturesIn(mapDir) != most) {
        QDir(mapDir).removeRecursively();
        makeFolder(mapDir, sample, most, [](int i) {
            const double dx = (i * 7) % 21 - 10, dy = (i * 5) % 11 - 5;
            return QStringLiteral("NW %1,%2 NE %1,%3 SE %4,%3 SW %4,%2")
                .arg(70 + dy)
                .arg(-80 + dx)
                .arg(10 + dx)
                .arg(15 + dy);
        });
    }
    QList<QString> mapCharts;
    {
        PictureCatalogue catalogue(mapDir);
        for (const CatalogueEntry &e : catalogue.entries())
            mapCharts << QDir(mapDir).filePath(e.name);
    }
    const QByteArray hdr = faxtest::mapResource("WORLD_HDR.bin"), win = faxtest::mapResource("WORLD_WIN.bin"),
                     lin = faxtest::mapResource("WORLD_LIN.bin");
    const auto geometry = std::make_shared<const MapGeometry>(WorldMapData(hdr, win, lin));
    const RegionTable regions(faxtest::mapResource("WMO_REGION.bin"));
    const MapViewport view = world();
    const OverlayState overlay;
    std::printf("\n%8s %12s %12s %12s %12s %7s %10s %10s\n", "on map", "plain ms", "first ms", "again ms", "ratio",
                "warps", "held MB", "memory+");
    Draw(view, geometry, regions, overlay); // the map's own memory in before the first count
    for (const int n : mapCounts) {
        releaseFreedMemory();
        const qint64 before = residentBytes();
        auto layer = std::make_unique<geo::MapChartLayer>();
        for (int i = 0; i < n && i < mapCharts.size(); ++i)
            layer->addPicture(mapCharts[i]); // shown, by the user's choice
        const MapLayerHook hook = [&layer](QPainter &p, const MapViewport &vp) { layer->draw(p, viewTransformOf(vp)); };
        QElapsedTimer t;
        t.start();
        const QImage first = Draw(view, geometry, regions, overlay, {}, nullptr, 1.0, hook).image;
        const double firstMs = t.nsecsElapsed() / 1e6;
        const auto paints = interleaved(15, std::function<double()>([&] {
                                            QElapsedTimer w;
                                            w.start();
                                            Draw(view, geometry, regions, overlay, {}, nullptr, 1.0, hook);
                                            return w.nsecsElapsed() / 1e6;
                                        }),
                                        std::function<double()>([&] {
                                            QElapsedTimer w;
                                            w.start();
                                            Draw(view, geometry, regions, overlay);
                                            return w.nsecsElapsed() / 1e6;
                                        }));
        releaseFreedMemory();
        const qint64 added = residentBytes() - before;
        std::printf("%8d %12.2f %12.1f %12.2f %12.2f %7d %10.1f %10.1f\n", n, paints.second, firstMs, paints.first,
                    paints.first / paints.second, layer->warpsMade(), mb(layer->bytesHeld()), mb(added));
        if (!save.isEmpty())
            first.save(save + QStringLiteral("/map-%1.png").arg(n));
    }
    // Memory given back: the receive window after decoding a whole chart, the hand fix on one.
    {
        const QString wav = scratch.filePath(QStringLiteral("chart.wav"));
        if (!rxtest::writeWav(
                wav, rxtest::chartSignal(faxtest::drawAnalysisChart(faxtest::Chart::NorthAtlantic), 11025, 120), 11025))
            qFatal("cannot write the recording");
        QDir().mkpath(scratch.filePath(QStringLiteral("received")));
        setenv("HOME", QFile::encodeName(scratch.path()).constData(),
               1); // the window's pictures go to a scratch folder
        std::printf("\n%-30s %10s %10s %10s %10s\n", "window (MB resident)", "before", "open", "after", "kept");
        for (int round = 1; round <= 2; ++round) {
            const Kept r = receiveWindowKeeps(wav);
            std::printf("%-30s %10.1f %10.1f %10.1f %10.1f\n",
                        round == 1 ? "receive window, first" : "receive window, again", mb(r.before), mb(r.open),
                        mb(r.after), mb(r.after - r.before));
        }
        for (int round = 1; round <= 2; ++round) {
            const Kept h = handFixKeeps(mapCharts.value(0));
            std::printf("%-30s %10.1f %10.1f %10.1f %10.1f\n", round == 1 ? "hand fix, first" : "hand fix, again",
                        mb(h.before), mb(h.open), mb(h.after), mb(h.after - h.before));
        }
    }
    std::printf("\ntargets at 10,000 charts: gallery's first rows <= 300 ms and memory+ <= 80 MB, page <= 10 ms, prune "
                "<= 20 ms;\n"
                "map with 100 charts in view: again <= 1.5 x plain, memory+ < 100 MB\n");
    std::fprintf(stderr, "ran %.0f s\n", total.elapsed() / 1000.0);
    return 0;
}
