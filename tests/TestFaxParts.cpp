// The radiofax decoder's parts, each alone on a signal made for it: the frequency store, the
// tone detector and its runs, the pulse-line fit and the phasing lock, the late start's drift,
// the line maker, the two-path choice, the slant tracker and the line output.
#include "FaxChannel.h"
#include "FaxDsp.h"
#include "FaxEncoder.h"
#include "FaxFrequencyStore.h"
#include "FaxLateStart.h"
#include "FaxLineMaker.h"
#include "FaxLineOutput.h"
#include "FaxPhasingLock.h"
#include "FaxSlantTracker.h"
#include "FaxTestCharts.h"
#include "FaxToneDetector.h"
#include "FaxToneRun.h"
#include "FaxTwoPaths.h"

#include <QtTest>

#include <functional>
#include <random>

using namespace orvane;

namespace {

constexpr double Pi = 3.141592653589793;

// Working-rate samples of a signal through the front end.
struct Work {
    std::vector<float> f, re, im, narrowRe, narrowIm;
    std::int64_t delayWork = 0; // input samples of the front end's delay, in working samples
    FaxFrontEnd front;

    Work(const std::vector<float> &in, double rate, int decim)
        : front(rate, decim, 1900.0)
    {
        const std::size_t room = in.size() / static_cast<std::size_t>(decim) + 2;
        for (auto *v : {&f, &re, &im, &narrowRe, &narrowIm})
            v->resize(room);
        const std::size_t n =
            front.process(in.data(), in.size(), {f.data(), re.data(), im.data(), narrowRe.data(), narrowIm.data()});
        for (auto *v : {&f, &re, &im, &narrowRe, &narrowIm})
            v->resize(n);
        delayWork = front.delayInput() / decim;
    }
    void into(FaxFrequencyStore &store, std::size_t from, std::size_t to) const
    {
        for (std::size_t k = from; k < std::min(to, f.size()); ++k)
            store.process(f[k], {re[k], im[k]}, {narrowRe[k], narrowIm[k]});
    }
};

// A real FM signal whose frequency is given per sample.
std::vector<float> fmSignal(std::size_t n, double rate, const std::function<double(std::size_t)> &hz)
{
    std::vector<float> out(n);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        phase = std::fmod(phase + 2 * Pi * hz(i) / rate, 2 * Pi);
        out[i] = static_cast<float>(0.5 * std::sin(phase));
    }
    return out;
}

std::vector<float> encode(const QImage &img, const FaxEncoderSettings &s)
{
    return FaxEncoder::encode(s, img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()));
}

// A row of `width` white pixels with black vertical lines at `lines` moved right by `shift`
// (fractional pixels: linear between neighbours), and a few dark specks where `rng` says.
std::vector<std::uint8_t> stripedRow(int width, const std::vector<int> &lines, double shift, std::mt19937 *rng)
{
    std::vector<double> v(static_cast<std::size_t>(width), 255.0);
    for (int x : lines) {
        const double at = x + shift;
        const int i = static_cast<int>(std::floor(at));
        const double frac = at - i;
        v[static_cast<std::size_t>(((i % width) + width) % width)] -= 255.0 * (1 - frac);
        v[static_cast<std::size_t>(((i + 1) % width + width) % width)] -= 255.0 * frac;
    }
    if (rng) // text: a few dark runs that change from row to row
        for (int k = 0; k < 6; ++k) {
            const int at = static_cast<int>((*rng)() % static_cast<unsigned>(width - 8));
            for (int j = 0; j < 6; ++j)
                v[static_cast<std::size_t>(at + j)] = 0;
        }
    std::vector<std::uint8_t> row(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        row[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v[i], 0.0, 255.0)));
    return row;
}

} // namespace

class TestFaxParts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Interval means of a two-tone baseband, the same after older samples are dropped; the
    // noise power from the envelope's moments.
    void frequencyStore()
    {
        const double rate = 8000, sigma = 0.3;
        FaxFrequencyStore store;
        store.reset(rate, 0.0);
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, sigma / std::sqrt(2.0));
        double phase = 0;
        const int n = 40000;
        for (int i = 0; i < n; ++i) {
            const double hz = i < n / 2 ? 250.0 : -180.0; // about the 1900 Hz carrier
            phase += 2 * Pi * hz / rate;
            const std::complex<double> z = std::polar(1.0, phase) + std::complex<double>(noise(rng), noise(rng));
            store.process(static_cast<float>(1900.0 + hz), z, z);
        }
        QVERIFY(std::abs(store.meanWeighted(1000, 9000, 1900.0) - 2150.0) < 2.0);
        QVERIFY(std::abs(store.meanWeighted(25000, 39000, 1900.0) - 1720.0) < 2.0);
        QCOMPARE(store.meanFreq(100, 200, 0), 2150.0);
        const double across = store.meanWeighted(15000, 25000, 1900.0);
        QVERIFY2(std::abs(store.noisePower() - sigma * sigma) < 0.15 * sigma * sigma,
                 qPrintable(QString::number(store.noisePower())));
        QVERIFY(std::abs(store.meanPower(0, n) - (1 + sigma * sigma)) < 0.05);

        store.dropBefore(12000, 100);
        QCOMPARE(store.base(), std::int64_t(12000));
        QCOMPARE(store.count(), std::int64_t(n));
        QCOMPARE(store.meanWeighted(15000, 25000, 1900.0), across);
        store.dropBefore(12050, 100); // too little to be worth it
        QCOMPARE(store.base(), std::int64_t(12000));
    }

    void toneDetector_data()
    {
        QTest::addColumn<int>("kind"); // 0 alternation, 1 plain audio tone, 2 steady level, 3 noise
        QTest::addColumn<double>("toneHz");
        QTest::addColumn<int>("startIoc");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<bool>("carrier");
        QTest::addRow("start, 300 Hz alternation") << 0 << 300.0 << 576 << false << true;
        QTest::addRow("start, 675 Hz alternation") << 0 << 675.0 << 288 << false << true;
        QTest::addRow("stop, 450 Hz alternation") << 0 << 450.0 << 0 << true << true;
        QTest::addRow("start as a 300 Hz audio tone") << 1 << 300.0 << 576 << false << false;
        QTest::addRow("stop as a 450 Hz audio tone") << 1 << 450.0 << 0 << true << false;
        QTest::addRow("white paper") << 2 << 0.0 << 0 << false << true;
        QTest::addRow("noise") << 3 << 0.0 << 0 << false << false;
    }

    // Every block of a 3 s signal after the first second says the same.
    void toneDetector()
    {
        QFETCH(int, kind);
        QFETCH(double, toneHz);
        QFETCH(int, startIoc);
        QFETCH(bool, stop);
        QFETCH(bool, carrier);
        const double rate = 11025;
        const auto n = static_cast<std::size_t>(3 * rate);
        std::vector<float> in;
        if (kind == 0)
            in = fmSignal(n, rate,
                          [&](std::size_t i) { return std::fmod(i * toneHz / rate, 1.0) < 0.5 ? 2300.0 : 1500.0; });
        else if (kind == 2)
            in = fmSignal(n, rate, [](std::size_t) { return 2300.0; });
        else if (kind == 1)
            for (std::size_t i = 0; i < n; ++i)
                in.push_back(static_cast<float>(0.5 * std::sin(2 * Pi * toneHz * i / rate)));
        else {
            std::mt19937 rng(5);
            std::normal_distribution<float> noise(0.0f, 0.3f);
            for (std::size_t i = 0; i < n; ++i)
                in.push_back(noise(rng));
        }
        const Work w(in, rate, 1);
        FaxToneDetector tones;
        tones.reset(rate, 1900.0);
        int blocks = 0, agree = 0, audio = 0;
        for (std::size_t k = 0; k < w.f.size(); ++k) {
            if (!tones.process(w.f[k], w.re[k], w.im[k], 0.0))
                continue;
            const FaxToneBlock &b = tones.block();
            QCOMPARE(b.start, static_cast<std::int64_t>(k) + 1 - tones.blockLength());
            if (static_cast<double>(k) < rate)
                continue;
            ++blocks;
            agree += b.startIoc == startIoc && b.stop == stop;
            audio += b.startAudio;
        }
        QVERIFY(blocks >= 18);
        QVERIFY2(agree == blocks, qPrintable(QStringLiteral("%1 of %2 blocks").arg(agree).arg(blocks)));
        QCOMPARE(audio > 0, kind == 1 && startIoc != 0);
        QCOMPARE(tones.carrier(), carrier);
    }

    void startToneMistuning_data()
    {
        QTest::addColumn<double>("rate");      // working rate
        QTest::addColumn<double>("blackGain"); // the channel's gain at black against white's
        QTest::addColumn<double>("offsetHz");
        QTest::addRow("even, 5512.5 Hz") << 5512.5 << 1.0 << 30.0;
        QTest::addRow("black faded, 5512.5 Hz") << 5512.5 << 0.3 << 30.0;
        QTest::addRow("white faded, 8000 Hz, -90 Hz") << 8000.0 << 3.0 << -90.0;
        QTest::addRow("black faded, 6000 Hz, +140 Hz") << 6000.0 << 0.25 << 140.0;
    }

    // The start tone's alternation mistuned, through a channel that carries black and white at
    // unlike levels (as a fade does): its mistuning comes back unbiased, as far as +-150 Hz.
    void startToneMistuning()
    {
        QFETCH(double, rate);
        QFETCH(double, blackGain);
        QFETCH(double, offsetHz);
        ToneBank bank;
        const int block = static_cast<int>(std::lround(0.1 * rate));
        bank.configure(rate, block, 1900.0);
        PeriodProducts sum;
        for (int b = 0; b < 20; ++b) {
            for (int i = 0; i < block; ++i) {
                // The phase from the time spent at white and at black, exactly, as a sender makes it.
                const double t = (b * block + i) / rate, u = t * 300.0, whole = std::floor(u);
                const double whiteTime = (0.5 * whole + std::min(u - whole, 0.5)) / 300.0;
                const bool white = u - whole < 0.5;
                const double hz = (white ? 400.0 : -400.0) + offsetHz;
                const double phase = 2 * Pi * (offsetHz * t + 400.0 * whiteTime - 400.0 * (t - whiteTime));
                const std::complex<double> z = std::polar(white ? 1.0 : blackGain, phase);
                bank.add(static_cast<float>(1900.0 + hz), static_cast<float>(z.real()), static_cast<float>(z.imag()));
            }
            const ToneBank::Result r = bank.take();
            QVERIFY(r.fm[0] > 0.15);
            sum += r.periodProduct[0];
        }
        const double got = bank.offsetHz(0, sum);
        QVERIFY2(std::abs(got - offsetHz) < 0.5, qPrintable(QString::number(got)));
    }

    void toneRun_data()
    {
        QTest::addColumn<QString>("blocks"); // X: the tone, w: a trace of it, .: none
        QTest::addColumn<bool>("missEndsAtOnce");
        QTest::addColumn<int>("heardAt");     // block index of Heard, -1 never
        QTest::addColumn<int>("overAtBlock"); // overAt() in blocks, -1 never over
        QTest::addRow("ten blocks") << "XXXXXXXXXXXX" << false << 9 << -1;
        QTest::addRow("two blocks lost in a fade") << "XXXXX..XXXXX" << false << 11 << -1;
        QTest::addRow("three lost end it") << "XXXXXXXXXXXX...XX" << false << 9 << 12;
        QTest::addRow("one lost ends it at once") << "XXXXX.XXXXXXXXXX" << true << 15 << 5;
        QTest::addRow("never long enough") << "XXXX...XXXX...XXXX" << false << -1 << 11;
        // A fade through the tone: heard once half of a second of it came clearly, from its first trace.
        QTest::addRow("faded in and out") << "wwXXw.wXXwXwXXX" << false << 10 << -1;
        QTest::addRow("traces alone are no tone") << "wwwwwwwwwwwwXwwwww...." << false << -1 << 18;
    }

    void toneRun()
    {
        QFETCH(QString, blocks);
        QFETCH(bool, missEndsAtOnce);
        QFETCH(int, heardAt);
        QFETCH(int, overAtBlock);
        constexpr int Len = 100;
        FaxToneRun run;
        run.reset();
        int heard = -1;
        std::int64_t over = -1;
        const PeriodProducts product{{1.0, 0.5}, {0.5, 1.0}};
        for (int i = 0; i < blocks.size(); ++i) {
            const bool hit = blocks[i] == QLatin1Char('X'), weak = blocks[i] == QLatin1Char('w');
            const auto o = run.process(hit || weak ? 1 : 0, &product, std::int64_t(i) * Len, Len, missEndsAtOnce, weak);
            if (o == FaxToneRun::Outcome::Heard) {
                QCOMPARE(heard, -1);
                heard = i;
                // The run begins at its first trace, right after a block without the tone; its
                // period products are those of its clear blocks.
                const int first = static_cast<int>(run.begin() / Len);
                QVERIFY(blocks[first] != QLatin1Char('.') && (first == 0 || blocks[first - 1] == QLatin1Char('.')));
                QCOMPARE(run.periodCount(), int(blocks.mid(first, i + 1 - first).count(QLatin1Char('X'))));
            }
            if (o == FaxToneRun::Outcome::Over)
                over = run.overAt();
        }
        QCOMPARE(heard, heardAt);
        QCOMPARE(over, overAtBlock < 0 ? -1 : std::int64_t(overAtBlock) * Len);
    }

    void pulseLine_data()
    {
        QTest::addColumn<double>("slope"); // samples per line
        QTest::addColumn<double>("delay"); // the later path, samples; 0 one path
        QTest::addColumn<int>("outliers"); // pulses lost in noise, anywhere in the line
        QTest::addRow("one path") << 2.75 << 0.0 << 0;
        QTest::addRow("one path, outliers") << -1.3 << 0.0 << 5;
        QTest::addRow("two paths") << 0.5 << 11.0 << 0;
        QTest::addRow("two paths, outliers") << 0.0 << 22.0 << 4;
    }

    // Pulses on a line, or on two lines a path delay apart taking turns as a fade does, with a
    // little scatter: the fit finds the line (the earlier path's) and the delay.
    void pulseLine()
    {
        QFETCH(double, slope);
        QFETCH(double, delay);
        QFETCH(int, outliers);
        std::mt19937 rng(11);
        std::normal_distribution<double> scatter(0.0, 0.4);
        std::vector<std::pair<double, double>> pts;
        for (int j = 0; j < 50; ++j) {
            const bool late = delay > 0 && (j / 7) % 2 == 1;
            pts.emplace_back(j, 120.0 + slope * j + (late ? delay : 0.0) + scatter(rng));
        }
        for (int k = 0; k < outliers; ++k)
            pts[static_cast<std::size_t>(3 + 9 * k)].second += 900.0 * ((k % 2) ? 1 : -1);
        const FaxLineFit fit = fitPulseLine(pts, 30.0);
        QCOMPARE(fitPulseLine(pts, 0.0).d, 0.0); // one path only, when the signal does not fade
        QVERIFY2(std::abs(fit.b - slope) < 0.02, qPrintable(QString::number(fit.b)));
        QVERIFY2(std::abs(fit.a - 120.0) < 0.5, qPrintable(QString::number(fit.a)));
        QVERIFY2(std::abs(fit.d - delay) < 0.5, qPrintable(QString::number(fit.d)));
    }

    void phasingLock_data()
    {
        QTest::addColumn<double>("clockPpm");
        QTest::addColumn<bool>("whitePulse");
        QTest::addColumn<double>("snrDb");
        QTest::addColumn<int>(
            "pulseAt"); // working samples from the phasing's origin to the first pulse; -1 as it comes
        QTest::addColumn<int>("greyFrom"); // phasing lines from this one on lost as seven of plain grey; -1 none
        QTest::addRow("white pulses") << 0.0 << true << 200.0 << -1 << -1;
        QTest::addRow("black pulses, SNR 10 dB") << 0.0 << false << 10.0 << -1 << -1;
        QTest::addRow("clock +800 ppm") << 800.0 << true << 200.0 << -1 << -1;
        QTest::addRow("clock -1000 ppm") << -1000.0 << true << 200.0 << -1 << -1;
        QTest::addRow("clock -800 ppm, SNR 10 dB") << -800.0 << true << 10.0 << -1 << -1;
        // Drifting left out of the window the lines are first looked at in.
        QTest::addRow("clock -1000 ppm, the pulse at the origin") << -1000.0 << true << 200.0 << 8 << -1;
        // Seconds of the phasing that look like a dark picture, as a slow fade leaves them:
        // the phasing after them says it goes on.
        QTest::addRow("phasing lines lost as grey, SNR 10 dB") << 0.0 << true << 10.0 << -1 << 17;
    }

    // Phasing from the first sample, then a grey picture: the lock says where its first line
    // starts and how long the lines are.
    void phasingLock()
    {
        QFETCH(double, clockPpm);
        QFETCH(bool, whitePulse);
        QFETCH(double, snrDb);
        QFETCH(int, pulseAt);
        QFETCH(int, greyFrom);
        const double rate = 11025;
        FaxEncoderSettings es;
        es.sampleRate = rate;
        es.startSeconds = 0;
        es.phasingLines = 30;
        es.phasingPulseWhite = whitePulse;
        const QImage picture = faxtest::drawGreyWedge(1810, 20);
        FaxEncoder encoder(es, picture.constBits(), picture.width(), picture.height(),
                           static_cast<int>(picture.bytesPerLine()));
        const double pictureAt = static_cast<double>(encoder.pictureStartSample()) * (1 + clockPpm * 1e-6);
        // At the decoder's working rate.
        const int decim = faxDecimation(rate);
        const double workRate = rate / decim;
        std::vector<float> sent = encode(picture, es);
        if (greyFrom >= 0) {
            const auto from = static_cast<std::size_t>(greyFrom * rate / 2),
                       to = from + static_cast<std::size_t>(7 * rate / 2);
            for (std::size_t k = from; k < to && k < sent.size(); ++k)
                sent[k] = static_cast<float>(
                    es.amplitude * std::sin(2 * 3.141592653589793 * 1900.0 * static_cast<double>(k) / rate));
        }
        const Work w(faxtest::applyChannel(sent, rate, faxtest::Channel{}.clock(clockPpm).snr(snrDb)), rate, decim);

        FaxFrequencyStore store;
        store.reset(workRate, w.front.wideNoiseLag1());
        FaxPhasingLock lock;
        const std::int64_t origin = pulseAt < 0 ? 0 : w.delayWork - pulseAt;
        lock.reset(origin);
        const double nominal = workRate * 0.5;
        double offset = 0;
        auto outcome = FaxPhasingLock::Outcome::Waiting;
        for (std::size_t k = 0; k < w.f.size() && outcome == FaxPhasingLock::Outcome::Waiting; ++k) {
            w.into(store, k, k + 1);
            outcome = lock.process(store, nominal, offset, false);
        }
        QCOMPARE(outcome, FaxPhasingLock::Outcome::Picture);
        const double at = lock.pictureStart() * decim - static_cast<double>(w.front.delayInput());
        QVERIFY2(std::abs(at - pictureAt) < 3, qPrintable(QString::number(at - pictureAt)));
        const double ppm = (lock.picturePeriod() / nominal - 1) * 1e6;
        // The clock is what keeps the picture straight: 0.2 ppm is 0.4 px over a chart.
        QVERIFY2(std::abs(ppm - clockPpm) < (snrDb > 100 ? 0.2 : 20), qPrintable(QString::number(ppm)));
        QVERIFY2(std::abs(offset) < 2, qPrintable(QString::number(offset)));
        QCOMPARE(lock.fit().d, 0.0); // a steady signal has no second path
        const double uncertainPpm = lock.periodUncertainty() * 1e6 / nominal;
        QVERIFY2(uncertainPpm >= 0 && uncertainPpm < 40 && std::abs(ppm - clockPpm) < 3 * uncertainPpm + 0.2,
                 qPrintable(QString::number(uncertainPpm)));
    }

    // Column profiles that move a known amount from chunk to chunk, their content otherwise
    // changing: the drift per line, from neighbouring chunks and from chunks far apart.
    void lateStartDrift()
    {
        const int width = 905, chunkLines = 20;
        std::mt19937 rng(2);
        for (const double perLine : {0.0, 0.05, -0.12}) {
            std::vector<std::vector<double>> profiles;
            for (int c = 0; c < 6; ++c) {
                profiles.emplace_back(static_cast<std::size_t>(width), 0.0);
                for (int y = 0; y < chunkLines; ++y) {
                    const auto row = stripedRow(width, {40, 300, 301, 777}, perLine * (chunkLines * c + y), &rng);
                    for (int i = 0; i < width; ++i)
                        profiles.back()[static_cast<std::size_t>(i)] += row[static_cast<std::size_t>(i)];
                }
                double mean = 0;
                for (double v : profiles.back())
                    mean += v / width;
                for (double &v : profiles.back())
                    v -= mean;
            }
            for (const int gap : {1, 3}) {
                const double drift = FaxLateStart::profileDrift(profiles, gap, chunkLines, gap == 1 ? 20 : 8);
                QVERIFY2(std::abs(drift - perLine) < 0.01,
                         qPrintable(QStringLiteral("%1 found %2").arg(perLine).arg(drift)));
            }
        }
    }

    // A grey ramp sent over lines of a fractional number of samples, mistuned: each pixel comes
    // back as sent wherever the line starts, with no rounding of the line to whole samples.
    void lineMaker()
    {
        const double rate = 8000, period = 1000.37, offset = 35;
        const int width = 100, lines = 7;
        FaxFrequencyStore store;
        store.reset(rate, 0.0);
        double phase = 0;
        for (int n = 0; n < static_cast<int>(lines * period) + 10; ++n) {
            const double x = std::fmod(n, period) / period * width; // the pixel sent at sample n
            const double hz = 1500.0 + offset + 800.0 * std::floor(x) / (width - 1) - 1900.0;
            phase += 2 * Pi * hz / rate;
            const std::complex<double> z = std::polar(1.0, phase);
            store.process(static_cast<float>(1900.0 + hz), z, z);
        }
        FaxLineMaker maker;
        maker.reset(0, 0);
        for (int k = 0; k < lines - 1; ++k) {
            const FaxRawLine raw = maker.process(store, k * period, period, width, offset);
            QCOMPARE(int(raw.wide.size()), width);
            double worst = 0;
            for (int i = 2; i < width - 2; ++i)
                worst = std::max(worst, std::abs(raw.wide[static_cast<std::size_t>(i)] - 255.0 * i / (width - 1)));
            QVERIFY2(worst < 1.5, qPrintable(QStringLiteral("line %1: %2 grey levels off").arg(k).arg(worst)));
            QVERIFY(std::abs(raw.weight[50] - raw.weight[10]) < 1e-3 * raw.weight[10]);
        }
    }

    void twoPaths_data()
    {
        QTest::addColumn<double>("early");
        QTest::addColumn<double>("late");
        QTest::addRow("the earlier path stronger") << 1.0 << 0.5;
        QTest::addRow("the later path stronger") << 0.5 << 1.0;
    }

    // A chart over two steady paths 1 ms apart: the lines are judged to come from the path
    // that is stronger, and kept on the earlier one.
    void twoPaths()
    {
        QFETCH(double, early);
        QFETCH(double, late);
        const double rate = 11025;
        const int delay = 11;
        FaxEncoderSettings es;
        es.sampleRate = rate;
        es.startSeconds = 0;
        es.phasingLines = 0;
        const QImage chart = faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, 200).copy(0, 80, 1810, 24);
        const std::vector<float> sent = encode(chart, es);
        std::vector<float> in(sent.size());
        for (std::size_t n = 0; n < sent.size(); ++n)
            in[n] = static_cast<float>(early * sent[n] + (n >= delay ? late * sent[n - delay] : 0.0));
        const Work w(in, rate, 1);
        FaxFrequencyStore store;
        store.reset(rate, w.front.wideNoiseLag1());
        w.into(store, 0, w.f.size());
        FaxLineMaker maker;
        maker.reset(w.front.wideNoiseLag1(), w.front.narrowNoiseLag1());
        FaxTwoPaths paths;
        paths.reset(delay);
        QVERIFY(paths.active());
        const double period = rate * 0.5;
        FaxRawLine above;
        for (int k = 1; k < 20; ++k) {
            const double start = static_cast<double>(w.delayWork) + k * period;
            FaxRawLine raw = maker.process(store, start, period, 1810, 0);
            paths.process(raw, k > 1 ? &above : nullptr, start, period, 1810, 0, store, maker);
            above = raw;
        }
        QCOMPARE(paths.onLatePath(), late > early);
        QVERIFY2(paths.delay() >= 0.9 * delay && paths.delay() <= 1.8 * delay,
                 qPrintable(QString::number(paths.delay())));
        FaxTwoPaths none;
        none.reset(0);
        QVERIFY(!none.active());
    }

    void slantTracker_data()
    {
        QTest::addColumn<double>("drift");    // pixels per line the lines move by themselves
        QTest::addColumn<double>("expected"); // the correction it should settle on
        QTest::addColumn<bool>("text");       // dark specks that change from row to row
        QTest::addRow("straight, with text") << 0.0 << 0.0 << true;
        QTest::addRow("a clock left over, 0.015 px a line") << 0.015 << 0.015 << false;
        QTest::addRow("the same, with text") << -0.015 << -0.015 << true;
        QTest::addRow("past its bound: held at it") << 0.08 << 0.027 << false;
    }

    // Rows whose vertical lines drift, moved back by what the tracker says as the decoder
    // would do it: the correction found, the picture back where it began, bounded.
    void slantTracker()
    {
        QFETCH(double, drift);
        QFETCH(double, expected);
        QFETCH(bool, text);
        const int width = 1810;
        const double bound = 15e-6 * width; // 0.027 px a line
        FaxSlantTracker tracker;
        tracker.reset(width, bound, bound);
        std::mt19937 rng(9);
        double correction = 0, shifted = 0; // rate in force and all corrections as a position
        double lastRate = 0;
        for (int y = 0; y < 800; ++y) {
            const double position = drift * y - shifted;
            const auto c =
                tracker.process(stripedRow(width, {45, 46, 400, 905, 1300, 1765}, position, text ? &rng : nullptr));
            correction += c.periodPixels;
            shifted += correction + c.shiftPixels;
            lastRate = correction;
            QVERIFY(std::abs(correction) <= bound + 1e-12);
        }
        QVERIFY2(std::abs(lastRate - expected) < 0.003, qPrintable(QString::number(lastRate)));
        if (std::abs(drift) < bound) {
            const double position = drift * 800 - shifted;
            QVERIFY2(std::abs(position) < 0.6, qPrintable(QString::number(position)));
        }
    }

    // Lines held in order, the ones past a stop dropped, each given through the filter with
    // its start.
    void lineOutput()
    {
        FaxLineOutput out;
        out.reset();
        QVERIFY(out.lineAbove() == nullptr);
        for (int k = 0; k < 5; ++k) {
            FaxRawLine raw;
            raw.wide.assign(64, 120.0f);
            raw.wide[static_cast<std::size_t>(k)] = 0; // a mark of its own
            raw.narrow = raw.wide;
            out.process(100.0 * k, raw);
            QVERIFY(out.lineAbove() != nullptr);
        }
        out.dropFrom(350, 100); // the lines from 300 on are past a stop at 350
        std::vector<double> starts;
        std::vector<std::uint8_t> px;
        while (!out.empty()) {
            starts.push_back(out.give(px));
            QCOMPARE(int(px.size()), 64);
            QCOMPARE(int(px[32]), 120);
            // Its own mark is the darkest pixel: the line is its own, in its order.
            QCOMPARE(int(std::min_element(px.begin(), px.begin() + 8) - px.begin()), int(starts.size()) - 1);
        }
        QCOMPARE(starts, (std::vector<double>{0, 100, 200}));
        out.reset();
        QVERIFY(out.lineAbove() == nullptr);
    }
};

QTEST_MAIN(TestFaxParts)
#include "TestFaxParts.moc"
