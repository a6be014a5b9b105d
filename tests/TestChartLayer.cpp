// The map's chart layer with many charts: each warped once per view scale and moved along by a
// scroll, only those in view warped, the newest on top, which charts show by the rule and the
// user's choice, the opacity of one and of all, a list that never grows past its length, and
// the view's picture made on a thread of its own within a memory budget.
#include "ChartListModel.h"
#include "FaxImage.h"
#include "GeoChartFixtures.h"
#include "MapChartLayer.h"

#include <QAbstractItemModelTester>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

using namespace orvane::geo;

namespace {

// 400 x 300 pixels of the plain map projection, 6 minutes a pixel, 20 W 45 N in the middle.
ViewTransform atlantic()
{
    ViewTransform v;
    v.width = 400;
    v.height = 300;
    v.centerX = 200;
    v.centerY = 150;
    v.scale = 6;
    v.scaleY = 6 * 0.86;
    v.offsetX = 1200;
    v.offsetY = 2700;
    return v;
}

QImage paint(MapChartLayer &layer, const ViewTransform &v)
{
    QImage image(v.width, v.height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.draw(painter, v);
    return image;
}

// The pane pixel of a position, as the map projects it.
QPoint pixelOf(const ViewTransform &v, double lon, double lat)
{
    return QPoint(int(std::trunc((lon * 60 + v.offsetX) / v.scale)) + v.centerX,
                  int(std::trunc((-lat * 60 + v.offsetY) / v.scaleY)) + v.centerY);
}

int greyAt(const QImage &image, QPoint p)
{
    return qGray(image.pixel(p));
}

// A received chart saved as our programs save it: one grey, placed by its corners 40 W..0,
// 35..55 N (or as given), started `hoursAgo` before kNow.
const QDateTime kNow(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

QString saveChart(const QString &dir, int grey, double hoursAgo, const QString &station = QStringLiteral("BOSTON"),
                  const QString &contents = QStringLiteral("SURFACE ANALYSIS"),
                  const QString &corners = QStringLiteral("NW 55,-40 NE 55,0 SE 35,0 SW 35,-40"))
{
    orvane::FaxPictureInfo info;
    info.startUtc = kNow.addSecs(qint64(-hoursAgo * 3600));
    info.station = station;
    info.contents = contents;
    info.corners = corners;
    info.projection = QStringLiteral("M");
    QImage picture(240, 180, QImage::Format_Grayscale8);
    picture.fill(grey);
    QString path;
    if (!orvane::saveNewFaxPicture(dir, picture, info, &path))
        qWarning("cannot save the chart");
    return path;
}

// A chart for the list alone, placed from its tags, never drawn.
MapChartLayer::Chart listed(const QString &name, const QString &station, const QString &contents, double hoursAgo)
{
    orvane::TagMap tags{{QStringLiteral("Station"), station},
                        {QStringLiteral("Contents"), contents},
                        {QStringLiteral("StartTime"), kNow.addSecs(qint64(-hoursAgo * 3600)).toString(Qt::ISODate)},
                        {QStringLiteral("Corners"), QStringLiteral("NW 55,-40 NE 55,0 SE 35,0 SW 35,-40")},
                        {QStringLiteral("Projection"), QStringLiteral("M")}};
    return MapChartLayer::placedChart(name, tags, 240, 180);
}

} // namespace

class TestChartLayer : public QObject {
    Q_OBJECT

private slots:
    void warpedOncePerScale();
    void onlyChartsInViewWarped();
    void newestOnTop_data();
    void newestOnTop();
    void whichChartsShow_data();
    void whichChartsShow();
    void opacityOfOneAndOfAll();
    void listNeverGrowsPastItsLength();
    void madeOffTheCallersThreadWithinABudget();
    void listOfChartsOnTheMap();

private:
    QTemporaryDir m_dir;
};

void TestChartLayer::warpedOncePerScale()
{
    MapChartLayer layer;
    layer.setOpacity(1.0);
    const QString path = saveChart(m_dir.path(), 0, 1);
    QVERIFY(layer.addPicture(path).georef.isValid());
    const ViewTransform v = atlantic();
    const QImage first = paint(layer, v);
    QCOMPARE(layer.warpsMade(), 1);
    QCOMPARE(greyAt(first, pixelOf(v, -20, 45)), 0);
    QCOMPARE(paint(layer, v), first); // the same view again: only laid on
    QCOMPARE(layer.warpsMade(), 1);

    // Scrolled by whole pixels: the warp moves along, and shows what a warp there would show.
    ViewTransform scrolled = v;
    scrolled.offsetX += 50 * v.scale;
    scrolled.offsetY -= 20 * v.scaleY;
    const QImage moved = paint(layer, scrolled);
    QCOMPARE(layer.warpsMade(), 1);
    MapChartLayer fresh;
    fresh.setOpacity(1.0);
    fresh.addPicture(path);
    const QImage exact = paint(fresh, scrolled);
    int drawn = 0, differ = 0;
    for (int y = 0; y < exact.height(); ++y)
        for (int x = 0; x < exact.width(); ++x) {
            drawn += greyAt(exact, {x, y}) == 0;
            differ += exact.pixel(x, y) != moved.pixel(x, y);
        }
    QVERIFY(drawn > 10000);
    // At most the map's wide centre column and row fall a pixel apart.
    QVERIFY2(differ <= exact.width() + exact.height(), qPrintable(QStringLiteral("%1 of %2").arg(differ).arg(drawn)));

    // Zoomed: warped anew, once.
    ViewTransform zoomed = v;
    zoomed.scale /= 2;
    zoomed.scaleY /= 2;
    paint(layer, zoomed);
    paint(layer, zoomed);
    QCOMPARE(layer.warpsMade(), 2);
}

void TestChartLayer::onlyChartsInViewWarped()
{
    MapChartLayer layer;
    layer.addPicture(saveChart(m_dir.path(), 0, 1, QStringLiteral("KODIAK"), QStringLiteral("SEA ICE"),
                               QStringLiteral("NW 60,150 NE 60,170 SE 50,170 SW 50,150")));
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QCOMPARE(paint(layer, atlantic()), white);
    QCOMPARE(layer.warpsMade(), 0);
}

void TestChartLayer::newestOnTop_data()
{
    QTest::addColumn<bool>("newestAddedFirst");
    QTest::newRow("the older added first") << false;
    QTest::newRow("the newer added first") << true;
}

void TestChartLayer::newestOnTop()
{
    QFETCH(bool, newestAddedFirst);
    QTemporaryDir dir;
    MapChartLayer layer;
    layer.setClock([] { return kNow; });
    layer.setOpacity(1.0);
    const QString older = saveChart(dir.path(), 0, 5, QStringLiteral("BOSTON"), QStringLiteral("SURFACE ANALYSIS"));
    const QString newer = saveChart(dir.path(), 200, 1, QStringLiteral("HALIFAX"), QStringLiteral("SURFACE ANALYSIS"));
    for (const QString &p : newestAddedFirst ? QStringList{newer, older} : QStringList{older, newer})
        layer.addPicture(p, MapChartLayer::Choice::Auto);
    QCOMPARE(layer.charts().first().path, newer);
    const ViewTransform v = atlantic();
    QCOMPARE(greyAt(paint(layer, v), pixelOf(v, -20, 45)), 200);
}

void TestChartLayer::whichChartsShow_data()
{
    QTest::addColumn<bool>("newest");     // the rule: the newest of each product
    QTest::addColumn<int>("maxAgeHours"); // and none older (0: no limit)
    QTest::addColumn<QString>("chosen");  // "A+" shown by the user, "B-" hidden
    QTest::addColumn<QString>("shown");   // the charts shown, newest first
    // A: BOSTON surface analysis 10 h ago; B: the same 2 h ago; C: BOSTON wave chart 5 h ago;
    // D: HALIFAX surface analysis 30 h ago.
    QTest::newRow("the newest of each product") << true << 48 << ""
                                                << "BCD";
    QTest::newRow("none older than the limit") << true << 4 << ""
                                               << "B";
    QTest::newRow("every chart, no limit") << false << 0 << ""
                                           << "BCAD";
    QTest::newRow("the limit alone") << false << 12 << ""
                                     << "BCA";
    QTest::newRow("shown by the user though old") << true << 4 << "A+D+"
                                                  << "BAD";
    QTest::newRow("hidden by the user though newest") << true << 48 << "B-"
                                                      << "CD";
    QTest::newRow("hidden, then left to the rule") << true << 48 << "B-B="
                                                   << "BCD";
}

void TestChartLayer::whichChartsShow()
{
    QFETCH(bool, newest);
    QFETCH(int, maxAgeHours);
    QFETCH(QString, chosen);
    QFETCH(QString, shown);
    MapChartLayer layer;
    layer.setClock([] { return kNow; });
    layer.setRule({newest, maxAgeHours});
    QVERIFY(layer.addPlacedChart(listed("A", "BOSTON", "SURFACE ANALYSIS", 10), MapChartLayer::Choice::Auto));
    QVERIFY(layer.addPlacedChart(listed("B", "BOSTON", "Surface  analysis", 2), MapChartLayer::Choice::Auto));
    QVERIFY(layer.addPlacedChart(listed("C", "BOSTON", "WAVE CHART", 5), MapChartLayer::Choice::Auto));
    QVERIFY(layer.addPlacedChart(listed("D", "HALIFAX", "SURFACE ANALYSIS", 30), MapChartLayer::Choice::Auto));
    for (int i = 0; i + 1 < chosen.size(); i += 2)
        layer.setChoice(chosen.mid(i, 1), chosen[i + 1] == QLatin1Char('+')   ? MapChartLayer::Choice::Shown
                                          : chosen[i + 1] == QLatin1Char('-') ? MapChartLayer::Choice::Hidden
                                                                              : MapChartLayer::Choice::Auto);
    QString got;
    for (const MapChartLayer::Chart &c : layer.charts())
        if (layer.isShown(c))
            got += c.path;
    QCOMPARE(got, shown);
}

void TestChartLayer::opacityOfOneAndOfAll()
{
    QTemporaryDir dir;
    MapChartLayer layer;
    const QString path = saveChart(dir.path(), 0, 1);
    layer.addPicture(path);
    const ViewTransform v = atlantic();
    const QPoint mid = pixelOf(v, -20, 45);
    layer.setOpacity(0.5);
    QVERIFY(std::abs(greyAt(paint(layer, v), mid) - 128) <= 2);
    layer.setChartOpacity(path, 0.25); // this chart's own, over that of all
    QVERIFY(std::abs(greyAt(paint(layer, v), mid) - 191) <= 2);
    layer.setChartOpacity(path, -1); // back to that of all
    layer.setOpacity(1.0);
    QCOMPARE(greyAt(paint(layer, v), mid), 0);
    layer.setEnabled(false);
    QCOMPARE(greyAt(paint(layer, v), mid), 255);
}

void TestChartLayer::listNeverGrowsPastItsLength()
{
    MapChartLayer layer;
    layer.setClock([] { return kNow; });
    // The oldest of all, shown by the user, and charts of a day's products placed after it.
    QVERIFY(layer.addPlacedChart(listed("pinned", "BOSTON", "SURFACE ANALYSIS", 1000), MapChartLayer::Choice::Shown));
    for (int i = 0; i < MapChartLayer::MaxCharts + 50; ++i)
        layer.addPlacedChart(listed(QStringLiteral("c%1").arg(i), QStringLiteral("S%1").arg(i % 30),
                                    QStringLiteral("C%1").arg(i % 7), 900 - i),
                             MapChartLayer::Choice::Auto);
    QCOMPARE(layer.count(), MapChartLayer::MaxCharts);
    QVERIFY(layer.chart(QStringLiteral("pinned")));
    QVERIFY(layer.chart(QStringLiteral("c%1").arg(MapChartLayer::MaxCharts + 49))); // the newest
    QVERIFY(!layer.chart(QStringLiteral("c0")));                                    // the oldest left to the rule
}

void TestChartLayer::madeOffTheCallersThreadWithinABudget()
{
    QTemporaryDir dir;
    MapChartLayer layer;
    layer.setOpacity(1.0);
    for (int i = 0; i < 6; ++i)
        layer.addPicture(saveChart(dir.path(), 40 * i, 6 - i, QStringLiteral("S%1").arg(i)));
    std::atomic<int> told{0};
    layer.setBackground([&told] { ++told; });
    const ViewTransform v = atlantic();
    // Asked for, not made here: the first paint shows no chart yet.
    QCOMPARE(greyAt(paint(layer, v), pixelOf(v, -20, 45)), 255);
    QTRY_VERIFY(told > 0);
    QVERIFY(layer.ready(v));
    QCOMPARE(greyAt(paint(layer, v), pixelOf(v, -20, 45)), 200); // the newest on top
    QVERIFY(layer.bytesHeld() > 0);

    // A budget smaller than one warp: the warps go once used, the pictures still come right.
    layer.setMemoryBudget(1);
    ViewTransform zoomed = v;
    zoomed.scale /= 2;
    zoomed.scaleY /= 2;
    const int before = told;
    paint(layer, zoomed);
    QTRY_VERIFY(told > before);
    QCOMPARE(greyAt(paint(layer, zoomed), pixelOf(zoomed, -20, 45)), 200);
    const qint64 picture = 4LL * zoomed.width * zoomed.height;
    QVERIFY2(layer.bytesHeld() <= picture, qPrintable(QString::number(layer.bytesHeld())));
    layer.stopBackground();
}

// The list the user manages: newest first, shown by the rule or by a tick, an opacity typed in.
void TestChartLayer::listOfChartsOnTheMap()
{
    MapChartLayer layer;
    layer.setClock([] { return kNow; });
    layer.addPlacedChart(listed("A", "BOSTON", "SURFACE ANALYSIS", 10), MapChartLayer::Choice::Auto);
    layer.addPlacedChart(listed("B", "BOSTON", "SURFACE ANALYSIS", 2), MapChartLayer::Choice::Auto);
    orvane::ChartListModel model(layer);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    int changes = 0;
    model.changed = [&changes] { ++changes; };
    QCOMPARE(model.rowCount(), 2);
    const auto shown = [&](int row) {
        return model.index(row, orvane::ChartListModel::Shown).data(Qt::CheckStateRole).toInt();
    };
    QCOMPARE(model.index(0, orvane::ChartListModel::Station).data().toString(), QStringLiteral("BOSTON"));
    QCOMPARE(model.chartAt(0)->path, QStringLiteral("B"));
    QCOMPARE(shown(0), int(Qt::Checked));   // the newest of its kind
    QCOMPARE(shown(1), int(Qt::Unchecked)); // an older one
    // Ticked: shown by the user's choice, the map told.
    QVERIFY(model.setData(model.index(1, orvane::ChartListModel::Shown), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(layer.chart(QStringLiteral("A"))->choice, MapChartLayer::Choice::Shown);
    QCOMPARE(shown(1), int(Qt::Checked));
    QVERIFY(model.setData(model.index(0, orvane::ChartListModel::Opacity), 40, Qt::EditRole));
    QCOMPARE(layer.chart(QStringLiteral("B"))->opacity, 0.4);
    QCOMPARE(model.index(0, orvane::ChartListModel::Opacity).data().toString(), QStringLiteral("40"));
    QVERIFY(
        model.setData(model.index(0, orvane::ChartListModel::Opacity), QString(), Qt::EditRole)); // back to that of all
    QCOMPARE(layer.opacityOf(*layer.chart(QStringLiteral("B"))), MapChartLayer::DefaultOpacity);
    QCOMPARE(changes, 3);
    layer.remove(QStringLiteral("A"));
    model.refresh();
    QCOMPARE(model.rowCount(), 1);
}

QTEST_MAIN(TestChartLayer)
#include "TestChartLayer.moc"
