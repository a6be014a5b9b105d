// The receive window on an SDR: the SDRs SoapySDR finds listed beside the sound inputs, a
// chart received live through the test driver at 2.048 MS/s on the frequency chosen in the
// window, as good as its audio decoded; and an IQ recording decoded by "Decode a recording".
#include "SdrFixtures.h"

#include "FaxImage.h"
#include "PictureView.h"
#include "ReceiveMenu.h"
#include "ReceiveWindow.h"
#include "Reception.h"
#include "SdrBand.h"
#include "SoundInputs.h"
#include "ViewState.h"

#include <QComboBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace orvane;

namespace {

// Boston's 4235.0 kHz, its notes saying the list gives assigned frequencies.
constexpr int kBoston = 4235000;

// Stands in for the program's selected broadcast, both as the callback given to the menu and
// window and as the parameters set directly. The frequency preset is the first, 6340.5 kHz, so a
// test that wants the chart has to choose the second.
SelectedBroadcast bostonEntry()
{
    SelectedBroadcast p;
    p.labels.entry = 0;
    p.labels.stationName = QStringLiteral("BOSTON, MASSACHUSETTS");
    p.labels.contents = QStringLiteral("PRELIMINARY SURFACE ANALYSIS");
    p.labels.timeHhmm = 233;
    p.labels.onAir = {{6340500, "NMF", 6338600, false, false}, {kBoston, "NMF", kBoston - 1900, false, false}};
    p.labels.frequency = p.labels.onAir[0];
    return p;
}

} // namespace

// The chart, its audio and the scene are made once in initTestCase and shared, so the live and the
// recorded test are judged on the same signal. The input chosen in the settings also carries over
// from one slot to the next.
class TestSdrWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void listsSdrsBesideSoundInputs();
    void receivesLiveOnTheChosenFrequency();
    void decodesAnIqRecording();

private:
    QString pictures() const { return m_dir.filePath(QStringLiteral("pictures")); }
    QTemporaryDir m_dir;
    QString m_scene;
    QImage m_chart;
    std::vector<float> m_audio; // the chart's audio at 16 kHz, through the channel
};

void TestSdrWindow::initTestCase()
{
    QVERIFY(m_dir.isValid());
    sdrtest::useTestDriver();
    // Settings and pictures are pointed at the temporary folder before any menu or window exists,
    // so the tests do not touch the user's own.
    g_settingsPath = m_dir.filePath(QStringLiteral("ORVANE.INI"));
    setPictureFolder(pictures());
    QVERIFY(QDir().mkpath(pictures()));
    // The audio rate follows from the SDR rate: 2048000 / 128 = 16000, the figure the reference
    // decodes below are given.
    const double rate = 2048000, audioRate = iqAudioRate(rate);
    m_chart = sdrtest::chartBand(faxtest::Chart::NorthAtlantic, 16);
    m_audio = faxtest::applyChannel(sdrtest::shortChartAudio(m_chart, audioRate), audioRate,
                                    faxtest::Channel{}.snr(25).offset(20));
    // 6340.5 kHz is far away: only the frequency chosen in the window hears the chart.
    m_scene = sdrtest::writeScene(m_dir.path(), rate, {{double(kBoston), 0.05f, m_audio}}, 60, 0.2f, false);
    qputenv("ORVANE_TEST_SDR_SCENE", m_scene.toLocal8Bit()); // what SoapySDR finds when it looks
}

void TestSdrWindow::listsSdrsBesideSoundInputs()
{
    QWidget main;
    QMenu menu;
    ReceiveMenu receive(&menu, &main, bostonEntry);
    QMenu *inputs = receive.soundInputMenu();
    // Reads the menu afresh on each call, because the SDR entries are added only when the search
    // is done.
    auto texts = [inputs] {
        QStringList t;
        for (QAction *a : inputs->actions())
            t << a->text();
        return t;
    };
    // popup() returns at once, where exec() would block. The wait below then runs the event loop,
    // which lets the search's result reach the menu.
    inputs->popup(QPoint(0, 0)); // the search starts as the menu opens, off the interface thread
    QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("SDR: Orvane test SDR")), 20000);
    QVERIFY2(texts().contains(QStringLiteral("System default")), qPrintable(texts().join(QLatin1Char('|'))));
    QVERIFY(texts().contains(QStringLiteral("SDR by its arguments...")));
    if (qEnvironmentVariableIsSet("ORVANE_SCREENSHOTS"))
        inputs->grab().save(qEnvironmentVariable("ORVANE_SCREENSHOTS") + QStringLiteral("/sdr-menu.png"));
    // Triggering the entry does what a click would; the checks after it show that the choice was
    // stored as an SDR input with its driver arguments.
    for (QAction *a : inputs->actions())
        if (a->text() == QLatin1String("SDR: Orvane test SDR"))
            a->trigger();
    QVERIFY2(isSdrInput(chosenSoundInputId()), chosenSoundInputId().constData());
    QVERIFY(sdrInputArgs(chosenSoundInputId()).contains(QLatin1String("driver=orvanetest")));
    inputs->hide();
}

void TestSdrWindow::receivesLiveOnTheChosenFrequency()
{
    // Replaces the input the previous test left chosen. The scene is named in the arguments, so
    // opening it does not depend on a search.
    chooseSoundInput(sdrInputId(QStringLiteral("driver=orvanetest,scene=") + m_scene), QStringLiteral("SDR test"));
    ReceiveWindow window(bostonEntry);
    window.setParameters(bostonEntry());
    // Set after setParameters, which supplies the frequencies: index 0 is 6340.5 kHz, index 1 the
    // one with the chart.
    window.frequencyBox()->setCurrentIndex(1); // 4235.0 kHz
    window.resize(900, 600);
    window.show();
    // Connected before the start, so that no saved picture can be missed.
    QSignalSpy saved(&window, &ReceiveWindow::pictureSaved);
    window.startLive();
    QVERIFY(window.busy());
    // Live reception does not end by itself here, so the test waits for the first picture and then
    // stops the window.
    QTRY_VERIFY_WITH_TIMEOUT(saved.count() == 1, 120000);
    if (qEnvironmentVariableIsSet("ORVANE_SCREENSHOTS"))
        window.grab().save(qEnvironmentVariable("ORVANE_SCREENSHOTS") + QStringLiteral("/sdr-window.png"));
    window.stop();
    // Stopping may take a moment, so the window has to be idle before the test goes on.
    QTRY_VERIFY(!window.busy());
    const QString path = saved.at(0).at(0).toString();
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(path, &info));
    QCOMPARE(info.frequency, QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    QCOMPARE(info.ended, QStringLiteral("stop tone"));
    QCOMPARE(info.station, QStringLiteral("BOSTON, MASSACHUSETTS"));
    // The reference uses the live decoder settings, not the recording ones, so that the comparison
    // measures the path through the SDR and not a difference between decoders.
    const auto direct = faxtest::decodeSignal(m_audio, liveDecoderSettings(16000, 120, 576, false, 0));
    QCOMPARE(int(direct.size()), 1);
    const double live = faxtest::psnr(m_chart, faxtest::pictureOf(QImage(path))),
                 asAudio = faxtest::psnr(m_chart, direct[0].picture);
    qInfo("live through the SDR %.2f dB, as audio %.2f dB", live, asAudio);
    QVERIFY2(live >= asAudio - 1,
             qPrintable(QStringLiteral("through the SDR %1 dB, as audio %2 dB").arg(live).arg(asAudio)));
    // The next test saves the same broadcast to the same folder and should not find this picture
    // there.
    QVERIFY(QFile::remove(path));
}

void TestSdrWindow::decodesAnIqRecording()
{
    const QString wav = m_dir.filePath(QStringLiteral("rec.wav"));
    const double centre = *chooseSdrCentre({double(kBoston)}, 2048000);
    // The scene played live above is written out as an 8-bit recording with its centre inside, so
    // the window needs nothing but the file.
    QVERIFY(sdrtest::recordScene(m_scene, centre, wav, 8, centre));
    ReceiveWindow window(bostonEntry);
    window.setParameters(bostonEntry());
    window.frequencyBox()->setCurrentIndex(1);
    QSignalSpy saved(&window, &ReceiveWindow::pictureSaved);
    QSignalSpy done(&window, &ReceiveWindow::runFinished);
    window.decodeRecording(wav);
    // A recording does come to an end, so the test waits for the run to finish and counts
    // afterwards; a second picture saved late in the run would still be noticed.
    QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 120000);
    QCOMPARE(saved.count(), 1);
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(saved.at(0).at(0).toString(), &info));
    QCOMPARE(info.frequency, QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    QCOMPARE(info.ended, QStringLiteral("stop tone"));
    // As the same audio decodes.
    const auto direct = faxtest::decodeSignal(m_audio, recordingDecoderSettings(16000, 120, 576, false));
    QCOMPARE(int(direct.size()), 1);
    // The two decoded pictures are compared with each other, not with the chart as in the live
    // test. The channel's noise is in both, so it cancels out and a much closer match can be asked
    // for.
    const double alike =
        sdrtest::picturePsnr(faxtest::pictureOf(QImage(saved.at(0).at(0).toString())), direct[0].picture);
    QVERIFY2(alike >= rxtest::kCleanPsnrDb, qPrintable(QStringLiteral("%1 dB from the audio's picture").arg(alike)));
}

QTEST_MAIN(TestSdrWindow)
#include "TestSdrWindow.moc"
