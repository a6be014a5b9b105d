// The map data reader on hand-made bytes: header, layer walks and point-list decoding,
// including damaged and truncated resources.
#include "Fixtures.h"
#include "MapFixtures.h"
#include "MapGeometry.h"
#include "WorldMapData.h"

#include <QtTest>

#include <cstdint>
#include <limits>
#include <vector>

using namespace orvane;

namespace {

// Builds a point list byte by byte.
struct ListBytes {
    QByteArray bytes;
    // An absolute point takes 8 bytes, latitude first, and has no marker of its own: it stands at
    // the start of a list or directly after a count byte of 0. Returning *this lets a test write a
    // whole list as one chain.
    ListBytes &abs(std::int32_t lat, std::int32_t lon)
    {
        const int at = bytes.size();
        bytes.resize(at + 8);
        fixture::putI32(bytes, at, lat);
        fixture::putI32(bytes, at + 4, lon);
        return *this;
    }
    // The count is a single byte, so k must lie between 0 and 255. It gives the number of steps
    // that follow; 0 means that another absolute point follows instead. The builder does not check
    // that the steps added match it, which lets rows describe lists that stop early.
    ListBytes &count(int k)
    {
        bytes.append(char(k));
        return *this;
    }
    ListBytes &step(int dLat, int dLon)
    {
        // Each step is two 16-bit values, low byte first, so it takes 4 bytes. Masking keeps the
        // two's complement pattern of negative values: -1 becomes FF FF and -32768 becomes 00 80.
        for (int v : {dLat, dLon}) {
            bytes.append(char(v & 0xFF));
            bytes.append(char((v >> 8) & 0xFF));
        }
        return *this;
    }
};

// Lays out one index record by hand: four 32-bit bounds, the 32-bit list offset, two 16-bit sizes
// with the low byte first, then one byte each for style and flags, ending at byte 25. Written
// separately from the reader, so a wrong field offset there shows up as a mismatch.
QByteArray recordBytes(const WorldMapRecord &r)
{
    QByteArray b(worldmap::RecordBytes, '\0');
    fixture::putI32(b, 0, r.north);
    fixture::putI32(b, 4, r.west);
    fixture::putI32(b, 8, r.south);
    fixture::putI32(b, 12, r.east);
    fixture::putI32(b, 16, std::int32_t(r.lineOffset));
    b[20] = char(r.lineBytes & 0xFF);
    b[21] = char(r.lineBytes >> 8);
    b[22] = char(r.pointCount & 0xFF);
    b[23] = char(r.pointCount >> 8);
    b[24] = char(r.style);
    b[25] = char(r.flags);
    return b;
}

// A record that only points at a list; bounds, style and flags stay zero. Sizes are cut to 16
// bits, so callers must keep them below 65536.
WorldMapRecord listRecord(std::uint32_t offset, int bytes, int points)
{
    WorldMapRecord r{};
    r.lineOffset = offset;
    r.lineBytes = std::uint16_t(bytes);
    r.pointCount = std::uint16_t(points);
    return r;
}

// Turns points into lat, lon pairs that QCOMPARE can check against a QList<int>. A count of 0
// gives an empty list, which is how the decode rows spell failure.
QList<int> flatten(const MapPoint *points, int count)
{
    QList<int> flat;
    for (int i = 0; i < count; ++i)
        flat << points[i].lat << points[i].lon;
    return flat;
}

// Identifies the visited records by their pointCount, so the walk tests give each record a
// different one. The walk is taken by value and runs until next() returns false.
QList<int> walkCounts(WorldMapData::LayerWalk walk)
{
    QList<int> counts;
    WorldMapRecord r;
    while (walk.next(r))
        counts << r.pointCount;
    return counts;
}

constexpr int I32Min = std::numeric_limits<std::int32_t>::min();
constexpr int I32Max = std::numeric_limits<std::int32_t>::max();

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot of the same name. The tests share no state: each builds its own bytes.
class TestWorldMapData : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void header()
    {
        QByteArray hdr(64, '\0');
        // Four bounds in the order north, west, south, east, then twelve layer offsets. -1 marks
        // an absent layer, while the final 0 is a real offset and must come back as 0.
        const int values[16] = {-5400000, -10800000, 5400000, 10800000, -1, -1,    -1, -1,
                                52,       18668,     -1,      20774,    -1, 25896, -1, 0};
        for (int i = 0; i < 16; ++i)
            fixture::putI32(hdr, 4 * i, values[i]);
        const WorldMapData data(hdr, {}, {});
        QVERIFY(data.hasHeader());
        const WorldMapHeader h = data.header();
        QCOMPARE(h.north, -5400000);
        QCOMPARE(h.west, -10800000);
        QCOMPARE(h.south, 5400000);
        QCOMPARE(h.east, 10800000);
        for (int i = 0; i < 12; ++i)
            QCOMPARE(h.layerOffset[i], values[4 + i]);
    }

    void shortHeaderGivesNoLayers()
    {
        // One byte short of the 64 a header needs. The filler is nonzero so that a reader which
        // used the partial bytes would return something other than the world bounds and -1 offsets
        // expected below.
        const WorldMapData data(QByteArray(63, '\x11'), {}, {});
        QVERIFY(!data.hasHeader());
        const WorldMapHeader h = data.header();
        QCOMPARE(h.west, worldmap::WorldWest);
        QCOMPARE(h.south, worldmap::WorldSouth);
        for (int offset : h.layerOffset)
            QCOMPARE(offset, -1);
    }

    void recordFields()
    {
        // The offset, both sizes and the flags have their top bit set, so reading any of them as
        // signed and widening it would change the value. The bounds mix negative and positive
        // numbers to check the opposite case.
        const WorldMapRecord in{-123456, -7654321, 4000000, 10800000, 0x89ABCDEFu, 0xFEDC, 0x8001, 0x1F, 0xA0};
        const WorldMapData data({}, recordBytes(in), {});
        auto walk = data.walk(0);
        WorldMapRecord out{};
        QVERIFY(walk.next(out));
        QCOMPARE(out.north, in.north);
        QCOMPARE(out.west, in.west);
        QCOMPARE(out.south, in.south);
        QCOMPARE(out.east, in.east);
        QCOMPARE(out.lineOffset, in.lineOffset);
        QCOMPARE(out.lineBytes, in.lineBytes);
        QCOMPARE(out.pointCount, in.pointCount);
        QCOMPARE(out.style, in.style);
        QCOMPARE(out.flags, in.flags);
    }

    void walks_data()
    {
        // Index: base layer (1 record, end), layer at 52 (records of 2 and 3 points, end),
        // then a record of 4 points with no end record after it.
        QByteArray win = recordBytes(listRecord(0, 8, 1)) + QByteArray(26, '\0') + recordBytes(listRecord(0, 8, 2))
                         + recordBytes(listRecord(0, 8, 3)) + QByteArray(26, '\0') + recordBytes(listRecord(0, 8, 4));
        // With 26-byte records the base layer fills bytes 0 to 25 and its end record starts at 26.
        // The second layer has records at 52 and 78 and its end record at 104; the last record
        // starts at 130 and the index ends at 156.
        QTest::addColumn<QByteArray>("win");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<QList<int>>("counts");
        QTest::addRow("base layer") << win << qint64(0) << QList<int>{1};
        QTest::addRow("layer stops at its end record") << win << qint64(52) << QList<int>{2, 3};
        QTest::addRow("absent layer") << win << qint64(-1) << QList<int>{};
        QTest::addRow("starting on an end record") << win << qint64(26) << QList<int>{};
        QTest::addRow("no end record: stops at the end of the index") << win << qint64(130) << QList<int>{4};
        QTest::addRow("offset past the index") << win << qint64(100000) << QList<int>{};
        // Keeps 103 bytes, so the record at 78 has only 25 of its 26 bytes. It must be dropped,
        // leaving just the 2-point record.
        QTest::addRow("truncated record ends the layer") << win.left(52 + 26 + 25) << qint64(52) << QList<int>{2};
        QTest::addRow("empty index") << QByteArray() << qint64(0) << QList<int>{};
    }
    void walks()
    {
        QFETCH(QByteArray, win);
        QFETCH(qint64, offset);
        QFETCH(QList<int>, counts);
        const WorldMapData data({}, win, {});
        QCOMPARE(walkCounts(data.walk(offset)), counts);
    }

    void walkStaysEnded()
    {
        const QByteArray win =
            recordBytes(listRecord(0, 8, 1)) + QByteArray(26, '\0') + recordBytes(listRecord(0, 8, 2));
        const WorldMapData data({}, win, {});
        auto walk = data.walk(0);
        WorldMapRecord r;
        QVERIFY(walk.next(r));
        QVERIFY(!walk.next(r));
        QVERIFY(!walk.next(r)); // does not step over the end record into the next layer
        // The position stays on the end record at 26 after the failed calls. Advancing it would
        // make a later next() return the record at 52, which belongs to another layer.
        QCOMPARE(walk.position(), qint64(26));
        // A default-constructed walk has no index behind it and must end at once.
        QVERIFY(!WorldMapData::LayerWalk().next(r));
    }

    void decode_data()
    {
        QTest::addColumn<QByteArray>("lin");
        QTest::addColumn<int>("lineOffset");
        QTest::addColumn<int>("lineBytes"); // -1: the rest of lin
        QTest::addColumn<int>("pointCount");
        QTest::addColumn<QList<int>>("points"); // lat, lon pairs; empty = failure
        QTest::addColumn<int>("bytesRead");

        // The result is 8 bytes read, not 9: once the last wanted point is made, the following
        // count byte is left alone.
        QTest::addRow("one point reads only the absolute point")
            << ListBytes().abs(100, -200).count(1).step(1, 1).bytes << 0 << -1 << 1 << QList<int>{100, -200} << 8;
        // Three points need the absolute point and two steps, so 8 + 1 + 2 * 4 = 17 bytes are read
        // and the third step is not.
        QTest::addRow("stop in the middle of a run")
            << ListBytes().abs(0, 0).count(3).step(1, 2).step(3, 4).step(5, 6).bytes << 0 << -1 << 3
            << QList<int>{0, 0, 1, 2, 4, 6} << 17;
        QTest::addRow("steps are signed 16-bit")
            << ListBytes().abs(0, 0).count(2).step(-32768, 32767).step(-1, -32768).bytes << 0 << -1 << 3
            << QList<int>{0, 0, -32768, 32767, -32769, -1} << 17;
        // Bytes read are 8 + 1 for the first point and the 0, 8 + 1 for the second point and its
        // count, and 4 for the step: 22. The new absolute point replaces the running position, so
        // the last step is added to it and not to the first point.
        QTest::addRow("count byte 0 after an absolute point")
            << ListBytes().abs(1000, 2000).count(0).abs(-5400000, 10800000).count(1).step(1, -1).bytes << 0 << -1 << 3
            << QList<int>{1000, 2000, -5400000, 10800000, -5399999, 10799999} << 22;
        QTest::addRow("stop right after a second absolute point")
            << ListBytes().abs(1, 2).count(1).step(1, 1).count(0).abs(7, 8).count(1).step(1, 1).bytes << 0 << -1 << 3
            << QList<int>{1, 2, 2, 3, 7, 8} << 22;
        // The latitude goes one above the 32-bit maximum and comes out as the minimum; the
        // longitude goes one below the minimum and comes out as the maximum.
        QTest::addRow("sums wrap as 32-bit values") << ListBytes().abs(I32Max, I32Min).count(1).step(1, -1).bytes << 0
                                                    << -1 << 2 << QList<int>{I32Max, I32Min, I32Min, I32Max} << 13;
        // The list starts at byte 3, and the 13 bytes read are counted from there, not from the
        // start of the resource.
        QTest::addRow("list inside a larger resource")
            << QByteArray("xyz") + ListBytes().abs(5, 6).count(1).step(-5, -6).bytes + "tail" << 3 << 13 << 2
            << QList<int>{5, 6, 0, 0} << 13;

        // The failing rows expect no points and 0 bytes read, even where the first point could
        // have been decoded.
        const QByteArray two = ListBytes().abs(5, 6).count(1).step(1, 1).bytes; // 13 bytes
        QTest::addRow("pointCount 0 fails") << two << 0 << -1 << 0 << QList<int>{} << 0;
        QTest::addRow("lineBytes 0 fails") << two << 0 << 0 << 2 << QList<int>{} << 0;
        QTest::addRow("list needs more than lineBytes") << two << 0 << 12 << 2 << QList<int>{} << 0;
        QTest::addRow("count byte beyond lineBytes") << two << 0 << 8 << 2 << QList<int>{} << 0;
        // After two points all 13 bytes are used, so the third point would need a count byte that
        // is not there.
        QTest::addRow("more points than the list holds") << two << 0 << -1 << 3 << QList<int>{} << 0;
        QTest::addRow("lineBytes reach past the resource") << two << 0 << 14 << 2 << QList<int>{} << 0;
        QTest::addRow("lineOffset past the resource") << two << 20 << 1 << 1 << QList<int>{} << 0;
        // Stored unsigned, -4 becomes 4294967292. Adding the 8 list bytes in 32 bits would wrap to
        // 4 and look as if it fitted, so the range check must not overflow.
        QTest::addRow("lineOffset near 2^32") << two << -4 << 8 << 1 << QList<int>{} << 0;
        QTest::addRow("absolute point cut short") << two.left(7) << 0 << -1 << 1 << QList<int>{} << 0;
        QTest::addRow("second absolute point cut short")
            << ListBytes().abs(1, 1).count(0).abs(2, 2).bytes.left(16) << 0 << -1 << 2 << QList<int>{} << 0;
    }
    void decode()
    {
        QFETCH(QByteArray, lin);
        QFETCH(int, lineOffset);
        QFETCH(int, lineBytes);
        QFETCH(int, pointCount);
        QFETCH(QList<int>, points);
        QFETCH(int, bytesRead);
        // An exactly sized copy, so that the sanitizer sees any read past the resource.
        std::vector<char> exact(lin.begin(), lin.end());
        // fromRawData wraps the vector's memory without copying it, so exact must outlive data.
        const WorldMapData data({}, {}, QByteArray::fromRawData(exact.data(), qsizetype(exact.size())));
        const int bytes = lineBytes < 0 ? int(lin.size()) - lineOffset : lineBytes;
        std::vector<MapPoint> buffer(WorldMapData::MaxPoints);
        // Starts at -1 so that the rows expecting 0 prove that decode also writes the count when
        // it fails.
        std::int64_t read = -1;
        const int made = data.decode(listRecord(std::uint32_t(lineOffset), bytes, pointCount), buffer.data(), &read);
        QCOMPARE(flatten(buffer.data(), made), points);
        QCOMPARE(made, int(points.size() / 2));
        QCOMPARE(read, std::int64_t(bytesRead));
    }

    // Runs longer than 255 steps continue after a further count byte; more than MaxPoints
    // points are cut to MaxPoints, leaving the rest of the list unread.
    void longListsAreCut()
    {
        ListBytes list;
        list.abs(0, 0);
        // 1100 points are the absolute one plus 1099 steps, split into four runs of 255 and one of
        // 79. The list takes 8 + 5 + 1099 * 4 = 4409 bytes, which fits the 16-bit lineBytes.
        int left = 1099;
        while (left > 0) {
            const int run = qMin(left, 255);
            list.count(run);
            for (int i = 0; i < run; ++i)
                list.step(1, -2);
            left -= run;
        }
        const WorldMapData data({}, {}, list.bytes);
        std::vector<MapPoint> buffer(WorldMapData::MaxPoints);
        std::int64_t read = 0;
        const WorldMapRecord r = listRecord(0, int(list.bytes.size()), 1100);
        QCOMPARE(data.decode(r, buffer.data(), &read), 1024);
        QCOMPARE(buffer[1023].lat, 1023);
        QCOMPARE(buffer[1023].lon, -2046);
        QCOMPARE(read, std::int64_t(8 + 5 + 1023 * 4)); // step 1023 lies in the fifth run

        // A second decode into the same buffer starts afresh. 300 points need 299 steps, which
        // reach into the second run, hence two count bytes.
        QCOMPARE(data.decode(listRecord(0, int(list.bytes.size()), 300), buffer.data(), &read), 300);
        QCOMPARE(buffer[299].lon, -598);
        QCOMPARE(read, std::int64_t(8 + 2 + 299 * 4));
    }

    // Records are chosen by the data's own bounds before any view: those wholly north, west or
    // east of them are skipped, and a layer ends at its first record south of them (the index
    // runs north to south). Latitude is south positive.
    void geometryKeepsRecordsWithinTheDataBounds()
    {
        const int k = worldmap::UnitsPerMinute;
        fixture::CraftedMap map;
        // The rectangles are given in minutes as west, north, east, south, unlike the north, west,
        // south, east order of the header.
        map.add(0, fixture::minuteRect(-600, -600, -300, -300), 1, 0) // inside
            .add(0, fixture::minuteRect(0, -4000, 100, -3500), 1, 0)  // north of the bounds
            .add(0, fixture::minuteRect(7000, 0, 7100, 100), 1, 0)    // east
            .add(0, fixture::minuteRect(-7100, 0, -7000, 100), 1, 0)  // west
            .add(0, fixture::minuteRect(100, 100, 200, 200), 1, 0)    // inside
            .add(0, fixture::minuteRect(0, 3500, 100, 3600), 1, 0)    // south: the layer ends
            .add(0, fixture::minuteRect(300, 300, 400, 400), 1, 0);   // inside, never reached
        QByteArray hdr = map.hdr();
        // Replaces only the first 16 header bytes, so the layer offsets made by the fixture stay
        // valid. The bounds are 3000 minutes north and south and 6000 west and east; the skipped
        // records lie wholly beyond one of these edges.
        const int bounds[4] = {-3000 * k, -6000 * k, 3000 * k, 6000 * k}; // north, west, south, east
        for (int i = 0; i < 4; ++i)
            fixture::putI32(hdr, 4 * i, bounds[i]);
        const MapGeometry geometry(WorldMapData(hdr, map.win(), map.lin()));
        QList<int> norths;
        for (const MapGeometry::Record &r : geometry.records(0))
            norths << r.north / k;
        // The last record lies inside the bounds, so a 300 here would mean that the southern
        // record was merely skipped and did not end the layer.
        QCOMPARE(norths, (QList<int>{-600, 100}));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc include must
// follow it because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestWorldMapData)
#include "TestWorldMapData.moc"
