// The radiofax decoder against our own encoder through the simulated HF channel: the picture
// comes back in phase and straight, the start tone gives the IOC, the stop tone ends it, and
// recordings begun late, holding two faxes, or holding nothing are handled.
#include "FaxChannel.h"
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "FaxMeasure.h"
#include "FaxTestCharts.h"

#include <QtTest>

using namespace orvane;
using namespace faxtest;

Q_DECLARE_METATYPE(faxtest::Channel)

namespace {

std::vector<float> encodeImage(const QImage &img, const FaxEncoderSettings &s)
{
    return FaxEncoder::encode(s, img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()));
}

// Phasing shortened from the usual 30 s to 12 s: enough to lock, and the tests stay quick
// under the sanitizers.
FaxEncoderSettings encoderSettings(double rate, int ioc = 576)
{
    FaxEncoderSettings s;
    s.sampleRate = rate;
    s.ioc = ioc;
    s.phasingLines = 24;
    return s;
}

FaxDecoderSettings decoderSettings(double rate)
{
    FaxDecoderSettings s;
    s.sampleRate = rate;
    return s;
}

// Rows from the middle of a surface analysis: detail in every row, as a received chart has.
const QImage &chart(int width)
{
    static const QImage wide = drawAnalysisChart(Chart::NorthAtlantic, 1810, 1200).copy(0, 450, 1810, 240);
    static const QImage narrow = drawAnalysisChart(Chart::NorthPacific, 905, 600).copy(0, 200, 905, 200);
    return width == 905 ? narrow : wide;
}

} // namespace

class TestFaxDecoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void channels_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("ioc");
        QTest::addColumn<bool>("audioToneStart");
        QTest::addColumn<bool>("blackPulses"); // phasing: white lines with a black pulse
        QTest::addColumn<faxtest::Channel>("channel");
        QTest::addColumn<double>("minPsnr");
        QTest::addColumn<double>("maxSlantPx"); // drift over the 240 (200) lines

        QTest::addRow("clean, 11025 Hz") << 11025.0 << 576 << false << false << Channel{} << 36.0 << 0.5;
        QTest::addRow("clean, 8000 Hz") << 8000.0 << 576 << false << false << Channel{} << 36.0 << 0.5;
        QTest::addRow("clean, 96000 Hz") << 96000.0 << 576 << false << false << Channel{} << 36.0 << 0.5;
        QTest::addRow("IOC 288 from the 675 Hz tone") << 11025.0 << 288 << false << false << Channel{} << 32.0 << 0.5;
        QTest::addRow("start tone as a plain audio tone")
            << 11025.0 << 576 << true << false << Channel{} << 36.0 << 0.5;
        QTest::addRow("phasing with black pulses on white")
            << 11025.0 << 576 << false << true << Channel{} << 36.0 << 0.5;
        QTest::addRow("black pulses, SNR 10 dB") << 11025.0 << 576 << false << true << Channel{}.snr(10) << 19.0 << 1.0;
        QTest::addRow("SNR 10 dB") << 11025.0 << 576 << false << false << Channel{}.snr(10) << 19.0 << 1.0;
        QTest::addRow("SNR 5 dB") << 11025.0 << 576 << false << false << Channel{}.snr(5) << 16.0 << 1.0;
        QTest::addRow("mistuned +90 Hz") << 11025.0 << 576 << false << false << Channel{}.offset(90) << 35.0 << 0.5;
        QTest::addRow("mistuned -90 Hz, 16000 Hz")
            << 16000.0 << 576 << false << false << Channel{}.offset(-90) << 35.0 << 0.5;
        QTest::addRow("mistuned +50 Hz, SNR 10 dB")
            << 11025.0 << 576 << false << false << Channel{}.offset(50).snr(10) << 19.0 << 1.0;
        QTest::addRow("clock +1000 ppm") << 11025.0 << 576 << false << false << Channel{}.clock(1000) << 22.0 << 1.0;
        QTest::addRow("clock -1000 ppm, 22050 Hz")
            << 22050.0 << 576 << false << false << Channel{}.clock(-1000) << 22.0 << 1.0;
        QTest::addRow("moderate fading") << 11025.0 << 576 << false << false << Channel::moderate() << 15.0 << 1.0;
        QTest::addRow("moderate fading, SNR 15 dB")
            << 11025.0 << 576 << false << false << Channel::moderate().snr(15) << 12.0 << 1.0;
        // The standard's channel: two independently fading Rayleigh paths, 1 ms and 0.5 Hz.
        QTest::addRow("standard moderate fading, SNR 15 dB")
            << 11025.0 << 576 << false << false << Channel::standard(Condition::Moderate).snr(15).realisation(2) << 12.0
            << 1.0;
        QTest::addRow("standard quiet fading, SNR 10 dB")
            << 11025.0 << 576 << false << false << Channel::standard(Condition::Quiet).snr(10).realisation(4) << 12.0
            << 1.0;
    }

    void channels()
    {
        QFETCH(double, rate);
        QFETCH(int, ioc);
        QFETCH(bool, audioToneStart);
        QFETCH(bool, blackPulses);
        QFETCH(faxtest::Channel, channel);
        QFETCH(double, minPsnr);
        QFETCH(double, maxSlantPx);

        const QImage &source = chart(ioc == 288 ? 905 : 1810);
        FaxEncoderSettings es = encoderSettings(rate, ioc);
        es.startAsAudioTone = audioToneStart;
        es.phasingPulseWhite = !blackPulses;
        const auto got = decodeSignal(applyChannel(encodeImage(source, es), rate, channel), decoderSettings(rate));
        QCOMPARE(int(got.size()), 1);
        const Received &r = got.front();
        QCOMPARE(r.startIoc, ioc);
        QVERIFY(r.phasingLocked);
        QCOMPARE(r.end, FaxEndReason::StopTone);
        QVERIFY2(std::abs(r.picture.height - source.height()) <= 1, qPrintable(QString::number(r.picture.height)));
        // The tones as recorded: a fast clock lowers them by its error.
        const double offset = channel.offsetHz - 1900e-6 * channel.clockPpm;
        QVERIFY2(std::abs(r.offsetHz - offset) < 3, qPrintable(QString::number(r.offsetHz)));
        QVERIFY2(std::abs(r.slantPpm - channel.clockPpm) < 20, qPrintable(QString::number(r.slantPpm)));
        const Quality q = measure(source, r.picture);
        const QString figures =
            QStringLiteral("PSNR %1 dB, phase %2 px, slant %3 px").arg(q.psnrDb).arg(q.phasePx).arg(q.slantPx);
        QVERIFY2(std::abs(q.phasePx) <= 2.0, qPrintable(figures));
        QVERIFY2(std::abs(q.slantPx) <= maxSlantPx, qPrintable(figures));
        QVERIFY2(q.psnrDb >= minPsnr, qPrintable(figures));
    }

    // A fast fade breaks the start tone into pieces shorter than the second it must last:
    // 0.15 s of every 0.5 s lost. It is heard all the same, and gives the IOC and the phasing.
    void startToneThroughFastFades()
    {
        const double rate = 11025;
        const QImage &source = chart(1810);
        const FaxEncoderSettings es = encoderSettings(rate);
        std::vector<float> signal = encodeImage(source, es);
        for (std::size_t k = 0; k < static_cast<std::size_t>(es.startSeconds * rate); ++k)
            if (std::fmod(static_cast<double>(k) / rate, 0.5) >= 0.35)
                signal[k] = 0;
        const auto got = decodeSignal(applyChannel(signal, rate, Channel{}.snr(20)), decoderSettings(rate));
        QCOMPARE(int(got.size()), 1);
        QCOMPARE(got.front().startIoc, 576);
        QVERIFY(got.front().phasingLocked);
        QVERIFY2(std::abs(got.front().picture.height - source.height()) <= 1,
                 qPrintable(QString::number(got.front().picture.height)));
        QVERIFY(measure(source, got.front().picture).psnrDb >= 25);
    }

    // A recording begun in the phasing has no start tone to tell the mistuning: the phasing's
    // levels do, noise or not.
    void mistuningFromPhasing_data()
    {
        QTest::addColumn<faxtest::Channel>("channel");
        QTest::addRow("+50 Hz") << Channel{}.offset(50);
        QTest::addRow("-50 Hz, SNR 10 dB") << Channel{}.offset(-50).snr(10);
        QTest::addRow("+90 Hz, SNR 5 dB") << Channel{}.offset(90).snr(5);
    }

    void mistuningFromPhasing()
    {
        QFETCH(faxtest::Channel, channel);
        FaxEncoderSettings es = encoderSettings(11025);
        es.startSeconds = 0;
        FaxDecoderSettings ds = decoderSettings(11025);
        ds.autoStartSeconds = 2;
        const auto got =
            decodeSignal(applyChannel(encodeImage(chart(1810).copy(0, 0, 1810, 40), es), 11025, channel), ds);
        QCOMPARE(int(got.size()), 1);
        QCOMPARE(got.front().startIoc, 0);
        QVERIFY(got.front().phasingLocked);
        QVERIFY2(std::abs(got.front().offsetHz - channel.offsetHz) < 3,
                 qPrintable(QString::number(got.front().offsetHz)));
    }

    // Black to white in sixteen steps: each step comes back near its level, in order.
    void wedgeRoundTrip()
    {
        const int steps = 16;
        const QImage wedge = drawGreyWedge(1810, 60, steps);
        const auto got = decodeSignal(encodeImage(wedge, encoderSettings(11025)), decoderSettings(11025));
        QCOMPARE(int(got.size()), 1);
        const FaxPicture &p = got.front().picture;
        QVERIFY(p.height >= 50);
        const int margin = 1810 / 40, inner = 1810 - 2 * margin;
        double previous = -1;
        for (int s = 0; s < steps; ++s) {
            double sum = 0;
            int n = 0;
            for (int y = 10; y < 50; ++y)
                for (int x = margin + s * inner / steps + 8; x < margin + (s + 1) * inner / steps - 8; ++x, ++n)
                    sum += p.row(y)[x];
            const double level = sum / n;
            const double expected = 255.0 * s / (steps - 1);
            QVERIFY2(level > previous,
                     qPrintable(QStringLiteral("step %1: %2 after %3").arg(s).arg(level).arg(previous)));
            QVERIFY2(std::abs(level - expected) < 4,
                     qPrintable(QStringLiteral("step %1: %2, sent %3").arg(s).arg(level).arg(expected)));
            previous = level;
        }
    }

    // A recording begun after the start tone and the phasing: the carrier starts it, and the
    // picture's own margins give the phase, its own lines the slant.
    void lateStart_data()
    {
        QTest::addColumn<bool>("waitForStart");
        QTest::addColumn<double>("clockPpm");
        QTest::addColumn<double>("autoStartSeconds");
        QTest::addColumn<int>("quietSeconds"); // before the carrier
        QTest::addRow("receiving from the first sample") << false << 0.0 << 5.0 << 0;
        QTest::addRow("started by the carrier") << true << 0.0 << 5.0 << 0;
        QTest::addRow("started by the carrier, clock +300 ppm") << true << 300.0 << 5.0 << 0;
        // Longer than the decoder keeps of the signal otherwise: the lines heard meanwhile count.
        QTest::addRow("started by the carrier after 10 s, late") << true << 0.0 << 10.0 << 6;
    }

    void lateStart()
    {
        QFETCH(bool, waitForStart);
        QFETCH(double, clockPpm);
        QFETCH(double, autoStartSeconds);
        QFETCH(int, quietSeconds);
        // Taller than the others: the decoder looks at 120 lines before it settles.
        static const QImage source = drawTestChart(Chart::NorthAtlantic, 1810, 400);
        FaxEncoderSettings es = encoderSettings(11025);
        es.startSeconds = 0;
        es.phasingLines = 0;
        std::vector<float> signal = encodeImage(source, es);
        // The recording begins 0.3 lines into the picture's first line.
        const double lineSamples = 11025 * 0.5;
        const auto skip = static_cast<std::ptrdiff_t>(0.3 * lineSamples);
        signal.erase(signal.begin(), signal.begin() + skip);
        signal.insert(signal.begin(), std::size_t(quietSeconds) * 11025, 0.0f);
        signal = applyChannel(signal, 11025, Channel{}.clock(clockPpm).snr(30));
        FaxDecoderSettings ds = decoderSettings(11025);
        ds.waitForStart = waitForStart;
        ds.autoStartSeconds = autoStartSeconds;
        const auto got = decodeSignal(signal, ds);
        QCOMPARE(int(got.size()), 1);
        const Received &r = got.front();
        QCOMPARE(r.startIoc, 0);
        QVERIFY(r.phasingLocked);
        QVERIFY2(r.picture.height >= source.height() - 3, qPrintable(QString::number(r.picture.height)));
        // The first received row is the source's second: compare from there.
        QImage rest = source.copy(0, 1, source.width(), source.height() - 1);
        const Quality q = measure(rest, r.picture);
        const QString figures =
            QStringLiteral("PSNR %1 dB, phase %2 px, slant %3 px").arg(q.psnrDb).arg(q.phasePx).arg(q.slantPx);
        QVERIFY2(std::abs(q.phasePx) <= 3.0, qPrintable(figures));
        QVERIFY2(std::abs(q.slantPx) <= 2.0, qPrintable(figures));
    }

    // Too short for the picture's own phase to be found before the stop tone: the lines come
    // anyway, none lost.
    void shortLateStart()
    {
        const QImage wedge = drawGreyWedge(1810, 50);
        FaxEncoderSettings es = encoderSettings(11025);
        es.startSeconds = 0;
        es.phasingLines = 0;
        FaxDecoderSettings ds = decoderSettings(11025);
        ds.waitForStart = false;
        const auto got = decodeSignal(encodeImage(wedge, es), ds);
        QCOMPARE(int(got.size()), 1);
        QCOMPARE(got.front().end, FaxEndReason::StopTone);
        QVERIFY2(std::abs(got.front().picture.height - wedge.height()) <= 1,
                 qPrintable(QString::number(got.front().picture.height)));
    }

    // Two broadcasts with noise between: two pictures, each ended by its stop tone.
    void twoFaxes()
    {
        const QImage a = drawTestChart(Chart::NorthAtlantic, 1810, 120);
        const QImage b = drawGreyWedge(1810, 80);
        std::vector<float> signal = encodeImage(a, encoderSettings(11025));
        signal.insert(signal.end(), 20 * 11025, 0.0f);
        const std::vector<float> second = encodeImage(b, encoderSettings(11025));
        signal.insert(signal.end(), second.begin(), second.end());
        const auto got = decodeSignal(applyChannel(signal, 11025, Channel{}.snr(25)), decoderSettings(11025));
        QCOMPARE(int(got.size()), 2);
        QCOMPARE(got[0].end, FaxEndReason::StopTone);
        QCOMPARE(got[1].end, FaxEndReason::StopTone);
        QVERIFY(std::abs(got[0].picture.height - a.height()) <= 1);
        QVERIFY(std::abs(got[1].picture.height - b.height()) <= 1);
        QVERIFY(psnr(b, got[1].picture) > 20);
    }

    // Where the events sit in the input, and the time limit.
    void eventsAndLimits()
    {
        const QImage img = drawGreyWedge(1810, 100);
        const double rate = 12000;
        FaxEncoderSettings es = encoderSettings(rate);
        FaxEncoder encoder(es, img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()));
        const std::int64_t pictureStart = encoder.pictureStartSample();
        const std::vector<float> signal = encodeImage(img, es);

        FaxDecoder decoder(decoderSettings(rate));
        std::vector<FaxEvent> events;
        std::vector<FaxState> states;
        decoder.setEventHandler([&](const FaxEvent &e) {
            if (e.kind != FaxEvent::Kind::Line || e.lineNumber == 0)
                events.push_back(e);
            states.push_back(decoder.state());
        });
        decoder.process(signal.data(), signal.size());
        decoder.finish();
        QList<FaxEvent::Kind> kinds;
        for (const FaxEvent &e : events)
            kinds << e.kind;
        QCOMPARE(kinds,
                 (QList<FaxEvent::Kind>{FaxEvent::Kind::StartTone, FaxEvent::Kind::PhasingLocked, FaxEvent::Kind::Line,
                                        FaxEvent::Kind::StopTone, FaxEvent::Kind::PictureDone}));
        QVERIFY2(std::abs(events[0].sampleIndex) < rate * 0.15, qPrintable(QString::number(events[0].sampleIndex)));
        QVERIFY2(std::abs(events[1].sampleIndex - pictureStart) < 3,
                 qPrintable(QString::number(events[1].sampleIndex - pictureStart)));
        QCOMPARE(events[2].sampleIndex, events[1].sampleIndex);
        const std::int64_t stopAt = pictureStart + static_cast<std::int64_t>(img.height() * rate * 0.5);
        QVERIFY2(std::abs(events[3].sampleIndex - stopAt) < rate * 0.15,
                 qPrintable(QString::number(events[3].sampleIndex - stopAt)));
        QCOMPARE(events[4].lineNumber, img.height());
        QCOMPARE(decoder.state(), FaxState::Stopped);

        // The same with a limit of 50 s from the start tone: 5 s tone + 12 s phasing + 33 s of lines.
        FaxDecoderSettings limited = decoderSettings(rate);
        limited.timeLimitSeconds = 50;
        const auto got = decodeSignal(signal, limited);
        QCOMPARE(int(got.size()), 1);
        QCOMPARE(got.front().end, FaxEndReason::TimeLimit);
        QVERIFY2(std::abs(got.front().picture.height - 66) <= 2,
                 qPrintable(QString::number(got.front().picture.height)));
    }

    // A broken sample costs a line at most, and the input's scale does not matter: the same
    // chart with a spike in its middle, or scaled by a huge or a tiny factor, comes out as
    // without.
    void hostileSamples_data()
    {
        QTest::addColumn<float>("spike"); // one sample of this value in the picture; 0 = none
        QTest::addColumn<float>("scale"); // every sample times this
        QTest::addColumn<int>("spikes");  // how many samples in a row
        QTest::addRow("one sample of 1e30") << 1e30f << 1.0f << 1;
        QTest::addRow("one sample of 1e4") << 1e4f << 1.0f << 1;
        QTest::addRow("one sample of -FLT_MAX") << -std::numeric_limits<float>::max() << 1.0f << 1;
        QTest::addRow("one sample of +inf") << std::numeric_limits<float>::infinity() << 1.0f << 1;
        QTest::addRow("a click of 20 samples at 50 x full scale") << 50.0f << 1.0f << 20;
        QTest::addRow("every sample x 1e30") << 0.0f << 1e30f << 0;
        QTest::addRow("every sample x 1e-30") << 0.0f << 1e-30f << 0;
    }

    void hostileSamples()
    {
        QFETCH(float, spike);
        QFETCH(float, scale);
        QFETCH(int, spikes);
        static const QImage source = chart(1810).copy(0, 0, 1810, 60);
        static const std::vector<float> clean =
            applyChannel(encodeImage(source, encoderSettings(11025)), 11025, Channel{}.snr(30));
        static const std::vector<Received> reference = decodeSignal(clean, decoderSettings(11025));
        QCOMPARE(int(reference.size()), 1);
        std::vector<float> signal = clean;
        // Half-way through the picture (5 s start tone, 12 s phasing, 30 s of lines).
        const auto at = static_cast<std::size_t>(11025 * 32.1);
        for (int k = 0; k < spikes; ++k)
            signal[at + static_cast<std::size_t>(k)] = spike;
        for (float &v : signal)
            v *= scale;
        const auto got = decodeSignal(signal, decoderSettings(11025));
        QCOMPARE(int(got.size()), 1);
        const FaxPicture &a = reference.front().picture, &b = got.front().picture;
        QCOMPARE(b.height, a.height);
        QCOMPARE(b.width, a.width);
        int damaged = 0;
        for (int y = 0; y < a.height; ++y) {
            double diff = 0;
            for (int x = 0; x < a.width; ++x)
                diff += std::abs(int(a.row(y)[x]) - int(b.row(y)[x]));
            damaged += diff / a.width > 2.0;
        }
        QVERIFY2(damaged <= 1, qPrintable(QStringLiteral("%1 lines differ").arg(damaged)));
    }

    // Settings no decoder can work with are brought into range: no line period of zero (a loop
    // that never ends), no line of a billion pixels; a picture comes out all the same.
    void hostileSettings_data()
    {
        QTest::addColumn<double>("clockPpm");
        QTest::addColumn<double>("clockPpmLater"); // set by hand in the picture; NaN = not
        QTest::addColumn<int>("rpm");
        QTest::addColumn<int>("width");
        const double none = std::nan("");
        QTest::addRow("clock -1,000,000 ppm") << -1e6 << none << 120 << 0;
        QTest::addRow("aligned by hand past -1,000,000 ppm") << 0.0 << -2e6 << 120 << 0;
        QTest::addRow("clock +1e12 ppm") << 1e12 << none << 120 << 0;
        QTest::addRow("clock NaN, aligned to -inf") << none << -std::numeric_limits<double>::infinity() << 120 << 0;
        QTest::addRow("a billion RPM") << 0.0 << none << 1000000000 << 0;
        QTest::addRow("a billion pixels a line") << 0.0 << none << 120 << 1000000000;
    }

    void hostileSettings()
    {
        QFETCH(double, clockPpm);
        QFETCH(double, clockPpmLater);
        QFETCH(int, rpm);
        QFETCH(int, width);
        static const QImage source = drawGreyWedge(1810, 40);
        static const std::vector<float> signal = encodeImage(source, encoderSettings(11025));
        FaxDecoderSettings s = decoderSettings(11025);
        s.clockPpm = clockPpm;
        s.rpm = rpm;
        s.width = width;
        FaxDecoder decoder(s);
        int lines = 0, pictures = 0;
        std::size_t widest = 0;
        decoder.setEventHandler([&](const FaxEvent &e) {
            if (e.kind == FaxEvent::Kind::Line) {
                ++lines;
                widest = std::max(widest, e.pixels.size());
            }
            pictures += e.kind == FaxEvent::Kind::PictureDone;
        });
        const std::size_t half = signal.size() / 2;
        decoder.process(signal.data(), half);
        if (!std::isnan(clockPpmLater))
            decoder.setClockPpm(clockPpmLater);
        decoder.process(signal.data() + half, signal.size() - half);
        decoder.finish();
        QCOMPARE(pictures, 1);
        QVERIFY(lines > 0);
        QVERIFY2(widest <= 8192, qPrintable(QString::number(widest)));
        // At most 480 lines a minute of a 62 s signal.
        QVERIFY2(lines <= 500, qPrintable(QString::number(lines)));
        QVERIFY(std::isfinite(decoder.slantPpm()));
        QVERIFY(std::abs(decoder.settings().clockPpm) <= 10000);
    }

    // Noise, silence and a bare tone give no picture and no event; the state says so.
    void nothingToReceive_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addRow("noise") << 0;
        QTest::addRow("digital silence") << 1;
        QTest::addRow("a steady 1000 Hz tone") << 2;
        QTest::addRow("samples that are no numbers") << 3;
    }

    void nothingToReceive()
    {
        QFETCH(int, kind);
        const double rate = 22050;
        std::vector<float> signal(static_cast<std::size_t>(rate * 60), 0.0f);
        std::mt19937 rng(7);
        std::normal_distribution<float> noise(0.0f, 0.2f);
        for (std::size_t i = 0; i < signal.size(); ++i) {
            if (kind == 0)
                signal[i] = noise(rng);
            else if (kind == 2)
                signal[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / rate));
            else if (kind == 3)
                signal[i] = i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : i % 3 == 1 ? INFINITY : -INFINITY;
        }
        FaxDecoderSettings s = decoderSettings(rate);
        s.autoStartSeconds = 10;
        FaxDecoder decoder(s);
        decoder.process(signal.data(), signal.size());
        QVERIFY(decoder.takeEvents().empty());
        QCOMPARE(decoder.state(), FaxState::NoSignal);
        QVERIFY(!decoder.carrierPresent());
        QVERIFY(std::isfinite(decoder.levelDbfs()));
        decoder.finish();
        QVERIFY(decoder.takeEvents().empty());
    }
};

QTEST_MAIN(TestFaxDecoder)
#include "TestFaxDecoder.moc"
