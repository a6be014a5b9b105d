// A reception across a dropout of its input: the time the input was away given as silence,
// the rows after it in their place and phase, the rows in it grey and tagged, and a dropout
// longer than the decoder waits for a signal ending the picture as "input lost"; the time away
// measured from the reads of a live input, and the sequence every live input goes through.
#include "FaxChannel.h"
#include "InputTimeline.h"
#include "ReceiveFixtures.h"
#include "Reception.h"
#include "TimedInput.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace orvane;

namespace {

constexpr double kRate = 11025;
constexpr int kChartLines = 100;
// Where picture line k begins in the sent signal: start tone 4 s, phasing 20 lines.
double lineSeconds(double line)
{
    return 4 + 20 * 0.5 + line * 0.5;
}

struct Got {
    QString path;
    FaxPictureInfo info;
    FaxPicture picture;
};

} // namespace
namespace {

constexpr double kSimRate = 48000;

std::int64_t ns(double seconds)
{
    return std::int64_t(std::llround(seconds * 1e9));
}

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

class TestReception : public QObject {
    Q_OBJECT

private slots:
    void dropout_data();
    void dropout();
    void dropoutTimed_data();
    void dropoutTimed();
    void timedInputAcrossLosses_data();
    void timedInputAcrossLosses();
};

void TestReception::dropout_data()
{
    QTest::addColumn<double>("atLine");       // where the input went, in picture lines
    QTest::addColumn<double>("otherSeconds"); // then another input heard before the loss was seen
    QTest::addColumn<double>("awaySeconds");  // then nothing
    QTest::addColumn<QString>("ended");
    QTest::addRow("a second and a half in the picture") << 40.3 << 0.0 << 1.5 << "stop tone";
    QTest::addRow("another input heard before the loss was seen") << 40.3 << 0.4 << 1.1 << "stop tone";
    // Longer than the decoder holds lines back: rows it gave already are blanked again.
    QTest::addRow("another input heard for seconds before the loss was seen") << 40.3 << 3.0 << 1.1 << "stop tone";
    QTest::addRow("longer than the decoder waits for a signal") << 40.3 << 0.0 << 25.0 << "input lost";
    QTest::addRow("while waiting for the start tone") << -40.0 << 0.0 << 5.0 << "stop tone";
}

void TestReception::dropout()
{
    QFETCH(double, atLine);
    QFETCH(double, otherSeconds);
    QFETCH(double, awaySeconds);
    QFETCH(QString, ended);

    const QImage chart = rxtest::sentChart(kChartLines);
    faxtest::Channel channel;
    channel.snrDb = 30;
    channel.clockPpm = 40; // the sound card's clock: the lines after the gap must keep it
    std::vector<float> signal = rxtest::chartSignal(chart, kRate, 120);
    signal.insert(signal.begin(), std::size_t(30 * kRate), 0.0f); // the receiver listens first
    signal = faxtest::applyChannel(signal, kRate, channel);
    const auto at = std::size_t((30 + lineSeconds(atLine)) * kRate * (1 + channel.clockPpm * 1e-6));
    const auto other = std::size_t(otherSeconds * kRate);
    const auto away = std::size_t(awaySeconds * kRate);
    QVERIFY(at + other + away < signal.size());

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDateTime began = QDateTime(QDate(2026, 3, 1), QTime(4, 30), Qt::UTC);
    Reception reception(makeFaxPictureDecoder(liveDecoderSettings(kRate, 120, 576, false, 0)), FaxPictureInfo{}, began,
                        folder.path());
    std::vector<Got> saved;
    // What a window shows: the rows as said, and said again when blanked later.
    FaxPicture shown;
    bool shownAsSaved = true;
    reception.onEvent = [&](const ReceptionEvent &e) {
        const FaxPicture &kept = reception.picture();
        if (e.kind == ReceptionEvent::Kind::Saved) {
            saved.push_back({e.path, e.info, kept});
            shownAsSaved = shownAsSaved && shown.height == kept.height && shown.pixels == kept.pixels;
        }
        if (e.kind == ReceptionEvent::Kind::PictureStarted)
            shown.clear(e.width);
        if (e.kind == ReceptionEvent::Kind::Line)
            shown.appendLine(std::vector<std::uint8_t>(kept.row(e.lines - 1), kept.row(e.lines - 1) + kept.width));
        if (e.kind == ReceptionEvent::Kind::RowsBlanked) {
            QVERIFY(e.row >= 0 && e.row + e.lines <= shown.height);
            std::copy_n(kept.row(e.row), std::size_t(e.lines) * kept.width,
                        shown.pixels.begin() + std::ptrdiff_t(e.row) * kept.width);
        }
    };
    const auto feed = [&](const float *from, std::size_t count) {
        for (std::size_t i = 0; i < count; i += 2048)
            reception.process(from + i, std::min<std::size_t>(2048, count - i));
    };

    feed(signal.data(), at);
    // Another input in the chosen one's place: noise across the fax band.
    std::vector<float> noise(other);
    std::uint32_t seed = 12345;
    for (float &v : noise) {
        seed = seed * 1664525u + 1013904223u;
        v = 0.3f * (float(seed >> 8) / float(1u << 24) - 0.5f);
    }
    feed(noise.data(), noise.size());
    reception.openGap(std::int64_t(at));
    QVERIFY(reception.gapOpen());
    reception.fillGap(std::int64_t(away));
    reception.closeGap();
    feed(signal.data() + at + other + away, signal.size() - at - other - away);
    reception.finish();
    QCOMPARE(reception.samplesProcessed(), std::int64_t(signal.size()));

    QCOMPARE(int(saved.size()), 1);
    const Got &got = saved[0];
    QVERIFY2(shownAsSaved, "the rows shown are not the rows saved");
    QCOMPARE(got.info.ended, ended);
    QCOMPARE(got.info.incomplete, ended != QLatin1String("stop tone"));
    // Dated by the start tone, the time the input was away counted.
    const double toneSeconds = 30 * (1 + channel.clockPpm * 1e-6);
    QVERIFY2(qAbs(began.msecsTo(got.info.startUtc) - qint64(toneSeconds * 1000)) <= 500,
             qPrintable(got.info.startUtc.toString(Qt::ISODateWithMs)));

    const QString gaps = got.info.extra.value(tag::Gaps);
    if (atLine < 0) {
        QVERIFY2(gaps.isEmpty(), qPrintable(gaps));
    } else {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^lines (\\d+)-(\\d+)$")).match(gaps);
        QVERIFY2(m.hasMatch(), qPrintable(gaps));
        const int first = m.captured(1).toInt() - 1, last = m.captured(2).toInt() - 1;
        QVERIFY2(first >= int(atLine) - 1 && first <= int(atLine) + 1, qPrintable(gaps));
        for (int y = first + 1; y < last; ++y) {
            const std::uint8_t *row = got.picture.row(y);
            QVERIFY2(std::all_of(row, row + got.picture.width, [](std::uint8_t v) { return v == kGapGrey; }),
                     qPrintable(QStringLiteral("row %1 is not blank").arg(y + 1)));
        }
        if (ended == QLatin1String("input lost")) {
            // The rows the decoder gave while it waited for a signal are blank to the end, and
            // the picture ends when it stopped waiting.
            QCOMPARE(last, got.picture.height - 1);
            QVERIFY2(got.picture.height <= int(atLine) + 20 * 2 + 1, qPrintable(QString::number(got.picture.height)));
        } else {
            // The rows of the time away, and no more: one row more at each end for the edges.
            const double gapLines = (otherSeconds + awaySeconds) * 2;
            QVERIFY2(last - first + 1 <= int(std::ceil(gapLines)) + 2, qPrintable(gaps));
            QVERIFY2(last - first + 1 >= int(gapLines), qPrintable(gaps));
            // Every row in its place: as many as were sent, those after the gap in phase with
            // those before; with the gap's rows taken from the chart the whole compares as a
            // clean picture.
            QVERIFY2(qAbs(got.picture.height - chart.height()) <= 1, qPrintable(QString::number(got.picture.height)));
            const double before = faxtest::rowShift(chart, got.picture, 0, first);
            const double after = faxtest::rowShift(chart, got.picture, last + 1, got.picture.height);
            qInfo("phase before the gap %.2f px, after %.2f px", before, after);
            QVERIFY2(std::fabs(after - before) <= 2, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
            FaxPicture mended = got.picture;
            const QImage g = chart.convertToFormat(QImage::Format_Grayscale8);
            for (int y = first; y <= last && y < g.height(); ++y)
                std::copy_n(g.constScanLine(y), mended.width, mended.pixels.begin() + std::ptrdiff_t(y) * mended.width);
            const faxtest::Quality q = faxtest::measure(chart, mended);
            qInfo("PSNR %.1f dB, phase %.2f px, slant %.2f px", q.psnrDb, q.phasePx, q.slantPx);
            QVERIFY2(q.psnrDb >= rxtest::kCleanPsnrDb, qPrintable(QString::number(q.psnrDb)));
        }
    }
    // The file says what the reception said.
    FaxPictureInfo onDisk;
    QVERIFY(readFaxPictureInfo(got.path, &onDisk));
    QCOMPARE(onDisk.extra.value(tag::Gaps), gaps);
    QCOMPARE(onDisk.ended, ended);
}

void TestReception::dropoutTimed_data()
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

void TestReception::dropoutTimed()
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

namespace {

// What a timed input gave, in order: "s N" samples, "g FROM" gap opened, "z N" silence, "c" closed.
struct RecordingSink : TimedInputSink {
    QStringList events;
    std::int64_t count = 0; // samples and silence
    void samples(const float *, std::size_t n) override { add(QStringLiteral("s"), std::int64_t(n)); }
    void gapOpened(std::int64_t from) override { events << QStringLiteral("g %1").arg(from); }
    void silence(std::int64_t n) override { add(QStringLiteral("z"), n); }
    void gapClosed() override { events << QStringLiteral("c"); }
    void add(const QString &kind, std::int64_t n)
    {
        count += n;
        // Runs of one kind as one: the reads' sizes are the stream's business.
        if (!events.isEmpty() && events.last().startsWith(kind + QLatin1Char(' ')))
            events.last() = QStringLiteral("%1 %2").arg(kind).arg(events.last().mid(2).toLongLong() + n);
        else
            events << QStringLiteral("%1 %2").arg(kind).arg(n);
    }
};

} // namespace

void TestReception::timedInputAcrossLosses_data()
{
    // Reads of 0.1 s at 1000 Hz, each 3 ms after its last sample was taken; a stream's start is
    // known after a second of it. The input is lost with its last tenth of a second in doubt,
    // and back three seconds after its last sample.
    QTest::addColumn<bool>("timeFirst");         // the first stream timed against the input's start
    QTest::addColumn<double>("burstS");          // 0: the first stream comes in real time from 0.5 s
    QTest::addColumn<bool>("lostBeforeSettled"); // back for half a second first, gone again before its start was known
    QTest::addColumn<QStringList>("events");
    // The recorder of a capture: its first stream is the input's start, however it comes.
    QTest::addRow("a recorder restarted")
        << false << 0.0 << false << QStringList{"s 2000", "g 1900", "z 3000", "c", "s 3000"};
    QTest::addRow("a pipe written at once loses nothing")
        << false << 30.0 << false << QStringList{"s 31900", "g 31800", "z 3000", "c", "s 3000"};
    // The receive window's input: the time before its first stream is the reception's too,
    // known to within the first read's lateness.
    QTest::addRow("the window's input") << true << 0.0 << false
                                        << QStringList{"z 503", "s 2000", "g 2403", "z 3000", "c", "s 3000"};
    // What came of the stream that went again is in the gap: two more seconds of silence.
    QTest::addRow("gone again before its start was known")
        << false << 0.0 << true << QStringList{"s 2000", "g 1900", "z 5000", "c", "s 3000"};
}

void TestReception::timedInputAcrossLosses()
{
    QFETCH(bool, timeFirst);
    QFETCH(double, burstS);
    QFETCH(bool, lostBeforeSettled);
    constexpr double rate = 1000;
    RecordingSink sink;
    TimedInput input(rate, sink, timeFirst);
    const std::vector<float> block(100, 0.25f);
    const auto nsAt = [](double s) { return std::int64_t(std::llround(s * 1e9)); };
    bool back = false;
    // A stream whose first sample is taken at `from`, read every 0.1 s until `to`.
    const auto stream = [&](double from, double to) {
        input.streamOpened();
        for (double t = from + 0.1; t <= to + 1e-9; t += 0.1)
            back = input.read(nsAt(t + 0.003), block.data(), block.size()) || back;
    };
    const auto awayUntil = [&](double from, double to) {
        for (double t = from + 0.25; t < to - 1e-9; t += 0.25)
            input.away(nsAt(t));
    };
    double end = 2.5; // the first stream's last sample
    if (burstS > 0) {
        input.streamOpened();
        const std::vector<float> whole(std::size_t(burstS * rate), 0.5f);
        input.read(nsAt(0.05), whole.data(), whole.size());
        stream(0.0, 1.9);
        end = 1.9;
    } else {
        stream(0.5, end);
    }
    QVERIFY(!back);
    QVERIFY(input.joined());
    input.lost(input.given() - 100);
    QVERIFY(input.isLost());
    double next = end + 3.0;
    if (lostBeforeSettled) {
        awayUntil(end, end + 2.0);
        stream(end + 2.0, end + 2.5);
        QVERIFY(!input.joined());
        input.lost();
        next = end + 5.0;
        awayUntil(end + 2.5, next);
    } else {
        awayUntil(end, next);
    }
    stream(next, next + 3.0);
    QVERIFY(back);
    QVERIFY(!input.isLost() && input.joined());
    QTEST(sink.events, "events");
    QCOMPARE(sink.count, input.given());
}

QTEST_MAIN(TestReception) // the chart is drawn with fonts
#include "TestReception.moc"
