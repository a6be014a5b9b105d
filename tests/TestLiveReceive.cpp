// Live reception end to end through a real sound server: a private PulseAudio daemon with a
// null sink; a chart is played into the sink while the receive window records from its
// monitor. Qt lists no monitor sources, so the monitor reaches it through a remapped source. The server is started before the application (Qt's sound backend connects once) and
// stopped on every way out, a crash of the test included.
#include "FaxImage.h"
#include "ReceiveFixtures.h"
#include "ReceiveWindow.h"
#include "SoundInputs.h"
#include "TuningStrip.h"
#include "ViewState.h"

#include <QApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>

#include <cstdio>

using namespace orvane;

namespace {

const char *const kMonitorSource = "--load=module-remap-source master=rx.monitor source_name=rxin";

class PrivateSoundServer {
public:
    ~PrivateSoundServer() { stop(); }

    bool start(QString *error)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no scratch folder");
            return false;
        }
        m_socket = m_dir.filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        m_daemon.setProcessEnvironment(env);
        m_daemon.setProcessChannelMode(QProcess::MergedChannels);
        // Dies with the test, however the test ends.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        m_daemon.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                        QStringLiteral("--load=module-null-sink sink_name=rx"), QLatin1String(kMonitorSource),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
        if (!m_daemon.waitForStarted(5000)) {
            *error = QStringLiteral("pulseaudio does not start: ") + m_daemon.errorString();
            return false;
        }
        for (int i = 0; i < 100 && !QFile::exists(m_socket); ++i) {
            if (m_daemon.waitForFinished(100)) {
                *error = QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(m_daemon.readAll());
                return false;
            }
        }
        if (!QFile::exists(m_socket)) {
            *error = QStringLiteral("pulseaudio made no socket: ") + QString::fromLocal8Bit(m_daemon.readAll());
            return false;
        }
        // Everything the test starts, and Qt's own client, talk to this server only.
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
        return true;
    }

    void stop()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }

    // Runs a client program (pactl, paplay) against this server; its exit code.
    int run(const QString &program, const QStringList &arguments, int timeoutMs = 20000)
    {
        QProcess p;
        p.start(program, arguments);
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    QTemporaryDir m_dir;
    QString m_socket;
    QProcess m_daemon;
};

PrivateSoundServer *g_server = nullptr;

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

} // namespace

class TestLiveReceive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void receivesAPlayedChart();
    void inputLostAndBack();

private:
    QTemporaryDir m_work;
    QByteArray m_monitor;
};

void TestLiveReceive::initTestCase()
{
    QVERIFY(m_work.isValid());
    g_settingsPath = m_work.filePath(QStringLiteral("ORVANE.INI"));
    setPictureFolder(m_work.filePath(QStringLiteral("pictures")));
    // The sound backend lists the server's inputs once it has connected.
    QStringList seen;
    waitFor([&] {
        seen.clear();
        for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
            seen << QString::fromUtf8(device.id());
            if (device.id() == "rxin")
                m_monitor = device.id();
        }
        return !m_monitor.isEmpty();
    }, 10000);
    QVERIFY2(!m_monitor.isEmpty(), qPrintable(QStringLiteral("the null sink's monitor is an input: ") + seen.join(QLatin1Char(' '))));
    chooseSoundInput(m_monitor);
    QCOMPARE(chosenSoundInput().id(), m_monitor);
}

void TestLiveReceive::receivesAPlayedChart()
{
    const QImage chart = rxtest::sentChart(160);
    const QString wav = m_work.filePath(QStringLiteral("chart.wav"));
    QVERIFY(rxtest::writeWav(wav, rxtest::chartSignal(chart, 11025, 120), 11025));

    ReceiveParameters p;
    p.fromEntry = true;
    p.station = QStringLiteral("TEST STATION");
    p.contents = QStringLiteral("LIVE CHART");
    p.expectedLines = chart.height();
    ReceiveWindow window([p] { return p; });
    window.show();
    QSignalSpy saved(&window, &ReceiveWindow::pictureSaved);
    QString tuningWhileReceiving;
    connect(&window, &ReceiveWindow::stateTextChanged, &window, [&](const QString &text) {
        if (text.startsWith(QLatin1String("Receiving: line")) && tuningWhileReceiving.isEmpty())
            tuningWhileReceiving = window.tuningStrip()->offsetText() + QLatin1Char('|') + window.tuningStrip()->levelText();
    });
    window.startLive();
    QVERIFY2(waitFor([&] { return window.stateText() == QLatin1String("Waiting for start tone"); }, 10000),
             qPrintable(window.stateText()));
    QCOMPARE(window.startButton()->text(), QStringLiteral("Stop"));

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=rx"), wav});
    QVERIFY(player.waitForStarted());
    const bool got = saved.wait(150000) || saved.count() > 0;
    player.waitForFinished(20000);
    QVERIFY2(got, qPrintable(window.stateText()));

    // The tuning strip heard the fax tones, centred, and no clipping at paplay's level.
    QVERIFY2(tuningWhileReceiving.startsWith(QLatin1String("offset ")) && !tuningWhileReceiving.contains(QLatin1String("CLIPPING")),
             qPrintable(tuningWhileReceiving));
    const int offset = tuningWhileReceiving.section(QLatin1Char(' '), 1, 1).toInt();
    QVERIFY2(std::abs(offset) <= 10, qPrintable(tuningWhileReceiving));

    const QString path = saved.at(0).at(0).toString();
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(path, &info));
    QCOMPARE(info.station, QStringLiteral("TEST STATION"));
    QVERIFY(!info.incomplete);
    const faxtest::Quality q = faxtest::measure(chart, faxtest::pictureOf(QImage(path)));
    qInfo("received: PSNR %.1f dB, phase %.2f px, slant %.2f px", q.psnrDb, q.phasePx, q.slantPx);
    QVERIFY2(q.psnrDb >= rxtest::kCleanPsnrDb, qPrintable(QString::number(q.psnrDb)));
    QVERIFY2(std::fabs(q.phasePx) <= 2 && std::fabs(q.slantPx) <= 2,
             qPrintable(QStringLiteral("phase %1 slant %2").arg(q.phasePx).arg(q.slantPx)));

    QSignalSpy finished(&window, &ReceiveWindow::runFinished);
    window.stop();
    QVERIFY(finished.wait(10000));
    QVERIFY(!window.busy());
}

void TestLiveReceive::inputLostAndBack()
{
    ReceiveWindow window({});
    window.show();
    window.startLive();
    QVERIFY(waitFor([&] { return window.state() == ReceiveState::WaitingForStart; }, 10000));

    // The sink goes away with its monitor: the window says so and keeps trying.
    QCOMPARE(g_server->run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}), 0);
    QVERIFY2(waitFor([&] { return window.state() == ReceiveState::DeviceLost; }, 15000), qPrintable(window.stateText()));
    QVERIFY2(window.stateText().startsWith(QLatin1String("Sound input \"")) && window.stateText().endsWith(QLatin1String("waiting for it to return")),
             qPrintable(window.stateText()));
    QVERIFY(window.busy());

    QCOMPARE(g_server->run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                     QStringLiteral("sink_name=rx")}),
             0);
    QCOMPARE(g_server->run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                                     QStringLiteral("master=rx.monitor"), QStringLiteral("source_name=rxin")}),
             0);
    QVERIFY2(waitFor([&] { return window.state() == ReceiveState::WaitingForStart; }, 15000), qPrintable(window.stateText()));

    QSignalSpy finished(&window, &ReceiveWindow::runFinished);
    window.stop();
    QVERIFY(finished.wait(10000));
}

int main(int argc, char **argv)
{
    PrivateSoundServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "FAIL: cannot start a private PulseAudio server: %s\n", qPrintable(error));
        return 1;
    }
    g_server = &server;
    int status;
    {
        QApplication app(argc, argv);
        TestLiveReceive test;
        status = QTest::qExec(&test, argc, argv);
    }
    server.stop();
    return status;
}

#include "TestLiveReceive.moc"
