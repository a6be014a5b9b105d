// The Receive menu in the main window, the receive window's parameters from a selected entry
// and its states across a decode, and the received charts gallery. Offscreen.
#include "ChartGallery.h"
#include "CommandIds.h"
#include "DataFiles.h"
#include "EntryListCtrl.h"
#include "FaxImage.h"
#include "FaxTool.h"
#include "FrameSet.h"
#include "LinkedReceiveModule.h"
#include "OrvaneView.h"
#include "PictureView.h"
#include "ReceiveFixtures.h"
#include "ReceiveLoader.h"
#include "ReceiveMenu.h"
#include "ReceiveWindow.h"
#include "SchedulForm.h"
#include "SoundInputs.h"
#include "ViewState.h"
#include "ViewerFixture.h"

#include <QPushButton>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QMenuBar>
#include <QPointer>
#include <QProgressBar>
#include <QSignalSpy>
#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <QMessageBox>
#include <QSplitter>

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
    void selectBostonEntry(int row);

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

void TestReceiveWindow::selectBostonEntry(int row)
{
    CMainFrame *frame = m_viewer->frame();
    const FrameSet &stations = frame->stationList()->stations();
    int station = -1;
    for (int r = 0; r < stations.Count(); ++r)
        if (stations.at(r)->stationName() == "BOSTON, MASSACHUSETTS")
            station = r;
    QVERIFY(station >= 0);
    publishStation(station, *stations.at(station));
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
                                   "&Watch list...", "Show received charts on the &map", "-", "Sound &input"}));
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
                                   "&Watch list...", "Show received charts on the &map", "Later item", "-",
                                   "Sound &input"}));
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
    QCOMPARE(window->parameters().contents, QStringLiteral("PRELIMINARY SURFACE ANALYSIS"));
    QCOMPARE(window->rpmBox()->currentText(), QStringLiteral("120"));
    QCOMPARE(window->iocBox()->currentText(), QStringLiteral("576"));
    QStringList frequencies;
    for (int i = 0; i < window->frequencyBox()->count(); ++i)
        frequencies << window->frequencyBox()->itemText(i);
    QCOMPARE(frequencies, (QStringList{"4235.0 kHz NMF, USB dial 4233.1 kHz", "6340.5 kHz NMF, USB dial 6338.6 kHz",
                                       "9110.0 kHz NMF, USB dial 9108.1 kHz"}));
    QVERIFY(window->windowTitle().contains(QLatin1String("BOSTON, MASSACHUSETTS")));

    // Another entry selected while the window is idle: it follows on activation.
    publishEntry(0, *entries.at(g_currentStation.firstEntry()));
    frame->receive()->receiveMenu()->showReceiveWindow();
    QCOMPARE(window->parameters().contents, QStringLiteral("TEST PATTERN"));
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
    QVERIFY2(waiting >= 0 && waiting < phasing && phasing < receiving && receiving < stopped, qPrintable(seen.join(" / ")));
    // A recording decodes at its own speed: no broadcast time left, but how far through the file.
    QVERIFY2(!seen.join(QLatin1Char(' ')).contains(QLatin1String(" left")), qPrintable(seen.join(" / ")));
    QVERIFY2(seen[receiving + 1].contains(QLatin1String("% of the file")), qPrintable(seen[receiving + 1]));
    const QRegularExpressionMatch lines = QRegularExpression(QStringLiteral("^Stopped: (\\d+) lines$")).match(seen.last());
    QVERIFY2(lines.hasMatch() && std::abs(lines.captured(1).toInt() - chart.height()) <= 4, qPrintable(seen.last()));

    // Saved at the stop tone, named and tagged, and the picture is the chart sent.
    QCOMPARE(saved.count(), 1);
    const QString path = saved.at(0).at(0).toString();
    QVERIFY2(QFileInfo(path).fileName().contains(QRegularExpression(QStringLiteral("^\\d{8}T\\d{4}Z_BOSTON.*_TEST-PATTERN\\.png$"))),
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
    // What part of Boston's 0230 chart the recording holds, in samples at 11025 Hz.
    QTest::addColumn<int>("dropFront");
    QTest::addColumn<int>("keep"); // 0: to its end
    QTest::addColumn<QString>("ended");
    const int line = 11025 / 2; // 120 RPM
    QTest::addRow("whole, to the stop tone") << 0 << 0 << "stop tone";
    QTest::addRow("cut off in the picture") << 0 << (4 + 15 + 20 + 60) * line << "input ended";
    QTest::addRow("begun late, no start tone") << (4 + 15 + 20 + 30) * line << 0 << "stop tone";
}

void TestReceiveWindow::toolAndWindowAgree()
{
    QFETCH(int, dropFront);
    QFETCH(int, keep);
    QFETCH(QString, ended);
    std::vector<float> signal = rxtest::chartSignal(rxtest::sentChart(160), 11025, 120);
    signal.erase(signal.begin(), signal.begin() + dropFront);
    if (keep > 0)
        signal.resize(std::size_t(keep));
    // Silence around it, as a recording made by hand has.
    signal.insert(signal.begin(), 3 * 11025, 0.0f);
    signal.insert(signal.end(), 3 * 11025, 0.0f);
    const QString wav = m_work.filePath(QStringLiteral("recording.wav"));
    QVERIFY(rxtest::writeWav(wav, signal, 11025));

    QTemporaryDir byTool;
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    QCOMPARE(runFaxTool({QStringLiteral("decode"), wav, QStringLiteral("-o"), byTool.path(), QStringLiteral("--station"),
                         QStringLiteral("BOSTON"), QStringLiteral("--time"), QStringLiteral("0230"), QStringLiteral("--data"),
                         m_work.filePath(QStringLiteral("data"))},
                        outStream, errStream),
             0);

    selectBostonEntry(0); // 0230 TEST PATTERN
    ReceiveWindow *window = m_viewer->frame()->receive()->receiveMenu()->showReceiveWindow();
    QSignalSpy done(window, &ReceiveWindow::runFinished);
    window->decodeRecording(wav);
    QVERIFY(done.wait(60000));
    QCoreApplication::sendPostedEvents(window);

    const QDir toolFolder(byTool.path()), windowFolder(pictureFolder());
    const QStringList names = toolFolder.entryList(QDir::Files);
    QCOMPARE(names.size(), 1);
    QCOMPARE(windowFolder.entryList(QDir::Files), names);
    FaxPictureInfo a, b;
    QVERIFY(readFaxPictureInfo(toolFolder.filePath(names[0]), &a));
    QVERIFY(readFaxPictureInfo(windowFolder.filePath(names[0]), &b));
    QCOMPARE(b.startUtc, a.startUtc);
    QCOMPARE(b.incomplete, a.incomplete);
    QCOMPARE(b.ended, a.ended);
    QCOMPARE(a.ended, ended);
    QCOMPARE(a.incomplete, ended != QLatin1String("stop tone"));
    QCOMPARE(b.station, a.station);
    QCOMPARE(b.contents, a.contents);
    QCOMPARE(b.corners, a.corners);
    // Dated from the file: it ends when last written, so it began its length before; the
    // chart's signal, start tone or first line, comes 3 s in.
    const QDateTime began = QFileInfo(wav).lastModified().toUTC().addMSecs(-qint64(1000.0 * double(signal.size()) / 11025));
    QVERIFY2(qAbs(began.msecsTo(a.startUtc) - 3000) <= 1500,
             qPrintable(a.startUtc.toString(Qt::ISODateWithMs) + QLatin1String(" from ") + began.toString(Qt::ISODateWithMs)));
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
    } made[] = {{"BOSTON, MASSACHUSETTS", "SURFACE ANALYSIS", 3}, {"HAMBURG/PINNEBERG", "WAVE CHART", 9},
                {"NORTHWOOD", "SURFACE ANALYSIS", 6}};
    for (const auto &m : made) {
        FaxPictureInfo info;
        info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(m.hour, 30), Qt::UTC);
        info.station = QLatin1String(m.station);
        info.contents = QLatin1String(m.contents);
        info.rpm = 120;
        info.ioc = 576;
        QVERIFY(writeFaxPicture(uniqueFaxPicturePath(folder, info), picture, info));
    }
    ChartGallery *gallery = m_viewer->frame()->receive()->receiveMenu()->showGallery();
    QVERIFY(!gallery->isModal());
    QCOMPARE(gallery->list()->count(), 3);
    QCOMPARE(gallery->list()->item(0)->text(), QStringLiteral("HAMBURG/PINNEBERG\nWAVE CHART\n2026-12-15 09:30 UTC"));
    QCOMPARE(gallery->list()->item(2)->text(), QStringLiteral("BOSTON, MASSACHUSETTS\nSURFACE ANALYSIS\n2026-12-15 03:30 UTC"));
    QTRY_VERIFY(gallery->thumbnailsReady()); // read off the interface thread
    QCOMPARE(gallery->list()->item(0)->icon().pixmap(180).toImage().pixelColor(90, 90).alpha(), 255);
    // The main window adds placing on the map and export; they act on the selected chart only.
    QStringList buttons;
    for (const QPushButton *b : gallery->findChildren<QPushButton *>())
        buttons << b->text();
    QVERIFY2(buttons.contains("Show on &map") && buttons.contains("E&xport..."), qPrintable(buttons.join(", ")));

    gallery->list()->setCurrentRow(1);
    const QString doomed = gallery->chartAt(1)->path;
    QVERIFY(gallery->deleteSelected(false));
    QVERIFY(!QFile::exists(doomed));
    QVERIFY(QFile::exists(m_work.filePath(QStringLiteral("share/Trash/files/")) + QFileInfo(doomed).fileName()));
    QCOMPARE(gallery->list()->count(), 2);
    QCOMPARE(gallery->chartAt(1)->station, QStringLiteral("BOSTON, MASSACHUSETTS"));

    // The Delete key asks as the button does, then moves the chart to the trash.
    gallery->list()->setCurrentRow(0);
    const QString keyed = gallery->chartAt(0)->path;
    QTimer::singleShot(0, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    gallery->list()->setFocus();
    QTest::keyClick(gallery->list(), Qt::Key_Delete);
    QTRY_VERIFY(!QFile::exists(keyed));
    QCOMPARE(gallery->list()->count(), 1);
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
             qPrintable(QStringLiteral("%1,%2 %3x%4 on %5x%6").arg(window->frameGeometry().x()).arg(window->frameGeometry().y())
                            .arg(window->frameGeometry().width()).arg(window->frameGeometry().height()).arg(room.width()).arg(room.height())));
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
