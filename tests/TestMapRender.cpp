// Map drawing on hand-made resources, checked by pixels: layer colours, pens and brushes, the
// small-record skip, clamping far in, the stop between layers, the overlays, and the picture at
// two device pixels per pixel.
#include "MapFixtures.h"
#include "MapPalette.h"
#include "MapRender.h"

#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace orvane;
using fixture::CraftedMap;
using fixture::minuteRect;

namespace {

// 720 x 360 at the whole world: 30 minutes per pixel across, 25.8 down.
// Corners below sit 10 minutes off whole pixels, so no truncation is borderline.
MapViewport worldView()
{
    MapViewport v;
    v.InitialUpdate(720, 360);
    v.Resize(720, 360);
    return v;
}

QRgb sea()
{
    return MapPalette(mapcolour::Sea).rgb();
}

QRgb cyan()
{
    return mapcolour::markerCyan().rgb();
}

QRgb yellow()
{
    return mapcolour::regionYellow().rgb();
}

QRgb pixel(const QImage &image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

// The station marker off the pane (north-west of it), so that it covers nothing checked.
OverlayState quietOverlay()
{
    OverlayState overlay;
    overlay.stationLon = -10000;
    overlay.stationLat = -5000;
    return overlay;
}

MapPicture render(const CraftedMap &map, const MapViewport &v, const OverlayState &overlay = quietOverlay(),
                  const QByteArray &regions = {}, const InputPendingFn &pending = {}, double ratio = 1.0,
                  MapDrawStats *stats = nullptr)
{
    const QByteArray hdr = map.hdr(), win = map.win(), lin = map.lin();
    const WorldMapData data(hdr, win, lin);
    const RegionTable table(regions);
    if (ratio == 1.0 && !stats)
        return Draw(v, data, table, overlay, pending);
    return Draw(v, std::make_shared<const MapGeometry>(data), table, overlay, pending, stats, ratio);
}

// Share of the pixels on a straight horizontal or vertical run that have `colour`.
double coverage(const QImage &image, QPoint from, QPoint to, QRgb colour)
{
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    int hits = 0, total = 0;
    for (QPoint p = from; p != to + step; p += step, ++total)
        hits += pixel(image, p.x(), p.y()) == colour;
    return double(hits) / total;
}

double areaShare(const QImage &image, const QRect &r, QRgb colour)
{
    int hits = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            hits += pixel(image, x, y) == colour;
    return double(hits) / (r.width() * r.height());
}

} // namespace

class TestMapRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void seaEverywhereWithoutData()
    {
        const MapPicture picture = render(CraftedMap(), worldView());
        QCOMPARE(picture.image.size(), QSize(720, 360));
        QVERIFY(!picture.aborted);
        QCOMPARE(areaShare(picture.image, QRect(0, 200, 720, 20), sea()), 1.0);
    }

    // One area of lon -3010..3010, lat -1300..1300: pixels x 260..460, y 130..230.
    void areas_data()
    {
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<double>("share"); // of the inside in that colour, the rest sea
        QTest::addColumn<bool>("outlined");

        QTest::addRow("land: solid, no outline, whatever the flags")
            << 4 << 0x24 << 0x9C << MapPalette(14) << 1.0 << false;
        QTest::addRow("inland water: solid, no outline") << 5 << 0x00 << 0x94 << MapPalette(6) << 1.0 << false;
        QTest::addRow("layer 7, 0x90: solid with outline") << 7 << 0x00 << 0x90 << MapPalette(6) << 1.0 << true;
        QTest::addRow("layer 7, 0x84: cross-hatched, no outline")
            << 7 << 0x00 << 0x84 << MapPalette(6) << 0.22 << false;
        QTest::addRow("layer 9, 0x88: diagonal hatch in its own colour")
            << 9 << 0x0D << 0x88 << MapPalette(13) << 0.125 << false;
        QTest::addRow("layer 6: its own colour") << 6 << 0x03 << 0x80 << MapPalette(3) << 1.0 << false;
        QTest::addRow("base layer: sea whatever the style")
            << int(CraftedMap::Base) << 0x0B << 0x9C << MapPalette(4) << 1.0 << false;
    }

    void areas()
    {
        QFETCH(int, layer);
        QFETCH(int, style);
        QFETCH(int, flags);
        QFETCH(QColor, colour);
        QFETCH(double, share);
        QFETCH(bool, outlined);

        CraftedMap map;
        map.add(layer, minuteRect(-3010, -1300, 3010, 1300), std::uint8_t(style), std::uint8_t(flags));
        const QImage image = render(map, worldView()).image;
        const QRect inside(262, 132, 196, 96);
        const double actual = areaShare(image, inside, colour.rgb());
        QVERIFY2(qAbs(actual - share) < 0.04, qPrintable(QString::number(actual)));
        if (colour.rgb() != sea()) {
            // Pattern gaps are transparent: the sea shows through.
            QCOMPARE(actual + areaShare(image, inside, sea()), 1.0);
            QCOMPARE(pixel(image, 259, 180), sea());
            // The fill ends before the right and bottom edges; only an outline covers them.
            QCOMPARE(coverage(image, QPoint(460, 140), QPoint(460, 220), colour.rgb()) == 1.0, outlined);
            QCOMPARE(coverage(image, QPoint(270, 230), QPoint(450, 230), colour.rgb()) == 1.0, outlined);
        }
    }

    // A line along lat 0 (y 180) from lon -3010 to 3010 (x 260 to 460).
    void lines_data()
    {
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("style");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("solid");

        QTest::addRow("land line: solid although dotted") << 4 << 0x20 << MapPalette(14) << true;
        QTest::addRow("inland water line: solid although dash-dot-dot") << 5 << 0x10 << MapPalette(6) << true;
        QTest::addRow("river: solid") << 7 << 0x06 << MapPalette(6) << true;
        QTest::addRow("river dotted") << 7 << 0x26 << MapPalette(6) << false;
        QTest::addRow("boundary: dash-dot-dot in its own colour") << 9 << 0x1F << MapPalette(15) << false;
    }

    void lines()
    {
        QFETCH(int, layer);
        QFETCH(int, style);
        QFETCH(QColor, colour);
        QFETCH(bool, solid);

        CraftedMap map;
        map.add(layer, {{-3010000, 0}, {3010000, 0}}, std::uint8_t(style), 0x00);
        const QImage image = render(map, worldView()).image;
        const double share = coverage(image, QPoint(262, 180), QPoint(458, 180), colour.rgb());
        if (solid)
            QCOMPARE(share, 1.0);
        else
            QVERIFY2(share > 0.2 && share < 0.8, qPrintable(QString::number(share)));
        QCOMPARE(pixel(image, 360, 179), sea());
        QCOMPARE(pixel(image, 460, 180), sea()); // the last point is left out
    }

    void recordsUnderFourByFourPixelsAreSkipped()
    {
        CraftedMap map;
        // 3 x 3 pixels (90 x 80 minutes): skipped.
        map.add(7, {{0, 0}, {90000, 0}, {90000, 80000}, {0, 80000}}, 0x00, 0x80);
        // 4 x 0 pixels (110 x 10 minutes): drawn.
        map.add(7, {{-3000000, 0}, {-2890000, 10000}}, 0x00, 0x00);
        const QImage image = render(map, worldView()).image;
        QCOMPARE(areaShare(image, QRect(360, 180, 3, 3), sea()), 1.0);
        QCOMPARE(coverage(image, QPoint(260, 180), QPoint(263, 180), MapPalette(6).rgb()), 1.0);
    }

    // Records wholly beside the view are not even projected; one on the view's outermost pixel
    // column or row still is, and is drawn there, at one and at two device pixels per pixel.
    void recordsBesideTheViewAreLeftOut_data()
    {
        QTest::addColumn<int>("x"); // pixel column of a vertical line, or -1000 for a horizontal one
        QTest::addColumn<int>("y"); // pixel row of a horizontal line
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("drawn");
        for (const double ratio : {1.0, 2.0}) {
            const QString at = QStringLiteral(" at %1").arg(ratio);
            // At two device pixels per pixel the middle of the first pixel projects to device
            // pixel -1 (truncation toward the centre): the second is the first one seen.
            const int first = ratio == 1.0 ? 0 : 1;
            QTest::addRow("%s", qPrintable("first column" + at)) << first << 0 << ratio << true;
            QTest::addRow("%s", qPrintable("last column" + at)) << 719 << 0 << ratio << true;
            QTest::addRow("%s", qPrintable("first row" + at)) << -1000 << first << ratio << true;
            QTest::addRow("%s", qPrintable("last row" + at)) << -1000 << 359 << ratio << true;
            QTest::addRow("%s", qPrintable("left of the view" + at)) << -3 << 0 << ratio << false;
            QTest::addRow("%s", qPrintable("right of the view" + at)) << 722 << 0 << ratio << false;
            QTest::addRow("%s", qPrintable("above the view" + at)) << -1000 << -3 << ratio << false;
            QTest::addRow("%s", qPrintable("below the view" + at)) << -1000 << 362 << ratio << false;
        }
    }

    void recordsBesideTheViewAreLeftOut()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(double, ratio);
        QFETCH(bool, drawn);
        MapViewport v = worldView();
        v.setView(v.homeScale() / 4, 0.0, 0.0); // 7.5 minutes per pixel, 0/0 at pixel 360/180
        // The middle of a pixel in map data units (the centre pixel is split around 0).
        const auto unitsX = [&](int px) {
            return int(std::lround((px - 360 + (px < 360 ? -0.5 : 0.5)) * v.scale() * 1000));
        };
        const auto unitsY = [&](int py) {
            return int(std::lround((py - 180 + (py < 180 ? -0.5 : 0.5)) * v.scaleY() * 1000));
        };
        const bool vertical = x != -1000;
        CraftedMap map;
        if (vertical)
            map.add(7, {{unitsX(x), unitsY(20)}, {unitsX(x), unitsY(340)}}, 0x06, 0x00);
        else
            map.add(7, {{unitsX(20), unitsY(y)}, {unitsX(700), unitsY(y)}}, 0x06, 0x00);
        if (vertical)
            QCOMPARE(v.ProjectUnits(unitsX(x), 0).x, x);
        else
            QCOMPARE(v.ProjectUnits(0, unitsY(y)).y, y);
        MapDrawStats stats;
        const QImage image = render(map, v, quietOverlay(), {}, {}, ratio, &stats).image;
        QCOMPARE(stats.pointsDecoded, drawn ? 2 : 0);
        if (!drawn)
            return;
        const QRgb river = MapPalette(6).rgb();
        const int r = int(ratio);
        // Where the device projection puts the line (see the rows above for the first pixel).
        const PixelPoint device =
            v.deviceViewport(ratio).ProjectUnits(unitsX(vertical ? x : 0), unitsY(vertical ? 0 : y));
        if (vertical)
            QCOMPARE(coverage(image, QPoint(device.x, 100 * r), QPoint(device.x, 300 * r), river), 1.0);
        else
            QCOMPARE(coverage(image, QPoint(100 * r, device.y), QPoint(600 * r, device.y), river), 1.0);
    }

    // The paint looks only at the records of a layer whose index may reach the view's rows,
    // trusting the index's order of north; a layer out of that order is looked at whole.
    void layerOutOfOrderIsDrawnWhole()
    {
        MapViewport v = worldView();
        v.setView(v.homeScale() / 4, 0.0, 0.0); // latitudes -1161..1161 minutes in view
        CraftedMap map;
        map.add(7, {{-1000000, -500000}, {1000000, -500000}}, 0x06, 0x00); // in view
        map.add(7, {{-1000000, 3000000}, {1000000, 3000000}}, 0x06, 0x00); // south of it
        map.add(7, {{-1000000, 500000}, {1000000, 500000}}, 0x06, 0x00);   // in view again
        const QImage image = render(map, v).image;
        const QRgb river = MapPalette(6).rgb();
        for (const int lat : {-500000, 500000}) {
            const int y = v.ProjectUnits(0, lat).y;
            QCOMPARE(coverage(image, QPoint(300, y), QPoint(420, y), river), 1.0);
        }
    }

    void repeatedPixelsLeftOutDrawTheSamePicture()
    {
        // In a 1920 x 1080 view of the world (11.25 minutes per pixel) most of these points
        // land on the pixel of the point before.
        QList<fixture::UnitPoint> wave, blob;
        for (int i = 0; i < 600; ++i) {
            wave.append({-3000000 + i * 10000, (i / 40 % 2 ? 1 : -1) * (i % 40) * 3000});
            blob.append({int(2000000 + 900000 * std::cos(i / 95.0)), int(1000000 * std::sin(i / 95.0))});
        }
        // A boundary of the shipped map stepping back and forth between neighbouring pixels
        // (x, y): its dash pattern would move if its repeated points were left out.
        const int steps[][2] = {{347, 249}, {347, 249}, {347, 249}, {346, 249}, {346, 248}, {346, 248}, {345, 247},
                                {344, 247}, {344, 247}, {343, 246}, {343, 246}, {344, 246}, {344, 246}, {344, 246},
                                {343, 246}, {344, 245}, {343, 245}, {343, 245}, {343, 244}, {343, 244}, {342, 244},
                                {342, 243}, {342, 237}, {342, 243}, {342, 244}, {343, 244}, {343, 244}, {343, 244},
                                {343, 244}, {343, 245}, {343, 245}, {344, 245}, {343, 246}, {344, 246}, {344, 246},
                                {344, 246}, {343, 246}, {343, 246}, {344, 247}, {344, 247}, {345, 247}, {346, 248},
                                {346, 248}, {346, 249}, {347, 249}, {347, 249}, {347, 249}};
        QList<fixture::UnitPoint> boundary;
        for (const auto &p : steps) // the middle of each pixel
            boundary.append({(p[0] - 960) * 11250 + 5625, (p[1] - 540) * 9675 - 4837});
        CraftedMap map;
        map.add(4, blob, 0x04, 0xA0);
        map.add(7, wave, 0x06, 0x00); // solid
        map.add(8, wave, 0x1B, 0x00); // dash-dot-dot, own colour
        map.add(9, blob, 0x2F, 0x90); // dotted outline
        map.add(9, boundary, 0x1F, 0x00);
        const QByteArray hdr = map.hdr(), win = map.win(), lin = map.lin();
        const WorldMapData data(hdr, win, lin);
        MapViewport v;
        v.InitialUpdate(1920, 1080);
        v.Resize(1920, 1080);
        QImage pictures[2];
        MapDrawStats stats[2];
        for (int drop = 0; drop < 2; ++drop) {
            pictures[drop] = newMapImage(v.width(), v.height());
            QPainter painter(&pictures[drop]);
            MapDrawing drawing(v, data);
            drawing.setDropRepeatedPoints(drop == 1);
            drawing.setStats(&stats[drop]);
            drawing.FillSea(painter, pictures[drop].rect());
            drawing.DrawBaseLayer(painter);
            for (int layer = drawing.nextLayer(-1); layer >= 0; layer = drawing.nextLayer(layer))
                drawing.DrawLayer(painter, layer);
        }
        QVERIFY(stats[1].pointsDrawn < stats[0].pointsDrawn);
        QCOMPARE(pictures[1], pictures[0]);
    }

    void farInFiguresAreClampedWithoutStrayLines()
    {
        MapViewport v = worldView();
        v.setView(MapViewport::MinScale, 0.0, 0.0);
        CraftedMap map;
        map.add(4, minuteRect(-6000, -3000, 6000, 3000), 0x04, 0xA0);          // covers the pane
        map.add(7, {{-10000000, -3000000}, {10000000, -2900000}}, 0x06, 0x00); // far north of it
        map.add(9, {{-10000000, -3000000}, {0, -2000000}, {10000000, -3000000}}, 0x1F, 0x80);
        const QImage image = render(map, v).image;
        QCOMPARE(areaShare(image, image.rect(), MapPalette(14).rgb()), 1.0);
    }

    void stopsBetweenLayersButDrawsTheOverlays()
    {
        CraftedMap map;
        map.add(4, minuteRect(-3010, -1300, 3010, 1300), 0x04, 0xA0);
        map.add(7, {{-6010000, 2000000}, {6010000, 2000000}}, 0x06, 0x00);
        map.add(9, {{-6010000, 2500000}, {6010000, 2500000}}, 0x1F, 0x00);
        OverlayState overlay;
        overlay.stationLon = 6000;
        overlay.stationLat = -2000;

        int asked = 0;
        const MapPicture whole = render(map, worldView(), overlay, {}, [&asked] { return ++asked > 5; });
        QVERIFY(!whole.aborted);
        QCOMPARE(asked, 3); // before each listed layer, not before the base layer

        asked = 0;
        const MapPicture stopped = render(map, worldView(), overlay, {}, [&asked] { return ++asked == 2; });
        QVERIFY(stopped.aborted);
        QCOMPARE(asked, 2);
        QCOMPARE(pixel(stopped.image, 360, 180), MapPalette(14).rgb()); // layer 4 drawn
        const int riverY = worldView().Project(0, 2000).y;
        QCOMPARE(pixel(stopped.image, 200, riverY), sea()); // layer 7 not
        QCOMPARE(pixel(whole.image, 200, riverY), MapPalette(6).rgb());
        const PixelPoint station = worldView().Project(6000, -2000);
        QCOMPARE(pixel(stopped.image, station.x, station.y), cyan());
    }

    void regionsAndStationMarker_data()
    {
        QTest::addColumn<int>("stationRegion");
        QTest::addRow("region 1 bold") << 1;
        QTest::addRow("no region bold") << 0;
    }

    void regionsAndStationMarker()
    {
        QFETCH(int, stationRegion);
        // Region 1: a line along lat -2410 in the west, region 2 one in the east.
        const QByteArray regions = fixture::regionTable({
            {1, -6000, 1200, "REGION I", "WEST", {{QPoint(-9010, -2410), QPoint(-3010, -2410)}}},
            {2, 6000, 1200, "REGION II", "EAST", {{QPoint(3010, -2410), QPoint(9010, -2410)}}},
        });
        OverlayState overlay;
        overlay.stationRegion = stationRegion;
        const QImage image = render(CraftedMap(), worldView(), overlay, regions).image;

        const int y = worldView().Project(0, -2410).y;
        // The current region's line is two pixels thick, the others one.
        QCOMPARE(coverage(image, QPoint(150, y), QPoint(200, y), yellow()), 1.0);
        QCOMPARE(coverage(image, QPoint(150, y + 1), QPoint(200, y + 1), yellow()) == 1.0
                     || coverage(image, QPoint(150, y - 1), QPoint(200, y - 1), yellow()) == 1.0,
                 stationRegion == 1);
        QCOMPARE(coverage(image, QPoint(520, y), QPoint(570, y), yellow()), 1.0);
        QCOMPARE(coverage(image, QPoint(520, y + 1), QPoint(570, y + 1), sea()), 1.0);
        QCOMPARE(coverage(image, QPoint(520, y - 1), QPoint(570, y - 1), sea()), 1.0);
        // Labels: title above the anchor, name below it, both yellow text.
        const PixelPoint label = worldView().Project(6000, 1200);
        QVERIFY(areaShare(image, QRect(label.x - 30, label.y - 4, 60, 8), yellow()) > 0.05);
        QVERIFY(areaShare(image, QRect(label.x - 15, label.y + 4, 30, 8), yellow()) > 0.05);

        // The marker at 0/0: a 2 x 2 dot and rings of radius 4, 12 and 24.
        QCOMPARE(areaShare(image, QRect(359, 179, 2, 2), cyan()), 1.0);
        for (int r : {4, 12, 24}) {
            QCOMPARE(pixel(image, 360 + r, 180), cyan());
            QCOMPARE(pixel(image, 360, 180 - r), cyan());
        }
        QCOMPARE(pixel(image, 368, 180), sea());
        QCOMPARE(pixel(image, 362, 180), sea());
    }

    void chartArea_data()
    {
        QTest::addColumn<QList<int>>("corners"); // lon1, lat1 .. lon4, lat4 in minutes
        QTest::addColumn<char>("areaClass");
        QTest::addColumn<QList<QPoint>>("cyanPixels");
        QTest::addColumn<QList<QPoint>>("seaPixels");
        QTest::addColumn<QLine>("solidEdge");  // all cyan between its ends
        QTest::addColumn<QLine>("dottedEdge"); // partly cyan

        const QLine none;
        // 20W 55N to 90E 35S: x 320..540, y 53..261.
        QTest::addRow("a rectangle: solid, no crosses")
            << QList<int>{-1200, -3300, 5400, -3300, 5400, 2100, -1200, 2100} << 'A'
            << QList<QPoint>{{320, 53}, {540, 53}, {320, 150}} << QList<QPoint>{{314, 47}, {546, 267}}
            << QLine(321, 53, 539, 53) << none;
        // Uneven corners: the bounding rectangle lon -1200..5400, lat -3300..2400 (y 53..273),
        // dotted, and crosses on the real corners; NE (5400, -3000) is at (540, 64).
        QTest::addRow("rectified: dotted, with crosses")
            << QList<int>{-1200, -3300, 5400, -3000, 5000, 2100, -1000, 2400} << 'A'
            << QList<QPoint>{{534, 58}, {545, 69}, {546, 58}, {535, 69}, {314, 47}}
            << QList<QPoint>{{546, 70}, {534, 70}, {546, 64}} << none << QLine(322, 53, 538, 53);
        QTest::addRow("class Z: solid through the real corners, no crosses")
            << QList<int>{-1200, -3300, 5400, -3000, 5000, 2100, -1000, 2400} << 'Z'
            << QList<QPoint>{{320, 53}, {540, 64}} << QList<QPoint>{{314, 47}, {534, 58}, {430, 53}} << none << none;
        // 150E to 150W: the west piece x 660..720, the east piece x 0..60, y 64..203; no
        // line along the date line (column 0).
        QTest::addRow("across the date line: two open pieces")
            << QList<int>{9000, -3000, -9000, -3000, -9000, 600, 9000, 600} << 'A'
            << QList<QPoint>{{0, 64}, {30, 64}, {60, 130}, {30, 203}, {700, 64}, {660, 130}, {700, 203}}
            << QList<QPoint>{{0, 100}, {0, 150}, {0, 190}, {360, 64}} << QLine(1, 64, 59, 64) << none;
    }

    void chartArea()
    {
        QFETCH(QList<int>, corners);
        QFETCH(char, areaClass);
        QFETCH(QList<QPoint>, cyanPixels);
        QFETCH(QList<QPoint>, seaPixels);
        QFETCH(QLine, solidEdge);
        QFETCH(QLine, dottedEdge);

        OverlayState overlay = quietOverlay();
        overlay.chartSelected = true;
        for (int k = 1; k <= 4; ++k)
            overlay.chart.setCorner(k, corners[2 * k - 2], corners[2 * k - 1]);
        overlay.chart.setAreaClass(areaClass);
        const QImage image = render(CraftedMap(), worldView(), overlay).image;
        for (const QPoint &p : cyanPixels)
            QVERIFY2(pixel(image, p.x(), p.y()) == cyan(),
                     qPrintable(QStringLiteral("(%1, %2) not cyan").arg(p.x()).arg(p.y())));
        for (const QPoint &p : seaPixels)
            QVERIFY2(pixel(image, p.x(), p.y()) == sea(),
                     qPrintable(QStringLiteral("(%1, %2) not sea").arg(p.x()).arg(p.y())));
        if (!solidEdge.isNull())
            QCOMPARE(coverage(image, solidEdge.p1(), solidEdge.p2(), cyan()), 1.0);
        if (!dottedEdge.isNull()) {
            const double share = coverage(image, dottedEdge.p1(), dottedEdge.p2(), cyan());
            QVERIFY2(share > 0.2 && share < 0.7, qPrintable(QString::number(share)));
        }

        // Without a selected entry nothing of it is drawn.
        overlay.chartSelected = false;
        const QImage plain = render(CraftedMap(), worldView(), overlay).image;
        for (const QPoint &p : cyanPixels)
            QCOMPARE(pixel(plain, p.x(), p.y()), sea());
    }

    // At two device pixels per pixel: twice the size, coastlines drawn finer (not enlarged),
    // lines one pixel (two device pixels) wide, and the same records drawn.
    void twoDevicePixelsPerPixel()
    {
        CraftedMap map;
        // Land with a slanted coast from (-3010, -1300) to (3010, 1300) minutes.
        map.add(4, {{-3010000, -1300000}, {3010000, 1300000}, {-3010000, 1300000}}, 0x04, 0xA0);
        map.add(7, {{-6010000, 2000000}, {6010000, 2000000}}, 0x06, 0x00);                            // a river
        map.add(7, {{0, -2000000}, {90000, -2000000}, {90000, -1920000}, {0, -1920000}}, 0x00, 0x80); // 3 x 3: skipped
        MapDrawStats stats[2];
        const MapPicture one = render(map, worldView(), quietOverlay(), {}, {}, 1.0, &stats[0]);
        const MapPicture two = render(map, worldView(), quietOverlay(), {}, {}, 2.0, &stats[1]);
        QCOMPARE(two.image.size(), QSize(1440, 720));
        QCOMPARE(two.image.devicePixelRatio(), 2.0);
        QCOMPARE(two.image.deviceIndependentSize(), QSizeF(720, 360));
        QCOMPARE(stats[1].recordsDrawn, stats[0].recordsDrawn);
        QCOMPARE(stats[0].recordsDrawn, 2); // land and river, not the 3 x 3 record

        // Along the coast, the 2 x 2 device pixel blocks of one pixel mix land and sea: an
        // enlarged picture would have none.
        const QRgb land = MapPalette(14).rgb();
        int edgeBlocks = 0, mixed = 0;
        for (int y = 140; y < 220; ++y)
            for (int x = 270; x < 450; ++x) {
                QSet<QRgb> colours;
                for (int k = 0; k < 4; ++k)
                    colours.insert(pixel(two.image, 2 * x + k % 2, 2 * y + k / 2));
                const bool onEdge = colours.contains(land) || pixel(one.image, x, y) == land;
                if (!onEdge || (colours.size() == 1 && pixel(one.image, x, y) == *colours.begin()))
                    continue;
                ++edgeBlocks;
                mixed += colours.size() > 1;
            }
        QVERIFY2(mixed > 150, qPrintable(QStringLiteral("%1 of %2").arg(mixed).arg(edgeBlocks)));

        // The river: one pixel of the view wide, that is two device rows, all along.
        const QRgb river = MapPalette(6).rgb();
        const int y = worldView().deviceViewport(2.0).ProjectUnits(0, 2000000).y;
        QList<int> rows;
        for (int r = y - 4; r <= y + 4; ++r)
            if (pixel(two.image, 700, r) == river)
                rows << r;
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1], rows[0] + 1);
        for (int r : rows)
            QCOMPARE(coverage(two.image, QPoint(330, r), QPoint(1110, r), river), 1.0); // x 320 to 1120
    }
};

QTEST_MAIN(TestMapRender)
#include "TestMapRender.moc"
