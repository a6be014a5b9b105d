// Placing a received chart: the fit to its corners in each projection, the residual when the
// corners do not fit, the manual fix from clicked grid points (at most as many as a hand
// clicks), and the place tags in the PNG, an automatic placement no chart can have left aside,
// and the schedule's corners written as a placement's are.
#include "AreaCorners.h"
#include "ChartGeoref.h"
#include "ChartTags.h"
#include "GeoChartFixtures.h"
#include "MapChartLayer.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace orvane::geo;
using geofixture::chartAround;

Q_DECLARE_METATYPE(orvane::geo::ChartProjection)

namespace {

// Largest distance in pixels between where two placements put the same positions, over a
// 9 x 9 grid of the first one's picture.
double largestDisagreement(const ChartGeoref &a, const ChartGeoref &b)
{
    double worst = 0;
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            LonLat p;
            double x, y;
            if (!a.toLonLat(a.width() * i / 8.0, a.height() * j / 8.0, &p) || !b.toPicture(p, &x, &y))
                return 1e9;
            worst = std::max(worst, std::hypot(x - a.width() * i / 8.0, y - a.height() * j / 8.0));
        }
    return worst;
}

ChartCorners cornersOf(const ChartGeoref &g)
{
    ChartCorners c;
    g.pictureCorners(&c);
    return c;
}

} // namespace

class TestChartGeoref : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fitsExactCorners_data();
    void fitsExactCorners();
    void reportsCornersThatDoNotFit_data();
    void reportsCornersThatDoNotFit();
    void manualFix_data();
    void manualFix();
    void manualFixReportsAMisclick();
    void tagsSurviveARestart();
    void placementNotes_data();
    void placementNotes();
    void damagedPicturesAreLeftAlone();
    void shortPictureNotStretched_data();
    void shortPictureNotStretched();
    void mercatorEndsAt85Degrees();
    void boundCoversTheInside_data();
    void boundCoversTheInside();
    void boundOfManyPointsCoversTheInside();
    void mercatorWiderThanHalfATurn();
    void letterWithoutCorners();
    void scheduleCornersReadBack_data();
    void scheduleCornersReadBack();
};

void TestChartGeoref::fitsExactCorners_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("metresPerPixel");
    QTest::addRow("Mercator, North Atlantic") << ChartProjection::Mercator << -30.0 << 45.0 << 4600.0;
    QTest::addRow("Mercator, across the date line") << ChartProjection::Mercator << 178.0 << 10.0 << 3000.0;
    QTest::addRow("polar, north") << ChartProjection::PolarStereographic << -40.0 << 60.0 << 4000.0;
    QTest::addRow("polar, south") << ChartProjection::PolarStereographic << 140.0 << -55.0 << 4000.0;
    QTest::addRow("Lambert, north") << ChartProjection::Lambert << 135.0 << 35.0 << 5000.0;
    QTest::addRow("Lambert, south, across the date line") << ChartProjection::Lambert << -175.0 << -35.0 << 3500.0;
}

void TestChartGeoref::fitsExactCorners()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, metresPerPixel);
    const ChartGeoref truth = chartAround(projection, {lon, lat}, metresPerPixel);
    QVERIFY(truth.isValid());
    const ChartGeoref fit = ChartGeoref::fromCorners(truth.width(), truth.height(), cornersOf(truth), projection);
    QVERIFY2(fit.isValid(), fit.error().c_str());
    QVERIFY2(fit.residual() < 0.05, qPrintable(QString::number(fit.residual())));
    QVERIFY(fit.fits());
    // The central meridian is found (it turns the picture for the conic and polar charts).
    if (projection != ChartProjection::Mercator) {
        double d = std::fmod(std::fabs(fit.centralMeridian() - lon), 360.0);
        QVERIFY2(std::min(d, 360 - d) < 0.01, qPrintable(QString::number(fit.centralMeridian())));
        QCOMPARE(fit.southern(), lat < 0);
    }
    QVERIFY(largestDisagreement(truth, fit) < 0.1);
}

void TestChartGeoref::reportsCornersThatDoNotFit_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<QString>("corners");
    // A latitude-longitude rectangle cannot be a Lambert chart: its parallels are arcs.
    QTest::addRow("Lambert with straight parallels")
        << ChartProjection::Lambert << "NW -10,90 NE -10,170 SE -50,170 SW -50,90";
    // A Mercator chart is a rectangle in latitude and longitude; this one leans.
    QTest::addRow("Mercator, leaning") << ChartProjection::Mercator << "NW 60,-60 NE 64,0 SE 20,0 SW 20,-60";
    // North-west and north-east swapped.
    QTest::addRow("polar, corners swapped")
        << ChartProjection::PolarStereographic << "NW 55,20 NE 55,-60 SE 30,-20 SW 30,-40";
}

void TestChartGeoref::reportsCornersThatDoNotFit()
{
    QFETCH(ChartProjection, projection);
    QFETCH(QString, corners);
    const auto c = parseCorners(corners);
    QVERIFY(c);
    const ChartGeoref fit = ChartGeoref::fromCorners(1810, 1200, *c, projection);
    QVERIFY(!fit.fits());
    if (fit.isValid())
        QVERIFY2(fit.residual() > ChartGeoref::FitTolerance, qPrintable(QString::number(fit.residual())));
    TagMap tags{{tag::Corners, corners}, {tag::Projection, QString(QChar::fromLatin1(projectionLetter(projection)))}};
    const Placement p = placeFromTags(tags, 1810, 1200);
    QVERIFY2(p.note.contains(QLatin1String("do not fit")) || p.note.contains(QLatin1String("Cannot be placed")),
             qPrintable(p.note));
}

void TestChartGeoref::manualFix_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<int>("points");
    QTest::addRow("Mercator, two points") << ChartProjection::Mercator << -30.0 << 45.0 << 2;
    QTest::addRow("Mercator, four points") << ChartProjection::Mercator << -30.0 << 45.0 << 4;
    QTest::addRow("Lambert, four points") << ChartProjection::Lambert << 135.0 << 35.0 << 4;
    QTest::addRow("polar, four points") << ChartProjection::PolarStereographic << -40.0 << 60.0 << 4;
}

// The entry's corners are wrong by a few degrees; the user clicks grid intersections (to the
// nearest pixel) and types their positions, and the fix places the chart where it belongs.
void TestChartGeoref::manualFix()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(int, points);
    const ChartGeoref truth = chartAround(projection, {lon, lat}, 4000);
    ChartCorners wrong = cornersOf(truth);
    for (LonLat &p : wrong.corner)
        p = {p.lon + 3, p.lat - 2};
    const ChartGeoref fromWrong = ChartGeoref::fromCorners(truth.width(), truth.height(), wrong, projection);
    QVERIFY(largestDisagreement(truth, fromWrong) > 20);

    const LonLat grid[4] = {{lon - 10, lat + 5}, {lon + 10, lat - 5}, {lon + 10, lat + 5}, {lon - 10, lat - 5}};
    std::vector<GridPoint> clicked;
    for (int k = 0; k < points; ++k) {
        double x, y;
        QVERIFY(truth.toPicture(grid[k], &x, &y));
        clicked.push_back({std::round(x), std::round(y), grid[k]});
    }
    const ChartGeoref fixed = ChartGeoref::fromGridPoints(truth.width(), truth.height(), clicked, projection, &wrong);
    QVERIFY2(fixed.isValid(), fixed.error().c_str());
    QVERIFY(fixed.fromGrid());
    QVERIFY2(fixed.fits(), qPrintable(QString::number(fixed.residual())));
    const double off = largestDisagreement(truth, fixed);
    QVERIFY2(off < 3, qPrintable(QString::number(off)));
}

void TestChartGeoref::manualFixReportsAMisclick()
{
    const ChartGeoref truth = chartAround(ChartProjection::Mercator, {-30, 45}, 4000);
    std::vector<GridPoint> clicked;
    for (const LonLat p : {LonLat{-40, 50}, LonLat{-20, 40}, LonLat{-20, 50}, LonLat{-40, 40}}) {
        double x, y;
        truth.toPicture(p, &x, &y);
        clicked.push_back({x, y, p});
    }
    clicked[2].x += 30; // the wrong intersection
    const ChartGeoref fixed =
        ChartGeoref::fromGridPoints(truth.width(), truth.height(), clicked, ChartProjection::Mercator);
    QVERIFY(fixed.isValid());
    QVERIFY(!fixed.fits());
    QVERIFY(fixed.residual() > 10);
    // One point alone is no fix, and more than a hand clicks is none either.
    QVERIFY(!ChartGeoref::fromGridPoints(1810, 1200, {clicked[0]}, ChartProjection::Mercator).isValid());
    std::vector<GridPoint> many(ChartGeoref::MaxGridPoints + 1, clicked[0]);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = clicked[i % 4];
    const ChartGeoref tooMany = ChartGeoref::fromGridPoints(1810, 1200, many, ChartProjection::PolarStereographic);
    QVERIFY(!tooMany.isValid());
    QCOMPARE(QString::fromStdString(tooMany.error()), QStringLiteral("more than 200 points"));
}

void TestChartGeoref::tagsSurviveARestart()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("20261215T1030Z_BOSTON_SURFACE.png"));
    const ChartGeoref truth = chartAround(ChartProjection::Lambert, {135, 35}, 4000);
    QImage picture(truth.width(), truth.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height(); ++y)
        std::memset(picture.scanLine(y), y % 256, picture.width());
    ChartCorners wrong = cornersOf(truth);
    wrong.corner[1].lat += 4;
    picture.setText(tag::Corners, formatCorners(wrong));
    picture.setText(tag::Projection, QStringLiteral("L"));
    const QString contents = QStringLiteral("SURFACE ANALYSIS, A LONG CONTENTS LINE THAT IS STORED COMPRESSED");
    picture.setText(QStringLiteral("Contents"), contents);
    QVERIFY(picture.save(path));

    QVERIFY(!placePicture(path).georef.fits());
    std::vector<GridPoint> clicked;
    for (const LonLat p : {LonLat{125, 30}, LonLat{145, 40}, LonLat{145, 30}, LonLat{125, 40}}) {
        double x, y;
        truth.toPicture(p, &x, &y);
        clicked.push_back({x, y, p});
    }
    QString error;
    QVERIFY2(saveGridPoints(path, clicked, &error), qPrintable(error));

    // As after a restart: everything read afresh from the file.
    TagMap tags;
    QVERIFY(readPngText(path, &tags));
    QCOMPARE(tags.value(QStringLiteral("Contents")), contents);
    QCOMPARE(tags.value(tag::Projection), QStringLiteral("L"));
    QImage again;
    const Placement placed = placePicture(path, &again);
    QVERIFY(placed.manual);
    QVERIFY2(placed.georef.fits(), qPrintable(placed.note));
    QVERIFY(largestDisagreement(truth, placed.georef) < 1);
    QCOMPARE(again, picture.convertToFormat(QImage::Format_Grayscale8)); // the pixels untouched

    // Clearing the fix goes back to the corners.
    QVERIFY(saveGridPoints(path, {}, &error));
    tags.clear();
    QVERIFY(readPngText(path, &tags));
    QVERIFY(!tags.contains(tag::GridPoints));
    QVERIFY(!placePicture(path).manual);
}

void TestChartGeoref::placementNotes_data()
{
    QTest::addColumn<QString>("corners");
    QTest::addColumn<QString>("projection");
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QString>("fit"); // an automatic placement's PlacementFit; empty: none
    QTest::addColumn<bool>("placed");
    QTest::addColumn<QString>("says");
    const QString corners = QStringLiteral("NW 60,-60 NE 60,0 SE 20,0 SW 20,-60");
    QTest::addRow("no corners") << ""
                                << "M"
                                << ""
                                << "" << false << "cannot be placed";
    QTest::addRow("no projection letter") << corners << ""
                                          << ""
                                          << "" << true << "taken as Mercator";
    QTest::addRow("Mercator corners") << corners << "M"
                                      << ""
                                      << "" << true << "from its corners, Mercator.";
    QTest::addRow("a malformed fix is not half used") << corners << "M"
                                                      << "10 10 -60 60; 20 x 0 20"
                                                      << "" << true << "from its corners";
    QTest::addRow("corners out of range") << "NW 95,-60 NE 60,0 SE 20,0 SW 20,-60"
                                          << "M"
                                          << ""
                                          << "" << false << "cannot be placed";
    // A hand fix has at most 200 points: more would cost minutes at each look at the picture.
    const auto points = [](int n) {
        QStringList p;
        for (int i = 0; i < n; ++i)
            p << QStringLiteral("%1 %2 %3 %4")
                     .arg(10 + i % 180 * 10)
                     .arg(10 + i / 180 * 10)
                     .arg(-60 + i % 180 * 0.33)
                     .arg(60 - i / 180 * 0.2);
        return p.join(QStringLiteral("; "));
    };
    QTest::addRow("more grid points than a hand clicks")
        << corners << "M" << points(201) << "" << true << "from its corners, Mercator. Its grid points are left aside";
    QTest::addRow("a tag of grid points the size of the cap")
        << corners << "M" << points(28000) << "" << true << "Its grid points are left aside";
    // An automatic placement no chart can have is left aside, not drawn on a point or the earth.
    const QString fit = QStringLiteral("projection=M south=0 lon0=-30 earth=wgs84 sx=%1 sy=%1 tx=905 ty=2300 shear=0");
    QTest::addRow("automatic, as a chart can be")
        << corners << "M"
        << "" << fit.arg(0.0003) << true << "automatically from its coastlines";
    QTest::addRow("automatic on one point")
        << corners << "M"
        << "" << fit.arg(1e300) << true
        << "from its corners, Mercator. Its automatic placement (PlacementFit) is out of range";
    QTest::addRow("automatic over all the earth") << corners << "M"
                                                  << "" << fit.arg(1e-300) << true << "left aside";
    QTest::addRow("automatic, pixels ten times taller")
        << corners << "M"
        << ""
        << QStringLiteral("projection=M south=0 lon0=-30 earth=wgs84 sx=0.0003 sy=0.003 tx=905 "
                          "ty=2300 shear=0")
        << true << "left aside";
    QTest::addRow("automatic out of range, no corners")
        << ""
        << "M"
        << "" << fit.arg(1e-300) << false << "cannot be placed on the map. Its automatic placement";
}

void TestChartGeoref::placementNotes()
{
    QFETCH(QString, corners);
    QFETCH(QString, projection);
    QFETCH(QString, grid);
    QFETCH(QString, fit);
    QFETCH(bool, placed);
    QFETCH(QString, says);
    TagMap tags;
    if (!corners.isEmpty())
        tags.insert(tag::Corners, corners);
    tags.insert(tag::Projection, projection);
    if (!grid.isEmpty())
        tags.insert(tag::GridPoints, grid);
    if (!fit.isEmpty()) {
        tags.insert(tag::Placement, QStringLiteral("auto"));
        tags.insert(tag::PlacementScore, QStringLiteral("0.93"));
        tags.insert(tag::PlacementFit, fit);
    }
    // The height at which these Mercator corners give square pixels.
    const Placement p = placeFromTags(tags, 1810, 1654);
    QCOMPARE(p.georef.isValid(), placed);
    QVERIFY2(p.note.contains(says), qPrintable(p.note));
}

void TestChartGeoref::damagedPicturesAreLeftAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cut.png"));
    QImage picture(64, 64, QImage::Format_Grayscale8);
    picture.fill(200);
    QVERIFY(picture.save(path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();
    f.resize(whole.size() - 20); // IEND and part of the data gone
    f.close();
    QVERIFY(!saveGridPoints(path, {{1, 1, {0, 0}}, {9, 9, {1, 1}}}));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), whole.left(whole.size() - 20));
    f.close();

    const QString text = dir.filePath(QStringLiteral("notes.png"));
    QFile t(text);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("not a picture");
    t.close();
    TagMap tags;
    QVERIFY(!readPngText(text, &tags));
    QVERIFY(!placePicture(text).georef.isValid());
}

void TestChartGeoref::shortPictureNotStretched_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<bool>("tagged");
    QTest::addRow("Mercator, tagged incomplete") << ChartProjection::Mercator << -30.0 << 45.0 << true;
    QTest::addRow("polar, tagged incomplete") << ChartProjection::PolarStereographic << -40.0 << 60.0 << true;
    QTest::addRow("Lambert, cut short untagged") << ChartProjection::Lambert << 135.0 << 35.0 << false;
    QTest::addRow("polar, cut short untagged") << ChartProjection::PolarStereographic << 140.0 << -55.0 << false;
}

// A reception that ended early holds the chart's top 60 %. Its corners are the whole chart's:
// the picture is placed with square pixels from its top corners, where it belongs, never
// stretched to the bottom corners (which put it about a thousand kilometres off). Without the
// Incomplete tag the placement is the same but reported as not fitting.
void TestChartGeoref::shortPictureNotStretched()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(bool, tagged);
    const ChartGeoref whole = chartAround(projection, {lon, lat}, 4000);
    const ChartGeoref cut = ChartGeoref::fromParams(whole.width(), 720, whole.params());
    const ChartCorners corners = cornersOf(whole);
    const ChartGeoref stretched = ChartGeoref::fromGridPoints(1810, 720,
                                                              {{0, 0, corners.corner[0]},
                                                               {1810, 0, corners.corner[1]},
                                                               {1810, 720, corners.corner[2]},
                                                               {0, 720, corners.corner[3]}},
                                                              projection);
    QVERIFY(largestDisagreement(cut, stretched) > 200);

    PictureFacts facts;
    facts.incomplete = tagged;
    facts.pixelAspect = 1810 / (M_PI * 576);
    const ChartGeoref placed = ChartGeoref::fromCorners(1810, 720, corners, projection, facts);
    QVERIFY2(placed.isValid(), placed.error().c_str());
    QVERIFY2(largestDisagreement(cut, placed) < 1.5, qPrintable(QString::number(largestDisagreement(cut, placed))));
    QCOMPARE(placed.fits(), tagged);
    QCOMPARE(placed.squashed(), !tagged);
    TagMap tags{{tag::Corners, formatCorners(corners)},
                {tag::Projection, QString(QChar::fromLatin1(projectionLetter(projection)))},
                {tag::Ioc, QStringLiteral("576")}};
    if (tagged)
        tags.insert(tag::Incomplete, QStringLiteral("yes"));
    const Placement p = placeFromTags(tags, 1810, 720);
    QVERIFY2(p.note.contains(tagged ? QLatin1String("incomplete") : QLatin1String("60 % of the height")),
             qPrintable(p.note));
}

// Mercator runs off to infinity towards the poles: corners at 90 degrees are refused, not
// placed thousands of kilometres off.
void TestChartGeoref::mercatorEndsAt85Degrees()
{
    const auto corners = parseCorners(QStringLiteral("NW 90,-60 NE 90,0 SE 20,0 SW 20,-60"));
    QVERIFY(corners);
    const ChartGeoref g = ChartGeoref::fromCorners(1810, 1200, *corners, ChartProjection::Mercator);
    QVERIFY(!g.isValid());
    QVERIFY2(QString::fromStdString(g.error()).contains(QLatin1String("85 degrees")), g.error().c_str());
    // The same corners are fine for a polar chart.
    QVERIFY(ChartGeoref::fromCorners(1810, 1200, *corners, ChartProjection::PolarStereographic).isValid());
}

void TestChartGeoref::boundCoversTheInside_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("roundTo");
    QTest::addRow("polar, corners to half a degree") << ChartProjection::PolarStereographic << -31.3 << 55.2 << 0.5;
    QTest::addRow("Lambert, corners to half a degree") << ChartProjection::Lambert << 133.3 << 35.7 << 0.5;
    QTest::addRow("Mercator, whole degrees") << ChartProjection::Mercator << -30.3 << 44.6 << 1.0;
    QTest::addRow("polar, exact corners") << ChartProjection::PolarStereographic << -40.0 << 60.0 << 0.0;
}

// Rounded corners can fit within a few pixels at the corners and still be further off inside:
// the bound covers what happens inside the picture, and "fits" follows the bound.
void TestChartGeoref::boundCoversTheInside()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, roundTo);
    const ChartGeoref truth = chartAround(projection, {lon, lat}, 2500);
    ChartCorners corners = cornersOf(truth);
    if (roundTo > 0)
        for (LonLat &c : corners.corner)
            c = {std::round(c.lon / roundTo) * roundTo, std::round(c.lat / roundTo) * roundTo};
    const ChartGeoref fit = ChartGeoref::fromCorners(truth.width(), truth.height(), corners, projection);
    QVERIFY(fit.isValid());
    const double inside = largestDisagreement(truth, fit);
    const QString figures = QStringLiteral("residual %1 px, bound %2 px, truly off by %3 px")
                                .arg(fit.residual())
                                .arg(fit.errorBound())
                                .arg(inside);
    QVERIFY2(fit.errorBound() >= fit.residual(), qPrintable(figures));
    // Rounded Mercator corners stay a rectangle: only the picture's height against them can
    // tell (squashed), not how far off the inside is.
    if (projection != ChartProjection::Mercator)
        QVERIFY2(fit.errorBound() >= 0.8 * inside, qPrintable(figures));
    QVERIFY2(fit.fits() == (inside <= ChartGeoref::FitTolerance), qPrintable(figures));
}

// A Mercator chart may span more than half the earth: its corners run east from the west ones,
// not the short way round (which would read as a mirrored picture).
// Of a fix with many points only some are left out in turn (each costs a fit): the bound still
// covers how far the fit is off inside the picture.
void TestChartGeoref::boundOfManyPointsCoversTheInside()
{
    const ChartGeoref truth = chartAround(ChartProjection::PolarStereographic, {-31.3, 55.2}, 2500);
    std::vector<GridPoint> clicked;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 6; ++j) {
            const LonLat p{-45.0 + 3.0 * i, 48.0 + 2.5 * j};
            double x, y;
            if (truth.toPicture(p, &x, &y) && x > 0 && y > 0 && x < truth.width() && y < truth.height())
                clicked.push_back({std::round(x + 2.0 * std::sin(i * 7.0 + j)),
                                   std::round(y + 2.0 * std::cos(i * 3.0 + j * 5.0)), p});
        }
    QVERIFY(clicked.size() > 30);
    const ChartGeoref fixed =
        ChartGeoref::fromGridPoints(truth.width(), truth.height(), clicked, ChartProjection::PolarStereographic);
    QVERIFY2(fixed.isValid(), fixed.error().c_str());
    const double off = largestDisagreement(fixed, truth);
    QVERIFY2(std::isfinite(fixed.errorBound()) && fixed.errorBound() >= off,
             qPrintable(QStringLiteral("bound %1 px, off by %2 px").arg(fixed.errorBound()).arg(off)));
}

void TestChartGeoref::mercatorWiderThanHalfATurn()
{
    const ChartGeoref truth = chartAround(ChartProjection::Mercator, {-170, 20}, 13000);
    const ChartCorners corners = cornersOf(truth);
    double span = std::fmod(corners.corner[1].lon - corners.corner[0].lon + 720, 360);
    QVERIFY2(span > 200, qPrintable(QString::number(span)));
    const ChartGeoref fit = ChartGeoref::fromCorners(truth.width(), truth.height(), corners, ChartProjection::Mercator);
    QVERIFY2(fit.fits(), fit.error().c_str());
    QVERIFY(largestDisagreement(truth, fit) < 1);
    // Two points more than half a turn apart cannot tell which way round: said plainly.
    const ChartGeoref twoPoints =
        ChartGeoref::fromGridPoints(1810, 1200, {{100, 600, {-100, 10}}, {1700, 600, {150, 10}}, {900, 100, {25, 40}}},
                                    ChartProjection::Mercator);
    QVERIFY(!twoPoints.isValid());
    QVERIFY2(QString::fromStdString(twoPoints.error()).contains(QLatin1String("180 degrees")),
             twoPoints.error().c_str());
}

// The projection letter of a picture without corners counts for its hand fix: a polar chart
// fixed by three points lands where it belongs, not about 600 km off as a Mercator one.
void TestChartGeoref::letterWithoutCorners()
{
    const ChartGeoref truth = chartAround(ChartProjection::PolarStereographic, {-20, 58}, 5000);
    std::vector<GridPoint> clicked;
    for (const LonLat p : {LonLat{-40, 50}, LonLat{0, 50}, LonLat{-20, 65}}) {
        double x, y;
        QVERIFY(truth.toPicture(p, &x, &y));
        clicked.push_back({std::round(x), std::round(y), p});
    }
    TagMap tags{{tag::GridPoints, formatGridPoints(clicked)}};
    const Placement asMercator = placeFromTags(tags, truth.width(), truth.height());
    QVERIFY(asMercator.georef.isValid());
    tags.insert(tag::Projection, QStringLiteral("P"));
    const Placement asPolar = placeFromTags(tags, truth.width(), truth.height());
    QVERIFY2(asPolar.georef.isValid(), qPrintable(asPolar.note));
    QVERIFY(largestDisagreement(truth, asPolar.georef) < 3);
    QVERIFY(largestDisagreement(truth, asMercator.georef) > 50);
}

void TestChartGeoref::scheduleCornersReadBack_data()
{
    // Corners 1..4 as the schedule gives them: whole minutes, east and south positive.
    QTest::addColumn<QList<int>>("lonLat");
    QTest::addColumn<QString>("text");
    QTest::addRow("whole degrees") << QList<int>{-3600, -3600, 600, -3600, 600, -1800, -3600, -1800}
                                   << "NW 60,-60 NE 60,10 SE 30,10 SW 30,-60";
    QTest::addRow("odd minutes")
        << QList<int>{-3601, -3301, 617, -3301, 617, -1799, -3601, -1799}
        << "NW 55.016667,-60.016667 NE 55.016667,10.283333 SE 29.983333,10.283333 SW 29.983333,-60.016667";
    QTest::addRow("south, across the date line") << QList<int>{9600, 600, -10200, 600, -10200, 3000, 9600, 3000}
                                                 << "NW -10,160 NE -10,-170 SE -50,-170 SW -50,160";
}

void TestChartGeoref::scheduleCornersReadBack()
{
    // The schedule's corners and a placement's corners are written by one rule, and the tag
    // gives the schedule's minutes back exactly.
    QFETCH(QList<int>, lonLat);
    QFETCH(QString, text);
    orvane::AreaCorners area;
    int lon[4], lat[4];
    for (int k = 0; k < 4; ++k) {
        area.lon[k] = lon[k] = lonLat[2 * k];
        area.lat[k] = lat[k] = lonLat[2 * k + 1];
    }
    QCOMPARE(orvane::chartCornersTag(area), text);
    QCOMPARE(formatCorners(cornersFromMinutes(lon, lat)), text);
    const std::optional<ChartCorners> back = parseCorners(text);
    QVERIFY(back);
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(int(std::lround(back->corner[k].lon * 60)), lon[k]);
        QCOMPARE(int(std::lround(-back->corner[k].lat * 60)), lat[k]);
    }
}

QTEST_GUILESS_MAIN(TestChartGeoref)
#include "TestChartGeoref.moc"
