// The committed world map resources (viewer/res/WORLD_*.bin): header, layer structure, every
// point list read back whole, a few places that must come out as land, water or sea, the
// map data decoded once, and the one-pass projection against the formula for every point.
#include "MapGeometry.h"
#include "MapViewport.h"
#include "WorldMapData.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace orvane;

namespace {

// A file that cannot be opened comes back as an empty array, not as a failure here: initTestCase()
// checks the index and the point lists for emptiness, header() checks the exact size of the
// header.
QByteArray resource(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/viewer/res/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the tests expect of one layer: number is the index into the header's layerOffset, style the
// value each of its records must carry, and areas decides the expected flags and the smallest
// number of points.
struct Layer {
    int number; // -1 for the base layer
    std::uint8_t style;
    bool areas;
};
// The order matters: m_layers is filled in step with this table, and layerStructure() adds up file
// positions in the same order.
const Layer Layers[] = {{-1, 0x06, true}, {4, 0x04, true}, {5, 0x05, true}, {7, 0x06, false}, {9, 0x1F, false}};

// One index record together with its decoded points, kept so that the tests need not walk the
// files again.
struct Record {
    WorldMapRecord r;
    std::vector<MapPoint> points;
};

// Even-odd: whether (lat, lon) lies inside the figure that the area's points close.
bool inside(const std::vector<MapPoint> &ring, std::int64_t lat, std::int64_t lon)
{
    bool in = false;
    // j starts at the last point, so the edge from the last point back to the first is tested too;
    // the lists do not repeat their first point. An empty ring never enters the loop and counts as
    // outside.
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const std::int64_t yi = ring[i].lat, yj = ring[j].lat, xi = ring[i].lon, xj = ring[j].lon;
        // A point exactly at lat counts as not above it, so two edges meeting there are not both
        // counted when the outline passes through. Edges along a parallel are skipped, which keeps
        // yj - yi from being zero below.
        if ((yi > lat) != (yj > lat)) {
            // lon < xi + (xj - xi) * (lat - yi) / (yj - yi), without division
            const std::int64_t lhs = (lon - xi) * (yj - yi);
            // The products need 64 bits: coordinates run to millions, so their product is far
            // beyond 32 bits.
            const std::int64_t rhs = (xj - xi) * (lat - yi);
            // Multiplying by a negative yj - yi turns the comparison round. For the edge from 0/0
            // to 10/10 and the place lat 4, lon 3: with i at 0/0 it is 30 < 40, with i at 10/10 it
            // is 70 > 60, a crossing both ways.
            if (yj > yi ? lhs < rhs : lhs > rhs)
                in = !in;
        }
    }
    return in;
}

// The projection of map data units as written down: trunc((1 / scale) x (units x 0.001 +
// offset)) + centre, clamped to -limit..limit.
int formula(double scale, double offset, int centre, int limit, std::int32_t units)
{
    // The fraction is cut before the centre is added, so it goes towards the centre on both sides.
    // With scale 2, offset 0 and centre 100, -3000 units give -1.5, then -1, then 99; cutting
    // after the addition would give 98.
    const double v = std::trunc((1.0 / scale) * (units * 0.001 + offset)) + centre;
    // Clamped while still a double, because converting a value outside the range of int is
    // undefined.
    return int(std::clamp(v, -double(limit), double(limit)));
}

} // namespace

// initTestCase() loads the files and decodes every layer once; the other tests only read the
// members. Qt Test runs it first and skips the rest if it fails, so they can count on one entry in
// m_layers for each entry in Layers.
class TestWorldMapResources : public QObject {
    Q_OBJECT

    QByteArray m_hdr, m_win, m_lin;
    std::vector<std::vector<Record>> m_layers; // in the order of Layers

private Q_SLOTS:
    void initTestCase()
    {
        m_hdr = resource("WORLD_HDR.bin");
        m_win = resource("WORLD_WIN.bin");
        m_lin = resource("WORLD_LIN.bin");
        QVERIFY(!m_win.isEmpty());
        QVERIFY(!m_lin.isEmpty());
        const WorldMapData data(m_hdr, m_win, m_lin);
        for (const Layer &layer : Layers) {
            // The base layer has no number to look up; its records start at the beginning of the
            // index.
            const std::int64_t offset = layer.number < 0 ? 0 : data.header().layerOffset[layer.number];
            std::vector<Record> records;
            auto walk = data.walk(offset);
            Record rec;
            while (walk.next(rec.r)) {
                // The decoder writes into a buffer of the largest size, which is then cut down to
                // the count it returns.
                rec.points.assign(WorldMapData::MaxPoints, MapPoint{});
                // Starts at -1 so that a decoder that never sets it cannot pass for one that used
                // the whole list.
                std::int64_t used = -1;
                rec.points.resize(size_t(data.decode(rec.r, rec.points.data(), &used)));
                QCOMPARE(used, std::int64_t(rec.r.lineBytes)); // every list used exactly whole
                records.push_back(rec);
            }
            m_layers.push_back(records);
        }
    }

    void header()
    {
        QCOMPARE(m_hdr.size(), 64);
        const WorldMapHeader h = WorldMapData(m_hdr, m_win, m_lin).header();
        // Coordinates are thousandths of a minute, with north and west negative: 90 degrees x 60 x
        // 1000 = 5400000.
        QCOMPARE(h.north, -5400000);
        QCOMPARE(h.west, -10800000);
        QCOMPARE(h.south, 5400000);
        QCOMPARE(h.east, 10800000);
        for (int absent : {0, 1, 2, 3, 6, 8, 10})
            QCOMPARE(h.layerOffset[absent], -1);
        QCOMPARE(h.layerOffset[11], 0);
        // The base layer's single record and the zero record closing it take 2 x 26 = 52 bytes, so
        // layer 4 starts there.
        QCOMPARE(h.layerOffset[4], 52);
    }

    // Base, 4, 5, 7 and 9 follow one another, each closed by 26 zero bytes, filling the index;
    // their point lists lie back to back in the same order, filling WORLD_LIN.
    void layerStructure()
    {
        const WorldMapHeader h = WorldMapData(m_hdr, m_win, m_lin).header();
        // Running positions in the index and in the point lists; each layer must start where the
        // one before it ended.
        std::int64_t winAt = 0;
        std::int64_t linAt = 0;
        for (size_t i = 0; i < m_layers.size(); ++i) {
            if (Layers[i].number >= 0)
                QCOMPARE(std::int64_t(h.layerOffset[Layers[i].number]), winAt);
            QVERIFY2(!m_layers[i].empty(), "every layer has records");
            for (const Record &rec : m_layers[i]) {
                QCOMPARE(std::int64_t(rec.r.lineOffset), linAt);
                linAt += rec.r.lineBytes;
            }
            winAt += std::int64_t(m_layers[i].size()) * worldmap::RecordBytes;
            // mid() returns fewer bytes at the end of the array, so an index cut short fails here
            // as well.
            QCOMPARE(m_win.mid(winAt, worldmap::RecordBytes), QByteArray(worldmap::RecordBytes, '\0'));
            winAt += worldmap::RecordBytes;
        }
        QCOMPARE(winAt, std::int64_t(m_win.size()));
        QCOMPARE(linAt, std::int64_t(m_lin.size()));
    }

    void baseLayerIsTheWorld()
    {
        QCOMPARE(m_layers[0].size(), size_t(1));
        const Record &base = m_layers[0][0];
        // Pairs of latitude and longitude in stored order: north-east, north-west, south-west,
        // south-east. The order is checked, not just the set of corners.
        const std::vector<std::pair<int, int>> corners{{-5400000, 10800000},
                                                       {-5400000, -10800000},
                                                       {5400000, -10800000},
                                                       {5400000, 10800000}};
        QCOMPARE(base.points.size(), corners.size());
        for (size_t i = 0; i < corners.size(); ++i)
            QCOMPARE(std::make_pair(base.points[i].lat, base.points[i].lon), corners[i]);
    }

    void records()
    {
        for (size_t i = 0; i < m_layers.size(); ++i) {
            const Layer &layer = Layers[i];
            // Reset for each layer, to a value that lets the first record pass. Equal norths are
            // allowed.
            std::int32_t previousNorth = std::numeric_limits<std::int32_t>::min();
            for (const Record &rec : m_layers[i]) {
                const WorldMapRecord &r = rec.r;
                const QByteArray where = QByteArray("layer ") + QByteArray::number(layer.number)
                                         + " record at list offset " + QByteArray::number(r.lineOffset);
                QVERIFY2(r.style == layer.style, where);
                QVERIFY2(r.flags == (layer.areas ? 0xA0 : 0x00), where);
                QVERIFY2(rec.points.size() == r.pointCount, where);
                QVERIFY2(r.pointCount <= worldmap::MaxRecordPoints, where);
                if (layer.number == 4 || layer.number == 5) {
                    QVERIFY2(r.north >= previousNorth, where + ": not in order of north");
                    previousNorth = r.north;
                }

                MapPoint lo = rec.points[0], hi = rec.points[0];
                for (size_t k = 0; k < rec.points.size(); ++k) {
                    const MapPoint &p = rec.points[k];
                    lo = {qMin(lo.lat, p.lat), qMin(lo.lon, p.lon)};
                    hi = {qMax(hi.lat, p.lat), qMax(hi.lon, p.lon)};
                    // Only neighbouring points are compared; an outline may come back to an
                    // earlier place.
                    if (k > 0)
                        QVERIFY2(p.lat != rec.points[k - 1].lat || p.lon != rec.points[k - 1].lon,
                                 where + ": repeated point");
                }
                // The bounds must fit exactly: places() uses them to pass over records before it
                // tests the outline, so bounds too tight would hide a covered place.
                QVERIFY2(r.north == lo.lat && r.west == lo.lon && r.south == hi.lat && r.east == hi.lon,
                         where + ": bounds are not the extremes of the points");
                QVERIFY2(lo.lat >= -5400000 && hi.lat <= 5400000 && lo.lon >= -10800000 && hi.lon <= 10800000,
                         where + ": outside the world");
                if (layer.areas) {
                    // Closed by the drawing, not by a repeated first point.
                    QVERIFY2(r.pointCount >= 3, where);
                    const MapPoint &first = rec.points.front(), &last = rec.points.back();
                    QVERIFY2(first.lat != last.lat || first.lon != last.lon, where + ": first point repeated");
                } else {
                    QVERIFY2(r.pointCount >= 2, where);
                }
            }
        }
    }

    void places_data()
    {
        QTest::addColumn<double>("lon"); // degrees, east and NORTH positive
        QTest::addColumn<double>("lat");
        QTest::addColumn<int>("layer");
        QTest::addColumn<bool>("covered");
        QTest::addRow("Sahara is land") << 10.0 << 25.0 << 4 << true;
        QTest::addRow("Siberia is land (Eurasia, cut into bands)") << 100.0 << 62.0 << 4 << true;
        QTest::addRow("Sweden is land") << 16.0 << 62.0 << 4 << true;
        QTest::addRow("Kansas is land") << -100.0 << 40.0 << 4 << true;
        QTest::addRow("Amazonia is land") << -60.0 << -10.0 << 4 << true;
        QTest::addRow("Australia is land") << 135.0 << -25.0 << 4 << true;
        // Longitudes stop at 180 degrees, so land across the date line must be found on both sides
        // of it.
        QTest::addRow("Chukotka west of the date line") << 178.0 << 67.0 << 4 << true;
        QTest::addRow("Chukotka east of the date line") << -175.0 << 67.0 << 4 << true;
        QTest::addRow("Wrangel Island west of the date line") << 179.5 << 71.2 << 4 << true;
        QTest::addRow("Wrangel Island east of the date line") << -179.5 << 71.2 << 4 << true;
        QTest::addRow("Antarctica inland") << 0.0 << -85.0 << 4 << true;
        QTest::addRow("Antarctica near the pole") << 120.0 << -89.5 << 4 << true;
        QTest::addRow("mid-Atlantic is sea") << -30.0 << 30.0 << 4 << false;
        QTest::addRow("Mediterranean is sea") << 18.0 << 35.0 << 4 << false;
        QTest::addRow("Hudson Bay is sea") << -85.0 << 60.0 << 4 << false;
        // These rows look at layer 5 alone and say nothing about whether the land layer covers the
        // same place.
        QTest::addRow("Caspian Sea is an inland water") << 51.0 << 42.0 << 5 << true;
        QTest::addRow("Lake Superior is an inland water") << -88.0 << 47.7 << 5 << true;
        QTest::addRow("Lake Victoria is an inland water") << 33.0 << -1.0 << 5 << true;
        QTest::addRow("Kansas is no inland water") << -100.0 << 40.0 << 5 << false;
    }
    void places()
    {
        QFETCH(double, lon);
        QFETCH(double, lat);
        QFETCH(int, layer);
        QFETCH(bool, covered);
        // Latitude changes sign because the map's grows southwards: the Sahara row, 10 E 25 N,
        // becomes lat -1500000, lon 600000.
        const std::int64_t latUnits = std::int64_t(-lat * 60000.0), lonUnits = std::int64_t(lon * 60000.0);
        int covering = 0;
        for (size_t i = 0; i < m_layers.size(); ++i) {
            if (Layers[i].number != layer)
                continue;
            for (const Record &rec : m_layers[i])
                if (latUnits >= rec.r.north && latUnits <= rec.r.south && lonUnits >= rec.r.west
                    && lonUnits <= rec.r.east && inside(rec.points, latUnits, lonUnits))
                    ++covering;
        }
        QCOMPARE(covering > 0, covered);
        // The even-odd test works on one record at a time, so a place in two overlapping bands
        // would be counted twice and still pass the check above.
        QVERIFY2(covering <= 1, "bands of one area must not overlap");
    }

    // Every record a paint can draw, with its points, as the walk and the decoder give them.
    void decodedOnceAsWalked()
    {
        const MapGeometry geometry(WorldMapData(m_hdr, m_win, m_lin));
        for (size_t k = 0; k < m_layers.size(); ++k) {
            const std::vector<MapGeometry::Record> &kept = geometry.records(Layers[k].number);
            QCOMPARE(kept.size(), m_layers[k].size());
            for (size_t i = 0; i < kept.size(); ++i) {
                const Record &walked = m_layers[k][i];
                QCOMPARE(kept[i].style, walked.r.style);
                QCOMPARE(kept[i].flags, walked.r.flags);
                QCOMPARE(kept[i].north, walked.r.north);
                QCOMPARE(kept[i].east, walked.r.east);
                QCOMPARE(size_t(kept[i].count), walked.points.size());
                // The points of all records share one pair of arrays; first is where this record's
                // points begin in them.
                for (size_t p = 0; p < walked.points.size(); ++p) {
                    QCOMPARE(geometry.lon()[kept[i].first + p], walked.points[p].lon);
                    QCOMPARE(geometry.lat()[kept[i].first + p], walked.points[p].lat);
                }
            }
        }
        QVERIFY(geometry.records(0).empty() && geometry.records(6).empty()); // absent layers
    }

    // The one-pass projection against the formula, for every shipped point, at the whole world
    // and zoomed over Europe, at device pixel ratios 1, 1.5 and 2.
    void projectionOfEveryPoint_data()
    {
        QTest::addColumn<int>("zoom"); // of the whole world, centred on 15 E 50 N
        QTest::addColumn<double>("ratio");
        for (const int zoom : {1, 16, 1024, 65536})
            for (const double ratio : {1.0, 1.5, 2.0})
                QTest::addRow("x%d at %g", zoom, ratio) << zoom << ratio;
    }

    void projectionOfEveryPoint()
    {
        QFETCH(int, zoom);
        QFETCH(double, ratio);
        MapViewport view;
        view.InitialUpdate(1920, 1080);
        view.Resize(1920, 1080);
        if (zoom > 1) {
            // The offsets are minutes added to a coordinate before scaling, so they are the
            // centre's coordinates negated: 15 E is 900 and gives -900, 50 N is -3000 and gives
            // 3000.
            view.setView(view.homeScale() / zoom, -900.0, 3000.0);
            view.ClampView();
        }
        const MapViewport v = view.deviceViewport(ratio);
        QCOMPARE(v.width(), int(std::lround(1920 * ratio)));
        const MapGeometry geometry(WorldMapData(m_hdr, m_win, m_lin));
        const int count = int(geometry.pointCount());
        std::vector<QPoint> projected(size_t(count) + 1);
        v.projectUnits(geometry.lon(), geometry.lat(), count, projected.data());
        int differing = 0;
        for (int i = 0; i < count; ++i) {
            // Across and down have their own scale, offset and centre, but share one limit.
            const QPoint expected(formula(v.scale(), v.offsetX(), v.centerX(), v.limit(), geometry.lon()[i]),
                                  formula(v.scaleY(), v.offsetY(), v.centerY(), v.limit(), geometry.lat()[i]));
            // Mismatches are counted and compared once after the loop, instead of running a test
            // macro for every point.
            differing += projected[size_t(i)] != expected;
        }
        QCOMPARE(differing, 0);
        // Without a lower bound on the count, a geometry with no points would pass the comparison
        // above.
        QVERIFY(count > 170000);
    }
};

// Runs without a GUI application: the geometry and the viewport are used here without any widget.
QTEST_GUILESS_MAIN(TestWorldMapResources)
#include "TestWorldMapResources.moc"
