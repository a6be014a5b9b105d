// The frequency and schedule tables: record counts, fetch by number, fields at their offsets.
#include "Fixtures.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;

// Builds frequency and schedule tables as raw bytes and checks what the reading classes make of
// them. The loading tests write a file into their own temporary folder, or name a special one,
// pass its path to Load and then look at Count, the returned reason or fetched records. The two
// offset tests leave files out and copy an image straight into a record, so a misplaced field
// shows apart from a loading error. No state passes from one test to another.
class TestRecordTables : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A length of -1 stands for a file that is never created, while 0 still creates an empty one.
    void counts_data()
    {
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("count");
        QTest::addRow("frequencies: missing file") << 94 << -1 << 0;
        QTest::addRow("frequencies: empty file") << 94 << 0 << 0;
        // Only whole records count: 95 / 94 gives 1 and the odd byte is dropped, while 161 * 94 is
        // exactly 15134.
        QTest::addRow("frequencies: 95 bytes") << 94 << 95 << 1;
        QTest::addRow("frequencies: 15134 bytes") << 94 << 15134 << 161;
        QTest::addRow("schedule: 408672 bytes") << 264 << 408672 << 1548;
        // 1548 * 264 is 408672, so one byte more must not add a record.
        QTest::addRow("schedule: one byte more") << 264 << 408673 << 1548;
        QTest::addRow("schedule: shorter than a record") << 264 << 263 << 0;
    }
    void counts()
    {
        QFETCH(int, recordSize);
        QFETCH(int, length);
        QFETCH(int, count);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("table.dat"));
        if (length >= 0)
            QVERIFY(fixture::writeFile(path, QByteArray(length, '\x7f')));
        // The record size picks the class under test; a size other than FrqRecord::Size is loaded
        // as a schedule.
        if (recordSize == FrqRecord::Size) {
            FrqSet set;
            set.Load(path);
            QCOMPARE(set.Count(), count);
        } else {
            ListSet set;
            set.Load(path);
            QCOMPARE(set.Count(), count);
        }
    }

    // A file that no station list can be, or no file at all, reads as a missing one: no records,
    // the reason returned. A FIFO must not hold the caller up waiting for a writer.
    void refusesWhatIsNoDataFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("larger than the limit (sparse)") << "huge";
        QTest::addRow("a FIFO without writer") << "fifo";
        QTest::addRow("a folder") << "folder";
        QTest::addRow("a character device") << "device";
    }
    void refusesWhatIsNoDataFile()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("table.dat"));
        if (kind == QLatin1String("huge")) {
            QFile f(path);
            // Resizing sets the length without writing the data, so a file one record past the
            // limit costs hardly any time or disk space.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(kMaxDataFileBytes + FrqRecord::Size));
        } else if (kind == QLatin1String("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else {
            path = QStringLiteral("/dev/zero");
        }
        // The load runs on its own thread so that a blocked open can be timed out here. The set
        // lives and dies inside that thread; just the count and the reason come back.
        auto load = std::async(std::launch::async, [path] {
            FrqSet set;
            const QString problem = set.Load(path);
            return std::make_pair(set.Count(), problem);
        });
        if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Release the blocked reader before failing, so that the test can end.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            // A non-blocking open for writing fails at once when no reader has the FIFO open,
            // hence the check. When it succeeds, the reader's open can return, and the close then
            // gives it end of file.
            if (writer >= 0)
                ::close(writer);
            // QFAIL returns from this function, and the destructor of a future from std::async
            // waits for its thread, so the load has to be over by then.
            load.wait();
            QFAIL("the load waited for a writer");
        }
        const auto [count, problem] = load.get();
        QCOMPARE(count, 0);
        QVERIFY2(!problem.isEmpty(), "the reason is reported");
    }

    void fetchByNumber()
    {
        // Three records with just the frequency at offset 8 set: 1000, 2000 and 3000 for the
        // numbers 0, 1 and 2.
        QByteArray bytes(3 * 94, '\0');
        for (int n = 0; n < 3; ++n)
            fixture::putI32(bytes, 94 * n + 8, 1000 * (n + 1));
        QTemporaryDir dir;
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("f.dat")), bytes));
        FrqSet set;
        set.Load(dir.filePath(QStringLiteral("f.dat")));
        FrqRecord r;
        set.Fetch(r, 0);
        QCOMPARE(r.frequency(), 1000);
        set.Fetch(r, 2);
        QCOMPARE(r.frequency(), 3000);
        // Fetch numbers from 0, so -1 and 3 lie just outside three records, and the extreme values
        // would overflow an int if multiplied by the record size unchecked. The first pass finds r
        // still holding 3000, which shows that a failed fetch clears the record rather than
        // leaving old data.
        for (int n : {-1, 3, INT_MIN, INT_MAX}) {
            set.Fetch(r, n);
            QVERIFY2(r.isZero(), qPrintable(QString::number(n)));
        }
        set.Clear();
        QCOMPARE(set.Count(), 0);
        // Makes r non-zero again, otherwise the check below would pass even if Fetch on an emptied
        // set did nothing.
        r.setFrequency(5);
        set.Fetch(r, 0);
        QVERIFY(r.isZero());
    }

    // Offsets typed out here on purpose: they are the file format, not our constants.
    void frequencyFieldsAtTheirOffsets()
    {
        QByteArray b(94, '\0');
        fixture::putI32(b, 0, 12);
        fixture::putI32(b, 4, 3);
        fixture::putI32(b, 8, 7464400);
        fixture::putI32(b, 12, 15);
        fixture::putI32(b, 16, 30000);
        fixture::putText(b, 20, "DDK3    ");
        // The call sign's slot runs from 20 to 29, which puts the two times at offsets that are no
        // multiple of 4.
        fixture::putI32(b, 30, 1800); // unaligned
        fixture::putI32(b, 34, 600);  // unaligned
        fixture::putText(b, 38, "WINTER ONLY");
        FrqRecord r;
        std::memcpy(r.bytes.data(), b.constData(), 94);
        QCOMPARE(r.number(), 12);
        QCOMPARE(r.station(), 3);
        QCOMPARE(r.frequency(), 7464400);
        QCOMPARE(r.emission(), 15);
        QCOMPARE(r.power(), 30000);
        QCOMPARE(r.callSign(), QByteArray("DDK3    ")); // blanks are part of the text
        QCOMPARE(r.timeFrom(), 1800);
        QCOMPARE(r.timeTo(), 600);
        QCOMPARE(r.remark(), QByteArray("WINTER ONLY"));
        QVERIFY(FrqRecord::layout().coversRecord());
    }

    void scheduleFieldsAtTheirOffsets()
    {
        QByteArray b(264, '\0');
        fixture::putI32(b, 0, 123);
        fixture::putI32(b, 4, 9);
        // Kind and area class take one byte each; the next integer starts at 12, so bytes 10 and
        // 11 stay zero.
        b[8] = 5;
        b[9] = 'Z';
        // Pairs of offset and value. The corners start at 32 with longitude before latitude, 8
        // bytes apiece: corner 3 lies at 32 + 2 * 8 = 48. Similar values differ by one, such as
        // 5400 and 5401, so that swapped corners can't go unnoticed.
        const int ints[][2] = {{12, 120},   {16, 576},   {20, -2},   {24, 10},    {28, 25000000},
                               {32, -1200}, {36, -3300}, {40, 5400}, {44, -3301}, {48, 5401},
                               {52, 2100},  {56, -1201}, {60, 2101}};
        for (const auto &f : ints)
            fixture::putI32(b, f[0], f[1]);
        fixture::putText(b, 64, "NORTHERN HEMISPHERE");
        fixture::putText(b, 162, "SURFACE ANALYSIS");
        ListRecord r;
        std::memcpy(r.bytes.data(), b.constData(), 264);
        QCOMPARE(r.number(), 123);
        QCOMPARE(r.station(), 9);
        QCOMPARE(int(r.kind()), 5);
        QCOMPARE(r.areaClass(), 'Z');
        QCOMPARE(r.rpm(), 120);
        QCOMPARE(r.ioc(), 576);
        QCOMPARE(r.valid(), ListRecord::ValidLatest);
        QCOMPARE(r.time(), 10);
        QCOMPARE(r.scale(), 25000000);
        QCOMPARE(r.lon(1), -1200);
        QCOMPARE(r.lat(1), -3300);
        QCOMPARE(r.lon(2), 5400);
        QCOMPARE(r.lat(2), -3301);
        QCOMPARE(r.lon(3), 5401);
        QCOMPARE(r.lat(3), 2100);
        QCOMPARE(r.lon(4), -1201);
        QCOMPARE(r.lat(4), 2101);
        QVERIFY(r.hasCorners());
        QCOMPARE(r.areaText(), QByteArray("NORTHERN HEMISPHERE"));
        QCOMPARE(r.contents(), QByteArray("SURFACE ANALYSIS"));
        QVERIFY(ListRecord::layout().coversRecord());
    }
};

QTEST_GUILESS_MAIN(TestRecordTables)
#include "TestRecordTables.moc"
