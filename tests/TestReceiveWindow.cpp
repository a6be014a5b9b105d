// The Receive menu in the main window, the receive window's parameters from a selected entry
// and its states across a decode, and the received charts gallery. Offscreen.
#include "CaptureScheduler.h"
#include "ChartGallery.h"
#include "CommandIds.h"
#include "Cp1252.h"
#include "DataFiles.h"
#include "EntryListCtrl.h"
#include "FaxCapture.h"
#include "FaxImage.h"
#include "FaxTool.h"
#include "FrameSet.h"
#include "LinkedReceiveModule.h"
#include "MapChartLayer.h"
#include "OrvaneView.h"
#include "PictureCatalogue.h"
#include "PictureFolder.h"
#include "PictureView.h"
#include "ReceiveFixtures.h"
#include "ReceiveLoader.h"
#include "ReceiveMenu.h"
#include "ReceiveWindow.h"
#include "SchedulForm.h"
#include "ScheduleColumns.h"
#include "ScheduleFiles.h"
#include "SoundInputs.h"
#include "ViewState.h"
#include "ViewerFixture.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>

using namespace orvane;

class TestReceiveWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void menuPlaceAndItems();
    void parametersFromSelectedEntry();
    void statesAcrossADecode();
    void toolAndWindowAgree_data();
    void toolAndWindowAgree();
    void stopBeforeTheDecodeBegins();
    void galleryListsAndDeletes();
    void windowAsksAndSays();

private:
    void selectEntry(const QByteArray &stationName, int row);
    void selectBostonEntry(int row) { selectEntry("BOSTON, MASSACHUSETTS", row); }

    QTemporaryDir m_work;
    std::unique_ptr<fixture::Viewer> m_viewer;
};

void TestReceiveWindow::initTestCase()
{
    QVERIFY(m_work.isValid());
    // The shipped data files, and a home of the test's own for pictures and the trash.
    QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("data")));
    QVERIFY(QDir(m_work.path()).mkpath(QStringLiteral("share")));
    for (const char *name : {kStationFileName, kFrequencyFileName, kScheduleFileName})
        QVERIFY(QFile::copy(QStringLiteral(ORVANE_BINARY_DIR "/data/") + QLatin1String(name),
                            m_work.filePath(QStringLiteral("data/")) + QLatin1String(name)));
    qputenv("XDG_DATA_HOME", m_work.filePath(QStringLiteral("share")).toLocal8Bit());
    setLinkedReceiveModule(&createReceiveModule);
}

void TestReceiveWindow::init()
{
    QFile::remove(m_work.filePath(QStringLiteral("ORVANE.INI")));
    m_viewer = std::make_unique<fixture::Viewer>(m_work.path());
    setPictureFolder(m_work.filePath(QStringLiteral("pictures")));
}

void TestReceiveWindow::cleanup()
{
    m_viewer.reset();
    QDir(m_work.filePath(QStringLiteral("pictures"))).removeRecursively();
}

void TestReceiveWindow::selectEntry(const QByteArray &stationName, int row)
{
    CMainFrame *frame = m_viewer->frame();
    const FrameSet &stations = frame->stationList()->stations();
    int station = -1;
    for (int r = 0; r < stations.Count(); ++r)
        if (stations.recordAtRow(r)->stationName() == stationName)
            station = r;
    QVERIFY(station >= 0);
    publishStation(station, *stations.recordAtRow(station));
    const ListSet &entries = frame->schedulePane()->entryList()->entries();
    publishEntry(row, *entries.at(g_currentStation.firstEntry() + row));
}

void TestReceiveWindow::menuPlaceAndItems()
{
    CMainFrame *frame = m_viewer->frame();
    QStringList titles;
    for (QAction *a : frame->menuBar()->actions())
        titles << a->text();
    QCOMPARE(titles, (QStringList{"&Schedule", "&MapArea", "&Receive", "&View", "&? More Info"})); // Alt+R opens it

    // Nothing of receiving is loaded until its menu opens.
    QVERIFY(!frame->receiveIfLoaded());
    QVERIFY(frame->receiveMenu()->actions().isEmpty());
    emit frame->receiveMenu()->aboutToShow();
    QVERIFY(frame->receiveIfLoaded());
    ReceiveMenu *receive = frame->receiveIfLoaded()->receiveMenu();
    QVERIFY(receive);
    QCOMPARE(receive->menu(), frame->receiveMenu());
    const auto texts = [&] {
        QStringList items;
        for (QAction *a : receive->menu()->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return items;
    };
    QCOMPARE(texts(), (QStringList{"&Receive from sound input...", "&Decode a recording...", "Received &charts...",
                                   "&Watch list...", "Show received charts on the &map", "Charts &on the map...", "-",
                                   "Sound &input"}));
    // F10 opens the menu bar from the keyboard.
    QTest::keyClick(frame, Qt::Key_F10);
    QCOMPARE(frame->menuBar()->activeAction(), frame->menuBar()->actions().constFirst());
    frame->menuBar()->setActiveAction(nullptr);
    // The sound input choice always offers the system's default, checked when nothing was chosen.
    receive->soundInputMenu()->aboutToShow();
    QAction *first = receive->soundInputMenu()->actions().value(0);
    QVERIFY(first && first->text() == QLatin1String("System default") && first->isChecked());
    // Later items go before the sound input choice.
    receive->addItem(QStringLiteral("Later item"));
    QCOMPARE(texts(), (QStringList{"&Receive from sound input...", "&Decode a recording...", "Received &charts...",
                                   "&Watch list...", "Show received charts on the &map", "Charts &on the map...",
                                   "Later item", "-", "Sound &input"}));
    // The other menus keep their commands.
    QCOMPARE(frame->menuAction(CmdAbout)->text(), QStringLiteral("About This Orvane..."));
    QCOMPARE(frame->menuAction(CmdWholeWorld)->text(), QStringLiteral("Show the whole world \t(CTRL+HOME)"));
}

void TestReceiveWindow::parametersFromSelectedEntry()
{
    CMainFrame *frame = m_viewer->frame();
    // Row 1 of Boston's list: 0233 PRELIMINARY SURFACE ANALYSIS, three frequencies on the air.
    selectBostonEntry(1);
    const ListSet &entries = frame->schedulePane()->entryList()->entries();

    ReceiveWindow *window = frame->receive()->receiveMenu()->showReceiveWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY(window->isWindow() && !window->isModal());
    QCOMPARE(window->parameters().labels.contents, QStringLiteral("PRELIMINARY SURFACE ANALYSIS"));
    QCOMPARE(window->rpmBox()->currentText(), QStringLiteral("120"));
    QCOMPARE(window->iocBox()->currentText(), QStringLiteral("576"));
    QStringList frequencies;
    for (int i = 0; i < window->frequencyBox()->count(); ++i)
        frequencies << window->frequencyBox()->itemText(i);
    QCOMPARE(frequencies, (QStringList{"NMF 4235.0 kHz (USB dial 4233.1)", "NMF 6340.5 kHz (USB dial 6338.6)",
                                       "NMF 9110.0 kHz (USB dial 9108.1)"}));
    QCOMPARE(window->frequencyBox()->currentIndex(), 0); // the night window, as a capture takes it
    // The area as the schedule list shows it; the entry by its index into the schedule.
    QCOMPARE(window->parameters().area,
             fromCp1252(areaCellText(*entries.at(g_currentStation.firstEntry() + 1))).trimmed());
    const QString onAir = window->stationLabel()->text();
    QVERIFY2(!onAir.contains(QLatin1String("#c00000")), qPrintable(onAir));
    QCOMPARE(window->parameters().labels.entry, g_currentStation.firstEntry() + 1);
    QVERIFY(window->windowTitle().contains(QLatin1String("BOSTON, MASSACHUSETTS")));

    // Another entry selected while the window is idle: it follows on activation.
    publishEntry(0, *entries.at(g_currentStation.firstEntry()));
    frame->receive()->receiveMenu()->showReceiveWindow();
    QCOMPARE(window->parameters().labels.contents, QStringLiteral("TEST PATTERN"));

    // A station its notes doubt is named so, in red beside its name; a chart's scale below half
    // a million is written out (the list's millions would read "1:0.0 Mil.").
    selectEntry("CAPE NAVAL", 1); // 0500 SURFACE ANALYSIS (SHIPPING), at 1:20,000
    frame->receive()->receiveMenu()->showReceiveWindow();
    const QString doubted = window->stationLabel()->text();
    QVERIFY2(doubted.startsWith(QLatin1String("CAPE NAVAL <b><font color=\"#c00000\">PROBABLY CEASED")),
             qPrintable(doubted));
    const QString area = window->areaLabel()->text();
    QVERIFY2(area.startsWith(QLatin1String("1:20,000")), qPrintable(area));
    // The three panes keep their layout.
    QCOMPARE(frame->centralWidget(), static_cast<QWidget *>(frame->outerSplitter()));
}

void TestReceiveWindow::statesAcrossADecode()
{
    const QImage chart = rxtest::sentChart(160);
    const QString wav = m_work.filePath(QStringLiteral("chart.wav"));
    QVERIFY(rxtest::writeWav(wav, rxtest::chartSignal(chart, 11025, 120), 11025));

    selectBostonEntry(0); // 0230 TEST PATTERN
    ReceiveWindow *window = m_viewer->frame()->receive()->receiveMenu()->showReceiveWindow();
    QSignalSpy texts(window, &ReceiveWindow::stateTextChanged);
    QSignalSpy saved(window, &ReceiveWindow::pictureSaved);
    QSignalSpy done(window, &ReceiveWindow::runFinished);
    window->decodeRecording(wav);
    QVERIFY(window->progressBar()->isVisible());
    QVERIFY(done.wait(60000));
    QVERIFY(!window->progressBar()->isVisible());

    QStringList seen;
    for (const QList<QVariant> &args : texts)
        seen << args.at(0).toString();
    // In order: waiting, phasing, receiving with line numbers counting up, stopped.
    const auto at = [&](const QString &prefix) {
        for (int i = 0; i < seen.size(); ++i)
            if (seen[i].startsWith(prefix))
                return i;
        return -1;
    };
    const int waiting = at(QStringLiteral("Waiting for start tone"));
    const int phasing = at(QStringLiteral("Phasing"));
    const int receiving = at(QStringLiteral("Decoding the recording: line "));
    const int stopped = at(QStringLiteral("Stopped: "));
    QVERIFY2(waiting >= 0 && waiting < phasing && phasing < receiving && receiving < stopped,
             qPrintable(seen.join(" / ")));
    // A recording decodes at its own speed: no broadcast time left, but how far through the file.
    QVERIFY2(!seen.join(QLatin1Char(' ')).contains(QLatin1String(" left")), qPrintable(seen.join(" / ")));
    QVERIFY2(seen[receiving + 1].contains(QLatin1String("% of the file")), qPrintable(seen[receiving + 1]));
    const QRegularExpressionMatch lines =
        QRegularExpression(QStringLiteral("^Stopped: (\\d+) lines$")).match(seen.last());
    QVERIFY2(lines.hasMatch() && std::abs(lines.captured(1).toInt() - chart.height()) <= 4, qPrintable(seen.last()));

    // Saved at the stop tone, named and tagged, and the picture is the chart sent.
    QCOMPARE(saved.count(), 1);
    const QString path = saved.at(0).at(0).toString();
    QVERIFY2(QFileInfo(path).fileName().contains(
                 QRegularExpression(QStringLiteral("^\\d{8}T\\d{4}Z_BOSTON.*_TEST-PATTERN\\.png$"))),
             qPrintable(path));
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(path, &info));
    QCOMPARE(info.rpm, 120);
    QCOMPARE(info.ioc, 576);
    QVERIFY(!info.incomplete);
    const faxtest::Quality q = faxtest::measure(chart, faxtest::pictureOf(QImage(path)));
    qInfo("received: PSNR %.1f dB, phase %.2f px, slant %.2f px", q.psnrDb, q.phasePx, q.slantPx);
    QVERIFY2(q.psnrDb >= rxtest::kCleanPsnrDb, qPrintable(QString::number(q.psnrDb)));
    QVERIFY2(std::fabs(q.phasePx) <= 2, qPrintable(QString::number(q.phasePx)));

    // Saving again after invert and rotate replaces the same file with the picture as
    // received: turning it is the view's business, not the chart's.
    const QImage received = window->pictureView()->picture();
    window->invertButton()->setChecked(true);
    window->rotateButton()->setChecked(true);
    QSignalSpy savedAgain(window, &ReceiveWindow::pictureSaved);
    QVERIFY(window->save());
    QVERIFY(savedAgain.wait(10000));
    QCOMPARE(window->lastSavedPath(), path);
    QCOMPARE(QImage(path).convertToFormat(QImage::Format_Grayscale8), received);
    QVERIFY(readFaxPictureInfo(path, &info));
    QCOMPARE(info.rpm, 120);
    QCOMPARE(info.extra.value(QStringLiteral("View")), QStringLiteral("inverted, rotated 180")); // how it was looked at
    // The long path in the note does not widen the window.
    QVERIFY2(window->minimumSizeHint().width() < 900, qPrintable(QString::number(window->minimumSizeHint().width())));
    QVERIFY(window->note().contains(QFileInfo(path).fileName()));

    // The next picture is shown straight again, unless the view is kept.
    for (const bool keep : {false, true}) {
        window->keepViewBox()->setChecked(keep);
        window->invertButton()->setChecked(true);
        QSignalSpy finishedAgain(window, &ReceiveWindow::runFinished);
        window->decodeRecording(wav);
        QVERIFY(finishedAgain.wait(60000));
        QCOMPARE(window->invertButton()->isChecked(), keep);
    }
    window->keepViewBox()->setChecked(false);

    // Closed, the window goes with what it held.
    QPointer<ReceiveWindow> closed(window);
    window->close();
    QTRY_VERIFY(closed.isNull());
}

void TestReceiveWindow::toolAndWindowAgree_data()
{
    // What part of Boston's 0233 chart the recording holds, in samples at 11025 Hz, and which
    // program decodes it besides orvane-fax decode --station BOSTON --time 0233.
    QTest::addColumn<int>("dropFront");
    QTest::addColumn<int>("keep"); // 0: to its end
    QTest::addColumn<QString>("ended");
    QTest::addColumn<bool>("byService");
    const int line = 11025 / 2; // 120 RPM
    QTest::addRow("whole, to the stop tone") << 0 << 0 << "stop tone" << false;
    QTest::addRow("cut off in the picture") << 0 << (4 + 15 + 20 + 60) * line << "input ended" << false;
    QTest::addRow("begun late, no start tone") << (4 + 15 + 20 + 30) * line << 0 << "stop tone" << false;
    // A capture waits for the start tone, and its input does not end: the whole chart only.
    QTest::addRow("whole, captured by the service") << 0 << 0 << "stop tone" << true;
}

void TestReceiveWindow::toolAndWindowAgree()
{
    QFETCH(int, dropFront);
    QFETCH(int, keep);
    QFETCH(QString, ended);
    QFETCH(bool, byService);
    std::vector<float> signal = rxtest::chartSignal(rxtest::sentChart(160), 11025, 120);
    signal.erase(signal.begin(), signal.begin() + dropFront);
    if (keep > 0)
        signal.resize(std::size_t(keep));
    // Silence around it, as a recording made by hand has.
    signal.insert(signal.begin(), 3 * 11025, 0.0f);
    signal.insert(signal.end(), 3 * 11025, 0.0f);
    const QString wav = m_work.filePath(QStringLiteral("recording.wav"));
    QVERIFY(rxtest::writeWav(wav, signal, 11025));
    // Recorded from 02:32, as a capture armed a minute before Boston's 0233 listens: it ends when
    // its file was last written.
    const QDateTime began(QDate(2026, 12, 15), QTime(2, 32), Qt::UTC);
    {
        QFile file(wav);
        QVERIFY(file.open(QIODevice::ReadWrite)
                && file.setFileTime(began.addMSecs(qint64(1000.0 * double(signal.size()) / 11025)),
                                    QFileDevice::FileModificationTime));
    }

    QTemporaryDir byTool;
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QCOMPARE(runFaxTool({QStringLiteral("decode"), wav, QStringLiteral("-o"), byTool.path(),
                         QStringLiteral("--station"), QStringLiteral("BOSTON"), QStringLiteral("--time"),
                         QStringLiteral("0233"), QStringLiteral("--data"), m_work.filePath(QStringLiteral("data"))},
                        outStream, errStream),
             0);

    QTemporaryDir captured;
    QString otherFolder = captured.path();
    if (byService) {
        // The service's capture of the entry, armed at 02:32 and fed the same samples.
        ScheduleFiles data;
        QString error;
        QVERIFY2(data.load(m_work.filePath(QStringLiteral("data")), &error), qPrintable(error));
        WatchList list;
        WatchItem item;
        item.station = QStringLiteral("BOSTON");
        item.time = 233;
        item.contents = QStringLiteral("PRELIMINARY SURFACE ANALYSIS");
        list.items << item;
        ManualClock clock(began);
        CaptureScheduler scheduler(data.schedule, list,
                                   {&clock, faxDecoderFactory(), captured.path(), nullptr, 11025, {}});
        scheduler.tick();
        QVERIFY(scheduler.capturing());
        for (std::size_t at = 0; at < signal.size(); at += 4096)
            scheduler.feed(signal.data() + at, std::min<std::size_t>(4096, signal.size() - at));
        clock.advance(qint64(1000.0 * double(signal.size()) / 11025));
        scheduler.tick(); // the picture has ended: saved
        QVERIFY(!scheduler.capturing());
    } else {
        selectBostonEntry(1); // 0233 PRELIMINARY SURFACE ANALYSIS
        ReceiveWindow *window = m_viewer->frame()->receive()->receiveMenu()->showReceiveWindow();
        QSignalSpy done(window, &ReceiveWindow::runFinished);
        window->decodeRecording(wav);
        QVERIFY(done.wait(60000));
        QCoreApplication::sendPostedEvents(window);
        otherFolder = pictureFolder();
    }

    const QDir toolFolder(byTool.path()), other(otherFolder);
    const QStringList names = toolFolder.entryList(QDir::Files);
    QCOMPARE(names.size(), 1);
    QCOMPARE(other.entryList(QDir::Files), names);
    // Every tag the reception writes, the same; the chart's placement after the save is the one
    // placer's, not the reception's.
    const auto receptionTags = [](const QString &path) {
        TagMap tags;
        readPngText(path, &tags);
        for (const QString &key : {tag::Placement, tag::PlacementScore, tag::PlacementFit})
            tags.remove(key);
        return tags;
    };
    const TagMap a = receptionTags(toolFolder.filePath(names[0]));
    const TagMap b = receptionTags(other.filePath(names[0]));
    QCOMPARE(b, a);
    for (const QString &key : {tag::StartTime, tag::Station, tag::Frequency, tag::Rpm, tag::Ioc, tag::Contents,
                               tag::Corners, tag::OffsetHz, tag::SlantPpm, tag::Ended})
        QVERIFY2(a.contains(key), qPrintable(key));
    QCOMPARE(a.value(tag::Ended), ended);
    QCOMPARE(a.contains(tag::Incomplete), ended != QLatin1String("stop tone"));
    QCOMPARE(a.value(tag::Frequency), QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    // The chart's signal, start tone or first line, comes 3 s in.
    const QDateTime start = QDateTime::fromString(a.value(tag::StartTime), Qt::ISODate);
    QVERIFY2(qAbs(began.secsTo(start) - 3) <= 2, qPrintable(a.value(tag::StartTime)));
}

void TestReceiveWindow::stopBeforeTheDecodeBegins()
{
    // Ten minutes of silence, then a chart: a stop asked for at once ends the decode before the
    // chart, even when the decoding thread had not begun yet.
    std::vector<float> signal(std::size_t(11025) * 600, 0.0f);
    const std::vector<float> chart = rxtest::chartSignal(rxtest::sentChart(60), 11025, 120);
    signal.insert(signal.end(), chart.begin(), chart.end());
    const QString wav = m_work.filePath(QStringLiteral("late.wav"));
    QVERIFY(rxtest::writeWav(wav, signal, 11025));
    selectBostonEntry(0);
    ReceiveWindow *window = m_viewer->frame()->receive()->receiveMenu()->showReceiveWindow();
    QSignalSpy done(window, &ReceiveWindow::runFinished);
    QSignalSpy saved(window, &ReceiveWindow::pictureSaved);
    window->decodeRecording(wav);
    window->stop();
    QVERIFY(done.wait(60000));
    QCOMPARE(saved.count(), 0);

    // A hand alignment beyond any sound card's clock is refused, the picture left alone.
    window->decodeRecording(m_work.filePath(QStringLiteral("late.wav")));
    QVERIFY(done.wait(60000));
    const QImage before = window->pictureView()->picture();
    QVERIFY(!before.isNull());
    emit window->pictureView()->alignPoints(QPointF(10, 0), QPointF(1800, 5)); // most of a line in five rows
    QVERIFY2(window->note().startsWith(QLatin1String("Not aligned")), qPrintable(window->note()));
    QCOMPARE(window->pictureView()->picture(), before);
}

void TestReceiveWindow::galleryListsAndDeletes()
{
    const QString folder = pictureFolder();
    QVERIFY(QDir().mkpath(folder));
    QImage picture(181, 120, QImage::Format_Grayscale8);
    picture.fill(200);
    const struct {
        const char *station;
        const char *contents;
        int hour;
        const char *corners;
    } made[] = {{"BOSTON, MASSACHUSETTS", "SURFACE ANALYSIS", 3, ""},
                {"HAMBURG/PINNEBERG", "WAVE CHART", 9, "NW 60,-20 NE 60,30 SE 40,30 SW 40,-20"},
                {"NORTHWOOD", "SURFACE ANALYSIS", 6, ""}};
    QStringList paths;
    for (const auto &m : made) {
        FaxPictureInfo info;
        info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(m.hour, 30), Qt::UTC);
        info.station = QLatin1String(m.station);
        info.contents = QLatin1String(m.contents);
        info.corners = QLatin1String(m.corners);
        info.projection = QStringLiteral("M");
        info.rpm = 120;
        info.ioc = 576;
        paths << uniqueFaxPicturePath(folder, info);
        QVERIFY(writeFaxPicture(paths.last(), picture, info));
    }
    QPointer<ChartGallery> gallery = m_viewer->frame()->receive()->receiveMenu()->showGallery();
    QVERIFY(!gallery->isModal());
    GalleryModel *model = gallery->model();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Read off the interface thread, newest first.
    QTRY_VERIFY(model->loaded());
    QCOMPARE(model->rowCount(), 3);
    QCOMPARE(model->index(0).data().toString(), QStringLiteral("HAMBURG/PINNEBERG\nWAVE CHART\n2026-12-15 09:30 UTC"));
    QCOMPARE(model->index(2).data().toString(),
             QStringLiteral("BOSTON, MASSACHUSETTS\nSURFACE ANALYSIS\n2026-12-15 03:30 UTC"));
    // The thumbnail of a row on show comes from the catalogue, the picture's grey in it.
    QTRY_VERIFY(model->index(0).data(GalleryModel::ThumbnailRole).isValid());
    QCOMPARE(qGray(model->index(0).data(GalleryModel::ThumbnailRole).value<QImage>().pixel(10, 10)), 200);

    // The main window adds placing on the map and export; those for one chart wait for one.
    QMap<QString, QPushButton *> buttons;
    for (QPushButton *b : gallery->findChildren<QPushButton *>())
        buttons.insert(b->text(), b);
    QVERIFY2(buttons.contains("Show on &map") && buttons.contains("E&xport...") && buttons.contains("Fix by &hand..."),
             qPrintable(QStringList(buttons.keys()).join(", ")));
    QVERIFY(gallery->selectPaths({paths[1]}));
    QString told; // a small picture on tall corners: placed, and said to be off
    QTimer::singleShot(0, [&told] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible()) {
                told = box->text();
                box->accept();
            }
    });
    buttons["Show on &map"]->click();
    QVERIFY2(told.contains(QLatin1String("placed from its top corners")), qPrintable(told));
    geo::MapChartLayer &map = m_viewer->frame()->receive()->chartsOnMap();
    QVERIFY(map.chart(paths[1]));
    QVERIFY(gallery->selectPaths({paths[1], paths[2]}));
    QCOMPARE(gallery->selectedPaths(), (QStringList{paths[1], paths[2]}));
    QVERIFY(buttons["Show on &map"]->isEnabled() && buttons["&Delete"]->isEnabled());
    QVERIFY(!buttons["Fix by &hand..."]->isEnabled() && !buttons["&Open"]->isEnabled());

    // Both deleted: gone from the folder, its catalogue, the page's list and the map.
    QVERIFY(gallery->deleteSelected(false));
    for (const QString &doomed : {paths[1], paths[2]}) {
        QVERIFY(!QFile::exists(doomed));
        QVERIFY(QFile::exists(m_work.filePath(QStringLiteral("share/Trash/files/")) + QFileInfo(doomed).fileName()));
    }
    QCOMPARE(model->rowCount(), 1);
    QCOMPARE(model->entryAt(0)->station, QStringLiteral("BOSTON, MASSACHUSETTS"));
    PictureCatalogue catalogue(folder);
    QVERIFY(!catalogue.needsSync());
    QCOMPARE(catalogue.count(), 1);
    QCOMPARE(listPictures(folder).size(), 1);
    QVERIFY(!map.chart(paths[1]));

    // The filters: a station with none left shows none.
    gallery->stationChoice()->setCurrentText(QStringLiteral("BOSTON, MASSACHUSETTS"));
    QCOMPARE(model->rowCount(), 1);
    gallery->placedChoice()->setCurrentIndex(1); // placed on the map: not this one
    QCOMPARE(model->rowCount(), 0);

    // The Delete key asks as the button does, then moves the chart to the trash.
    gallery->placedChoice()->setCurrentIndex(0);
    QCOMPARE(model->rowCount(), 1);
    const QString keyed = model->index(0).data(GalleryModel::PathRole).toString();
    QVERIFY(gallery->selectPaths({keyed}));
    // A key reaches the gallery's shortcut only while the gallery is the active window (the
    // message boxes above took that from it).
    gallery->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gallery));
    gallery->view()->setFocus();
    QTimer::singleShot(0, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    QTest::keyClick(gallery->view(), Qt::Key_Delete);
    QTRY_VERIFY(!QFile::exists(keyed));
    QCOMPARE(model->rowCount(), 0);

    // Closed, it goes with its rows and thumbnails.
    gallery->close();
    QTRY_VERIFY(gallery.isNull());
    QVERIFY(!m_viewer->frame()->receive()->receiveMenu()->gallery());
}

// The receive window fits the screen it opens on; a close while a chart comes in asks first and
// keeps receiving when the answer is no; "Decode a recording..." while it receives says to stop
// it first; a station its notes doubt is named so.
void TestReceiveWindow::windowAsksAndSays()
{
    const QImage chart = rxtest::sentChart(1200);
    const QString wav = m_work.filePath(QStringLiteral("long.wav"));
    QVERIFY(rxtest::writeWav(wav, rxtest::chartSignal(chart, 11025, 120), 11025));
    selectBostonEntry(0);
    ReceiveMenu *menu = m_viewer->frame()->receive()->receiveMenu();
    ReceiveWindow *window = menu->showReceiveWindow();
    const QRect room = window->screen()->availableGeometry();
    // As tall as the screen allows (it was 760 pixels high whatever the screen), as wide as its
    // controls need where the screen is narrower than them.
    const QRect frame = window->frameGeometry();
    QVERIFY2(frame.top() >= room.top() && frame.bottom() <= room.bottom()
                 && (frame.width() <= room.width() || window->width() == window->minimumSizeHint().width()),
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6")
                            .arg(window->frameGeometry().x())
                            .arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width())
                            .arg(window->frameGeometry().height())
                            .arg(room.width())
                            .arg(room.height())));
    int asked = 0;
    bool answer = false;
    window->confirmStop = [&] {
        ++asked;
        return answer;
    };
    QSignalSpy done(window, &ReceiveWindow::runFinished);
    window->decodeRecording(wav);
    QTRY_VERIFY_WITH_TIMEOUT(window->pictureInProgress() || !done.isEmpty(), 30000);
    QVERIFY2(done.isEmpty(), "the decode ended before the test could close the window");
    // Busy: a recording is not started, and the user is told why.
    QVERIFY(!menu->decodeRecording(wav));
    QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    QVERIFY2(box->text().contains(QLatin1String("Stop")), qPrintable(box->text()));
    box->accept();
    QVERIFY(!window->close());
    QCOMPARE(asked, 1);
    QVERIFY(window->isVisible() && window->busy());
    answer = true;
    QPointer<ReceiveWindow> gone(window);
    QVERIFY(window->close());
    QTRY_VERIFY(!gone); // closed, it goes; the picture so far was saved on the way
}

QTEST_MAIN(TestReceiveWindow)
#include "TestReceiveWindow.moc"
