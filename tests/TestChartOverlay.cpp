// A chart drawn by our own map code in its projection, placed from its corners and warped onto
// the map, lies on the map's own coastlines; a wrong projection or a flipped axis does not.
#include "GeoChartFixtures.h"
#include "GeoReceivedChart.h"
#include "MapChartLayer.h"
#include "MapRender.h"

#include <QTest>

using namespace orvane::geo;
using namespace geofixture;

Q_DECLARE_METATYPE(orvane::geo::ChartProjection)

class TestChartOverlay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void coastlinesMeet_data();
    void coastlinesMeet();
    void gridFollowsTheExactMapping_data();
    void gridFollowsTheExactMapping();
    void drawnBetweenLandAndOverlays();

private:
    ShippedMap m_map;
};

void TestChartOverlay::initTestCase()
{
    m_map = shippedMap();
    QVERIFY(m_map.ok());
}

void TestChartOverlay::coastlinesMeet_data()
{
    QTest::addColumn<ChartProjection>("drawn");
    QTest::addColumn<ChartProjection>("placedAs");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("metresPerPixel");
    QTest::addColumn<bool>("flipped");
    QTest::addColumn<bool>("overTheAir"); // encoded, moderate HF channel, decoded
    QTest::addColumn<bool>("aligned");
    const auto M = ChartProjection::Mercator, P = ChartProjection::PolarStereographic, L = ChartProjection::Lambert;
    QTest::addRow("Mercator, North Atlantic") << M << M << -35.0 << 42.0 << 3800.0 << false << false << true;
    QTest::addRow("polar stereographic, North Atlantic") << P << P << -30.0 << 55.0 << 3200.0 << false << false << true;
    QTest::addRow("Lambert, Far East") << L << L << 130.0 << 35.0 << 3000.0 << false << false << true;
    QTest::addRow("Mercator, received") << M << M << -35.0 << 42.0 << 3800.0 << false << true << true;
    QTest::addRow("polar stereographic, received") << P << P << -30.0 << 55.0 << 3200.0 << false << true << true;
    QTest::addRow("polar chart placed as Mercator") << P << M << -30.0 << 55.0 << 3200.0 << false << false << false;
    QTest::addRow("Mercator chart upside down") << M << M << -35.0 << 42.0 << 3800.0 << true << false << false;
}

void TestChartOverlay::coastlinesMeet()
{
    QFETCH(ChartProjection, drawn);
    QFETCH(ChartProjection, placedAs);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, metresPerPixel);
    QFETCH(bool, flipped);
    QFETCH(bool, overTheAir);
    QFETCH(bool, aligned);
    // Received charts are kept short here (5 minutes of signal); the bench sends whole ones.
    const ChartGeoref truth = chartAround(drawn, {lon, lat}, metresPerPixel, 1810, overTheAir ? 600 : 1200);
    QImage picture = drawChart(m_map, truth);
    if (flipped)
        picture = picture.mirrored(false, true);
    if (overTheAir) {
        picture = throughTheAir(picture, faxtest::Channel::moderate().snr(20));
        QVERIFY(!picture.isNull());
        if (qEnvironmentVariableIsSet("ORVANE_KEEP_PICTURES"))
            picture.save(
                QStringLiteral("%1/received-%2.png").arg(qEnvironmentVariable("ORVANE_KEEP_PICTURES")).arg(int(drawn)));
        QVERIFY2(std::abs(picture.height() - truth.height()) < 10, qPrintable(QString::number(picture.height())));
    }
    ChartCorners corners;
    QVERIFY(truth.pictureCorners(&corners));
    // Placed from the corners over the picture as received, whatever its height came out as.
    const ChartGeoref placed = ChartGeoref::fromCorners(picture.width(), picture.height(), corners, placedAs);
    QVERIFY(placed.isValid());
    const orvane::MapViewport v = viewportFilledBy(truth);
    QImage shown;
    const Alignment a = alignmentOnMap(m_map, picture, placed, v, &shown);
    if (qEnvironmentVariableIsSet("ORVANE_KEEP_PICTURES"))
        shown.save(QStringLiteral("%1/%2.png")
                       .arg(qEnvironmentVariable("ORVANE_KEEP_PICTURES"),
                            QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    QVERIFY2(a.coastPixels > 300, qPrintable(QString::number(a.coastPixels)));
    const QString figures = QStringLiteral("median %1 px, 95th percentile %2 px over %3 coastline pixels")
                                .arg(a.median)
                                .arg(a.p95)
                                .arg(a.coastPixels);
    qInfo("%s", qPrintable(figures));
    if (aligned)
        QVERIFY2(a.median <= 2.5 && a.p95 <= 5, qPrintable(figures));
    else
        QVERIFY2(a.median > 4 || a.p95 > 10, qPrintable(figures));
}

void TestChartOverlay::gridFollowsTheExactMapping_data()
{
    QTest::addColumn<ChartProjection>("projection");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("zoom"); // pane width in chart widths
    QTest::addRow("polar, chart fills the pane") << ChartProjection::PolarStereographic << -30.0 << 55.0 << 1.0;
    QTest::addRow("polar around the pole, zoomed out") << ChartProjection::PolarStereographic << 0.0 << 80.0 << 3.0;
    QTest::addRow("Lambert across the date line") << ChartProjection::Lambert << 175.0 << 40.0 << 1.0;
}

// The coarse grid with interpolation draws the same picture as the exact mapping of every pixel,
// but for pixels on the edges between picture pixels. Near a pole the mapping bends most; there
// about 1 % of the pixels take the neighbouring picture pixel.
void TestChartOverlay::gridFollowsTheExactMapping()
{
    QFETCH(ChartProjection, projection);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, zoom);
    const ChartGeoref g = chartAround(projection, {lon, lat}, 3200);
    const QImage picture = drawChart(m_map, g);
    orvane::MapViewport v = viewportFilledBy(g);
    v.setView(std::min(v.homeScale(), v.scale() * zoom), v.offsetX(), v.offsetY());
    QPoint atGrid, atExact;
    const QImage grid = ChartWarp(orvane::viewTransformOf(v), g, picture).render(1.0, &atGrid);
    ChartWarp exact(orvane::viewTransformOf(v), g, picture);
    exact.setGridStep(1);
    const QImage every = exact.render(1.0, &atExact);
    QVERIFY(!grid.isNull());
    QCOMPARE(atGrid, atExact);
    QCOMPARE(grid.size(), every.size());
    int differ = 0, drawn = 0;
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x) {
            drawn += qAlpha(every.pixel(x, y)) != 0;
            differ += grid.pixel(x, y) != every.pixel(x, y);
        }
    QVERIFY(drawn > 10000);
    QVERIFY2(differ < drawn / 50, qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(drawn)));
}

// The chart covers the land but not the overlays: the selected chart's outline stays on top.
void TestChartOverlay::drawnBetweenLandAndOverlays()
{
    const ChartGeoref g = chartAround(ChartProjection::Mercator, {-35, 42}, 3800);
    QImage black(g.width(), g.height(), QImage::Format_Grayscale8);
    black.fill(0);
    MapChartLayer layer;
    layer.addChart(QStringLiteral("test"), black, g);
    layer.setOpacity(1.0);
    const orvane::MapViewport v = viewportFilledBy(g);
    const orvane::WorldMapData data = m_map.data();
    const orvane::RegionTable regions(QByteArray(7840, '\0'));
    orvane::OverlayState overlay;
    overlay.chartSelected = true;
    overlay.chart.setAreaClass('Z');
    ChartCorners c;
    g.pictureCorners(&c);
    for (int k = 0; k < 4; ++k)
        overlay.chart.setCorner(k + 1, int(std::lround(c.corner[k].lon * 60)), int(std::lround(-c.corner[k].lat * 60)));
    const auto hook = [&layer](QPainter &p, const orvane::MapViewport &vp) {
        layer.draw(p, orvane::viewTransformOf(vp));
    };
    const QImage with = orvane::Draw(v, data, regions, overlay, {}, nullptr, hook).image;
    // The pane's centre is inside the chart: black. The outline's colour is somewhere on screen.
    QCOMPARE(QColor(with.pixel(v.width() / 2, v.height() / 2)), QColor(Qt::black));
    int outline = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            outline += with.pixel(x, y) == qRgb(128, 255, 255);
    QVERIFY(outline > 100);
    // Switched off, or at opacity 0, the map shows its land again.
    layer.setEnabled(false);
    const QImage without = orvane::Draw(v, data, regions, overlay, {}, nullptr, hook).image;
    QVERIFY(QColor(without.pixel(v.width() / 2, v.height() / 2)) != QColor(Qt::black));
    layer.setEnabled(true);
    layer.setOpacity(0.5);
    const QImage half = orvane::Draw(v, data, regions, overlay, {}, nullptr, hook).image;
    const QRgb mid = half.pixel(v.width() / 2, v.height() / 2), plain = without.pixel(v.width() / 2, v.height() / 2);
    QVERIFY(std::abs(qBlue(mid) - qBlue(plain) / 2) <= 2);
}

QTEST_MAIN(TestChartOverlay)
#include "TestChartOverlay.moc"
