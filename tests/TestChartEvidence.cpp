// What placement reads off a chart before it searches: the pole its printed meridians meet in,
// what kind of page it is (a map, text, a picture, several maps), and what earlier charts of the
// product taught (the memory beside the pictures).
#include "ChartLines.h"
#include "GeoChartFixtures.h"
#include "PageKind.h"
#include "PlacementCases.h"
#include "PlacementMemory.h"
#include "PoleSearch.h"
#include "SearchPlane.h"
#include "WorldCoastlines.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <random>

using namespace orvane::geo;
using namespace placementtest;

Q_DECLARE_METATYPE(orvane::geo::ChartProjection)
Q_DECLARE_METATYPE(orvane::geo::PageKind::Kind)

namespace {

GreyPicture greyOf(const QImage &image)
{
    return {image.constBits(), image.width(), image.height(), int(image.bytesPerLine())};
}

// A chart as a service draws it: coastlines, isobars, text boxes and a graticule every `step`.
ChartDrawing drawing(ChartProjection p, LonLat centre, double lon0, double km, double step)
{
    ChartDrawing d;
    d.name = "evidence";
    d.projection = p;
    d.centre = centre;
    d.lon0 = lon0;
    d.kmPerPixel = km;
    d.graticuleDegrees = step;
    d.seed = 7;
    return d;
}

} // namespace

class TestChartEvidence : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void planeGoesBothWays_data();
    void planeGoesBothWays();
    void polesOfAPrintedGraticule_data();
    void polesOfAPrintedGraticule();
    void pageKinds_data();
    void pageKinds();
    void memoryKeepsProducts();
    void memoryFileIsACache();
    void placementFitKeepsNewProjections();

private:
    Coastlines m_coast;
};

void TestChartEvidence::initTestCase()
{
    const geofixture::ShippedMap map = geofixture::shippedMap();
    QVERIFY(map.ok());
    m_coast = orvane::worldCoastlines(map.hdr, map.win, map.lin);
}

void TestChartEvidence::planeGoesBothWays_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<bool>("south");
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lat2");
    QTest::addRow("Mercator") << ChartProjection::Mercator << false << 30.0 << 60.0;
    QTest::addRow("polar north") << ChartProjection::PolarStereographic << false << 30.0 << 60.0;
    QTest::addRow("polar south") << ChartProjection::PolarStereographic << true << 30.0 << 60.0;
    QTest::addRow("equal-area north") << ChartProjection::AzimuthalEqualArea << false << 30.0 << 60.0;
    QTest::addRow("Lambert 30/60") << ChartProjection::Lambert << false << 30.0 << 60.0;
    QTest::addRow("Lambert 49/77 south") << ChartProjection::Lambert << true << 49.0 << 77.0;
    QTest::addRow("Lambert tangent 64") << ChartProjection::Lambert << false << 64.0 << 64.0;
}

// The search's closed-form planes agree with PROJ up to scale and shift (a chart fitted on one is
// right on the other), and come back where they went.
void TestChartEvidence::planeGoesBothWays()
{
    QFETCH(ChartProjection, projection);
    QFETCH(bool, south);
    QFETCH(double, lat1);
    QFETCH(double, lat2);
    const StandardParallels sp{lat1, lat2};
    const SearchPlane plane(projection, south, 20, sp);
    GeorefParams gp;
    gp.projection = projection;
    gp.southern = south;
    gp.lon0 = 20;
    gp.earth = EarthModel::Sphere;
    gp.scaleX = gp.scaleY = 1;
    gp.parallels = sp;
    const ChartGeoref proj = ChartGeoref::fromParams(1, 1, gp);
    QVERIFY(proj.isValid());
    const double s = south ? -1 : 1;
    // Plane and PROJ: the same map up to a scale and a shift, fitted on two points.
    double X0, Y0, X1, Y1, e0, n0, e1, n1;
    QVERIFY(plane.forward(20, s * 50, &X0, &Y0) && proj.project({20, s * 50}, &e0, &n0));
    QVERIFY(plane.forward(20, s * 30, &X1, &Y1) && proj.project({20, s * 30}, &e1, &n1));
    const double k = (n1 - n0) / (Y1 - Y0);
    for (const LonLat q : {LonLat{-10, 40}, LonLat{35, 65}, LonLat{60, 20}, LonLat{5, 75}}) {
        const LonLat p{q.lon, s * q.lat};
        double X, Y, e, n, lon, lat;
        QVERIFY(plane.forward(p.lon, p.lat, &X, &Y));
        QVERIFY(proj.project(p, &e, &n));
        QVERIFY2(std::fabs(k * X - e) < 1 && std::fabs(k * (Y - Y0) + n0 - n) < 1,
                 qPrintable(QStringLiteral("%1 %2 against %3 %4").arg(k * X).arg(k * (Y - Y0) + n0).arg(e).arg(n)));
        QVERIFY(plane.inverse(X, Y, &lon, &lat));
        QVERIFY(std::fabs(std::remainder(lon - p.lon, 360.0)) < 1e-7 && std::fabs(lat - p.lat) < 1e-7);
    }
}

void TestChartEvidence::polesOfAPrintedGraticule_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon0");
    QTest::addColumn<double>("km");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("cone"); // the meridians' step in the picture over the longitude step; 0: no pole
    using P = ChartProjection;
    QTest::addRow("polar north, every 10") << P::PolarStereographic << -10.0 << 55.0 << 10.0 << 6.0 << 10.0 << 1.0;
    QTest::addRow("polar south, every 5") << P::PolarStereographic << 140.0 << -45.0 << 150.0 << 5.0 << 5.0 << 1.0;
    QTest::addRow("Lambert 30/60, every 5") << P::Lambert << 10.0 << 50.0 << 10.0 << 3.0 << 5.0 << coneConstant({});
    QTest::addRow("Mercator: meridians parallel") << P::Mercator << -35.0 << 42.0 << 0.0 << 5.0 << 10.0 << 0.0;
}

// The meridians of a drawn chart meet where its pole (or cone's apex) lies in the picture, even
// above it, and their step tells the projection; a Mercator chart's meet nowhere.
void TestChartEvidence::polesOfAPrintedGraticule()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, lon0);
    QFETCH(double, km);
    QFETCH(double, step);
    QFETCH(double, cone);
    const TestChart chart = drawTestChart(drawing(projection, {lon, lat}, lon0, km, step), m_coast);
    const GreyPicture grey = greyOf(chart.picture);
    const LinePixels pixels(grey);
    const std::vector<StraightLine> lines =
        findStraightLines(pixels, 100, 0.12 * std::min(grey.width, grey.height), 12 * M_PI / 180);
    const std::vector<ChartPole> poles = findPoles(lines, grey.width, grey.height, 3);
    if (cone == 0) {
        // Whatever lines meet by chance have no comb of meridians behind them near a pole.
        for (const ChartPole &p : poles)
            QVERIFY2(p.meridians < 6, qPrintable(QString::number(p.meridians)));
        return;
    }
    QVERIFY(!poles.empty());
    double px, py;
    QVERIFY(chart.truth.toPicture({lon0, lat < 0 ? -90.0 : 90.0}, &px, &py));
    const ChartPole &pole = poles.front();
    const double off = std::hypot(pole.x - px, pole.y - py),
                 reach = std::hypot(px - grey.width / 2.0, py - grey.height / 2.0);
    QVERIFY2(off < 3 + 0.01 * reach,
             qPrintable(QStringLiteral("pole at %1 %2, truly %3 %4").arg(pole.x).arg(pole.y).arg(px).arg(py)));
    QVERIFY(pole.meridians >= 4);
    // The step between the meridians found: a whole number of longitude steps, times the cone.
    const double k = pole.spacing / (step * cone * M_PI / 180);
    QVERIFY2(std::fabs(k - std::round(k)) < 0.03 && std::round(k) >= 1,
             qPrintable(QString::number(pole.spacing * 180 / M_PI)));
}

void TestChartEvidence::pageKinds_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<PageKind::Kind>("kind");
    QTest::addColumn<int>("parts");
    QTest::addRow("a chart") << "chart" << PageKind::Kind::Map << 0;
    QTest::addRow("a bulletin") << "text" << PageKind::Kind::Text << 0;
    QTest::addRow("a test chart's photograph") << "photo" << PageKind::Kind::Picture << 0;
    QTest::addRow("noise") << "noise" << PageKind::Kind::Map << 0;
    QTest::addRow("two maps, one above the other") << "two" << PageKind::Kind::Map << 2;
    QTest::addRow("four maps") << "four" << PageKind::Kind::Map << 4;
}

// Text and pictures are told from maps before any search, and the rules between maps give a
// page's parts.
void TestChartEvidence::pageKinds()
{
    QFETCH(QString, page);
    QFETCH(PageKind::Kind, kind);
    QFETCH(int, parts);
    const int W = 1810, H = 1300;
    QImage picture(W, H, QImage::Format_Grayscale8);
    picture.fill(255);
    const ChartDrawing d = drawing(ChartProjection::PolarStereographic, {-10, 55}, 10, 6, 10);
    if (page == QLatin1String("chart")) {
        picture = drawTestChart(d, m_coast).picture;
    } else if (page == QLatin1String("text")) {
        QPainter p(&picture);
        QFont f(QStringLiteral("Liberation Mono"));
        f.setPixelSize(26);
        p.setFont(f);
        for (int row = 0; row < 30; ++row)
            p.drawText(60, 80 + row * 38,
                       QStringLiteral("FORECAST VALID %1/%2UTC MAX WIND %3 KT GUSTS %4 KT MOVING NW 12 KT")
                           .arg(24 + row % 3)
                           .arg(row % 24, 2, 10, QLatin1Char('0'))
                           .arg(40 + row)
                           .arg(60 + row));
    } else if (page == QLatin1String("photo")) {
        std::mt19937 rng(5);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                picture.scanLine(y)[x] = std::uint8_t(
                    std::clamp(80.0 + 100.0 * x / W + 40.0 * std::sin(y / 90.0) + int(rng() % 20), 0.0, 255.0));
    } else if (page == QLatin1String("noise")) {
        std::mt19937 rng(3);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                picture.scanLine(y)[x] = rng() % 4 ? 255 : 0;
    } else {
        // Maps drawn into the page's parts, each in its frame, the parts divided by rules.
        const bool four = page == QLatin1String("four");
        const int cols = four ? 2 : 1, rows = 2;
        QPainter p(&picture);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < cols; ++i) {
                ChartDrawing part = d;
                part.width = W / cols - 20;
                part.height = H / rows - 20;
                part.seed = unsigned(11 + 2 * j + i);
                p.drawImage(i * W / cols + 10, j * H / rows + 10, drawTestChart(part, m_coast).picture);
                p.setPen(QPen(Qt::black, 3));
                p.drawRect(i * W / cols + 8, j * H / rows + 8, W / cols - 16, H / rows - 16);
            }
        // The rules between the parts, across the page as a service draws them.
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(0, H / 2, W, H / 2);
        if (four)
            p.drawLine(W / 2, 0, W / 2, H);
    }
    picture = picture.convertToFormat(QImage::Format_Grayscale8);
    const PageKind k = pageKind(greyOf(picture));
    QVERIFY2(k.kind == kind, qPrintable(QStringLiteral("grey %1 letters %2 long %3 dark %4")
                                            .arg(k.greyShare)
                                            .arg(k.glyphShare)
                                            .arg(k.longShare)
                                            .arg(k.darkShare)));
    QCOMPARE(int(k.parts.size()), parts);
    if (kind != PageKind::Kind::Map)
        QVERIFY(k.why().contains(QLatin1String("Not a map")));
}

// The product first, then the station's others by their last use; a hand fix outlives the
// automatic placements of later charts; another width scales the placement, rows keep theirs.
void TestChartEvidence::memoryKeepsProducts()
{
    PlacementMemory m;
    const QDateTime t0(QDate(2026, 12, 15), QTime(6, 0), Qt::UTC);
    GeorefParams surface, waves, fixed;
    surface.projection = waves.projection = fixed.projection = ChartProjection::PolarStereographic;
    surface.scaleX = surface.scaleY = 2e-4, surface.offsetX = 1080, surface.offsetY = 1300;
    waves = surface, waves.offsetX = 1036;
    fixed = surface, fixed.offsetX = 1090;
    m.remember(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("SURFACE ANALYSIS"), 1810, 1300, surface, false, t0);
    m.remember(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("WAVES"), 1810, 1300, waves, false, t0.addSecs(60));
    m.remember(QStringLiteral("TOKYO"), QStringLiteral("WAVES"), 1810, 2300, waves, false, t0.addSecs(120));
    std::vector<GeorefParams> c =
        m.candidates(QStringLiteral("hamburg/pinneberg"), QStringLiteral("Surface  analysis"), 1810, 1400);
    QCOMPARE(int(c.size()), 2);
    QCOMPARE(c[0].offsetX, 1080.0);
    QCOMPARE(c[1].offsetX, 1036.0);
    // No contents: the most recently used first.
    c = m.candidates(QStringLiteral("HAMBURG/PINNEBERG"), QString(), 905, 700);
    QCOMPARE(c[0].offsetX, 1036.0 / 2);
    QCOMPARE(c[0].scaleX, 1e-4);
    QCOMPARE(c[0].scaleY, 2e-4);
    QVERIFY(m.candidates(QStringLiteral("BOSTON"), QString(), 1810, 1300).empty());
    // A hand fix is kept against a later automatic placement, and replaces an automatic one.
    m.remember(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("SURFACE ANALYSIS"), 1810, 1300, fixed, true,
               t0.addSecs(180));
    m.remember(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("SURFACE ANALYSIS"), 1810, 1300, surface, false,
               t0.addSecs(240));
    QCOMPARE(
        m.candidates(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("SURFACE ANALYSIS"), 1810, 1300)[0].offsetX,
        1090.0);
    // A station keeps its most recently used products only.
    for (int k = 0; k < PlacementMemory::PerStation + 3; ++k)
        m.remember(QStringLiteral("TOKYO"), QStringLiteral("CHART %1").arg(k), 1810, 2300, waves, false,
                   t0.addSecs(300 + k));
    QCOMPARE(int(m.candidates(QStringLiteral("TOKYO"), QString(), 1810, 2300).size()), PlacementMemory::PerStation);
}

// The file beside the pictures: read back as written, a damaged line costs that line, a link
// planted at its name is replaced and not written through, a missing or huge file is no memory.
void TestChartEvidence::memoryFileIsACache()
{
    QTemporaryDir dir;
    PlacementMemory m;
    GeorefParams p;
    p.projection = ChartProjection::Lambert;
    p.parallels = {49, 77};
    p.lon0 = -49.5;
    p.earth = EarthModel::Wgs84;
    p.scaleX = 3.9e-4, p.scaleY = 4.1e-4, p.offsetX = 500, p.offsetY = -1160, p.shear = 0.004;
    const QDateTime when(QDate(2026, 12, 16), QTime(15, 8), Qt::UTC);
    m.remember(QStringLiteral("HAMBURG/PINNEBERG"), QStringLiteral("ICE CONDITIONS\tNORTHWEST ATLANTIC"), 905, 1303, p,
               true, when);
    QString error;
    QVERIFY2(m.write(dir.path(), &error), qPrintable(error));
    const QString file = dir.filePath(PlacementMemory::fileName());
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::Append));
        f.write("TOKYO\tWAVES\t1810\t2300\tauto\tnot a time\t1\tprojection=P\n"); // damaged
        f.write("\xff\xfe garbage\n");
    }
    const PlacementMemory back = PlacementMemory::read(dir.path());
    QCOMPARE(int(back.entries().size()), 1);
    const PlacementMemory::Entry &e = back.entries().front();
    QCOMPARE(e.contents, QStringLiteral("ICE CONDITIONS NORTHWEST ATLANTIC"));
    QVERIFY(e.manual);
    QCOMPARE(e.used, when);
    QCOMPARE(e.params.parallels.lat2, 77.0);
    QCOMPARE(e.params.shear, 0.004);
    // A link at the memory's name: replaced by the file, its target left alone.
    const QString outside = dir.filePath(QStringLiteral("outside.txt"));
    {
        QFile f(outside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::link(outside, file));
    QVERIFY(back.write(dir.path(), &error));
    QVERIFY(!QFileInfo(file).isSymLink());
    QFile kept(outside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep"));
    // No file: an empty memory.
    QVERIFY(PlacementMemory::read(dir.filePath(QStringLiteral("gone"))).entries().empty());
}

// The new projections and a conic's own parallels survive the tag; older tags read as before,
// and parallels on a chart that has none, or out of range, make the tag unreadable.
void TestChartEvidence::placementFitKeepsNewProjections()
{
    GeorefParams a;
    a.projection = ChartProjection::AzimuthalEqualArea;
    a.lon0 = 0;
    a.earth = EarthModel::Sphere;
    a.scaleX = 8.5e-5, a.scaleY = 8.6e-5, a.offsetX = 703, a.offsetY = 728;
    const std::optional<GeorefParams> backA = parseGeorefParams(formatGeorefParams(a));
    QVERIFY(backA && backA->projection == ChartProjection::AzimuthalEqualArea);
    GeorefParams l = a;
    l.projection = ChartProjection::Lambert;
    l.parallels = {49, 77};
    const QString text = formatGeorefParams(l);
    QVERIFY(text.contains(QLatin1String("lat1=49 lat2=77")));
    QCOMPARE(parseGeorefParams(text)->parallels.lat1, 49.0);
    l.parallels = {};
    QVERIFY(!formatGeorefParams(l).contains(QLatin1String("lat1"))); // as older programs wrote it
    const QString old =
        QStringLiteral("projection=L south=0 lon0=10 earth=wgs84 sx=0.0002 sy=0.0002 tx=905 ty=1400 shear=0");
    QCOMPARE(parseGeorefParams(old)->parallels.lat2, 60.0);
    QVERIFY(!parseGeorefParams(old + QStringLiteral(" lat1=10 lat2=95")));
    QVERIFY(
        !parseGeorefParams(QStringLiteral("projection=P south=0 lon0=10 earth=wgs84 sx=0.0002 sy=0.0002 tx=905 ty=1400 "
                                          "shear=0 lat1=30 lat2=60")));
}

QTEST_MAIN(TestChartEvidence)
#include "TestChartEvidence.moc"
