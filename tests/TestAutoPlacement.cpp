// Automatic placement: the chart's lines are found, the fine fit recovers how a chart was made
// (central meridian in either hemisphere, slant, figure of the earth), charts drawn unlike the
// map are placed within a few kilometres (also after the radio link), pictures that fit nowhere
// are refused, and the tags the receiving pipeline writes place the picture again.
#include "AutoPlacement.h"
#include "ChartInk.h"
#include "ChartPlacer.h"
#include "FaxImage.h"
#include "GeoChartFixtures.h"
#include "GeoReceivedChart.h"
#include "LeastSquares.h"
#include "MapChartLayer.h"
#include "PlacementCases.h"
#include "PlacementRefine.h"
#include "WorldCoastlines.h"

#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <random>

using namespace orvane::geo;
using namespace placementtest;

Q_DECLARE_METATYPE(orvane::geo::ChartProjection)
Q_DECLARE_METATYPE(orvane::geo::EarthModel)

namespace {

GreyPicture greyOf(const QImage &image)
{
    return {image.constBits(), image.width(), image.height(), int(image.bytesPerLine())};
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * v.size()))];
}

Case benchCase(const char *name)
{
    for (const Case &c : placementCases())
        if (QByteArray(c.drawing.name) == name)
            return c;
    qFatal("no bench chart %s", name);
    return {};
}

// The coarse pose a perfect search would give: the true placement's plane-to-picture map.
SearchPose poseOf(const ChartGeoref &truth, double lonRef)
{
    SearchPose p;
    p.projection = truth.projection();
    p.southern = truth.southern();
    p.lonRef = lonRef;
    const SearchPlane plane = p.plane();
    LeastSquares<3> lx, ly;
    for (int j = 0; j < 6; ++j)
        for (int i = 0; i < 6; ++i) {
            const double x = truth.width() * (i + 0.5) / 6, y = truth.height() * (j + 0.5) / 6;
            LonLat q;
            double X, Y;
            if (truth.toLonLat(x, y, &q) && plane.forward(q.lon, q.lat, &X, &Y)) {
                lx.add({X, Y, 1.0}, x);
                ly.add({X, Y, 1.0}, y);
            }
        }
    std::array<double, 3> a{}, b{};
    lx.solve(&a);
    ly.solve(&b);
    const double m[6] = {a[0], a[1], a[2], b[0], b[1], b[2]};
    std::copy(m, m + 6, p.m);
    return p;
}

} // namespace

class TestAutoPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void inkKeepsLinesAndOutlines();
    void worldCoastlinesAreShore();
    void fitRecoversTheMaking_data();
    void fitRecoversTheMaking();
    void placesCharts_data();
    void placesCharts();
    void placesAReceivedChart();
    void refusesWhatFitsNowhere_data();
    void refusesWhatFitsNowhere();
    void incompletePictureFromItsCorners();
    void tagsForThePipeline();
    void stopsWhenAsked();
    void placerPlacesWhatIsSaved();

private:
    Coastlines m_coast;
};

void TestAutoPlacement::initTestCase()
{
    const geofixture::ShippedMap map = geofixture::shippedMap();
    QVERIFY(map.ok());
    m_coast = orvane::worldCoastlines(map.hdr, map.win, map.lin);
    QVERIFY(m_coast.lineCount() > 500);
}

// Lines and outlines stay, the inside of a filled area and a lone speck go; the distance to the
// nearest line is the exact one.
void TestAutoPlacement::inkKeepsLinesAndOutlines()
{
    QImage picture(120, 90, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int y = 20; y < 60; ++y) // a filled square
        for (int x = 20; x < 60; ++x)
            picture.scanLine(y)[x] = 0;
    for (int x = 70; x < 110; ++x) // a line two pixels wide
        picture.scanLine(40)[x] = picture.scanLine(41)[x] = 10;
    picture.scanLine(80)[100] = 0; // a speck
    const ChartInk ink(greyOf(picture));
    QVERIFY(ink.isLine(20, 40) && ink.isLine(59, 30)); // the square's outline
    QVERIFY(!ink.isLine(40, 40));                      // its inside
    QVERIFY(ink.isLine(90, 40) && ink.isLine(90, 41)); // the line
    QVERIFY(!ink.isLine(100, 80));                     // the speck
    std::mt19937 rng(7);
    for (int k = 0; k < 200; ++k) {
        const int x = int(rng() % 120), y = int(rng() % 90);
        int best = 1 << 30;
        for (int v = 0; v < 90; ++v)
            for (int u = 0; u < 120; ++u)
                if (ink.isLine(u, v))
                    best = std::min(best, (u - x) * (u - x) + (v - y) * (v - y));
        QCOMPARE(ink.distance2(x, y), best);
        int nx, ny;
        ink.nearest(x, y, &nx, &ny);
        QVERIFY(ink.isLine(nx, ny));
        QCOMPARE((nx - x) * (nx - x) + (ny - y) * (ny - y), best);
    }
}

// The map cuts its land into latitude bands and closes it along the date line: none of those
// edges is shore, and the shore itself is there.
void TestAutoPlacement::worldCoastlinesAreShore()
{
    double longestFlat = 0;
    bool capeAgulhas = false, dateLine = false;
    for (int line = 0; line < m_coast.lineCount(); ++line)
        for (std::uint32_t i = m_coast.first[line] + 1; i < m_coast.first[line + 1]; ++i) {
            const double lon0 = m_coast.lon[i - 1], lat0 = m_coast.lat[i - 1], lon1 = m_coast.lon[i],
                         lat1 = m_coast.lat[i];
            const double minutes = std::fabs(lat0 * 60 - std::round(lat0 * 60));
            if (lat0 == lat1 && std::fabs(minutes - 0.5) < 1e-3)
                longestFlat = std::max(longestFlat, std::fabs(lon1 - lon0));
            dateLine = dateLine || (std::fabs(lon0) == 180 && lon0 == lon1);
            capeAgulhas = capeAgulhas || (std::fabs(lon0 - 20.0) < 0.2 && std::fabs(lat0 + 34.8) < 0.2);
        }
    QCOMPARE(longestFlat, 0.0);
    QVERIFY(!dateLine);
    QVERIFY(capeAgulhas);
}

void TestAutoPlacement::fitRecoversTheMaking_data()
{
    QTest::addColumn<int>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon0");
    QTest::addColumn<double>("slant");
    QTest::addColumn<EarthModel>("earth");
    const int M = int(ChartProjection::Mercator), P = int(ChartProjection::PolarStereographic),
              L = int(ChartProjection::Lambert);
    QTest::addRow("Mercator, slanted") << M << -35.0 << 42.0 << 0.0 << 0.004 << EarthModel::Sphere;
    QTest::addRow("polar north, meridian off the middle") << P << -25.0 << 55.0 << -5.0 << 0.0 << EarthModel::Wgs84;
    QTest::addRow("polar south, slanted") << P << 140.0 << -45.0 << 152.0 << -0.003 << EarthModel::Sphere;
    QTest::addRow("Lambert north") << L << 132.0 << 36.0 << 140.0 << 0.0 << EarthModel::Wgs84;
    QTest::addRow("Lambert south") << L << 135.0 << -28.0 << 125.0 << 0.002 << EarthModel::Sphere;
}

// From a pose a little off (shifted, scaled, turned), the fit finds the central meridian in
// either hemisphere and the slant, and the placement lies within a couple of kilometres.
void TestAutoPlacement::fitRecoversTheMaking()
{
    QFETCH(int, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, lon0);
    QFETCH(double, slant);
    QFETCH(EarthModel, earth);
    ChartDrawing s;
    s.projection = ChartProjection(projection);
    s.centre = {lon, lat};
    s.lon0 = lon0;
    s.kmPerPixel = 4;
    s.earth = earth;
    s.slant = slant;
    s.height = 1200;
    s.seed = 5;
    const TestChart chart = drawTestChart(s, m_coast);
    const ChartInk ink(greyOf(chart.picture));
    SearchPose pose = poseOf(chart.truth, lon + 3);
    // Off by 1.5 % in scale, 1 degree of turn and some pixels.
    const double c = std::cos(0.017) * 1.015, sn = std::sin(0.017) * 1.015;
    const double m0 = pose.m[0], m1 = pose.m[1], m3 = pose.m[3], m4 = pose.m[4];
    pose.m[0] = c * m0 - sn * m3, pose.m[1] = c * m1 - sn * m4, pose.m[3] = sn * m0 + c * m3,
    pose.m[4] = sn * m1 + c * m4;
    pose.m[2] += 9, pose.m[5] -= 6;
    const std::optional<RefinedPlacement> fit = refinePlacement(ink, refineLevels(ink), m_coast, pose);
    QVERIFY(fit);
    const std::vector<double> err = errorsKm(chart.truth, fit->georef);
    const QString figures = QStringLiteral("median %1 km, worst %2 km, meridian %3, slant %4, %5")
                                .arg(percentile(err, 0.5))
                                .arg(percentile(err, 1.0))
                                .arg(fit->georef.centralMeridian())
                                .arg(fit->georef.shear())
                                .arg(QLatin1String(earthModelName(fit->georef.earth())));
    QVERIFY2(percentile(err, 0.5) < 3 && percentile(err, 1.0) < 8, qPrintable(figures));
    if (s.projection != ChartProjection::Mercator)
        QVERIFY2(std::fabs(fit->georef.centralMeridian() - lon0) < 0.3, qPrintable(figures));
    QVERIFY2(std::fabs(fit->georef.shear() - slant) < 0.0005, qPrintable(figures));
    QCOMPARE(fit->georef.southern(), lat < 0);
    QVERIFY2(fit->quality.score > 0.9, qPrintable(QString::number(fit->quality.score)));
}

void TestAutoPlacement::placesCharts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("letter");
    // Lost lines, another width or a slant, isobars and text over the map (see PlacementCases.h).
    QTest::addRow("Mercator, Western Europe") << "M Western Europe" << true;
    QTest::addRow("polar, North Atlantic, no letter") << "PN North Atlantic" << false;
    QTest::addRow("polar south, Drake Passage") << "PS Drake Passage" << true;
    QTest::addRow("Lambert, Far East") << "L Far East" << true;
}

void TestAutoPlacement::placesCharts()
{
    QFETCH(QString, name);
    QFETCH(bool, letter);
    const Case c = benchCase(qPrintable(name));
    const TestChart chart = drawTestChart(c.drawing, m_coast);
    PlacementHint hint;
    hint.near = c.station;
    if (letter)
        hint.projection = c.drawing.projection;
    const AutoPlacement r = placeAutomatically(greyOf(chart.picture), m_coast, hint);
    QVERIFY2(r.placed, qPrintable(r.note));
    QCOMPARE(r.georef.projection(), c.drawing.projection);
    const std::vector<double> err = errorsKm(chart.truth, r.georef);
    QVERIFY2(percentile(err, 0.5) < 8 && percentile(err, 0.9) < 15,
             qPrintable(
                 QStringLiteral("median %1 km, 90 %: %2 km").arg(percentile(err, 0.5)).arg(percentile(err, 0.9))));
    QVERIFY(r.note.contains(QLatin1String("Placed automatically")));
}

// A polar chart of 600 lines sent at 120 RPM, IOC 576 through a moderate HF channel.
void TestAutoPlacement::placesAReceivedChart()
{
    const Case c = sentWhole("PN Europe and Atlantic", 620);
    const TestChart chart = drawTestChart(c.drawing, m_coast);
    const QImage got = geofixture::throughTheAir(chart.picture, faxtest::Channel::moderate().snr(25));
    QVERIFY(!got.isNull());
    QCOMPARE(got.width(), chart.picture.width());
    const QImage picture = got.copy(0, 0, got.width(), std::min(got.height(), chart.picture.height()));
    const ChartGeoref truth =
        ChartGeoref::fromParams(picture.width(), picture.height(),
                                geofixture::receivedTruth(chart.picture, got, chart.truth).params());
    PlacementHint hint;
    hint.near = c.station;
    hint.projection = ChartProjection::PolarStereographic;
    const AutoPlacement r = placeAutomatically(greyOf(picture), m_coast, hint);
    QVERIFY2(r.placed, qPrintable(r.note));
    const std::vector<double> err = errorsKm(truth, r.georef);
    QVERIFY2(percentile(err, 0.5) < 8 && percentile(err, 0.9) < 15,
             qPrintable(
                 QStringLiteral("median %1 km, 90 %: %2 km").arg(percentile(err, 0.5)).arg(percentile(err, 0.9))));
}

void TestAutoPlacement::refusesWhatFitsNowhere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addRow("a chart mirrored") << "mirrored";
    QTest::addRow("open ocean, isobars only") << "ocean";
    QTest::addRow("a blank picture") << "blank";
    QTest::addRow("noise") << "noise";
    QTest::addRow("a picture of a few pixels") << "tiny";
}

// Nothing is placed that the coastlines do not bear out, and the note says so.
void TestAutoPlacement::refusesWhatFitsNowhere()
{
    QFETCH(QString, kind);
    QImage picture;
    if (kind == QLatin1String("mirrored")) {
        picture = drawTestChart(benchCase("M Western Europe").drawing, m_coast).picture.mirrored(true, false);
    } else if (kind == QLatin1String("ocean")) {
        ChartDrawing s = benchCase("M Tropical Pacific").drawing;
        s.centre = {-135, -5}; // nothing but sea within the picture
        s.kmPerPixel = 1.5;
        picture = drawTestChart(s, m_coast).picture;
    } else if (kind == QLatin1String("tiny")) {
        picture = QImage(5, 3, QImage::Format_Grayscale8);
        picture.fill(0);
    } else {
        picture = QImage(1810, 1200, QImage::Format_Grayscale8);
        picture.fill(255);
        if (kind == QLatin1String("noise")) {
            std::mt19937 rng(3);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    picture.scanLine(y)[x] = rng() % 4 ? 255 : 0;
        }
    }
    PlacementHint hint;
    hint.near = LonLat{-0.4, 51.6};
    hint.projection = ChartProjection::Mercator;
    const AutoPlacement r = placeAutomatically(greyOf(picture), m_coast, hint);
    QVERIFY2(!r.placed, qPrintable(QStringLiteral("%1 (score %2, lift %3, graticule %4, coast %5)")
                                       .arg(r.note)
                                       .arg(r.quality.score)
                                       .arg(r.quality.lift())
                                       .arg(r.quality.graticule)
                                       .arg(r.quality.coastSamples)));
    QVERIFY(r.note.contains(QLatin1String("grid points")));
}

// An incomplete picture: the corners of the whole chart start the search, and the part that
// came is placed where it belongs, not stretched to them.
void TestAutoPlacement::incompletePictureFromItsCorners()
{
    Case c = benchCase("L Europe");
    c.drawing.lostTop = 0;
    c.drawing.height = 1200;
    c.drawing.lostBottom = 500;
    const TestChart chart = drawTestChart(c.drawing, m_coast);
    ChartDrawing whole = c.drawing;
    whole.lostBottom = 0;
    const TestChart full = drawTestChart(whole, m_coast);
    ChartCorners corners;
    QVERIFY(full.truth.pictureCorners(&corners));
    TagMap tags{{tag::Corners, formatCorners(corners)},
                {tag::Projection, QStringLiteral("L")},
                {tag::Incomplete, QStringLiteral("yes")},
                {tag::Ioc, QStringLiteral("576")}};
    const AutoPlacement r =
        placeAutomatically(greyOf(chart.picture), m_coast, hintFromTags(tags, chart.picture.width()));
    QVERIFY2(r.placed, qPrintable(r.note));
    QCOMPARE(r.searches, 1); // the corners' own search was enough
    const std::vector<double> err = errorsKm(chart.truth, r.georef);
    QVERIFY2(percentile(err, 0.9) < 15, qPrintable(QString::number(percentile(err, 0.9))));
}

// What the pipeline writes: nothing for a picture its corners already place, else the
// placement, which the tags then give back exactly; a hand fix still comes first.
void TestAutoPlacement::tagsForThePipeline()
{
    const Case c = benchCase("PN Canada east");
    const TestChart chart = drawTestChart(c.drawing, m_coast);
    ChartCorners corners;
    QVERIFY(chart.truth.pictureCorners(&corners));
    const GreyPicture grey = greyOf(chart.picture);
    TagMap fitting{{tag::Corners, formatCorners(corners)}, {tag::Projection, QStringLiteral("M")}};
    // Corners read as Mercator do not fit a polar chart: placed from its coastlines instead.
    const TagMap change = automaticPlacementTags(grey, fitting, m_coast, c.station);
    QCOMPARE(change.value(tag::Placement), QStringLiteral("auto"));
    QVERIFY(change.value(tag::PlacementScore).toDouble() >= AutoPlacement::MinScore);
    TagMap tags = fitting;
    for (auto it = change.begin(); it != change.end(); ++it)
        tags.insert(it.key(), it.value());
    const Placement p = placeFromTags(tags, grey.width, grey.height);
    QVERIFY(p.automatic);
    QVERIFY2(p.georef.fits(), qPrintable(p.note));
    QCOMPARE(p.georef.projection(), ChartProjection::PolarStereographic);
    QVERIFY(percentile(errorsKm(chart.truth, p.georef), 0.9) < 15);
    QVERIFY2(p.note.contains(QLatin1String("automatically")), qPrintable(p.note));
    // Already placed: nothing more to do.
    QVERIFY(automaticPlacementTags(grey, tags, m_coast, c.station).isEmpty());
    // A hand fix goes before the automatic placement.
    std::vector<GridPoint> clicked;
    for (const LonLat q : {LonLat{-70, 50}, LonLat{-50, 50}, LonLat{-60, 45}}) {
        double x, y;
        QVERIFY(chart.truth.toPicture(q, &x, &y));
        clicked.push_back({x, y, q});
    }
    tags.insert(tag::GridPoints, formatGridPoints(clicked));
    tags.insert(tag::Projection, QStringLiteral("P"));
    QVERIFY(placeFromTags(tags, grey.width, grey.height).manual);
}

// A stop (the service shutting down) ends the work at once: not placed, and not asked again
// and again.
void TestAutoPlacement::stopsWhenAsked()
{
    const TestChart chart = drawTestChart(benchCase("PN North Sea").drawing, m_coast);
    int asked = 0;
    const AutoPlacement r = placeAutomatically(greyOf(chart.picture), m_coast, {}, [&asked] { return ++asked > 3; });
    QVERIFY(!r.placed);
    QVERIFY2(asked >= 4 && asked <= 8, qPrintable(QString::number(asked)));
}

// What every receiving program does after a save: the charts are placed one after the other off
// the caller's thread, by the station's position from the schedule; a chart its corners place
// and a picture that cannot be read are said so and left as they are; going away ends a search
// at once.
void TestAutoPlacement::placerPlacesWhatIsSaved()
{
    QTemporaryDir dir;
    const Case c = sentWhole("PN Europe and Atlantic", 1200); // its corners place it exactly
    const TestChart chart = drawTestChart(c.drawing, m_coast);
    orvane::FaxPictureInfo info;
    info.station = QStringLiteral("hamburg"); // by the station-name rule
    info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(3, 0), Qt::UTC);
    QString unplaced, cornered, error;
    QVERIFY(orvane::saveNewFaxPicture(dir.path(), chart.picture, info, &unplaced, &error));
    ChartCorners corners;
    QVERIFY(chart.truth.pictureCorners(&corners));
    info.corners = formatCorners(corners);
    info.projection = QStringLiteral("P");
    info.startUtc = info.startUtc.addSecs(3600);
    QVERIFY(orvane::saveNewFaxPicture(dir.path(), chart.picture, info, &cornered, &error));
    const QString missing = dir.filePath(QStringLiteral("gone.png"));

    auto schedule = std::make_shared<orvane::Schedule>();
    orvane::ScheduleStation hamburg;
    hamburg.name = QStringLiteral("HAMBURG/PINNEBERG");
    hamburg.position = {c.station.lon * 60, -c.station.lat * 60}; // minutes, south positive
    schedule->stations << hamburg;
    std::mutex lock;
    QMap<QString, SavedPlacement> done;
    const QThread *caller = QThread::currentThread();
    bool offTheCaller = true;
    {
        ChartPlacer placer([this] { return m_coast; }, [schedule] { return schedule; },
                           [&](const QString &path, const SavedPlacement &placed) {
                               const std::lock_guard<std::mutex> guard(lock);
                               done.insert(path, placed);
                               offTheCaller = offTheCaller && QThread::currentThread() != caller;
                           });
        for (const QString &path : {unplaced, cornered, missing})
            placer.placeLater(path);
        placer.waitForDone();
    }
    QCOMPARE(done.size(), 3);
    QVERIFY(offTheCaller);
    const SavedPlacement &a = done[unplaced];
    QVERIFY2(a.written && a.result.placed, qPrintable(a.result.note + a.error));
    QVERIFY(a.nearKnown); // from the station, not the whole world
    const auto tagsOf = [](const QString &path) {
        orvane::TagMap tags;
        QString error;
        return orvane::readPngText(path, &tags, &error) ? tags : orvane::TagMap{{QStringLiteral("unread"), error}};
    };
    const orvane::TagMap tags = tagsOf(unplaced);
    QCOMPARE(tags.value(tag::Placement), QStringLiteral("auto"));
    const Placement p = placeFromTags(tags, chart.picture.width(), chart.picture.height());
    QVERIFY(p.automatic && p.georef.fits());
    QVERIFY(percentile(errorsKm(chart.truth, p.georef), 0.9) < 15);
    // Its corners fit: nothing searched, nothing written.
    QVERIFY(!done[cornered].searched && done[cornered].error.isEmpty());
    QCOMPARE(tagsOf(cornered).value(tag::Placement, QStringLiteral("none written")), QStringLiteral("none written"));
    QVERIFY(!done[missing].searched && !done[missing].error.isEmpty());

    // Going away while a chart is being placed: the search ends, nothing is written.
    QVERIFY(orvane::saveNewFaxPicture(dir.path(), chart.picture, orvane::FaxPictureInfo{}, &unplaced, &error));
    QSemaphore begun;
    {
        ChartPlacer placer(
            [&] {
                begun.release();
                QThread::msleep(200); // the placer is asked to go meanwhile
                return m_coast;
            },
            {});
        placer.placeLater(unplaced);
        begun.acquire();
    }
    QCOMPARE(tagsOf(unplaced).value(tag::Placement, QStringLiteral("none written")), QStringLiteral("none written"));
}

QTEST_MAIN(TestAutoPlacement)
#include "TestAutoPlacement.moc"
