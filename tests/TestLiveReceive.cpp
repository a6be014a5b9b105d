// Live reception end to end through a real sound server: a private PulseAudio daemon with a
// null sink; a chart is played into the sink while the receive window records from its
// monitor. Qt lists no monitor sources, so the monitor reaches it through a remapped source.
// A second, silent input is the server's default, where it moves a stream whose input goes
// away. The server is started before the application (Qt's sound backend connects once) and
// stopped on every way out, a crash of the test included.
#include "FaxImage.h"
#include "PictureView.h"
#include "ReceiveFixtures.h"
#include "ReceiveWindow.h"
#include "Reception.h"
#include "SelectedBroadcast.h"
#include "SoundInputs.h"
#include "TuningStrip.h"
#include "ViewState.h"

#include <QApplication>
#include <QLocalSocket>
#include <QMediaDevices>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace orvane;

namespace {

const char *const kMonitorSource = "--load=module-remap-source master=rx.monitor source_name=rxin";
constexpr int kDropoutLines = 90; // the chart played for each dropout: 66 s of signal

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
                        QStringLiteral("--load=module-null-sink sink_name=other"),
                        QStringLiteral("--load=module-remap-source master=other.monitor source_name=otherin"),
                        QStringLiteral("--load=module-cli-protocol-unix socket=")
                            + m_dir.filePath(QStringLiteral("cli")),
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
        // A stream whose input goes away is moved to the default: the silent one.
        if (run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), QStringLiteral("otherin")}) != 0) {
            *error = QStringLiteral("pactl set-default-source fails");
            return false;
        }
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

    // A `pactl list short KIND` line's first field where the line holds `text` (-1: none).
    int indexOf(const QString &kind, const QString &text)
    {
        QProcess p;
        p.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), kind});
        if (!p.waitForFinished(20000))
            return -1;
        for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.contains(text))
                return line.section(QLatin1Char('\t'), 0, 0).toInt();
        return -1;
    }

    // The source our client records from (-1: it records nothing). paplay only plays.
    int recordingSource()
    {
        QProcess p;
        p.start(QStringLiteral("pactl"),
                {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
        if (!p.waitForFinished(20000))
            return -1;
        for (const QString &line : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("protocol-native")))
                return line.section(QLatin1Char('\t'), 1, 1).toInt();
        return -1;
    }

    // A command to the server's command line (pactl has no "kill"); true when it was sent.
    bool command(const QByteArray &line)
    {
        QLocalSocket cli;
        cli.connectToServer(m_dir.filePath(QStringLiteral("cli")));
        if (!cli.waitForConnected(5000))
            return false;
        cli.write(line + '\n');
        const bool sent = cli.waitForBytesWritten(5000);
        cli.waitForReadyRead(500); // its prompt: the command was read
        return sent;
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
    void dropoutDuringAChart_data();
    void dropoutDuringAChart();
    void startedWithoutStartTone();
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
    waitFor(
        [&] {
            seen.clear();
            for (const QAudioDevice &device : QMediaDevices::audioInputs()) {
                seen << QString::fromUtf8(device.id());
                if (device.id() == "rxin")
                    m_monitor = device.id();
            }
            return !m_monitor.isEmpty();
        },
        10000);
    QVERIFY2(!m_monitor.isEmpty(),
             qPrintable(QStringLiteral("the null sink's monitor is an input: ") + seen.join(QLatin1Char(' '))));
    chooseSoundInput(m_monitor);
    QCOMPARE(chosenSoundInput().id(), m_monitor);
}

void TestLiveReceive::receivesAPlayedChart()
{
    const QImage chart = rxtest::sentChart(160);
    const QString wav = m_work.filePath(QStringLiteral("chart.wav"));
    QVERIFY(rxtest::writeWav(wav, rxtest::chartSignal(chart, 11025, 120), 11025));

    SelectedBroadcast p;
    p.labels.entry = 0;
    p.labels.stationName = QStringLiteral("TEST STATION");
    p.labels.contents = QStringLiteral("LIVE CHART");
    p.labels.expectedLines = chart.height();
    ReceiveWindow window([p] { return p; });
    window.show();
    QSignalSpy saved(&window, &ReceiveWindow::pictureSaved);
    QString tuningWhileReceiving;
    connect(&window, &ReceiveWindow::stateTextChanged, &window, [&](const QString &text) {
        if (text.startsWith(QLatin1String("Receiving: line")) && tuningWhileReceiving.isEmpty())
            tuningWhileReceiving =
                window.tuningStrip()->offsetText() + QLatin1Char('|') + window.tuningStrip()->levelText();
    });
    window.startLive();
    QVERIFY2(waitFor([&] { return window.stateText() == QLatin1String("Waiting for start tone"); }, 10000),
             qPrintable(window.stateText()));
    QCOMPARE(window.startButton()->text(), QStringLiteral("&Stop"));

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=rx"), wav});
    QVERIFY(player.waitForStarted());
    const bool got = saved.wait(150000) || saved.count() > 0;
    player.waitForFinished(20000);
    QVERIFY2(got, qPrintable(window.stateText()));

    // The tuning strip heard the fax tones, centred, and no clipping at paplay's level.
    QVERIFY2(tuningWhileReceiving.startsWith(QLatin1String("offset "))
                 && !tuningWhileReceiving.contains(QLatin1String("CLIPPING")),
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

void TestLiveReceive::dropoutDuringAChart_data()
{
    QTest::addColumn<QString>("event");
    QTest::addRow("the chosen input removed and returned; the server moves the stream to its default meanwhile")
        << "remove";
    QTest::addRow("the stream killed by the server") << "kill";
}

void TestLiveReceive::dropoutDuringAChart()
{
    QFETCH(QString, event);
    const QImage chart = rxtest::sentChart(kDropoutLines);
    const QString wav = m_work.filePath(QStringLiteral("dropout.wav"));
    QVERIFY(rxtest::writeWav(wav, rxtest::chartSignal(chart, 11025, 120), 11025));

    ReceiveWindow window({});
    window.show();
    QSignalSpy saved(&window, &ReceiveWindow::pictureSaved);
    QStringList states;
    connect(&window, &ReceiveWindow::stateTextChanged, &window, [&](const QString &text) { states << text; });
    window.startLive();
    QVERIFY(waitFor([&] { return window.busy() && window.state() != ReceiveState::DeviceLost; }, 10000));

    QProcess player;
    player.start(QStringLiteral("paplay"), {QStringLiteral("--device=rx"), wav});
    QVERIFY(player.waitForStarted());
    QVERIFY2(waitFor([&] { return window.pictureView()->lines() >= 30; }, 60000), qPrintable(window.stateText()));
    const int shownAtEvent = window.pictureView()->lines();

    if (event == QLatin1String("remove")) {
        const int module = g_server->indexOf(QStringLiteral("modules"), QStringLiteral("source_name=rxin"));
        QVERIFY(module >= 0);
        QCOMPARE(g_server->run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), QString::number(module)}), 0);
        QVERIFY2(waitFor([&] { return window.state() == ReceiveState::DeviceLost; }, 5000),
                 qPrintable(window.stateText()));
        // Lost means lost: nothing is read from the input the server moved the stream to.
        QTest::qWait(500);
        QCOMPARE(g_server->recordingSource(), -1);
        QTest::qWait(1000);
        QCOMPARE(g_server->run(QStringLiteral("pactl"),
                               {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                QStringLiteral("master=rx.monitor"), QStringLiteral("source_name=rxin")}),
                 0);
    } else {
        const int stream = g_server->indexOf(QStringLiteral("source-outputs"), QStringLiteral("protocol-native"));
        QVERIFY(stream >= 0);
        QElapsedTimer sinceKill;
        sinceKill.start();
        QVERIFY(g_server->command("kill-source-output " + QByteArray::number(stream)));
        QVERIFY2(waitFor([&] { return window.state() == ReceiveState::DeviceLost; }, 5000),
                 qPrintable(window.stateText()));
        // Heard from the stream at once, not after seconds without data.
        QVERIFY2(sinceKill.elapsed() < 2000, qPrintable(QString::number(sinceKill.elapsed())));
    }
    QVERIFY2(waitFor([&] { return window.state() != ReceiveState::DeviceLost; }, 10000),
             qPrintable(window.stateText()));
    QVERIFY2(window.note().contains(QLatin1String("is back")), qPrintable(window.note()));
    // Reading the chosen input again, not the default.
    QCOMPARE(g_server->recordingSource(), g_server->indexOf(QStringLiteral("sources"), QStringLiteral("rxin")));

    const bool got = saved.wait(120000) || saved.count() > 0;
    player.waitForFinished(20000);
    QVERIFY2(got, qPrintable(states.join(QStringLiteral(" | "))));
    QVERIFY2(states.filter(QStringLiteral(" lost: ")).size() == 1, qPrintable(states.join(QStringLiteral(" | "))));

    const QString path = saved.at(0).at(0).toString();
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(path, &info));
    QCOMPARE(info.ended, QStringLiteral("stop tone"));
    const QString gaps = info.extra.value(tag::Gaps);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^lines? (\\d+)(-(\\d+))?$")).match(gaps);
    QVERIFY2(m.hasMatch(), qPrintable(gaps));
    const int first = m.captured(1).toInt() - 1;
    const int last = m.captured(3).isEmpty() ? first : m.captured(3).toInt() - 1;
    const FaxPicture picture = faxtest::pictureOf(QImage(path));
    qInfo("%s at line %d shown; gap %s of %d rows", qPrintable(event), shownAtEvent, qPrintable(gaps), picture.height);
    // Lines are shown 2 s after they are heard: the gap begins a few lines below.
    QVERIFY2(first >= shownAtEvent && first <= shownAtEvent + 12, qPrintable(gaps));
    for (int y = first + 1; y < last; ++y) {
        const std::uint8_t *row = picture.row(y);
        QVERIFY2(std::all_of(row, row + picture.width, [](std::uint8_t v) { return v == kGapGrey; }),
                 qPrintable(QStringLiteral("row %1 is not blank").arg(y + 1)));
    }
    // Every row in its place: as many as were sent, those after the gap in phase with those
    // before.
    QVERIFY2(qAbs(picture.height - chart.height()) <= 1, qPrintable(QString::number(picture.height)));
    const double before = faxtest::rowShift(chart, picture, 0, first);
    const double after = faxtest::rowShift(chart, picture, last + 1, picture.height);
    qInfo("phase before the gap %.2f px, after %.2f px", before, after);
    // Two streams' starts are known from the clock to within the server's delivery steps: a
    // few milliseconds (up to 8 seen with a null sink's monitor). Uncounted, the time away
    // moves the rest of the picture by hundreds of pixels.
    const double pixelsPerMs = picture.width / 500.0; // a line is 0.5 s
    QVERIFY2(std::fabs(after - before) <= 12 * pixelsPerMs,
             qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    // With the gap's rows taken from the chart and that little shift undone, the whole
    // compares as a clean picture: no row lost, doubled or smeared.
    FaxPicture mended = picture;
    const QImage g = chart.convertToFormat(QImage::Format_Grayscale8);
    for (int y = first; y <= last && y < g.height(); ++y)
        std::copy_n(g.constScanLine(y), mended.width, mended.pixels.begin() + std::ptrdiff_t(y) * mended.width);
    const int shift = int(std::lround(after - before));
    for (int y = last + 1; y < mended.height; ++y) {
        const auto row = mended.pixels.begin() + std::ptrdiff_t(y) * mended.width;
        std::rotate(row, row + (shift + mended.width) % mended.width, row + mended.width);
    }
    const faxtest::Quality q = faxtest::measure(chart, mended);
    qInfo("PSNR %.1f dB, phase %.2f px, slant %.2f px", q.psnrDb, q.phasePx, q.slantPx);
    QVERIFY2(q.psnrDb >= rxtest::kCleanPsnrDb, qPrintable(QString::number(q.psnrDb)));

    QSignalSpy finished(&window, &ReceiveWindow::runFinished);
    window.stop();
    QVERIFY(finished.wait(10000));
}

void TestLiveReceive::startedWithoutStartTone()
{
    // Without phasing the decoder gathers lines to find where they start: the state line says
    // so and counts them, rather than showing line 1 for a minute.
    ReceiveWindow window({});
    window.show();
    QPushButton *startNow = nullptr;
    for (QPushButton *b : window.findChildren<QPushButton *>())
        if (b->text().startsWith(QLatin1String("Start &now")))
            startNow = b;
    QVERIFY(startNow);
    startNow->click();
    const QRegularExpression finding(QStringLiteral("^Finding where lines start: (\\d+) of 120 lines$"));
    int firstCount = -1;
    QVERIFY2(waitFor(
                 [&] {
                     const QRegularExpressionMatch m = finding.match(window.stateText());
                     if (m.hasMatch() && firstCount < 0)
                         firstCount = m.captured(1).toInt();
                     return m.hasMatch() && m.captured(1).toInt() >= firstCount + 3;
                 },
                 15000),
             qPrintable(window.stateText()));
    QSignalSpy finished(&window, &ReceiveWindow::runFinished);
    window.stop();
    QVERIFY(finished.wait(10000));
}

void TestLiveReceive::inputLostAndBack()
{
    ReceiveWindow window({});
    window.show();
    window.startLive();
    QVERIFY(waitFor([&] { return window.state() == ReceiveState::WaitingForStart; }, 10000));

    // The sink goes away with its monitor: the window says so and keeps trying.
    QCOMPARE(g_server->run(QStringLiteral("pactl"),
                           {QStringLiteral("unload-module"), QStringLiteral("module-null-sink")}),
             0);
    QVERIFY2(waitFor([&] { return window.state() == ReceiveState::DeviceLost; }, 15000),
             qPrintable(window.stateText()));
    QVERIFY2(window.stateText().startsWith(QLatin1String("Sound input \""))
                 && window.stateText().endsWith(QLatin1String("waiting for it to return")),
             qPrintable(window.stateText()));
    QVERIFY(window.busy());

    QCOMPARE(g_server->run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                     QStringLiteral("sink_name=rx")}),
             0);
    QCOMPARE(g_server->run(QStringLiteral("pactl"),
                           {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                            QStringLiteral("master=rx.monitor"), QStringLiteral("source_name=rxin")}),
             0);
    // Listening again: for the start tone, or hearing no signal (the sink plays nothing).
    QVERIFY2(waitFor([&] { return window.state() != ReceiveState::DeviceLost; }, 15000),
             qPrintable(window.stateText()));
    QVERIFY(window.busy());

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
