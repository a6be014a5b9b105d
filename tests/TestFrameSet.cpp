// The station table: file reading, field decoding, sort orders and the tracked row.
#include "DataFiles.h"
#include "Fixtures.h"
#include "FrameSet.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

namespace {

// Sets only the three fields that the sort orders read. Two calls with the same arguments give
// records that cannot be told apart, which the tie tests below make use of.
FrameRecord station(const char *name, const char *country, int region)
{
    FrameRecord r;
    r.setStationName(name);
    r.setCountry(country);
    r.setRegion(region);
    return r;
}

// Walks rows, not file positions, so the list shows whatever order the last Load or Sort left
// behind. Latin-1 maps each byte to one character, so a name byte such as 0xC4 comes through
// unchanged.
QStringList namesInRowOrder(const FrameSet &set)
{
    QStringList names;
    for (int row = 0; row < set.Count(); ++row)
        names << QString::fromLatin1(set.recordAtRow(row)->stationName());
    return names;
}

// The Canadian stations in file order, among neighbours of other regions and countries.
QList<FrameRecord> canadaFile()
{
    // SEOUL (region 2) stands first and CAPE NAVAL (region 1) last, so a region sort has to swap
    // them round the Canadian block. Inside the block file order and name order differ: IQALUIT
    // and RESOLUTE stand before ICE and INUVIK. That makes it visible which order a tie was
    // resolved in.
    return {
        station("SEOUL", "REPUBLIC OF KOREA", 2),
        station("HALIFAX, NOVA SCOTIA", "CANADA", 4),
        station("IQALUIT, N.W.T.", "CANADA", 4),
        station("RESOLUTE, N.W.T.", "CANADA", 4),
        station("ICE RECONNAISSANCE AIRCRAFT", "CANADA", 4),
        station("ICE RECONNAISSANCE AIRCRAFT", "CANADA", 4),
        station("ICE RECONNAISSANCE AIRCRAFT", "CANADA", 4),
        station("INUVIK (CCG)", "CANADA", 4),
        station("CAPE NAVAL", "SOUTH AFRICA", 1),
    };
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name. Q_OBJECT in a .cpp file needs the .moc include at the end to link.
class TestFrameSet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The count is the file length divided by 4608, rounded down. 4607 bytes give 0 records, and 3
    // * 4608 + 100 = 13924 bytes give 3, with the last 100 bytes left unused.
    void recordCount_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("count");
        // A length of -1 tells the test to create no file at all, which is a different case from a
        // file of 0 bytes.
        QTest::addRow("missing file") << -1 << 0;
        QTest::addRow("empty file") << 0 << 0;
        QTest::addRow("one byte short of a record") << 4607 << 0;
        QTest::addRow("one record") << 4608 << 1;
        QTest::addRow("remainder ignored") << 3 * 4608 + 100 << 3;
    }
    void recordCount()
    {
        QFETCH(int, length);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("schframeset.dat"));
        // The filler makes every region field read 0x11111111, far outside 1 to 7, so the count
        // must also hold when Load sorts by such values.
        if (length >= 0)
            QVERIFY(fixture::writeFile(path, QByteArray(length, '\x11')));
        FrameSet set;
        set.Load(path, SortByRegion);
        QCOMPARE(set.Count(), count);
    }

    void fetchOutsideTheTableGivesZeros()
    {
        FrameSet set;
        set.appendRecord(station("A", "X", 1));
        // The output record starts with junk so that isZero proves a failed Fetch clears it. A
        // Fetch that merely returned false would leave JUNK behind for the caller to use.
        FrameRecord out = station("JUNK", "JUNK", 9);
        QVERIFY(!set.Fetch(-1, out));
        QVERIFY(out.isZero());
        out = station("JUNK", "JUNK", 9);
        // With one record the only valid row is 0, so row 1 tests the first position past the end.
        QVERIFY(!set.Fetch(1, out));
        QVERIFY(out.isZero());
        QVERIFY(set.Fetch(0, out));
        QCOMPARE(out.stationName(), QByteArray("A"));
    }

    // Offsets typed out here on purpose: they are the file format, not our constants.
    void fieldsAtTheirOffsets()
    {
        QByteArray bytes(4608, '\0');
        // Pairs of byte offset and value. The frequency slots start at 184 and take 16 * 4 bytes,
        // which ends exactly at 248 where the first entry begins. From 386 on the integers are not
        // on four-byte boundaries (386 = 4 * 96 + 2), so they cannot be read through an aligned
        // int pointer.
        const int ints[][2] = {{0, 7},      {4, 6},     {8, 6280},  {12, 10147}, {16, -1050}, {20, -884},
                               {180, 2},    {184, 160}, {188, 161}, {248, 1200}, {252, 1242}, {386, 7},
                               {390, 2024}, {394, 120}, {398, 576}, {402, 1104}, {406, 2324}};
        for (const auto &f : ints)
            fixture::putI32(bytes, f[0], f[1]);
        // The length is passed explicitly because the text has a zero byte in the middle: 6
        // letters, the zero and 12 more characters make 19. Reading must stop at the first zero
        // and give AFRICA, not the remains of a longer older text.
        fixture::putText(bytes, 24, QByteArray("AFRICA\0ICA LEFTOVER", 19));
        fixture::putText(bytes, 76, "GERMANY");
        fixture::putText(bytes, 128, "HAMBURG/PINNEBERG");
        fixture::putText(bytes, 256, "https://example.org/fax");
        fixture::putText(bytes, 410, "BROADCAST SCHEDULE (2 PARTS)");
        fixture::putText(bytes, 508, "LINE 1\nLINE 2");

        QTemporaryDir dir;
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("s.dat")), bytes));
        FrameSet set;
        set.Load(dir.filePath(QStringLiteral("s.dat")), SortIdentity);
        FrameRecord r;
        QVERIFY(set.Fetch(0, r));
        QCOMPARE(r.number(), 7);
        QCOMPARE(r.region(), 6);
        QCOMPARE(r.areaCode(), 6280);
        QCOMPARE(r.wmoIndex(), 10147);
        QCOMPARE(r.longitude(), -1050);
        QCOMPARE(r.latitude(), -884);
        QCOMPARE(r.regionName(), QByteArray("AFRICA"));
        QCOMPARE(r.country(), QByteArray("GERMANY"));
        QCOMPARE(r.stationName(), QByteArray("HAMBURG/PINNEBERG"));
        QCOMPARE(r.frqCount(), 2);
        QCOMPARE(r.frqRecord(0), 160);
        QCOMPARE(r.frqRecord(1), 161);
        QCOMPARE(r.firstEntry(), 1200);
        QCOMPARE(r.lastEntry(), 1242);
        QCOMPARE(r.webSchedule(), QByteArray("https://example.org/fax"));
        QCOMPARE(r.updateMonth(), 7);
        QCOMPARE(r.updateYear(), 2024);
        QCOMPARE(r.scheduleRpm(), 120);
        QCOMPARE(r.scheduleIoc(), 576);
        QCOMPARE(r.scheduleTime1(), 1104);
        QCOMPARE(r.scheduleTime2(), 2324);
        QCOMPARE(r.scheduleText(), QByteArray("BROADCAST SCHEDULE (2 PARTS)"));
        QCOMPARE(r.notes(), QByteArray("LINE 1\nLINE 2"));
        QVERIFY(FrameRecord::layout().coversRecord());
    }

    void textWithoutTerminatorStopsAtItsField()
    {
        FrameRecord r;
        // The name field runs from 128 to 180, so 52 bytes fill it completely and the frequency
        // count follows at once. That count is set to four bytes of 'A', so a read that ran over
        // the end would return AAAA after the last N.
        std::memset(r.bytes.data() + 128, 'N', 52); // stationName filled, no zero byte
        r.setFrqCount(0x41414141);                  // the next field is not text
        QCOMPARE(r.stationName(), QByteArray(52, 'N'));
        // The usable count is held between 0 and the 16 slots that exist: 0x41414141 becomes 16
        // and -5 becomes 0. Loops over the frequencies can rely on it where the raw count from a
        // file cannot be relied on.
        QCOMPARE(r.usableFrqCount(), 16);
        r.setFrqCount(-5);
        QCOMPARE(r.usableFrqCount(), 0);
        // Slot 16 would lie at 184 + 16 * 4 = 248, inside the next field. An index outside 0 to 15
        // gives 0 instead of foreign bytes.
        QCOMPARE(r.frqRecord(16), 0);
        QCOMPARE(r.frqRecord(-1), 0);
    }

    // The modes are applied one after another to the same table. The last one decides the order,
    // and the ones before it decide how its ties fall, because the country sort keeps equal
    // records in the order it finds them.
    void sort_data()
    {
        QTest::addColumn<QList<int>>("modes");
        QTest::addColumn<QStringList>("order");
        const QStringList canadaFileOrder = {"HALIFAX, NOVA SCOTIA",
                                             "IQALUIT, N.W.T.",
                                             "RESOLUTE, N.W.T.",
                                             "ICE RECONNAISSANCE AIRCRAFT",
                                             "ICE RECONNAISSANCE AIRCRAFT",
                                             "ICE RECONNAISSANCE AIRCRAFT",
                                             "INUVIK (CCG)"};
        const QStringList canadaNameOrder = {"HALIFAX, NOVA SCOTIA",
                                             "ICE RECONNAISSANCE AIRCRAFT",
                                             "ICE RECONNAISSANCE AIRCRAFT",
                                             "ICE RECONNAISSANCE AIRCRAFT",
                                             "INUVIK (CCG)",
                                             "IQALUIT, N.W.T.",
                                             "RESOLUTE, N.W.T."};
        QTest::addRow("region keeps file order within a region")
            << QList<int>{SortByRegion} << (QStringList{"CAPE NAVAL", "SEOUL"} + canadaFileOrder);
        QTest::addRow("country right after loading: ties in file order")
            << QList<int>{SortByRegion, SortByCountry} << (canadaFileOrder + QStringList{"SEOUL", "CAPE NAVAL"});
        QTest::addRow("country after names: ties in name order")
            << QList<int>{SortByRegion, SortByName, SortByCountry}
            << (canadaNameOrder + QStringList{"SEOUL", "CAPE NAVAL"});
        QTest::addRow("mode 3 orders like names") << QList<int>{SortByRegion, 3}
                                                  << QStringList{"CAPE NAVAL",
                                                                 "HALIFAX, NOVA SCOTIA",
                                                                 "ICE RECONNAISSANCE AIRCRAFT",
                                                                 "ICE RECONNAISSANCE AIRCRAFT",
                                                                 "ICE RECONNAISSANCE AIRCRAFT",
                                                                 "INUVIK (CCG)",
                                                                 "IQALUIT, N.W.T.",
                                                                 "RESOLUTE, N.W.T.",
                                                                 "SEOUL"};
        // The file order must stay recoverable after a name sort without loading again, so sorting
        // rearranges rows without losing the original positions.
        QTest::addRow("identity restores file order")
            << QList<int>{SortByName, SortIdentity}
            << (QStringList{"SEOUL"} + canadaFileOrder + QStringList{"CAPE NAVAL"});
    }
    void sort()
    {
        QFETCH(QList<int>, modes);
        QFETCH(QStringList, order);
        FrameSet set;
        for (const FrameRecord &r : canadaFile())
            set.appendRecord(r);
        // Passing -1 means that no row is being followed, so the return value is of no interest
        // here.
        for (int mode : modes)
            set.Sort(mode, -1);
        QCOMPARE(namesInRowOrder(set), order);
    }

    void nameSortComparesUnsignedBytesAndBreaksTiesByRegion()
    {
        FrameSet set;
        set.appendRecord(station("CENTRO MET. VCOM. MARAMBIO", "ARGENTINA", 7));
        // The escape ends at L, which is not a hex digit, so the first byte is 0xC4. Unsigned it
        // is 196 and sorts after 'Z' (90); as a signed char it would be -60 and sort before
        // everything else.
        set.appendRecord(station("\xC4LAND", "FINLAND", 6)); // A-umlaut orders after 'Z'
        set.appendRecord(station("CENTRO MET. PRES. EDUARDO FREI", "CHILE", 7));
        set.appendRecord(station("CENTRO MET. VCOM. MARAMBIO", "ARGENTINA", 3));
        set.appendRecord(station("CAPE NAVAL", "SOUTH AFRICA", 1));
        set.appendRecord(station("ZANZIBAR", "TANZANIA", 1));
        set.appendRecord(station("cape naval", "SOUTH AFRICA", 1)); // lower case after upper
        // A name that is the start of another sorts first, whatever the regions (both are shipped).
        set.appendRecord(station("NORTHWOOD (PERSIAN GULF)", "UNITED KINGDOM", 2));
        set.appendRecord(station("NORTHWOOD", "UNITED KINGDOM", 6));
        set.Sort(SortByName, -1);
        QCOMPARE(namesInRowOrder(set),
                 (QStringList{"CAPE NAVAL", "CENTRO MET. PRES. EDUARDO FREI", "CENTRO MET. VCOM. MARAMBIO",
                              "CENTRO MET. VCOM. MARAMBIO", "NORTHWOOD", "NORTHWOOD (PERSIAN GULF)", "ZANZIBAR",
                              "cape naval", QString::fromLatin1("\xC4LAND")}));
        // The region 7 record was appended before its namesake of region 3, yet comes out after
        // it. Equal names are therefore ordered by region and not by arrival.
        QCOMPARE(set.recordAtRow(2)->region(), 3);
        QCOMPARE(set.recordAtRow(3)->region(), 7);
    }

    void regionOutsideOneToSevenSortsAtTheEnds()
    {
        FrameSet set;
        set.appendRecord(station("B", "X", 8));
        set.appendRecord(station("A", "X", 1));
        set.appendRecord(station("C", "X", 0));
        // Regions 0 and 8 are neither dropped nor clamped; they sort by plain number, giving 0, 1,
        // 8.
        set.Sort(SortByRegion, -1);
        QCOMPARE(namesInRowOrder(set), (QStringList{"C", "A", "B"}));
    }

    void trackedRow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("tracked");
        QTest::addColumn<int>("expected");
        // Rows before the sort (region order): 0 CAPE NAVAL, 1 SEOUL, 2 HALIFAX, 3 IQALUIT,
        // 4 RESOLUTE, 5-7 ICE RECONNAISSANCE AIRCRAFT, 8 INUVIK.
        QTest::addRow("record moves to the top") << int(SortByName) << 0 << 0;
        // The three aircraft records are identical, so looking the name up again after the sort
        // would give row 2 for each. Rows 5 and 6 must become 2 and 3, which needs the record
        // itself to be followed.
        QTest::addRow("first of three equal names moves up") << int(SortByName) << 5 << 2;
        QTest::addRow("second of three equal names stays second") << int(SortByName) << 6 << 3;
        QTest::addRow("row 1 moves to the end") << int(SortByName) << 1 << 8;
        QTest::addRow("country: row 2 goes first") << int(SortByCountry) << 2 << 0;
        QTest::addRow("same mode keeps its row") << int(SortByRegion) << 4 << 4;
        QTest::addRow("no tracked row") << int(SortByName) << -1 << -1;
        QTest::addRow("row beyond the table is kept") << int(SortByName) << 40 << 40;
    }
    void trackedRow()
    {
        QFETCH(int, mode);
        QFETCH(int, tracked);
        QFETCH(int, expected);
        FrameSet set;
        for (const FrameRecord &r : canadaFile())
            set.appendRecord(r);
        set.Sort(SortByRegion, -1);
        // Taken before the sort, since afterwards the same row may hold another record. For -1 and
        // 40 it stays empty, which also keeps the last check from asking for a row that does not
        // exist.
        const QByteArray name =
            tracked >= 0 && tracked < set.Count() ? set.recordAtRow(tracked)->stationName() : QByteArray();
        QCOMPARE(set.Sort(mode, tracked), expected);
        if (!name.isEmpty())
            QCOMPARE(set.recordAtRow(expected)->stationName(), name);
    }

    void dataFolderFoundWithoutRegardToCase()
    {
        QTemporaryDir dir;
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("DATA/SchFrameSet.DAT")), QByteArray(2 * 4608, '\0')));
        const QString path = dataFilePath(dir.path(), kStationFileName);
        // The result must carry the spelling found on disk, because on a case-sensitive file
        // system the lower-case path would not open.
        QCOMPARE(path, dir.filePath(QStringLiteral("DATA/SchFrameSet.DAT")));
        FrameSet set;
        set.Load(path, SortByRegion);
        QCOMPARE(set.Count(), 2);
        // Nothing there at all: the plain path, which simply does not open.
        QCOMPARE(dataFilePath(dir.filePath(QStringLiteral("none")), kStationFileName),
                 dir.filePath(QStringLiteral("none/data/schframeset.dat")));
    }
};

QTEST_GUILESS_MAIN(TestFrameSet)
#include "TestFrameSet.moc"
