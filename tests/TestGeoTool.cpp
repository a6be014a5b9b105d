// orvane-geo from the command line: place writes the placement and its score into the picture
// (or "none" when nothing fits), fix sets the projection letter without corners, tag says which
// placement wins, and export says what it did not write and exits non-zero.
#include "ChartTags.h"
#include "GeoChartFixtures.h"
#include "PlacementCases.h"
#include "WorldCoastlines.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace orvane::geo;
using namespace placementtest;

namespace {

struct Run {
    int status = -1;
    QString out, err;
};

Run geo(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(ORVANE_GEO_TOOL), args);
    Run r;
    if (!p.waitForFinished(240000))
        return r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

double percentile90(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() * 9 / 10];
}

TagMap tagsOf(const QString &path)
{
    TagMap t;
    readPngText(path, &t);
    return t;
}

} // namespace

class TestGeoTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void placeWritesThePlacement();
    void placeSaysWhenNothingFits();
    void fixSetsTheLetterWithoutCorners();
    void exportSaysWhatItDidNotWrite();
    void tagSaysWhichPlacementWins();
};

void TestGeoTool::placeWritesThePlacement()
{
    const geofixture::ShippedMap map = geofixture::shippedMap();
    const Coastlines coast = orvane::worldCoastlines(map.hdr, map.win, map.lin);
    Case c;
    for (const Case &k : placementCases())
        // Found from its graticule, as real charts are: the sanitized build places it in seconds.
        if (QByteArray(k.drawing.name) == "PN North Atlantic")
            c = k;
    const TestChart chart = drawTestChart(c.drawing, coast);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("20261215T1030Z_HAMBURG_SURFACE.png"));
    QImage tagged = chart.picture;
    tagged.setText(QStringLiteral("Station"), QStringLiteral("SOMEWHERE NOT IN ANY FILE"));
    QVERIFY(tagged.save(path));
    const Run r = geo({QStringLiteral("place"), path, QStringLiteral("--near"), QStringLiteral("53.6,9.8"),
                       QStringLiteral("--projection"), QStringLiteral("P"), QStringLiteral("--data"), dir.path()});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(QLatin1String("Placed automatically")) && r.out.contains(QLatin1String("score")),
             qPrintable(r.out));
    const TagMap tags = tagsOf(path);
    QCOMPARE(tags.value(tag::Placement), QStringLiteral("auto"));
    QCOMPARE(tags.value(tag::Projection), QStringLiteral("P"));
    QVERIFY(tags.value(tag::PlacementScore).toDouble() > 0.8);
    QCOMPARE(tags.value(QStringLiteral("Station")), QStringLiteral("SOMEWHERE NOT IN ANY FILE")); // other tags kept
    const Placement p = placeFromTags(tags, chart.picture.width(), chart.picture.height());
    QVERIFY(p.automatic);
    QVERIFY(percentile90(errorsKm(chart.truth, p.georef)) < 15);
    const Run info = geo({QStringLiteral("info"), path});
    QVERIFY2(info.status == 0 && info.out.contains(QLatin1String("automatically")), qPrintable(info.out));
}

void TestGeoTool::placeSaysWhenNothingFits()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("schedule.png"));
    QImage blank(905, 600, QImage::Format_Grayscale8);
    blank.fill(255);
    QVERIFY(blank.save(path));
    const Run r = geo({QStringLiteral("place"), path, QStringLiteral("--near"), QStringLiteral("51.6,-0.4"),
                       QStringLiteral("--projection"), QStringLiteral("M")});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.contains(QLatin1String("grid points")), qPrintable(r.out));
    QCOMPARE(tagsOf(path).value(tag::Placement), QStringLiteral("none"));
    QVERIFY(!placeFromTags(tagsOf(path), 905, 600).georef.isValid());
}

void TestGeoTool::fixSetsTheLetterWithoutCorners()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("polar.png"));
    QImage picture(905, 600, QImage::Format_Grayscale8);
    picture.fill(200);
    QVERIFY(picture.save(path));
    Run r = geo({QStringLiteral("fix"), path, QStringLiteral("--projection"), QStringLiteral("P")});
    QCOMPARE(tagsOf(path).value(tag::Projection), QStringLiteral("P"));
    r = geo({QStringLiteral("fix"), path, QStringLiteral("--projection"), QStringLiteral("P"),
             QStringLiteral("100 100 50 -40"), QStringLiteral("800 120 50N 0"), QStringLiteral("450 500 40 20W")});
    QVERIFY2(r.status == 0 && r.out.contains(QLatin1String("polar stereographic")), qPrintable(r.out + r.err));
    QVERIFY(tagsOf(path).contains(tag::GridPoints));
    // A letter alone keeps the fix.
    geo({QStringLiteral("fix"), path, QStringLiteral("--projection"), QStringLiteral("L")});
    QVERIFY(tagsOf(path).contains(tag::GridPoints));
    QCOMPARE(tagsOf(path).value(tag::Projection), QStringLiteral("L"));
    QCOMPARE(geo({QStringLiteral("fix"), path, QStringLiteral("--projection"), QStringLiteral("X")}).status, 2);
    // Latitude first: the stored point keeps longitude -40 at latitude 50 whatever its spelling.
    const auto points = parseGridPoints(tagsOf(path).value(tag::GridPoints));
    QVERIFY(points && points->size() == 3);
    QCOMPARE(points->front().pos.lat, 50.0);
    QCOMPARE(points->front().pos.lon, -40.0);
    QCOMPARE(points->back().pos.lon, -20.0);
    // A latitude past 90 (a longitude given first) is refused, not stored swapped.
    QCOMPARE(
        geo({QStringLiteral("fix"), path, QStringLiteral("100 100 -140 50"), QStringLiteral("800 120 0 50")}).status,
        2);
}

void TestGeoTool::exportSaysWhatItDidNotWrite()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lambert.png"));
    const ChartGeoref g = geofixture::chartAround(ChartProjection::Lambert, {135, 35}, 4000, 905, 600);
    ChartCorners corners;
    QVERIFY(g.pictureCorners(&corners));
    QImage picture(905, 600, QImage::Format_Grayscale8);
    picture.fill(128);
    picture.setText(tag::Corners, formatCorners(corners));
    picture.setText(tag::Projection, QStringLiteral("L"));
    QVERIFY(picture.save(path));
    const QString tif = dir.filePath(QStringLiteral("B.tif")), png = dir.filePath(QStringLiteral("C.png"));
    // A name that says no format is refused before anything is written.
    Run r = geo({QStringLiteral("export"), path, tif, dir.filePath(QStringLiteral("chart.jpg"))});
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(QLatin1String(".kap")), qPrintable(r.err));
    QVERIFY(!QFile::exists(tif));
    r = geo({QStringLiteral("export"), path, tif, png});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.out.contains(QLatin1String("wrote")) && !r.out.contains(QLatin1String("C.png")), qPrintable(r.out));
    QVERIFY2(r.err.contains(QLatin1String("not written")) && r.err.contains(QLatin1String("C.png")), qPrintable(r.err));
    QVERIFY(QFile::exists(tif));
    QVERIFY(!QFile::exists(png));

    // Corners that do not fit: said again, nothing written, unless forced.
    const QString bad = dir.filePath(QStringLiteral("bad.png"));
    picture.setText(tag::Corners, QStringLiteral("NW 60,-60 NE 64,0 SE 20,0 SW 20,-60"));
    picture.setText(tag::Projection, QStringLiteral("M"));
    QVERIFY(picture.save(bad));
    const QString out = dir.filePath(QStringLiteral("bad.tif"));
    r = geo({QStringLiteral("export"), bad, out});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QLatin1String("do not fit")) && r.err.contains(QLatin1String("--force")),
             qPrintable(r.err));
    QVERIFY(!QFile::exists(out));
    r = geo({QStringLiteral("export"), bad, out, QStringLiteral("--force")});
    QCOMPARE(r.status, 0);
    QVERIFY(r.err.contains(QLatin1String("do not fit")));
    QVERIFY(QFile::exists(out));
}

void TestGeoTool::tagSaysWhichPlacementWins()
{
    // Placed automatically; then the user gives its corners: they place it from now on, and
    // the tool says what became of the automatic placement.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("auto.png"));
    QImage picture(1810, 1654, QImage::Format_Grayscale8);
    picture.fill(200);
    picture.setText(tag::Placement, QStringLiteral("auto"));
    picture.setText(tag::PlacementScore, QStringLiteral("0.93"));
    picture.setText(tag::PlacementFit,
                    QStringLiteral(
                        "projection=M south=0 lon0=-30 earth=wgs84 sx=0.0003 sy=0.0003 tx=905 ty=2300 shear=0"));
    QVERIFY(picture.save(path));
    QVERIFY(placeFromTags(tagsOf(path), 1810, 1654).automatic);
    const Run r =
        geo({QStringLiteral("tag"), path, QStringLiteral("NW 60,-60 NE 60,0 SE 20,0 SW 20,-60"), QStringLiteral("M")});
    QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
    QVERIFY2(r.out.contains(
                 QLatin1String("the automatic placement (score 0.93) is removed: these corners place it now")),
             qPrintable(r.out));
    QVERIFY2(r.out.contains(QLatin1String("Placed from its corners")), qPrintable(r.out));
    const TagMap tags = tagsOf(path);
    QVERIFY(!tags.contains(tag::Placement) && !tags.contains(tag::PlacementFit) && !tags.contains(tag::PlacementScore));
    QVERIFY(!placeFromTags(tags, 1810, 1654).automatic);

    // A hand fix still comes first, and is said to.
    QVERIFY(geo({QStringLiteral("fix"), path, QStringLiteral("100 100 -55 58"), QStringLiteral("1700 120 -5 58"),
                 QStringLiteral("900 1500 -30 25")})
                .status
            <= 1);
    const Run again =
        geo({QStringLiteral("tag"), path, QStringLiteral("NW 60,-60 NE 60,0 SE 20,0 SW 20,-60"), QStringLiteral("M")});
    QVERIFY2(again.out.contains(QLatin1String("manual fix still comes first")), qPrintable(again.out));
}

QTEST_MAIN(TestGeoTool)
#include "TestGeoTool.moc"
