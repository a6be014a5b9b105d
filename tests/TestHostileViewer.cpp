// The viewer on damaged data and settings files: it starts, shows what it can, and never reads
// outside a record (the sanitizer build proves it); a station claiming ten million entries shows
// at most 4,096 rows, so the list cannot freeze the viewer.
#include "CMainFrame.h"
#include "EntryListCtrl.h"
#include "FrqListCtrl.h"
#include "NotesCtrl.h"
#include "OrvaneView.h"
#include "SchedulForm.h"
#include "ViewState.h"
#include "ViewerFixture.h"

#include <QHeaderView>
#include <QLabel>

using namespace orvane;

namespace {

QByteArray bytesOf(const FrameRecord &r)
{
    return QByteArray(reinterpret_cast<const char *>(r.bytes.data()), FrameRecord::Size);
}

FrameRecord station(const char *name)
{
    FrameRecord r;
    r.setStationName(name);
    r.setCountry("NOWHERE");
    r.setRegion(6);
    r.setFirstEntry(0);
    r.setLastEntry(-1);
    return r;
}

} // namespace

class TestHostileViewer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damagedFiles_data()
    {
        QTest::addColumn<QByteArray>("stations");
        QTest::addColumn<QByteArray>("frequencies");
        QTest::addColumn<QByteArray>("schedule");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QList<int>>("expected"); // stations, frequency rows, entry rows; -1 not checked

        const QByteArray frq = fixture::frequencyFile(4);
        const QByteArray sched = fixture::scheduleFile(10);

        QTest::addRow("files truncated mid-record")
            << bytesOf(station("A")) + bytesOf(station("B")) + QByteArray(1000, 'x') << frq.left(94 * 2 + 50)
            << sched.left(264 * 3 + 100) << QString() << QList<int>{2, 0, 0};
        QTest::addRow("files of 0 bytes")
            << QByteArray() << QByteArray() << QByteArray() << QString() << QList<int>{0, 0, 1};

        FrameRecord noZero = station("X");
        std::memset(noZero.bytes.data() + FrameRecord::CountryAt, 'C', FrameRecord::CountryWidth);
        std::memset(noZero.bytes.data() + FrameRecord::StationNameAt, 'N', FrameRecord::StationNameWidth);
        std::memset(noZero.bytes.data() + FrameRecord::NotesAt, '\n',
                    FrameRecord::NotesWidth); // every byte a line feed
        QTest::addRow("texts without zero bytes")
            << bytesOf(noZero) << frq << sched << QString() << QList<int>{1, 0, 0};

        FrameRecord many = station("MANY");
        many.setFrqCount(1000000);
        for (int i = 0; i < 16; ++i)
            many.setFrqRecord(i, i % 4);
        QTest::addRow("frqCount 1,000,000") << bytesOf(many) << frq << sched << QString() << QList<int>{1, 16, 0};

        FrameRecord wild = station("WILD");
        wild.setFrqCount(3);
        wild.setFrqRecord(0, -5);
        wild.setFrqRecord(1, INT_MAX);
        wild.setFrqRecord(2, INT_MIN);
        wild.setFirstEntry(INT_MIN);
        wild.setLastEntry(INT_MAX);
        QTest::addRow("negative and huge record numbers")
            << bytesOf(wild) << frq << sched << QString() << QList<int>{1, 3, 4096};

        FrameRecord huge = station("HUGE");
        huge.setFirstEntry(0);
        huge.setLastEntry(10000000);
        QTest::addRow("ten million entries") << bytesOf(huge) << frq << sched << QString() << QList<int>{1, 0, 4096};

        QTest::addRow("settings full of garbage")
            << bytesOf(station("A")) + bytesOf(station("B")) << frq << sched
            << QStringLiteral(
                   "[SCHFRAMELIST]\nschframesort=2147483648\nschframesel=abc\n[SCHFRAMECOL]\nC00=-50\nC03=\x01\x02\n"
                   "[SCHEDULECOL]\nC01=-2147483649\n[SCHFRQCOL]\nC02=9999999999999999999999\n\x7f[[[\n")
            << QList<int>{2, 0, 0};
        QTest::addRow("settings file that is not text")
            << bytesOf(station("A")) << frq << sched << QString::fromLatin1(QByteArray(3000, '\0') + "\xff\xfe[")
            << QList<int>{1, 0, 0};
    }
    void damagedFiles()
    {
        QFETCH(QByteArray, stations);
        QFETCH(QByteArray, frequencies);
        QFETCH(QByteArray, schedule);
        QFETCH(QString, settings);
        QFETCH(QList<int>, expected);
        QTemporaryDir dir;
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("data/schframeset.dat")), stations));
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("data/schfrqset.dat")), frequencies));
        QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("data/orvaneset.dat")), schedule));
        if (!settings.isEmpty())
            QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("ORVANE.INI")), settings.toLatin1()));

        fixture::Viewer viewer(dir.path());
        CMainFrame *frame = viewer.frame();
        SchedulForm *form = frame->schedulePane();
        QCOMPARE(frame->stationList()->stations().Count(), expected[0]);
        QCOMPARE(form->frequencyList()->rows(), expected[1]);
        QCOMPARE(form->entryList()->rows(), expected[2]);
        QVERIFY(g_stationSort >= 0 && g_stationSort <= 3);
        QVERIFY(g_stationRow >= 0);
        for (int c = 0; c < frame->stationList()->header()->count(); ++c)
            QVERIFY(frame->stationList()->header()->sectionSize(c) >= 0);
        QVERIFY(form->notesBox()->toPlainText().size() <= 4095);
        // Every row can be painted and selected.
        QVERIFY(!frame->grab().isNull());
        if (form->entryList()->rows() > 0) {
            form->entryList()->selectRow(form->entryList()->rows() - 1);
            QCOMPARE(g_entryRow, form->entryList()->rows() - 1);
        }
    }
};

QTEST_MAIN(TestHostileViewer)
#include "TestHostileViewer.moc"
