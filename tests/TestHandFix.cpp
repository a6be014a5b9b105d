// The hand fix in the viewer: typed positions read in the usual ways, the fix in the making
// places the chart as it stands, the dialog adds a point where the picture is clicked and saves
// the points and the letter into the picture; "Place automatically" writes its placement.
#include "AutoPlaceJob.h"
#include "GeoChartFixtures.h"
#include "HandFixDialog.h"
#include "PlacementCases.h"
#include "WorldCoastlines.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace orvane;
using namespace orvane::geo;

class TestHandFix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsPositions_data();
    void readsPositions();
    void fixPlacesAsItStands();
    void dialogSavesTheFix();
    void enterEndsTheTypingNotTheDialog();
    void placeAutomaticallyWritesThePlacement();
};

void TestHandFix::readsPositions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("latitude");
    QTest::addColumn<double>("degrees"); // NaN: not a position
    const double no = std::nan("");
    QTest::addRow("decimal") << "54.5" << true << 54.5;
    QTest::addRow("negative decimal") << "-10.25" << false << -10.25;
    QTest::addRow("degrees and minutes, south") << "33 30 S" << true << -33.5;
    QTest::addRow("with marks") << "54°30'N" << true << 54.5;
    QTest::addRow("west, minutes with decimals") << "10 15.5 W" << false << -(10 + 15.5 / 60);
    QTest::addRow("letter first") << "E 120" << false << 120.0;
    QTest::addRow("latitude letter for a longitude") << "10 N" << false << no;
    QTest::addRow("beyond the pole") << "95" << true << no;
    QTest::addRow("minutes past 59") << "10 75" << true << no;
    QTest::addRow("minus and west") << "-10 W" << false << no;
    QTest::addRow("words") << "north" << true << no;
}

void TestHandFix::readsPositions()
{
    QFETCH(QString, text);
    QFETCH(bool, latitude);
    QFETCH(double, degrees);
    const std::optional<double> got = HandFix::parseDegrees(text, latitude);
    if (std::isnan(degrees)) {
        QVERIFY2(!got, qPrintable(QString::number(got.value_or(0))));
    } else {
        QVERIFY(got);
        QVERIFY2(std::fabs(*got - degrees) < 1e-9, qPrintable(QString::number(*got)));
    }
}

// The note follows the points: too few, then a placement; a polar chart needs its letter.
void TestHandFix::fixPlacesAsItStands()
{
    const ChartGeoref truth = geofixture::chartAround(ChartProjection::PolarStereographic, {-20, 58}, 5000);
    HandFix fix({}, truth.width(), truth.height());
    QVERIFY(!fix.placement().georef.isValid());
    for (const LonLat p : {LonLat{-40, 50}, LonLat{0, 50}, LonLat{-20, 65}}) {
        double x, y;
        QVERIFY(truth.toPicture(p, &x, &y));
        const int i = fix.addPoint(std::round(x), std::round(y));
        fix.setLatitude(i, QString::number(p.lat));
        fix.setLongitude(i, p.lon < 0 ? QStringLiteral("%1 W").arg(-p.lon) : QString::number(p.lon));
    }
    QCOMPARE(int(fix.gridPoints().size()), 3);
    fix.setLetter('P');
    const Placement p = fix.placement();
    QVERIFY2(p.manual && p.georef.isValid(), qPrintable(p.note));
    QCOMPARE(p.georef.projection(), ChartProjection::PolarStereographic);
    double x, y;
    QVERIFY(p.georef.toPicture({-10, 55}, &x, &y));
    double tx, ty;
    QVERIFY(truth.toPicture({-10, 55}, &tx, &ty));
    QVERIFY(std::hypot(x - tx, y - ty) < 3);
    const TagMap changes = fix.changes();
    QCOMPARE(changes.value(tag::Projection), QStringLiteral("P"));
    QCOMPARE(int(parseGridPoints(changes.value(tag::GridPoints))->size()), 3);
    // A point without a position does not count.
    fix.addPoint(10, 10);
    QCOMPARE(int(fix.gridPoints().size()), 3);
    QVERIFY(!fix.pointComplete(3));
}

// In the dialog: a click on the picture adds a row, typed positions are kept, the letter is
// chosen, and Save writes both into the picture, which then opens with them again.
void TestHandFix::dialogSavesTheFix()
{
    const ChartGeoref truth = geofixture::chartAround(ChartProjection::Lambert, {135, 35}, 5000, 905, 600);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    QImage picture(905, 600, QImage::Format_Grayscale8);
    picture.fill(230);
    QVERIFY(picture.save(path));

    HandFixDialog dialog(path);
    QVERIFY(dialog.loaded());
    const LonLat grid[3] = {{125, 40}, {145, 40}, {135, 28}};
    for (const LonLat &g : grid) {
        double x, y;
        QVERIFY(truth.toPicture(g, &x, &y));
        const QPointF at = dialog.canvas()->toWidget(x, y);
        QTest::mouseClick(dialog.canvas(), Qt::LeftButton, {}, at.toPoint());
        const int row = dialog.table()->rowCount() - 1;
        dialog.table()->item(row, 2)->setText(QString::number(g.lat));
        dialog.table()->item(row, 3)->setText(QString::number(g.lon));
    }
    QCOMPARE(dialog.table()->rowCount(), 3);
    dialog.projection()->setCurrentIndex(dialog.projection()->findData(QStringLiteral("L")));
    QVERIFY2(dialog.note()->text().contains(QLatin1String("Lambert")), qPrintable(dialog.note()->text()));
    QVERIFY(dialog.save());

    TagMap tags;
    QVERIFY(readPngText(path, &tags));
    QCOMPARE(tags.value(tag::Projection), QStringLiteral("L"));
    const Placement placed = placeFromTags(tags, 905, 600);
    QVERIFY2(placed.manual && placed.georef.isValid(), qPrintable(placed.note));
    double x, y, tx, ty;
    QVERIFY(placed.georef.toPicture({135, 35}, &x, &y) && truth.toPicture({135, 35}, &tx, &ty));
    // Clicks land on whole widget pixels at half size: within a few picture pixels.
    QVERIFY2(std::hypot(x - tx, y - ty) < 6,
             qPrintable(QStringLiteral("%1 %2 against %3 %4").arg(x).arg(y).arg(tx).arg(ty)));
    HandFixDialog again(path);
    QCOMPARE(again.table()->rowCount(), 3);
    QCOMPARE(again.projection()->currentData().toString(), QStringLiteral("L"));
}

// Enter ends the typing of a position and keeps the dialog open; a single point is no fix and
// is not saved as one.
void TestHandFix::enterEndsTheTypingNotTheDialog()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    QImage picture(905, 600, QImage::Format_Grayscale8);
    picture.fill(230);
    QVERIFY(picture.save(path));
    HandFixDialog dialog(path);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(dialog.canvas(), Qt::LeftButton, {}, QPoint(100, 80));
    QTRY_VERIFY(QApplication::focusWidget()
                && QApplication::focusWidget()->parentWidget() == dialog.table()->viewport());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("50N"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(dialog.table()->item(0, 2)->text(), QStringLiteral("50N"));
    // Once more, as a user does to be sure: the table has the keys again, and no button answers.
    QTRY_VERIFY(QApplication::focusWidget() == dialog.table());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.save());
    QVERIFY2(dialog.note()->text().contains(QLatin1String("a fix needs two points")),
             qPrintable(dialog.note()->text()));
    TagMap tags;
    QVERIFY(readPngText(path, &tags));
    QVERIFY(!tags.contains(tag::GridPoints));
}

// The gallery's "Place automatically": off the interface thread, the tags written, finished()
// back on the interface thread.
void TestHandFix::placeAutomaticallyWritesThePlacement()
{
    const geofixture::ShippedMap map = geofixture::shippedMap();
    const Coastlines coast = orvane::worldCoastlines(map.hdr, map.win, map.lin);
    placementtest::Case c;
    for (const placementtest::Case &k : placementtest::placementCases())
        if (QByteArray(k.drawing.name) == "M Western Europe")
            c = k;
    const placementtest::TestChart chart = placementtest::drawTestChart(c.drawing, coast);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("received.png"));
    QImage tagged = chart.picture;
    tagged.setText(tag::Projection, QStringLiteral("M"));
    tagged.setText(tag::Ioc, QStringLiteral("576")); // as received: square pixels
    QVERIFY(tagged.save(path));
    AutoPlaceJob job(map.hdr, map.win, map.lin, dir.path());
    QSignalSpy done(&job, &AutoPlaceJob::finished);
    QVERIFY(job.start(path));
    QVERIFY(!job.start(path)); // one at a time
    QVERIFY(done.wait(240000));
    QVERIFY2(done.first().at(1).toBool(), qPrintable(done.first().at(2).toString()));
    TagMap tags;
    QVERIFY(readPngText(path, &tags));
    QCOMPARE(tags.value(tag::Placement), QStringLiteral("auto"));
    QVERIFY(placeFromTags(tags, chart.picture.width(), chart.picture.height()).automatic);

    // Stopped at once: nothing written, not placed.
    const QString other = dir.filePath(QStringLiteral("other.png"));
    QVERIFY(tagged.save(other));
    QVERIFY(job.start(other));
    job.cancel();
    QVERIFY(done.wait(240000));
    QCOMPARE(done.last().at(1).toBool(), false);
    TagMap untouched;
    QVERIFY(readPngText(other, &untouched));
    QVERIFY(!untouched.contains(tag::Placement));
}

QTEST_MAIN(TestHandFix)
#include "TestHandFix.moc"
