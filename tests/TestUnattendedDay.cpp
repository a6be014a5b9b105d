// A day of unattended capture with the real decoder: an injected clock runs through 24 hours
// while a sound source plays charts from our own encoder at their scheduled minutes, band
// noise between. Every armed chart is saved once, named and tagged; the overlapped one is
// missed; silence and noise save nothing. And a capture across a dropout of its sound input.
#include "CaptureFixtures.h"
#include "CaptureRunner.h"
#include "CaptureScheduler.h"
#include "FaxCapture.h"
#include "FaxChannel.h"
#include "FaxDecoder.h"
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "FaxMeasure.h"
#include "FaxTestCharts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <random>

using namespace orvane;
using namespace orvane::testing;

namespace {

constexpr int kRate = 8000;
const QDateTime kDayStart(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC);

// The band as the sound card hears it: quiet noise, and the transmissions that start 10 s
// after their scheduled minute.
class Air {
public:
    void transmit(const QDateTime &minute, faxtest::Chart chart, int rpm, int ioc, int lines)
    {
        const int width = FaxDecoder::widthForIoc(ioc);
        const QImage picture = faxtest::drawTestChart(chart, width, lines);
        FaxEncoderSettings s;
        s.sampleRate = kRate;
        s.rpm = rpm;
        s.ioc = ioc;
        const std::vector<float> clean =
            FaxEncoder::encode(s, picture.constBits(), width, lines, int(picture.bytesPerLine()));
        m_on.push_back({minute.addSecs(10), faxtest::applyChannel(clean, kRate, faxtest::Channel().snr(25))});
    }

    // One second of sound starting at `t`.
    void second(const QDateTime &t, std::vector<float> &out)
    {
        std::normal_distribution<float> noise(0.0f, 0.01f);
        for (float &v : out)
            v = noise(m_rng);
        for (const Transmission &x : m_on) {
            const qint64 from = x.start.secsTo(t) * kRate;
            for (std::size_t i = 0; i < out.size(); ++i)
                if (from + qint64(i) >= 0 && from + qint64(i) < qint64(x.signal.size()))
                    out[i] += x.signal[std::size_t(from + qint64(i))];
        }
    }

private:
    struct Transmission {
        QDateTime start;
        std::vector<float> signal;
    };
    std::vector<Transmission> m_on;
    std::mt19937 m_rng{7};
};

// A sound input the test plays into, block by block at the times it says they were read.
class PlayedInput : public SampleSource {
public:
    bool start(QString *) override { return true; }
    int sampleRate() const override { return kRate; }
    QString description() const override { return QStringLiteral("played by the test"); }
    void play(std::int64_t readNs, const float *samples, std::size_t count) { onSamples(readNs, samples, count); }
    void unplug() { onEnded(QStringLiteral("unplugged")); }
    void fallSilent() { onStalled(QStringLiteral("no sound")); }
};

} // namespace

class TestUnattendedDay : public QObject {
    Q_OBJECT
private slots:
    void simulatedDay();
    void captureAcrossADropout_data();
    void captureAcrossADropout();
};

void TestUnattendedDay::simulatedDay()
{
    QTemporaryDir dir;
    ScheduleFiles data = captureData();
    ListRecord seaState = *data.entries.at(4);
    seaState.setRpm(0); // BRAVO's own 90/288
    seaState.setIoc(0);
    ListSet entries;
    for (int i = 0; i < data.entries.Count(); ++i)
        entries.append(i == 4 ? seaState : *data.entries.at(i));
    data.entries = entries;
    data.makeSchedule();

    const auto at = [](int h, int m) { return kDayStart.addSecs(h * 3600 + m * 60); };
    Air air;
    air.transmit(at(2, 30), faxtest::Chart::NorthAtlantic, 120, 576, 160); // ALPHA
    air.transmit(at(2, 35), faxtest::Chart::NorthPacific, 90, 288, 100);   // BRAVO, while ALPHA's runs
    air.transmit(at(2, 43), faxtest::Chart::NorthPacific, 120, 576, 120);  // ALPHA
    air.transmit(at(12, 0), faxtest::Chart::NorthAtlantic, 90, 288, 90);   // BRAVO
    // ALPHA 1430 and BRAVO 2350: nothing on the air but noise.

    WatchList list;
    WatchItem alpha;
    alpha.kind = WatchKind::Contents;
    alpha.station = QStringLiteral("ALPHA");
    WatchItem bravo = alpha;
    bravo.station = QStringLiteral("BRAVO");
    list.items << alpha << bravo;

    ManualClock clock(kDayStart);
    CaptureScheduler scheduler(data.schedule, list, {&clock, faxDecoderFactory(), dir.path(), nullptr, kRate, {}});
    QList<CaptureEvent> events;
    scheduler.onEvent = [&](const CaptureEvent &e) { events << e; };
    std::vector<float> block(kRate);
    for (qint64 s = 0; s < 24 * 3600 + 30 * 60; ++s) { // the last chart of the day ends after midnight
        clock.set(kDayStart.addSecs(s));
        scheduler.tick();
        if (scheduler.capturing()) {
            air.second(clock.nowUtc(), block);
            scheduler.feed(block.data(), block.size());
        }
    }

    QStringList saved, missed, nothing;
    for (const CaptureEvent &e : events) {
        if (e.kind == CaptureEventKind::Saved)
            saved << e.file;
        else if (e.kind == CaptureEventKind::Missed)
            missed << e.capture.title();
        else if (e.kind == CaptureEventKind::NothingReceived)
            nothing << e.capture.title();
    }
    QCOMPARE(missed, QStringList{QStringLiteral("BRAVO 0235 ICE CHART")});
    QCOMPARE(nothing, (QStringList{QStringLiteral("ALPHA, NORTH SEA 1430 SURFACE ANALYSIS"),
                                   QStringLiteral("BRAVO 2350 SURFACE PROGNOSIS")}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
             (QStringList{QStringLiteral("20261215T0230Z_ALPHA-NORTH-SEA_SURFACE-ANALYSIS.png"),
                          QStringLiteral("20261215T0243Z_ALPHA-NORTH-SEA_WAVE-ANALYSIS.png"),
                          QStringLiteral("20261215T1200Z_BRAVO_SEA-STATE.png")}));
    QCOMPARE(saved.size(), 3);

    struct Expected {
        const char *station, *contents;
        int rpm, ioc, lines;
        bool corners;
    };
    const Expected expected[] = {{"ALPHA, NORTH SEA", "SURFACE ANALYSIS", 120, 576, 160, true},
                                 {"ALPHA, NORTH SEA", "WAVE ANALYSIS", 120, 576, 120, true},
                                 {"BRAVO", "SEA STATE", 90, 288, 90, false}};
    for (int i = 0; i < 3; ++i) {
        // The tags as any PNG reader sees them.
        const QImage picture(saved[i]);
        QCOMPARE(picture.text(tag::Station), QLatin1String(expected[i].station));
        QCOMPARE(picture.text(tag::Contents), QLatin1String(expected[i].contents));
        QCOMPARE(picture.text(tag::Rpm).toInt(), expected[i].rpm);
        QCOMPARE(picture.text(tag::Ioc).toInt(), expected[i].ioc);
        QVERIFY(picture.text(tag::Incomplete).isEmpty());
        QCOMPARE(picture.text(tag::Corners).isEmpty(), !expected[i].corners);
        QCOMPARE(picture.width(), FaxDecoder::widthForIoc(expected[i].ioc));
        // Ended at the stop tone: the picture's lines and no more (a line of slack either way).
        QVERIFY2(qAbs(picture.height() - expected[i].lines) <= 2, qPrintable(QString::number(picture.height())));
    }
    const QImage first(saved[0]);
    // Dated by its start tone, which went out 10 s into the minute.
    const QDateTime started = QDateTime::fromString(first.text(tag::StartTime), Qt::ISODate);
    QVERIFY2(qAbs(started.secsTo(at(2, 30).addSecs(10))) <= 2, qPrintable(started.toString(Qt::ISODate)));
    QCOMPARE(first.text(tag::Ended), QStringLiteral("stop tone"));
    QCOMPARE(first.text(tag::Frequency), QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    QCOMPARE(first.text(tag::Corners), QStringLiteral("NW 60,-60 NE 60,10 SE 30,10 SW 30,-60"));
}

// A capture of the watch list running as the viewer runs it (its input started again when it
// goes) whose sound goes in the middle of the chart and comes back three seconds later: the
// capture goes on, the rows of the time away are grey and listed in the Gaps tag, and the rows
// after them are where they belong, as the receive window keeps them.
void TestUnattendedDay::captureAcrossADropout_data()
{
    QTest::addColumn<bool>("stall"); // the recorder falls silent (started again), else it ends
    QTest::addRow("the sound card unplugged") << false;
    QTest::addRow("the recorder silent") << true;
}

void TestUnattendedDay::captureAcrossADropout()
{
    QFETCH(bool, stall);
    QTemporaryDir dir;
    const ScheduleFiles data = captureData();
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    WatchList list;
    WatchItem alpha;
    alpha.kind = WatchKind::Contents;
    alpha.station = QStringLiteral("ALPHA");
    alpha.contents = QStringLiteral("SURFACE ANALYSIS");
    list.items << alpha;
    list.settings.pictureDir = dir.filePath(QStringLiteral("pictures"));
    QVERIFY(saveWatchList(ini, list));

    const int lines = 100;
    const QImage chart = faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, lines);
    FaxEncoderSettings settings;
    settings.sampleRate = kRate;
    const std::vector<float> signal =
        FaxEncoder::encode(settings, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()));
    const std::size_t pictureStart =
        std::size_t(FaxEncoder(settings, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()))
                        .pictureStartSample());
    const std::size_t unplugged = pictureStart + std::size_t(40.3 * kRate / 2); // in picture line 41
    const double awaySeconds = 3;

    ManualClock clock(kDayStart.addSecs(2 * 3600 + 29 * 60)); // a minute before ALPHA's 0230
    double takenS = 0; // when the last sample played was taken, on the input's clock
    std::vector<PlayedInput *> inputs;
    CaptureRunnerOptions options;
    options.settingsPath = ini;
    options.restartInput = true;
    options.restartDelayMs = 50;
    options.makeInput = [&] {
        auto input = std::make_unique<PlayedInput>();
        inputs.push_back(input.get());
        return input;
    };
    options.steadyNs = [&] { return std::int64_t(takenS * 1e9); };
    CaptureRunner runner(data.schedule, options, clock);
    QStringList log;
    runner.onLog = [&](const QString &kind, const QString &text) { log << kind + QLatin1Char(' ') + text; };
    QString error;
    QVERIFY2(runner.start(&error), qPrintable(error));
    QTRY_VERIFY(runner.scheduler()->capturing()); // armed at its first tick

    // Reads of 0.1 s, each 3 ms after its last sample was taken.
    const auto play = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; i += kRate / 10) {
            const std::size_t n = std::min<std::size_t>(kRate / 10, to - i);
            takenS += double(n) / kRate;
            inputs.back()->play(std::int64_t((takenS + 0.003) * 1e9), signal.data() + i, n);
        }
    };
    play(0, unplugged);
    if (stall)
        inputs.back()->fallSilent();
    else
        inputs.back()->unplug();
    // Away: the capture's ticks hear the silence of it; then it is back, its first sample taken
    // three seconds after the last one before.
    const double lostAt = takenS;
    takenS = lostAt + awaySeconds - 0.5;
    QTRY_COMPARE(int(inputs.size()), 2);
    QTest::qWait(600);
    takenS = lostAt + awaySeconds;
    play(unplugged + std::size_t(awaySeconds * kRate), signal.size());
    QTRY_VERIFY_WITH_TIMEOUT(!runner.scheduler()->capturing(), 10000); // saved at the tick after its stop tone
    runner.stop();

    const QStringList saved = log.filter(QRegularExpression(QStringLiteral("^saved ")));
    QVERIFY2(saved.size() == 1, qPrintable(log.join(QLatin1Char('\n'))));
    const QString path = saved.first().section(QStringLiteral(" -> "), -1);
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(path, &info));
    QCOMPARE(info.ended, QStringLiteral("stop tone"));
    const QString gaps = info.extra.value(tag::Gaps);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^lines (\\d+)-(\\d+)$")).match(gaps);
    QVERIFY2(m.hasMatch(), qPrintable(gaps + QLatin1Char('\n') + log.join(QLatin1Char('\n'))));
    const int first = m.captured(1).toInt() - 1, last = m.captured(2).toInt() - 1;
    QVERIFY2(first >= 39 && first <= 41, qPrintable(gaps));
    QVERIFY2(last - first + 1 >= int(awaySeconds * 2) && last - first + 1 <= int(awaySeconds * 2) + 2,
             qPrintable(gaps));
    const QImage picture(path);
    QVERIFY2(qAbs(picture.height() - lines) <= 1, qPrintable(QString::number(picture.height())));
    FaxPicture got;
    got.clear(picture.width());
    for (int y = 0; y < picture.height(); ++y)
        got.appendLine(std::vector<std::uint8_t>(picture.constScanLine(y), picture.constScanLine(y) + picture.width()));
    for (int y = first + 1; y < last; ++y)
        QVERIFY2(std::all_of(got.row(y), got.row(y) + got.width, [](std::uint8_t v) { return v == kGapGrey; }),
                 qPrintable(QStringLiteral("row %1 is not blank").arg(y + 1)));
    // The rows after the gap in phase with those before it.
    const double before = faxtest::rowShift(chart, got, 0, first);
    const double after = faxtest::rowShift(chart, got, last + 1, got.height);
    QVERIFY2(std::fabs(after - before) <= 2,
             qPrintable(QStringLiteral("%1 px before, %2 after").arg(before).arg(after)));
}

QTEST_MAIN(TestUnattendedDay) // the test charts draw text
#include "TestUnattendedDay.moc"
