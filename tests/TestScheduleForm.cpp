// The schedule form in a running main window: refill on a station change, entry selection,
// notes, layout, settings, and the viewer started from a folder as a program.
#include "CMainFrame.h"
#include "EntryListCtrl.h"
#include "FrqListCtrl.h"
#include "NotesCtrl.h"
#include "OrvaneView.h"
#include "ReportList.h"
#include "SchedulForm.h"
#include "ViewState.h"
#include "ViewerFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>

using namespace orvane;

namespace {

class FakeMap : public WorldMapPane {
public:
    void invalidateMap() override { ++invalidations; }
    int invalidations = 0;
};

// Three stations: one with frequencies 4 and 2, entries 120..130 and notes; one without
// anything; one whose numbers point outside both files.
QByteArray stations()
{
    QByteArray bytes;
    auto add = [&bytes](const char *name, int frqCount, QList<int> frqs, int first, int last, const QByteArray &notes) {
        FrameRecord r;
        r.setRegion(6);
        r.setStationName(name);
        r.setCountry("GERMANY");
        r.setFrqCount(frqCount);
        for (int i = 0; i < frqs.size(); ++i)
            r.setFrqRecord(i, frqs[i]);
        r.setFirstEntry(first);
        r.setLastEntry(last);
        r.setNotes(notes);
        bytes.append(reinterpret_cast<const char *>(r.bytes.data()), FrameRecord::Size);
    };
    add("AAA FULL", 2, {4, 2}, 120, 130, "ON AIR\nSECOND LINE\nTHIRD");
    add("BBB EMPTY", 0, {}, 5, 4, QByteArray());
    add("CCC OUTSIDE", 1, {99}, 200, 200, "X");
    return bytes;
}

// One station per pair of counts: that many frequency records (at most 16) and entries.
QByteArray stationsWithRows(const QList<QPair<int, int>> &counts)
{
    QByteArray bytes;
    for (const auto &[frqs, entries] : counts) {
        FrameRecord r;
        r.setRegion(6);
        r.setStationName("ROWS " + QByteArray::number(frqs) + "/" + QByteArray::number(entries));
        r.setFrqCount(frqs);
        for (int i = 0; i < frqs; ++i)
            r.setFrqRecord(i, i);
        r.setFirstEntry(0);
        r.setLastEntry(entries - 1);
        bytes.append(reinterpret_cast<const char *>(r.bytes.data()), FrameRecord::Size);
    }
    return bytes;
}

// Every row of a list lies whole inside its viewport, and nothing is left to scroll.
void verifyRowsWhole(ReportList *list, int rows)
{
    QCOMPARE(list->model()->rowCount(), rows);
    QVERIFY2(list->viewport()->height() >= rows * list->rowHeight(0),
             qPrintable(QStringLiteral("%1 rows of %2 px in a %3 px viewport")
                            .arg(rows)
                            .arg(list->rowHeight(0))
                            .arg(list->viewport()->height())));
    QCOMPARE(list->visualRect(list->model()->index(rows - 1, 0)).bottom() < list->viewport()->height(), true);
    QCOMPARE(list->verticalScrollBar()->maximum(), 0);
}

void selectStation(CMainFrame *frame, int row)
{
    OrvaneView *list = frame->stationList();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

void clickEntry(EntryListCtrl *list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class TestScheduleForm : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("ORVANE.INI")));
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/schframeset.dat")), stations()));
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/schfrqset.dat")), fixture::frequencyFile(6)));
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/orvaneset.dat")), fixture::scheduleFile(150)));
    }

    void showsTheCurrentStation()
    {
        fixture::Viewer viewer(m_dir.path());
        SchedulForm *form = viewer.frame()->schedulePane();
        QCOMPARE(g_scheduleForm, static_cast<ScheduleFormPane *>(form));
        QCOMPARE(form->header()->text(), QStringLiteral("AAA FULL, GERMANY"));
        FrqListCtrl *frq = form->frequencyList();
        QCOMPARE(frq->rows(), 2);
        QCOMPARE(frq->model()->index(0, 0).data().toString(), QStringLiteral("CALL4"));
        QCOMPARE(frq->model()->index(1, 1).data().toString(), QStringLiteral("  3.000 KHz"));
        EntryListCtrl *entries = form->entryList();
        QCOMPARE(entries->rows(), 11);
        QCOMPARE(entries->model()->index(0, 1).data().toString(), QStringLiteral("CHART 120"));
        QCOMPARE(form->notesBox()->toPlainText(), QStringLiteral("\n NOTE:\n\n\tON AIR\n\tSECOND LINE\n\tTHIRD\n"));

        // The layout's figures follow the rows actually shown.
        const FormLayoutResult &l = form->lastLayout();
        QCOMPARE(l.frqList.height(),
                 2 * frq->rowHeightPixels() + 22 + (frq->columnsWiderThan(l.frqList.width()) ? 16 : 0));
        QCOMPARE(l.entryList.height(), 11 * entries->rowHeightPixels() + 22);
        QCOMPARE(l.notes.height(), 56 + 14 * 3);
        QCOMPARE(frq->geometry(), l.frqList);
        QCOMPARE(form->notesBox()->geometry(), l.notes);
        QVERIFY(l.scrollSize.height() > form->viewport()->height());

        // A station without anything, then one whose numbers point outside the files.
        selectStation(viewer.frame(), 1);
        QCOMPARE(form->header()->text(), QStringLiteral("BBB EMPTY, GERMANY"));
        QCOMPARE(frq->rows(), 0);
        QCOMPARE(entries->rows(), 0);
        QVERIFY(!form->notesBox()->isVisible());
        QCOMPARE(form->lastLayout().notes, QRect(-10, -10, 1, 1));
        selectStation(viewer.frame(), 2);
        QCOMPARE(frq->rows(), 1);
        QCOMPARE(frq->model()->index(0, 1).data().toString(), QStringLiteral("  0.000 KHz"));
        QCOMPARE(frq->model()->index(0, 2).data().toString(), QStringLiteral("0000 - 0000  "));
        QCOMPARE(entries->rows(), 1);
        QCOMPARE(entries->model()->index(0, 2).data().toString(), QStringLiteral("000 / 000"));
    }

    void selectingAnEntryPublishesIt()
    {
        fixture::Viewer viewer(m_dir.path());
        FakeMap map;
        g_worldMap = &map;
        EntryListCtrl *entries = viewer.frame()->schedulePane()->entryList();
        QCOMPARE(g_entryRow, -1);
        clickEntry(entries, 3);
        QCOMPARE(g_entryRow, 3);
        QCOMPARE(g_currentEntry.number(), 123);
        QCOMPARE(g_currentEntry.contents(), QByteArray("CHART 123"));
        QCOMPARE(map.invalidations, 1);

        // Another station: no entry is selected, in the shared state or in the list.
        selectStation(viewer.frame(), 2);
        QCOMPARE(g_entryRow, -1);
        QVERIFY(!entries->selectionModel()->hasSelection());
        QCOMPARE(g_entryRow, -1);
        g_worldMap = nullptr;
    }

    void columnWidthsSurviveARestart()
    {
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("ORVANE.INI")), "[SCHFRQLIST]\nschfrqsel=9\n"));
        {
            fixture::Viewer viewer(m_dir.path());
            SchedulForm *form = viewer.frame()->schedulePane();
            QCOMPARE(form->frequencyList()->horizontalHeader()->sectionSize(2), 668);
            form->frequencyList()->horizontalHeader()->resizeSection(2, 300);
            form->entryList()->horizontalHeader()->resizeSection(1, 200);
        }
        QSettings ini(m_dir.filePath(QStringLiteral("ORVANE.INI")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("SCHFRQCOL/C02")).toInt(), 300);
        QCOMPARE(ini.value(QStringLiteral("SCHEDULECOL/C01")).toInt(), 200);
        QCOMPARE(ini.value(QStringLiteral("SCHEDULECOL/C04")).toInt(), 300);
        QCOMPARE(ini.value(QStringLiteral("SCHFRQLIST/schfrqsel")).toInt(), 9); // written back unchanged
        fixture::Viewer viewer(m_dir.path());
        QCOMPARE(viewer.frame()->schedulePane()->frequencyList()->horizontalHeader()->sectionSize(2), 300);
        QCOMPARE(viewer.frame()->schedulePane()->entryList()->horizontalHeader()->sectionSize(1), 200);
    }

    // Widths the column headers cannot take (beyond 1,048,575 pixels) give the defaults.
    void storedWidthsBeyondTheHeaderLimit()
    {
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("ORVANE.INI")),
                                   "[SCHFRQCOL]\nC02=1048576\nC03=1048575\n[SCHEDULECOL]\nC01=99999999999\n"));
        fixture::Viewer viewer(m_dir.path());
        SchedulForm *form = viewer.frame()->schedulePane();
        QCOMPARE(form->frequencyList()->horizontalHeader()->sectionSize(2), 668);
        QCOMPARE(form->frequencyList()->horizontalHeader()->sectionSize(3), 1048575);
        QCOMPARE(form->entryList()->horizontalHeader()->sectionSize(1), 523);
    }

    void frequencyDoubleClickExplains()
    {
        fixture::Viewer viewer(m_dir.path());
        FrqListCtrl *frq = viewer.frame()->schedulePane()->frequencyList();
        QString title, text;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                    title = box->windowTitle();
                    text = box->text();
                    box->accept();
                }
        });
        QTest::mouseDClick(frq->viewport(), Qt::LeftButton, {}, frq->visualRect(frq->model()->index(0, 0)).center());
        QCOMPARE(title, QStringLiteral("Orvane"));
        QCOMPARE(text, QStringLiteral("Frequency-Selection is possible only in the TARVIK Programmes"));
        QCOMPARE(g_entryRow, -1);
    }

    void noStationFileShowsTheEmptyStation()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("data/schframeset.dat")));
        fixture::Viewer viewer(m_dir.path());
        SchedulForm *form = viewer.frame()->schedulePane();
        QVERIFY(g_currentStation.isZero());
        QCOMPARE(form->header()->text(), QStringLiteral(", "));
        QCOMPARE(form->frequencyList()->rows(), 0);
        QCOMPARE(form->entryList()->rows(), 1); // first and last entry both 0: record 0
        QCOMPARE(form->entryList()->model()->index(0, 1).data().toString(), QStringLiteral("CHART 0"));
        QVERIFY(!form->notesBox()->isVisible());
    }

    void listsShowEveryRowWhole_data()
    {
        QTest::addColumn<int>("frqs");
        QTest::addColumn<int>("entries");
        QTest::addRow("one row each") << 1 << 1;
        QTest::addRow("six rows each") << 6 << 6;
        QTest::addRow("all 16 frequencies, 43 entries") << 16 << 43;
    }
    void listsShowEveryRowWhole()
    {
        QFETCH(int, frqs);
        QFETCH(int, entries);
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/schframeset.dat")),
                                   stationsWithRows({{frqs, entries}})));
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/schfrqset.dat")), fixture::frequencyFile(16)));
        fixture::Viewer viewer(m_dir.path());
        SchedulForm *form = viewer.frame()->schedulePane();
        verifyRowsWhole(form->frequencyList(), frqs);
        verifyRowsWhole(form->entryList(), entries);
        // Also with the frequency list's horizontal scroll bar.
        viewer.frame()->resize(700, 800);
        QTRY_VERIFY(form->frequencyList()->horizontalScrollBar()->isVisible());
        verifyRowsWhole(form->frequencyList(), frqs);
    }

    // A column dragged wider than the pane brings the frequency list's horizontal scroll bar at
    // once (and the list grows by it); dragged back, the bar goes again.
    void columnWidthDecidesTheScrollBar()
    {
        fixture::Viewer viewer(m_dir.path());
        SchedulForm *form = viewer.frame()->schedulePane();
        FrqListCtrl *frq = form->frequencyList();
        QHeaderView *header = frq->horizontalHeader();
        QVERIFY(header->length() < frq->width());
        QCOMPARE(frq->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        const int height = frq->height();

        header->resizeSection(2, header->sectionSize(2) + 1000);
        QCOMPARE(frq->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(frq->height(), height + 16);
        QTRY_VERIFY(frq->horizontalScrollBar()->maximum() > 0); // EMISSION and POWER can be reached
        verifyRowsWhole(frq, 2);

        header->resizeSection(2, header->sectionSize(2) - 1000);
        QCOMPARE(frq->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(frq->height(), height);
    }

    // The station line above the lists keeps the platform's colours, not the form's blue-white.
    void headerKeepsThePlatformColours()
    {
        fixture::Viewer viewer(m_dir.path());
        QLabel *header = viewer.frame()->schedulePane()->header();
        const QPalette platform = QApplication::palette(header);
        QVERIFY(platform.color(QPalette::Window) != QColor(240, 248, 255));
        QCOMPARE(header->palette().color(QPalette::Window), platform.color(QPalette::Window));
        QCOMPARE(header->palette().color(QPalette::WindowText), platform.color(QPalette::WindowText));
        QCOMPARE(header->grab().toImage().pixelColor(2, 2), platform.color(QPalette::Window));
    }

    // The program itself, started in the folder, reports its three tables and ends.
    void programStartsFromItsFolder()
    {
        QProcess viewer;
        viewer.setWorkingDirectory(m_dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVANE_STARTUP_PROBE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        viewer.setProcessEnvironment(env);
        viewer.start(QStringLiteral(ORVANE_BINARY_DIR "/viewer/shell/Orvane"), {});
        QVERIFY(viewer.waitForFinished(60000));
        QCOMPARE(viewer.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(viewer.readAllStandardOutput()).trimmed(),
                 QStringLiteral("orvane-probe stations=3 frequencies=6 entries=150"));
        QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("ORVANE.INI"))));
    }
};

QTEST_MAIN(TestScheduleForm)
#include "TestScheduleForm.moc"
