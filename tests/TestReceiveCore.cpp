// The receive window's logic without widgets: parameters from a schedule entry, the state
// line, the picture folder's listing and removal, the tuning meter, the hand alignment and the
// live input's timeline across a dropout.
#include "DataFiles.h"
#include "FrameSet.h"
#include "InputTimeline.h"
#include "MonitorSources.h"
#include "ReceiveParameters.h"
#include "ReceiveStatus.h"
#include "ReceivedCharts.h"
#include "SlantFix.h"
#include "SpectrumMeter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace orvane;

class TestReceiveCore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void parametersFromShippedEntry_data();
    void parametersFromShippedEntry();
    void parametersWithoutEntryOrSpeeds();
    void stateTexts_data();
    void stateTexts();
    void listingAndTrash();
    void spectrumAndLevel_data();
    void spectrumAndLevel();
    void alignmentStraightensAnEdge();
    void dropoutTimed_data();
    void dropoutTimed();
    void monitorsOfferedAsInputs();
    void doubtedStationNamedSo();
    void smallScalesWrittenOut_data();
    void smallScalesWrittenOut();

private:
    FrameSet m_stations;
    FrqSet m_frequencies;
    ListSet m_entries;
    QTemporaryDir m_home;
};

void TestReceiveCore::initTestCase()
{
    const QString data = QStringLiteral(ORVANE_BINARY_DIR "/data/");
    m_stations.Load(data + QLatin1String(kStationFileName), SortIdentity);
    m_frequencies.Load(data + QLatin1String(kFrequencyFileName));
    m_entries.Load(data + QLatin1String(kScheduleFileName));
    QVERIFY2(m_stations.Count() > 22 && m_entries.Count() > 530, "the shipped data files are built");
    // The trash lives below the data home: keep it in the scratch folder.
    QVERIFY(m_home.isValid());
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("share")));
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("share")).toLocal8Bit());
}

void TestReceiveCore::parametersFromShippedEntry_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("contents");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("expectedLines");
    // Boston: 4235 kHz 0230-1039, 6340.5 and 9110 kHz all day, 12750 kHz 1400-2239; the notes
    // give the 1.9 kHz rule. The next broadcast 10 min later bounds the picture.
    QTest::addRow("Boston 0233 surface analysis") << 460 << "PRELIMINARY SURFACE ANALYSIS"
        << QStringList{"4235.0 kHz NMF, USB dial 4233.1 kHz", "6340.5 kHz NMF, USB dial 6338.6 kHz",
                       "9110.0 kHz NMF, USB dial 9108.1 kHz"}
        << (10 * 60 - 50) * 2;
    QTest::addRow("Boston 1400 test pattern: 12750 on, 4235 off") << 490 << "TEST PATTERN"
        << QStringList{"6340.5 kHz NMF, USB dial 6338.6 kHz", "9110.0 kHz NMF, USB dial 9108.1 kHz",
                       "12750.0 kHz NMF, USB dial 12748.1 kHz"}
        << (5 * 60 - 50) * 2;
}

void TestReceiveCore::parametersFromShippedEntry()
{
    QFETCH(int, entry);
    QFETCH(QString, contents);
    QFETCH(QStringList, lines);
    QFETCH(int, expectedLines);
    const FrameRecord &boston = *m_stations.at(22);
    QCOMPARE(boston.stationName(), QByteArray("BOSTON, MASSACHUSETTS"));
    const ReceiveParameters p = receiveParameters(boston, m_entries, entry, m_frequencies);
    QVERIFY(p.fromEntry);
    QCOMPARE(p.station, QStringLiteral("BOSTON, MASSACHUSETTS"));
    QCOMPARE(p.contents, contents);
    QCOMPARE(p.rpm, 120);
    QCOMPARE(p.ioc, 576);
    QVERIFY(p.rpmGiven && p.iocGiven);
    QStringList got;
    for (const ReceiveFrequency &f : p.frequencies)
        got << frequencyLine(f);
    QCOMPARE(got, lines);
    QCOMPARE(p.expectedLines, expectedLines);
}

void TestReceiveCore::parametersWithoutEntryOrSpeeds()
{
    const FrameRecord &boston = *m_stations.at(22);
    // An entry of another station is not this station's: nothing from it.
    const ReceiveParameters other = receiveParameters(boston, m_entries, 0, m_frequencies);
    QVERIFY(!other.fromEntry);
    QVERIFY(other.frequencies.isEmpty());
    QCOMPARE(other.rpm, 120); // the station's schedule line

    // 000/000 in the entry and in the station: the defaults, marked as not given.
    FrameRecord station = boston;
    station.setScheduleRpm(0);
    station.setScheduleIoc(0);
    station.setFirstEntry(0);
    station.setLastEntry(0);
    ListSet entries;
    ListRecord e;
    e.setTime(1200);
    e.setContents("SURFACE");
    e.setCorner(1, -3000, -3600); // 50W 60N
    e.setCorner(2, 600, -3600);
    e.setCorner(3, 600, -1200);
    e.setCorner(4, -3000, -1200);
    entries.append(e);
    const ReceiveParameters p = receiveParameters(station, entries, 0, m_frequencies);
    QVERIFY(p.fromEntry);
    QCOMPARE(p.rpm, 120);
    QCOMPARE(p.ioc, 576);
    QVERIFY(!p.rpmGiven && !p.iocGiven);
    QCOMPARE(p.corners, QStringLiteral("NW 60.000,-50.000 NE 60.000,10.000 SE 20.000,10.000 SW 20.000,-50.000"));
    QCOMPARE(p.expectedLines, 1200); // no next broadcast: a usual chart
}

void TestReceiveCore::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("rpm");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("searchLines");
    QTest::addColumn<int>("searchOf");
    QTest::addColumn<QString>("text");
    const auto s = [](ReceiveState st) { return int(st); };
    QTest::addRow("idle") << s(ReceiveState::Idle) << 0 << 0 << 120 << false << 0 << 0 << "Ready: press Start";
    QTest::addRow("waiting") << s(ReceiveState::WaitingForStart) << 0 << 1100 << 120 << false << 0 << 0 << "Waiting for start tone";
    QTest::addRow("phasing") << s(ReceiveState::Phasing) << 0 << 1100 << 120 << false << 0 << 0 << "Phasing";
    QTest::addRow("first line") << s(ReceiveState::Receiving) << 0 << 1100 << 120
                                << false << 0 << 0 << "Receiving: line 1 of about 1100, 9 min 9 s left";
    QTest::addRow("240 rpm halves the time") << s(ReceiveState::Receiving) << 599 << 1100 << 240
                                            << false << 0 << 0 << "Receiving: line 600 of about 1100, 2 min 5 s left";
    QTest::addRow("last minute") << s(ReceiveState::Receiving) << 1050 << 1100 << 120
                                 << false << 0 << 0 << "Receiving: line 1051 of about 1100, 24 s left";
    QTest::addRow("longer than expected") << s(ReceiveState::Receiving) << 1100 << 1100 << 120
                                          << false << 0 << 0 << "Receiving: line 1101 (longer than the expected 1100)";
    QTest::addRow("length unknown") << s(ReceiveState::Receiving) << 9 << 0 << 120 << false << 0 << 0 << "Receiving: line 10";
    QTest::addRow("stopped") << s(ReceiveState::Stopped) << 1100 << 1100 << 120 << false << 0 << 0 << "Stopped: 1100 lines";
    QTest::addRow("stopped before a line") << s(ReceiveState::Stopped) << 0 << 1100 << 120 << false << 0 << 0 << "Stopped";
    QTest::addRow("picture done, still on the input") << s(ReceiveState::Stopped) << 700 << 1100 << 120 << true
                                                     << 0 << 0 << "Stopped: 700 lines; listening for the next start tone";
    QTest::addRow("started without phasing") << s(ReceiveState::Receiving) << 0 << 1100 << 120 << false << 34 << 120
                                             << "Finding where lines start: 34 of 120 lines";
    QTest::addRow("no signal") << s(ReceiveState::NoSignal) << 0 << 0 << 120 << false << 0 << 0 << "No signal";
}

void TestReceiveCore::stateTexts()
{
    QFETCH(int, state);
    QFETCH(int, line);
    QFETCH(int, expected);
    QFETCH(int, rpm);
    QFETCH(bool, listening);
    QFETCH(int, searchLines);
    QFETCH(int, searchOf);
    QFETCH(QString, text);
    ReceiveProgress p;
    p.searchLines = searchLines;
    p.searchOf = searchOf;
    p.listening = listening;
    p.state = ReceiveState(state);
    p.line = line;
    p.expectedLines = expected;
    p.rpm = rpm;
    QCOMPARE(receiveStateText(p), text);
}

void TestReceiveCore::listingAndTrash()
{
    QTemporaryDir dir(m_home.filePath(QStringLiteral("pictures-XXXXXX")));
    const auto touch = [&](const QString &name) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not read here");
    };
    touch(QStringLiteral("20261215T0233Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS.png"));
    touch(QStringLiteral("20261215T1400Z_BOSTON-MASSACHUSETTS_TEST-PATTERN_2.png"));
    touch(QStringLiteral("20261214T2330Z_NORTHWOOD.png"));
    touch(QStringLiteral("tagged-only.png"));
    touch(QStringLiteral("notes.txt"));

    // Tags win over the name; a file without either is dated by the file system.
    const ChartTagReader tags = [](const QString &path, ReceivedChart *chart) {
        if (!path.endsWith(QLatin1String("tagged-only.png")))
            return false;
        chart->station = QStringLiteral("HAMBURG/PINNEBERG");
        chart->contents = QStringLiteral("SURFACE ANALYSIS");
        chart->startUtc = QDateTime(QDate(2026, 12, 15), QTime(4, 30), Qt::UTC);
        return true;
    };
    const QList<ReceivedChart> charts = listReceivedCharts(dir.path(), tags);
    QStringList got;
    for (const ReceivedChart &c : charts)
        got << c.startUtc.toString(QStringLiteral("dd HHmm")) + QLatin1Char('|') + c.station + QLatin1Char('|') + c.contents;
    QCOMPARE(got, (QStringList{"15 1400|BOSTON MASSACHUSETTS|TEST PATTERN", "15 0430|HAMBURG/PINNEBERG|SURFACE ANALYSIS",
                              "15 0233|BOSTON MASSACHUSETTS|PRELIMINARY SURFACE ANALYSIS", "14 2330|NORTHWOOD|"}));

    QString error;
    QVERIFY2(moveChartToTrash(charts[0].path, &error), qPrintable(error));
    QVERIFY(!QFile::exists(charts[0].path));
    QCOMPARE(QDir(m_home.filePath(QStringLiteral("share/Trash/files"))).entryList(QDir::Files),
             QStringList{QFileInfo(charts[0].path).fileName()});
    QCOMPARE(listReceivedCharts(dir.path(), tags).size(), 3);
    QVERIFY(!moveChartToTrash(charts[0].path, &error)); // already gone: said so
    QVERIFY(error.contains(QLatin1String("no longer exists")));
}

void TestReceiveCore::spectrumAndLevel_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("rmsDbfs");
    QTest::addColumn<bool>("clipped");
    QTest::addRow("centre tone, half scale, 11025 Hz") << 11025.0 << 1900.0 << 0.5 << -6.0 << false;
    QTest::addRow("black tone, 48 kHz") << 48000.0 << 1500.0 << 0.1 << -20.0 << false;
    QTest::addRow("white tone driven into the stops") << 44100.0 << 2300.0 << 1.5 << 1.5 << true;
}

void TestReceiveCore::spectrumAndLevel()
{
    QFETCH(double, rate);
    QFETCH(double, toneHz);
    QFETCH(double, amplitude);
    QFETCH(double, rmsDbfs);
    QFETCH(bool, clipped);
    SpectrumMeter meter(rate);
    QVERIFY(meter.binHz() <= 8.0);
    std::vector<float> block(std::size_t(rate / 2));
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = float(std::clamp(amplitude * std::sin(2 * M_PI * toneHz * double(i) / rate), -1.0, 1.0));
    meter.process(block.data(), block.size());
    std::vector<float> bins;
    InputLevel level;
    QVERIFY(meter.takeFrame(&bins, &level));
    QVERIFY(!meter.takeFrame(&bins, &level)); // once per frame
    QVERIFY(bins.size() * meter.binHz() >= SpectrumMeter::kTopHz);
    QVERIFY2(std::fabs(meter.peakHz(0, 3000) - toneHz) <= meter.binHz(), qPrintable(QString::number(meter.peakHz(0, 3000))));
    // Clipped, the sine is nearly square: its RMS is above the sine's.
    if (clipped)
        QVERIFY(level.rmsDbfs > -1.5);
    else
        QVERIFY2(std::fabs(level.rmsDbfs - rmsDbfs) < 0.3, qPrintable(QString::number(level.rmsDbfs)));
    QCOMPARE(level.clipped, clipped);
}

void TestReceiveCore::alignmentStraightensAnEdge()
{
    // A card 400 ppm fast on 1810-pixel lines: an edge drifts 0.724 px right per line.
    const int width = 1810, height = 500;
    const double drift = driftPixelsPerLine(400, width);
    QVERIFY(std::fabs(drift - 0.724) < 1e-9);
    std::vector<std::uint8_t> picture(std::size_t(width) * height, 255);
    for (int y = 0; y < height; ++y) {
        const int x = int(std::lround(100 + y * drift)) % width;
        picture[std::size_t(y) * width + std::size_t(x)] = 0;
    }
    // The user clicks the edge near the top and near the bottom.
    const double ppm = slantPpmFromEdge(100 + 20 * drift, 20, 100 + 480 * drift, 480, width);
    QVERIFY2(std::fabs(ppm - 400) < 1, qPrintable(QString::number(ppm)));
    QCOMPARE(slantPpmFromEdge(5, 40, 9, 40, width), 0.0); // two points on one line give nothing
    unshearRows(picture.data(), width, height, width, driftPixelsPerLine(ppm, width));
    for (int y = 0; y < height; ++y)
        QVERIFY2(picture[std::size_t(y) * width + 100] == 0
                     || picture[std::size_t(y) * width + 99] == 0 || picture[std::size_t(y) * width + 101] == 0,
                 qPrintable(QStringLiteral("row %1").arg(y)));
}

namespace {

constexpr double kSimRate = 48000;

std::int64_t ns(double seconds) { return std::int64_t(std::llround(seconds * 1e9)); }

// A sound stream as a sound server delivers it: samples taken from `startS` (seconds on the
// monotonic clock) by a device clock `ppm` fast, read every `everyS` after a delivery delay of
// `latencyS` and up to `jitterS` more (a fixed pseudo-random sequence); the reads of `stallS`
// come `stallDelayS` late (a thread that did not run).
struct SimStream {
    double startS = 0;
    double everyS = 0.02;
    double latencyS = 0.01;
    double jitterS = 0.005;
    double ppm = 0;
    double stallS = -1;
    double stallDelayS = 0;

    std::int64_t delivered = 0;
    int reads = 0;

    // Reads what was taken up to `untilS`.
    void readUntil(InputTimeline &timeline, double untilS, std::uint32_t *seed, double *lastReadS)
    {
        for (;;) {
            const double taken = startS + (reads + 1) * everyS;
            if (taken > untilS + 1e-9)
                return;
            ++reads;
            *seed = *seed * 1664525u + 1013904223u;
            double at = taken + latencyS + jitterS * double(*seed >> 8) / double(1u << 24);
            if (std::fabs(taken - stallS) < 0.5 * everyS)
                at += stallDelayS;
            at = std::max(at, *lastReadS); // reads come in order
            *lastReadS = at;
            const auto captured = std::int64_t(std::floor(reads * everyS * kSimRate * (1 + ppm * 1e-6)));
            timeline.read(ns(at), captured - delivered);
            delivered = captured;
        }
    }
    double endS() const { return startS + double(delivered) / (kSimRate * (1 + ppm * 1e-6)); }
};

} // namespace

void TestReceiveCore::dropoutTimed_data()
{
    QTest::addColumn<double>("firstSeconds"); // the first stream's length (0: none, the reception's start)
    QTest::addColumn<double>("awaySeconds");  // from its last sample to the next stream's first
    QTest::addColumn<double>("everyS");
    QTest::addColumn<double>("latencyS");
    QTest::addColumn<double>("jitterS");
    QTest::addColumn<double>("ppm");
    QTest::addColumn<double>("stallDelayS");
    QTest::addRow("server fragments of 20 ms, a few ms late") << 10.0 << 1.3 << 0.02 << 0.01 << 0.008 << 0.0 << 0.0;
    QTest::addRow("0.2 s of buffering, delivered whole") << 10.0 << 1.3 << 0.2 << 0.2 << 0.01 << 0.0 << 0.0;
    QTest::addRow("the last reads half a second late") << 10.0 << 2.0 << 0.02 << 0.01 << 0.005 << 0.0 << 0.5;
    QTest::addRow("a device clock 200 ppm fast, an hour in") << 3600.0 << 4.0 << 0.05 << 0.03 << 0.01 << 200.0 << 0.0;
    QTest::addRow("a device clock 200 ppm slow, an hour in") << 3600.0 << 4.0 << 0.05 << 0.03 << 0.01 << -200.0 << 0.0;
    QTest::addRow("longer than the decoder waits for a signal") << 10.0 << 42.0 << 0.02 << 0.01 << 0.008 << 0.0 << 0.0;
    QTest::addRow("back at once after a broken stream") << 10.0 << 0.06 << 0.02 << 0.01 << 0.008 << 0.0 << 0.0;
    QTest::addRow("the first stream: the time before it") << 0.0 << 0.7 << 0.02 << 0.01 << 0.008 << 0.0 << 0.0;
}

void TestReceiveCore::dropoutTimed()
{
    QFETCH(double, firstSeconds);
    QFETCH(double, awaySeconds);
    QFETCH(double, everyS);
    QFETCH(double, latencyS);
    QFETCH(double, jitterS);
    QFETCH(double, ppm);
    QFETCH(double, stallDelayS);
    InputTimeline timeline(kSimRate);
    std::uint32_t seed = 7;
    double lastRead = 0;
    double firstEnd = 0; // when the last sample delivered was taken
    const auto settle = [&](SimStream &stream) {
        timeline.streamStarted();
        QCOMPARE(timeline.join(ppm), std::int64_t(0)); // a stream's start is known only once read
        QVERIFY(!timeline.joined());
        for (double t = stream.startS; !timeline.settled(); t += everyS) {
            QVERIFY(t < stream.startS + 10);
            stream.readUntil(timeline, t, &seed, &lastRead);
        }
    };
    if (firstSeconds > 0) {
        // Its time from the reception's start, which is known to within its delivery delay.
        SimStream a{0.3, everyS, latencyS, jitterS, ppm, 0.3 + firstSeconds - 0.1, stallDelayS};
        settle(a);
        const double before = double(timeline.join(ppm)) / kSimRate;
        QVERIFY2(before >= 0.3 && before <= 0.3 + latencyS + jitterS, qPrintable(QString::number(before)));
        a.readUntil(timeline, 0.3 + firstSeconds, &seed, &lastRead);
        firstEnd = a.endS();
        timeline.streamEnded();
    }
    // Away: silence as the watch timer ticks, up to the next stream's opening.
    const double nextStart = firstEnd + awaySeconds;
    std::int64_t silence = 0;
    for (double tick = lastRead + 0.25; tick < nextStart - 0.01; tick += 0.25)
        silence += timeline.catchUp(ns(tick - 0.02), ppm);
    SimStream b{nextStart, everyS, latencyS, jitterS, ppm};
    settle(b);
    const std::int64_t joined = timeline.join(ppm);
    QVERIFY(timeline.joined());
    // Never silence given beyond the time that passed, so hardly a sample to take back.
    QVERIFY2(joined > -std::int64_t(0.002 * kSimRate), qPrintable(QString::number(joined)));
    silence += joined;
    // The time away in the device's samples, to 2 ms (7 pixels at 120 lines a minute, where a
    // naive count from the last read is off by the whole buffer); the very first stream is
    // known to within its delivery delay.
    const double expected = (awaySeconds + (firstSeconds > 0 ? 0 : latencyS)) * kSimRate * (1 + ppm * 1e-6);
    QVERIFY2(std::fabs(double(silence) - expected) <= 0.002 * kSimRate,
             qPrintable(QStringLiteral("%1 samples of silence, %2 away").arg(silence).arg(expected, 0, 'f', 0)));
}

void TestReceiveCore::monitorsOfferedAsInputs()
{
    const QByteArray pactl = "0\talsa_output.pci-0000_00_1b.0.analog-stereo.monitor\tmodule-alsa-card.c\ts16le 2ch 44100Hz\tSUSPENDED\n"
                             "1\talsa_input.pci-0000_00_1b.0.analog-stereo\tmodule-alsa-card.c\ts16le 2ch 44100Hz\tRUNNING\n"
                             "2\tsdr out.monitor\tmodule-null-sink.c\tfloat32le 2ch 48000Hz\tIDLE\n";
    const QList<MonitorSource> monitors = parseMonitorSources(pactl);
    QCOMPARE(monitors.size(), 2);
    QCOMPARE(monitors[0].source, QByteArray("alsa_output.pci-0000_00_1b.0.analog-stereo.monitor"));
    QCOMPARE(monitors[0].output, QStringLiteral("alsa_output.pci-0000_00_1b.0.analog-stereo"));
    // The input made for it has a name the server takes: no blanks.
    QCOMPARE(monitorInputId(monitors[1]), QByteArray("orvane-monitor.sdr_out"));
    const QStringList command = monitorInputCommand(monitors[1]);
    QVERIFY(command.contains(QStringLiteral("master=sdr out.monitor")));
    QVERIFY(command.contains(QStringLiteral("source_name=orvane-monitor.sdr_out")));
}

void TestReceiveCore::doubtedStationNamedSo()
{
    FrameRecord station;
    station.setStationName("OLD COAST RADIO");
    station.setNotes("PROBABLY CEASED\nNO REPORTS SINCE 2019");
    const ReceiveParameters doubted = receiveParameters(station, m_entries, -1, m_frequencies);
    QCOMPARE(doubted.statusLine, QStringLiteral("PROBABLY CEASED"));
    station.setNotes("ON AIR");
    QVERIFY(receiveParameters(station, m_entries, -1, m_frequencies).statusLine.isEmpty());
}

void TestReceiveCore::smallScalesWrittenOut_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("text");
    QTest::addRow("harbour chart") << 40000 << "1:40,000 NEW YORK";
    QTest::addRow("just below half a million") << 499000 << "1:499,000 NEW YORK";
    QTest::addRow("millions keep the list's form") << 7500000 << "1:7.5 Mil. NEW YORK";
    QTest::addRow("no scale") << 0 << "NEW YORK";
}

void TestReceiveCore::smallScalesWrittenOut()
{
    QFETCH(int, scale);
    QFETCH(QString, text);
    ListRecord entry;
    entry.setScale(scale);
    entry.setAreaText("NEW YORK");
    QCOMPARE(receiveAreaText(entry), text);
}

QTEST_GUILESS_MAIN(TestReceiveCore)
#include "TestReceiveCore.moc"
