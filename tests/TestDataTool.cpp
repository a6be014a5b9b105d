// The data tool: text form round trip, compile errors and the consistency check.
#include "DataText.h"
#include "Fixtures.h"
#include "FrameRecord.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace orvane;

namespace {

template <class Record> QByteArray bytesOf(const QList<Record> &records)
{
    QByteArray bytes;
    for (const Record &r : records)
        bytes.append(reinterpret_cast<const char *>(r.bytes.data()), Record::Size);
    return bytes;
}

// A consistent set: two stations, three frequencies, four entries.
struct Set {
    QList<FrameRecord> stations;
    QList<FrqRecord> frequencies;
    QList<ListRecord> entries;

    Set()
    {
        FrameRecord s;
        s.setRegion(6);
        s.setStationName("HAMBURG/PINNEBERG");
        s.setCountry("GERMANY");
        s.setFrqCount(2);
        s.setFrqRecord(0, 0);
        s.setFrqRecord(1, 1);
        s.setFirstEntry(0);
        s.setLastEntry(2);
        s.setUpdateMonth(7);
        s.setScheduleTime1(1425);
        stations << s;
        FrameRecord ceased;
        ceased.setRegion(5);
        ceased.setStationName("WELLINGTON");
        ceased.setFrqCount(0);
        ceased.setFirstEntry(4);
        ceased.setLastEntry(3); // the form for "no entries"
        ceased.setUpdateMonth(7);
        stations << ceased;
        for (int i = 0; i < 3; ++i) {
            FrqRecord f;
            f.setNumber(i);
            f.setTimeFrom(i == 2 ? 1800 : 0);
            f.setTimeTo(i == 2 ? 600 : 2400);
            frequencies << f;
        }
        for (int i = 0; i < 4; ++i) {
            ListRecord e;
            e.setNumber(i);
            e.setTime(430 + i);
            e.setValid(i == 0 ? -1 : (i == 1 ? -2 : 1200));
            entries << e;
        }
    }
    QList<Finding> check() const { return checkSet(bytesOf(stations), bytesOf(frequencies), bytesOf(entries)); }
};

} // namespace

class TestDataTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripIsByteExact()
    {
        FrameRecord a;
        a.setNumber(-7);
        a.setRegion(1);
        a.setStationName("METEO NAIROBI");
        a.setNotes("LINE\twith tab\nsecond \\ line \xB0 \x80 \x81 \x01\r");
        orvane::writeText(a.bytes.data() + FrameRecord::RegionNameAt, 52, "AFRICA");
        std::memcpy(a.bytes.data() + FrameRecord::RegionNameAt + 7, "ICA\0OLD", 7); // leftovers after the zero
        std::memset(a.bytes.data() + FrameRecord::CountryAt, 'K', 52);              // no terminator at all
        a.setFrqCount(3);
        a.setFrqRecord(0, 5);
        a.setFrqRecord(15, -1); // a slot beyond frqCount that is not zero
        QByteArray stations = bytesOf(QList<FrameRecord>{a, FrameRecord()}) + QByteArray("\x01\x02\x03", 3);

        ListRecord e;
        e.setAreaClass('M');
        e.setKind(5);
        e.setContents("CONTENTS");
        e.bytes[ListRecord::ReservedAt] = 0xAB;
        QByteArray schedule = bytesOf(QList<ListRecord>{e});

        FrqRecord f;
        f.setCallSign("DDK3    ");
        f.setU16(FrqRecord::ReservedAt, 0xBEEF);
        QByteArray frequencies = bytesOf(QList<FrqRecord>{f});

        const QList<QPair<const RecordLayout *, QByteArray>> files = {{&FrameRecord::layout(), stations},
                                                                      {&FrqRecord::layout(), frequencies},
                                                                      {&ListRecord::layout(), schedule}};
        for (const auto &file : files) {
            const QByteArray text = dumpTable(*file.first, file.second);
            QVERIFY(!text.contains('\r'));
            QCOMPARE(text.count('\n'),
                     file.second.size() / file.first->size + 1 + (file.second.size() % file.first->size ? 1 : 0));
            QByteArray back;
            QStringList errors;
            QVERIFY2(compileTable(*file.first, text, &back, &errors), qPrintable(errors.join(QLatin1Char('\n'))));
            QCOMPARE(back.toHex(), file.second.toHex());
        }
        // Windows-1252 shows as UTF-8 in the text form.
        QVERIFY(QString::fromUtf8(dumpTable(FrameRecord::layout(), stations))
                    .contains(QStringLiteral("\u00B0 \u20AC \\x81 \\x01\\r")));
    }

    void compileReportsBadInput_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        QTest::addRow("unknown column") << QByteArray("number\tcolour\n1\tred\n") << "unknown column \"colour\"";
        QTest::addRow("too few cells") << QByteArray("number\ttime\n1\n") << "line 2: 1 cells, the header has 2";
        QTest::addRow("not a number") << QByteArray("number\ttime\n1\t08:30\n") << "line 2: time: not a 32-bit integer";
        QTest::addRow("text too long") << QByteArray("contents\n") + QByteArray(103, 'X') + "\n"
                                       << "does not fit its 102 bytes";
        QTest::addRow("character outside the code page") << QByteArray("contents\n\xE2\x86\x92\n") << "U+2192";
        QTest::addRow("bad escape") << QByteArray("contents\n\\q\n") << "unknown escape";
        QTest::addRow("byte out of range") << QByteArray("kind\n300\n") << "not a byte value";
    }
    void compileReportsBadInput()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QByteArray binary;
        QStringList errors;
        QVERIFY(!compileTable(ListRecord::layout(), text, &binary, &errors));
        QVERIFY2(errors.join(QLatin1Char('\n')).contains(error), qPrintable(errors.join(QLatin1Char('\n'))));
    }

    void missingColumnsAreZeroAndCommentsSkipped()
    {
        QByteArray binary;
        QStringList errors;
        QVERIFY(compileTable(ListRecord::layout(), "# a comment\ntime\tcontents\n# another\n830\tTEST CHART\n", &binary,
                             &errors));
        QCOMPARE(binary.size(), 264);
        ListRecord r;
        std::memcpy(r.bytes.data(), binary.constData(), 264);
        QCOMPARE(r.time(), 830);
        QCOMPARE(r.contents(), QByteArray("TEST CHART"));
        QCOMPARE(r.rpm(), 0);
    }

    void cleanSetHasNoFindings()
    {
        const QList<Finding> findings = Set().check();
        QVERIFY2(findings.isEmpty(), qPrintable(findings.value(0).toString()));
    }

    void check_data()
    {
        QTest::addColumn<int>("damage");
        QTest::addColumn<QString>("finding");
        QTest::addRow("region 0") << 0 << "schframeset.dat record 0 region: 0 is outside 1..7";
        QTest::addRow("frqCount 17") << 1 << "schframeset.dat record 0 frqCount: 17 is outside 0..16";
        QTest::addRow("frequency number beyond the file")
            << 2 << "schframeset.dat record 0 frqRecords[1]: 3 is not a record of schfrqset.dat";
        QTest::addRow("first above last") << 3 << "schframeset.dat record 0 firstEntry: 3 is above lastEntry 1";
        QTest::addRow("entry number beyond the file")
            << 4 << "schframeset.dat record 0 lastEntry: 4 is not a record of orvaneset.dat";
        QTest::addRow("text without zero byte")
            << 5 << "schframeset.dat record 1 stationName: text has no terminating zero byte";
        QTest::addRow("frequency time 2460") << 6 << "schfrqset.dat record 2 timeTo: 2460 is not a time of day";
        QTest::addRow("broadcast time 2500") << 7 << "orvaneset.dat record 3 time: 2500 is not a time of day";
        QTest::addRow("valid -3") << 8 << "orvaneset.dat record 0 valid: -3 is not a time of day";
        QTest::addRow("trailing bytes") << 9 << "orvaneset.dat: 10 bytes after the last whole record are ignored";
        QTest::addRow("negative first entry") << 10 << "schframeset.dat record 0 firstEntry: -1 is not a record";
    }
    void check()
    {
        QFETCH(int, damage);
        QFETCH(QString, finding);
        Set set;
        QByteArray tail;
        switch (damage) {
        case 0:
            set.stations[0].setRegion(0);
            break;
        case 1:
            set.stations[0].setFrqCount(17);
            break;
        case 2:
            set.stations[0].setFrqRecord(1, 3);
            break;
        case 3:
            set.stations[0].setFirstEntry(3);
            set.stations[0].setLastEntry(1);
            break;
        case 4:
            set.stations[0].setLastEntry(4);
            break;
        case 5:
            std::memset(set.stations[1].bytes.data() + FrameRecord::StationNameAt, 'X', 52);
            break;
        case 6:
            set.frequencies[2].setTimeTo(2460);
            break;
        case 7:
            set.entries[3].setTime(2500);
            break;
        case 8:
            set.entries[0].setValid(-3);
            break;
        case 9:
            tail = QByteArray(10, 'x');
            break;
        case 10:
            set.stations[0].setFirstEntry(-1);
            break;
        }
        const QList<Finding> findings =
            checkSet(bytesOf(set.stations), bytesOf(set.frequencies), bytesOf(set.entries) + tail);
        QCOMPARE(findings.size(), 1);
        QVERIFY2(findings[0].toString().startsWith(finding), qPrintable(findings[0].toString()));
    }

    void commandLine()
    {
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("bin"));
        const QString text = dir.filePath(QStringLiteral("text"));
        const QString back = dir.filePath(QStringLiteral("back"));
        Set set;
        QVERIFY(fixture::writeFile(bin + QStringLiteral("/schframeset.dat"), bytesOf(set.stations)));
        QVERIFY(fixture::writeFile(bin + QStringLiteral("/schfrqset.dat"), bytesOf(set.frequencies)));
        QVERIFY(fixture::writeFile(bin + QStringLiteral("/orvaneset.dat"), bytesOf(set.entries)));
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        QCOMPARE(runDataTool({QStringLiteral("check"), bin}, out, err), 0);
        QCOMPARE(runDataTool({QStringLiteral("dump"), bin, text}, out, err), 0);
        QCOMPARE(runDataTool({QStringLiteral("compile"), text, back}, out, err), 0);
        for (const char *name : {"schframeset.dat", "schfrqset.dat", "orvaneset.dat"}) {
            QFile a(bin + QLatin1Char('/') + QLatin1String(name)), b(back + QLatin1Char('/') + QLatin1String(name));
            QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            QCOMPARE(a.readAll(), b.readAll());
        }
        QCOMPARE(runDataTool({QStringLiteral("check")}, out, err), 2);
        QCOMPARE(runDataTool({QStringLiteral("frobnicate"), bin}, out, err), 2);
        set.entries[1].setTime(9999);
        QVERIFY(fixture::writeFile(bin + QStringLiteral("/orvaneset.dat"), bytesOf(set.entries)));
        QCOMPARE(runDataTool({QStringLiteral("check"), bin}, out, err), 1);
        QVERIFY(outText.contains(QStringLiteral("orvaneset.dat record 1 time: 9999")));
        QCOMPARE(runDataTool({QStringLiteral("check"), dir.filePath(QStringLiteral("nowhere"))}, out, err), 1);
    }
};

QTEST_GUILESS_MAIN(TestDataTool)
#include "TestDataTool.moc"
