// The map viewport's figures: home scale, zoom and scroll codes with their clamping, the
// published area, projection with truncation and clamping, and the position read-out.
#include "MapViewport.h"
#include "PositionReadout.h"

#include <QtTest>

using namespace orvane;

namespace {

// Gives a view of the whole world with its area published. InitialUpdate alone leaves area() at
// its default, so Resize follows with the same size; without it the tests that compare area()
// would start from an unpublished one.
MapViewport homeView(int width, int height)
{
    MapViewport v;
    v.InitialUpdate(width, height);
    v.Resize(width, height);
    return v;
}

} // namespace

// Signs differ between the calls tested here. Project and MapArea work in minutes with east and
// south positive, while Unproject and the read-out count west and north as positive. The offsets
// are the negated centre of the view, so a positive offsetX looks west and a positive offsetY
// north.
class TestMapViewport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void homeViewOfTheDefaultPane()
    {
        MapViewport v;
        v.InitialUpdate(543, 276);
        // 360 degrees are 21,600 minutes, so the home scale is minutes per pixel over the pane's
        // width: 21600 / 543 = 39.78. The height plays no part in it.
        QCOMPARE(v.scale(), 21600.0 / 543);
        QCOMPARE(qRound(v.scale() * 100), 3978);
        QCOMPARE(v.scaleY(), 0.86 * v.scale());
        QCOMPARE(v.minScale(), 0.0003);
        // Half of an odd width is cut to a whole pixel: 543 / 2 gives 271, not 271.5.
        QCOMPARE(v.centerX(), 271);
        QCOMPARE(v.limit(), 9 * 543);
        QCOMPARE(v.area(), MapArea()); // the first update publishes nothing

        const MapArea area = v.Resize(543, 276);
        // Latitudes by the horizontal scale: the area reaches past 90 degrees.
        QCOMPARE(area, (MapArea{-10800, -5489, 10800, 5489}));
        // The rows drawn end near 78.7 degrees.
        QCOMPARE(v.Unproject(271, 0).latNorth, 4720);
    }

    void changeView_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("scale"); // start view; 0 = the whole world
        QTest::addColumn<double>("offsetX");
        QTest::addColumn<double>("offsetY");
        QTest::addColumn<int>("code");
        QTest::addColumn<QRect>("rect"); // for code 0
        QTest::addColumn<bool>("handled");
        QTest::addColumn<double>("newScale"); // 0 = the whole world
        QTest::addColumn<double>("newOffsetX");
        QTest::addColumn<double>("newOffsetY");

        const QRect none;
        QTest::addRow("whole world from anywhere")
            << 500 << 300 << 2.0 << 1000.0 << 500.0 << 40049 << none << true << 0.0 << 0.0 << 0.0;
        // At home the scale is already 21600 / 500 = 43.2 and zooming out goes no further, yet the
        // code still counts as handled.
        QTest::addRow("zoom out at home recentres")
            << 500 << 300 << 0.0 << 0.0 << 0.0 << 109 << none << true << 0.0 << 0.0 << 0.0;
        QTest::addRow("scroll at home changes nothing")
            << 500 << 300 << 0.0 << 0.0 << 0.0 << 37 << none << true << 0.0 << 0.0 << 0.0;
        QTest::addRow("zoom in x 2") << 500 << 300 << 8.0 << 0.0 << 0.0 << 107 << none << true << 4.0 << 0.0 << 0.0;
        QTest::addRow("main '+' zooms in x 2")
            << 500 << 300 << 8.0 << 0.0 << 0.0 << 43 << none << true << 4.0 << 0.0 << 0.0;
        QTest::addRow("main '-' zooms out x 2")
            << 500 << 300 << 8.0 << 0.0 << 0.0 << 45 << none << true << 16.0 << 0.0 << 0.0;
        QTest::addRow("zoom in by 1.2") << 500 << 300 << 12.0 << 0.0 << 0.0 << 32791 << none << true
                                        << 12.0 * 0.8333333333333334 << 0.0 << 0.0;
        QTest::addRow("zoom out by 1.2") << 500 << 300 << 10.0 << 0.0 << 0.0 << 32792 << none << true << 12.0 << 0.0
                                         << 0.0;
        // Half of 0.0005 would be 0.00025, under the floor, so the step ends on 0.0003 itself.
        QTest::addRow("zoom in stops at 0.0003")
            << 500 << 300 << 0.0005 << 0.0 << 0.0 << 107 << none << true << 0.0003 << 0.0 << 0.0;
        // A step is a share of the pane in minutes: 500 x 10 / 4 = 1250 for a quarter, 500 x 10 /
        // 2 = 2500 for a half. Going left raises offsetX, going right lowers it.
        QTest::addRow("scroll left a quarter")
            << 500 << 300 << 10.0 << 0.0 << 0.0 << 37 << none << true << 10.0 << 1250.0 << 0.0;
        QTest::addRow("scroll right half")
            << 500 << 300 << 10.0 << 0.0 << 0.0 << 40041 << none << true << 10.0 << -2500.0 << 0.0;
        // Vertical steps use the horizontal scale too.
        QTest::addRow("scroll up a quarter")
            << 500 << 300 << 10.0 << 0.0 << 0.0 << 38 << none << true << 10.0 << 0.0 << 750.0;
        QTest::addRow("scroll down half")
            << 500 << 300 << 10.0 << 0.0 << 0.0 << 40046 << none << true << 10.0 << 0.0 << -1500.0;
        // The pane's edge stops at 180 degrees: the largest offset is 10800 - 500 x 10 / 2 = 8300,
        // so 8000 + 1250 = 9250 is cut back to it.
        QTest::addRow("scroll left at the western edge")
            << 500 << 300 << 10.0 << 8000.0 << 0.0 << 37 << none << true << 10.0 << 8300.0 << 0.0;
        QTest::addRow("scroll right at the eastern edge")
            << 500 << 300 << 10.0 << -8000.0 << 0.0 << 39 << none << true << 10.0 << -8300.0 << 0.0;
        // The same rule for the pole at 5400 minutes: -3500 - 750 = -4250 is held at -(5400 - 300
        // x 10 / 2) = -3900.
        QTest::addRow("scroll down at the southern edge")
            << 500 << 300 << 10.0 << 0.0 << -3500.0 << 40 << none << true << 10.0 << 0.0 << -3900.0;
        // halfH 5451 > 5400: the last rule wins and the centre lies 51 minutes south.
        QTest::addRow("taller than the world: 51 minutes south")
            << 543 << 276 << 39.5 << 0.0 << 0.0 << 38 << none << true << 39.5 << 0.0 << -51.0;
        // 100 of 500 pixels: scale / 5; centre (250, 130) moves by (0, 20) pixels of scaleY.
        QTest::addRow("100-pixel rectangle divides by 5")
            << 500 << 300 << 0.0 << 0.0 << 0.0 << 0 << QRect(QPoint(200, 100), QPoint(300, 160)) << true << 43.2 / 5
            << 0.0 << 20 * 0.86 * 43.2;
        // The start offset of 100 is deliberately not 0: a view recentred by mistake would show.
        // An unhandled code returns false and leaves scale and offsets as they were.
        QTest::addRow("Page Down key code is no zoom")
            << 500 << 300 << 10.0 << 100.0 << 0.0 << 34 << none << false << 10.0 << 100.0 << 0.0;
        QTest::addRow("Page Up key code is no zoom")
            << 500 << 300 << 10.0 << 100.0 << 0.0 << 33 << none << false << 10.0 << 100.0 << 0.0;
    }

    void changeView()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, scale);
        QFETCH(double, offsetX);
        QFETCH(double, offsetY);
        QFETCH(int, code);
        QFETCH(QRect, rect);
        QFETCH(bool, handled);
        QFETCH(double, newScale);
        QFETCH(double, newOffsetX);
        QFETCH(double, newOffsetY);

        MapViewport v = homeView(width, height);
        if (scale > 0)
            v.setView(scale, offsetX, offsetY);
        // The edges are passed as they stand. QRect::right() is the second point's x, so 200 to
        // 300 counts as 100 pixels, where QRect::width() would say 101 and spoil the division by
        // 5.
        const PixelRect r{rect.left(), rect.top(), rect.right(), rect.bottom()};
        QCOMPARE(v.ChangeView(code, r), handled);
        QCOMPARE(v.scale(), newScale > 0 ? newScale : v.homeScale());
        QCOMPARE(v.scaleY(), 0.86 * v.scale());
        // QCOMPARE allows doubles a relative error, which is nothing at all around zero: a row
        // expecting 0.0 needs an offset of exactly zero.
        QCOMPARE(v.offsetX(), newOffsetX);
        QCOMPARE(v.offsetY(), newOffsetY);
        if (handled) {
            // The published area follows the clamped view, whole minutes truncated.
            const double halfW = width * 0.5 * v.scale();
            const double halfH = height * 0.5 * v.scale();
            // For the quarter scroll left: offset 1250 and halfW 2500 give -1250 - 2500 = -3750 in
            // the west and 2500 - 1250 = 1250 in the east.
            QCOMPARE(v.area(), (MapArea{int(-v.offsetX() - halfW), int(-v.offsetY() - halfH), int(halfW - v.offsetX()),
                                        int(halfH - v.offsetY())}));
        }
    }

    void repeatedZoomStopsAtTheDeepestScale()
    {
        MapViewport v = homeView(543, 276);
        // 39.78 halved 17 times is still 0.0003035, so the 18th step meets the floor and the
        // remaining 22 must leave the scale there.
        for (int i = 0; i < 40; ++i)
            v.ChangeView(MapViewport::KeypadPlus);
        QCOMPARE(v.scale(), 0.0003);
        // One unit of the map data then spans 3.3 pixels.
        QCOMPARE(v.ProjectUnits(1000, 0).x - v.ProjectUnits(0, 0).x, 3333);
    }

    void resizeKeepsTheZoomFactor()
    {
        MapViewport v = homeView(543, 276);
        v.ChangeView(MapViewport::KeypadPlus);
        for (int i = 0; i < 4; ++i)
            v.ChangeView(MapViewport::KeyUp);
        // Each step is a quarter of the pane, 69 x 19.89 = 1372 minutes, and the limit is 5400 -
        // 138 x 19.89 = 2655, so the second step already reaches it.
        QCOMPARE(v.offsetY(), 5400 - 138 * v.scale()); // at the northern edge
        const MapArea area = v.Resize(1086, 552);
        QCOMPARE(v.homeScale(), 21600.0 / 1086);
        // The zoom is kept as a ratio to the home scale, not as minutes per pixel: home falls from
        // 39.78 to 19.89, and the scale follows from 19.89 to 9.95.
        QCOMPARE(v.scale(), v.homeScale() / 2);
        QCOMPARE(v.limit(), 9 * 1086);
        QCOMPARE(v.centerY(), 276);
        // Clamped again: the taller pane now reaches past both poles, and the last rule wins.
        QCOMPARE(v.offsetY(), 5400 - 276 * v.scale());
        QCOMPARE(v.area(), area);
        // North is negative in the area, so latMin is the top edge: -2655.25 - 2744.75 = -5400,
        // the pole.
        QCOMPARE(area.latMin, -5400);
    }

    void zeroWidthDividesByNothing()
    {
        MapViewport v;
        v.InitialUpdate(0, 0);
        QCOMPARE(v.homeScale(), 21600.0);
        QCOMPARE(v.Project(10000, 10000).x, 0); // limit 0
        v.Resize(543, 276);
        // The factor of 2 set here is what has to come through the collapse below.
        v.ChangeView(MapViewport::KeypadPlus);
        // Collapsed to no width and widened again: the zoom factor survives.
        v.Resize(0, 276);
        // A width of 0 is scaled as if it were 1, which keeps the home scale finite and the ratio
        // to it usable.
        QCOMPARE(v.homeScale(), 21600.0);
        QVERIFY(qIsFinite(v.offsetY()));
        v.Resize(543, 276);
        QCOMPARE(v.scale(), v.homeScale() / 2);
    }

    void project_data()
    {
        QTest::addColumn<int>("lon");
        QTest::addColumn<int>("lat");
        QTest::addColumn<QPoint>("pixel"); // relative to the centre pixel

        // At 39.78 minutes per pixel: 10,000 / 39.78 = 251.4 either way, truncated toward zero.
        QTest::addRow("10,000 minutes east") << 10000 << 0 << QPoint(251, 0);
        // The distance is truncated before the centre is added. Truncating the sum instead would
        // turn 271 - 251.4 = 19.6 into 19, one pixel further west than this row allows.
        QTest::addRow("10,000 minutes west") << -10000 << 0 << QPoint(-251, 0);
        QTest::addRow("south is down") << 0 << 3000 << QPoint(0, 87); // 3000 / (0.86 x 39.78)
        QTest::addRow("north is up") << 0 << -3000 << QPoint(0, -87);
        // The limit of 9 x 543 = 4887 applies to the finished pixel, centre included, so the row
        // takes the centre off again to get its relative figure.
        QTest::addRow("clamped east") << 2000000000 << 0 << QPoint(9 * 543 - 271, 0);
        QTest::addRow("clamped north") << 0 << -2000000000 << QPoint(0, -9 * 543 - 138);
    }

    void project()
    {
        QFETCH(int, lon);
        QFETCH(int, lat);
        QFETCH(QPoint, pixel);
        const MapViewport v = homeView(543, 276);
        const PixelPoint p = v.Project(lon, lat);
        QCOMPARE(QPoint(p.x - v.centerX(), p.y - v.centerY()), pixel);
        // A unit is a thousandth of a minute. The clamped rows are left out because two thousand
        // million times 1000 does not fit an int.
        if (qAbs(lon) < 1000000 && qAbs(lat) < 1000000) {
            // Map data units give the same pixels.
            const PixelPoint u = v.ProjectUnits(lon * 1000, lat * 1000);
            QCOMPARE(QPoint(u.x, u.y), QPoint(p.x, p.y));
        }
    }

    // The clamp limit follows the longer side: a tall narrow pane draws rows far below 9 widths.
    void tallNarrowPaneClampsByItsHeight()
    {
        MapViewport v = homeView(40, 600);
        // The scale becomes 540 / 64 = 8.44. Nine widths would be a limit of 360, above the
        // expected row 506; nine heights are 5400 and leave it alone.
        v.setView(v.homeScale() / 64, 0.0, 0.0);
        QCOMPARE(v.Project(0, 1500).y, 506); // 25 degrees south: 1500 / (0.86 x 540 / 64) + 300
    }

    void readout_data()
    {
        QTest::addColumn<int>("lonWest");
        QTest::addColumn<int>("latNorth");
        QTest::addColumn<QString>("text");

        QTest::addRow("zero is north and west") << 0 << 0 << QString::fromUtf8("  0°00N /   0°00W");
        QTest::addRow("Hamburg") << -599 << 3213 << QString::fromUtf8(" 53°33N /   9°59E");
        QTest::addRow("south and west") << 4300 << -1985 << QString::fromUtf8(" 33°05S /  71°40W");
        // The bounds themselves still give a text; one minute beyond either, as in the next two
        // rows, gives an empty one.
        QTest::addRow("the corners of the world") << 10800 << -5400 << QString::fromUtf8(" 90°00S / 180°00W");
        QTest::addRow("beyond 180 degrees") << -10801 << 0 << QString();
        QTest::addRow("beyond 90 degrees") << 0 << 5401 << QString();
    }

    void readout()
    {
        QFETCH(int, lonWest);
        QFETCH(int, latNorth);
        QFETCH(QString, text);
        QCOMPARE(PositionReadout(ReadoutPosition{lonWest, latNorth}), text);
    }

    void readoutOfTheCentrePixel()
    {
        const MapViewport v = homeView(543, 276);
        const ReadoutPosition p = v.Unproject(v.centerX(), v.centerY());
        QCOMPARE(PositionReadout(p), QString::fromUtf8("  0°00N /   0°00W"));
        // One pixel to the right is east, one down is south.
        QVERIFY(v.Unproject(v.centerX() + 1, v.centerY() + 1).lonWest < 0);
        // One row is 0.86 x 39.78 = 34.2 minutes, negative here because Unproject counts north as
        // positive.
        QVERIFY(v.Unproject(v.centerX() + 1, v.centerY() + 1).latNorth < 0);
    }
};

// No window or widget is used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestMapViewport)
#include "TestMapViewport.moc"
