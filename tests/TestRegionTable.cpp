// The WMO region table: the committed block against the published region data, and reading
// damaged or short blocks.
#include "Fixtures.h"
#include "RegionTable.h"

#include <QFile>
#include <QtTest>

using namespace orvane;

namespace {

QByteArray committedBlock()
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/viewer/res/WMO_REGION.bin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<int> counts(const RegionRecord &r)
{
    return {r.pointCounts[0], r.pointCounts[1], r.pointCounts[2], r.pointCounts[3]};
}

} // namespace

class TestRegionTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void committedRegions_data()
    {
        QTest::addColumn<int>("n");
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QPoint>("label");      // lon, lat
        QTest::addColumn<QList<int>>("counts"); // points of lines 1..4
        QTest::addColumn<QPoint>("firstPoint"); // of line 1
        QTest::addColumn<QPoint>("lastPoint");  // of the last line
        QTest::addRow("I Africa") << 1 << QByteArray("REGION I") << QByteArray("AFRICA") << QPoint(1200, 1200)
                                  << QList<int>{18, 0, 0, 0} << QPoint(-1200, 3600) << QPoint(-1200, 3600);
        QTest::addRow("II Asia") << 2 << QByteArray("REGION II") << QByteArray("ASIA") << QPoint(6600, -3600)
                                 << QList<int>{8, 13, 3, 0} << QPoint(2220, -1860) << QPoint(-10800, -3540);
        QTest::addRow("III South America")
            << 3 << QByteArray("REGION III") << QByteArray("SOUTH AMERICA") << QPoint(-4200, 1800)
            << QList<int>{10, 0, 0, 0} << QPoint(-1200, -300) << QPoint(-1200, -300);
        QTest::addRow("IV North and Central America")
            << 4 << QByteArray("REGION IV") << QByteArray("NORTH & CENTRAL AMERICA") << QPoint(-6000, -3000)
            << QList<int>{10, 3, 8, 0} << QPoint(-2280, -600) << QPoint(-2280, -600);
        QTest::addRow("V South-West Pacific")
            << 5 << QByteArray("REGION V") << QByteArray("SOUTH-WEST PACIFIC") << QPoint(8400, 1800)
            << QList<int>{10, 5, 0, 0} << QPoint(10800, -1560) << QPoint(-7200, 3600);
        QTest::addRow("VI Europe") << 6 << QByteArray("REGION VI") << QByteArray("EUROPE") << QPoint(0, -4200)
                                   << QList<int>{17, 0, 0, 0} << QPoint(-2280, -2100) << QPoint(-2280, -2100);
        QTest::addRow("VII Antarctic") << 7 << QByteArray("REGION VII") << QByteArray("ANTARTIC") << QPoint(0, 4500)
                                       << QList<int>{5, 0, 0, 0} << QPoint(-10800, 5400) << QPoint(-10800, 5400);
    }
    void committedRegions()
    {
        QFETCH(int, n);
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, name);
        QFETCH(QPoint, label);
        QFETCH(QList<int>, counts);
        QFETCH(QPoint, firstPoint);
        QFETCH(QPoint, lastPoint);
        const QByteArray block = committedBlock();
        QCOMPARE(block.size(), 7840);
        const RegionRecord r = RegionTable(block).record(n);
        QCOMPARE(r.title, title);
        QCOMPARE(r.name, name);
        QCOMPARE(QPoint(r.labelLon, r.labelLat), label);
        QCOMPARE(::counts(r), counts);
        QCOMPARE(r.lastLine, int(counts.size() - counts.count(0)) - 1); // lines given, minus 1
        QCOMPARE(QPoint(r.lon[0][0], r.lat[0][0]), firstPoint);
        const int last = r.lastLine;
        const int end = r.pointCounts[last] - 1;
        QCOMPARE(QPoint(r.lon[last][end], r.lat[last][end]), lastPoint);

        // Bytes beyond the counts stay zero, the reserved field too.
        const char *record = block.constData() + (n - 1) * RegionTable::RecordBytes;
        QCOMPARE(QByteArray(record, 4), QByteArray(4, '\0'));
        for (int line = 0; line < 4; ++line)
            for (int i = r.pointCounts[line]; i < 32; ++i) {
                QCOMPARE(r.lon[line][i], 0);
                QCOMPARE(r.lat[line][i], 0);
            }
    }

    void committedInnerPoints()
    {
        const RegionTable table(committedBlock());
        // A few points from inside the lines, against the published list.
        QCOMPARE(QPoint(table.record(1).lon[0][9], table.record(1).lat[0][9]), QPoint(2040, -1680));
        QCOMPARE(QPoint(table.record(2).lon[1][5], table.record(2).lat[1][5]), QPoint(6300, -300));
        QCOMPARE(QPoint(table.record(2).lon[2][1], table.record(2).lat[2][1]), QPoint(-10140, -3960));
        QCOMPARE(QPoint(table.record(4).lon[0][3], table.record(4).lat[0][3]), QPoint(-3600, -4200));
        QCOMPARE(QPoint(table.record(5).lon[1][2], table.record(5).lat[1][2]), QPoint(-8400, -1800));
        QCOMPARE(QPoint(table.record(6).lon[0][10], table.record(6).lat[0][10]), QPoint(2880, -2280));
        QCOMPARE(QPoint(table.record(7).lon[0][2], table.record(7).lat[0][2]), QPoint(10800, 3600));
    }

    void damagedBlocks_data()
    {
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("lastLine");   // written
        QTest::addColumn<int>("pointCount"); // written into line 1
        QTest::addColumn<int>("readLastLine");
        QTest::addColumn<int>("readPointCount");
        QTest::addRow("sound") << 7840 << 3 << 2 << 9 << 2 << 9;
        QTest::addRow("negative counts clamp to 0") << 7840 << 3 << -5 << -1 << 0 << 0;
        QTest::addRow("large counts clamp to the slots") << 7840 << 7 << 4 << 33 << 3 << 32;
        QTest::addRow("huge counts clamp to the slots") << 7840 << 1 << 0x7fffffff << 0x40000000 << 3 << 32;
        QTest::addRow("short block: whole records still read") << 3 * 1120 << 3 << 1 << 5 << 1 << 5;
        QTest::addRow("short block: cut record is empty") << 3 * 1120 - 1 << 3 << 1 << 5 << 0 << 0;
    }
    void damagedBlocks()
    {
        QFETCH(int, blockBytes);
        QFETCH(int, n);
        QFETCH(int, lastLine);
        QFETCH(int, pointCount);
        QFETCH(int, readLastLine);
        QFETCH(int, readPointCount);
        QByteArray block(7840, '\0');
        const int at = (n - 1) * RegionTable::RecordBytes;
        fixture::putI32(block, at + RegionTable::LastLineAt, lastLine);
        fixture::putI32(block, at + RegionTable::PointCountsAt, pointCount);
        block.truncate(blockBytes);
        const RegionRecord r = RegionTable(block).record(n);
        QCOMPARE(r.lastLine, readLastLine);
        QCOMPARE(r.pointCounts[0], readPointCount);
    }

    void outOfRangeAndUnterminated()
    {
        QByteArray block(7840, 'A'); // texts without terminators, counts garbage
        const RegionTable table(block);
        QCOMPARE(table.record(1).title, QByteArray(32, 'A')); // bounded by the field
        QCOMPARE(table.record(7).name, QByteArray(32, 'A'));
        for (int n : {0, 8, -1}) {
            const RegionRecord r = table.record(n);
            QVERIFY(r.title.isEmpty());
            QCOMPARE(r.lastLine, 0);
            QCOMPARE(r.pointCounts[0], 0);
        }
        QVERIFY(RegionTable().record(1).name.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestRegionTable)
#include "TestRegionTable.moc"
