// The chain: mix the fax carrier (1900 Hz) to zero, low-pass and decimate to a working rate of
// 8-16 kHz with a filter designed for the input rate, FM discriminator on the analytic signal,
// then tone detectors, phasing lock and line assembly on the instantaneous frequency. Line
// timing is kept in fractional working-rate samples; pixels are box averages of the frequency
// over their exact interval, so no line is ever rounded to whole samples.
#include "FaxDecoder.h"

#include "FaxDsp.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdio>
#include <cstdlib>

namespace orvane {

namespace {

constexpr double CenterHz = 1900.0;
constexpr double BlackHz = 1500.0;
constexpr double DeviationHz = 800.0; // black to white
constexpr double BlockSeconds = 0.1;  // tone, level and carrier measurements
constexpr int StartToneBlocks = 10;   // 1 s of start tone before it counts
constexpr int StopToneBlocks = 10;
constexpr double HoldSeconds = 2.0;   // lines wait this long, so a stop tone is not drawn
constexpr double PhasingAnalyseSeconds = 8.0;
constexpr double PhasingMaxSeconds = 60.0;
constexpr int LateStartLines = 60;    // lines buffered to find slant and phase without phasing

int normalisedRpm(int rpm) { return rpm > 0 ? rpm : 120; }
int normalisedIoc(int ioc) { return ioc > 0 ? ioc : 576; }

struct LineFit {
    double a = 0; // pulse start of block 0, samples from the phasing origin
    double b = 0; // extra samples per line
    int used = 0;
};

// Least squares of p_j = a + b j over the points, dropping outliers once.
LineFit fitLine(const std::vector<std::pair<double, double>> &pts)
{
    LineFit f;
    auto solve = [&f](const std::vector<std::pair<double, double>> &v) {
        const double n = static_cast<double>(v.size());
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto &[x, y] : v) {
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double den = n * sxx - sx * sx;
        f.b = den > 0 ? (n * sxy - sx * sy) / den : 0.0;
        f.a = (sy - f.b * sx) / n;
        f.used = static_cast<int>(v.size());
    };
    if (pts.empty())
        return f;
    solve(pts);
    if (pts.size() < 4)
        return f;
    std::vector<double> res;
    for (const auto &[x, y] : pts)
        res.push_back(std::abs(y - f.a - f.b * x));
    std::vector<double> sorted = res;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double limit = std::max(3.0 * sorted[sorted.size() / 2], 0.5);
    std::vector<std::pair<double, double>> kept;
    for (std::size_t i = 0; i < pts.size(); ++i)
        if (res[i] <= limit)
            kept.push_back(pts[i]);
    if (kept.size() >= 3)
        solve(kept);
    return f;
}

} // namespace

class FaxDecoder::Impl {
public:
    enum class Stage {
        Waiting,
        StartTone,
        Phasing,
        Receiving,
    };

    explicit Impl(const FaxDecoderSettings &s) : settings(s) { configure(); }

    FaxDecoderSettings settings;
    std::function<void(const FaxEvent &)> handler;
    std::vector<FaxEvent> queue;

    // Front end.
    int decim = 1;
    double workRate = 8000.0;
    std::unique_ptr<FaxFrontEnd> front;
    std::vector<float> demodScratch, reScratch, imScratch;

    // Demodulated frequency (Hz) kept from `base` on, and its running integral.
    std::vector<float> freq;
    std::vector<double> integral; // integral[i] = sum of freq[0..i)
    std::int64_t base = 0;        // working-rate index of freq[0]
    std::int64_t workCount = 0;   // working-rate samples made

    // Block measurements.
    ToneBank tones;
    int blockFill = 0;
    int blockLen = 800;
    double blockSumSq = 0;
    double blockPeak = 0;
    double blockInBand = 0;
    double levelDb = -100;
    double peak = 0;
    double carrierScore = 0;
    bool carrier = false;
    std::int64_t inputCount = 0;
    std::int64_t inputBlockStart = 0;
    double inputSumSq = 0;
    float inputPeak = 0;
    std::int64_t inputBlockFill = 0;

    Stage stage = Stage::Waiting;
    bool pictureDoneOnce = false;
    int rpmNow = 120;
    int iocNow = 576;
    double clockPpm = 0;
    double offset = 0;

    // Tone runs.
    int startRun = 0, startMiss = 0;
    double startToneSum = 0;
    int startToneCount = 0;
    int startToneIoc = 576;
    bool startToneAudio = false;
    std::int64_t startToneBegin = 0;
    int stopRun = 0, stopMiss = 0;
    std::int64_t stopBegin = 0;
    std::int64_t carrierLostAt = -1;
    std::int64_t pictureBegin = 0; // working index where the start tone was heard (time limit)

    // Phasing.
    std::int64_t phasingOrigin = 0;
    bool phasingLocked = false;
    bool polarityWhitePulse = true;
    std::vector<std::pair<double, double>> pulses; // (line index, pulse start in samples)
    LineFit fit;
    int nextPhasingLine = 0;

    // Receiving.
    double linePeriod = 4000.0; // working samples
    double lineStart = 0;       // working index (fractional) of the next line to make
    int linesMade = 0;
    bool lateStart = false;     // no phasing: slant and phase from the picture
    double phasePixels = 0;
    double slantPpmNow = 0;
    struct HeldLine {
        double start;
        std::vector<std::uint8_t> pixels;
    };
    std::deque<HeldLine> held;
    int linesEmitted = 0;

    int pixelWidth() const
    {
        return settings.width > 0 ? settings.width : FaxDecoder::widthForIoc(iocNow);
    }
    double nominalPeriod() const { return workRate * 60.0 / rpmNow * (1.0 + clockPpm * 1e-6); }
    std::int64_t inputIndex(double work) const
    {
        return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::llround(work * decim)) - front->delayInput());
    }

    void configure()
    {
        settings.sampleRate = std::clamp(settings.sampleRate, 8000.0, 96000.0);
        decim = std::max(1, static_cast<int>(settings.sampleRate / 8000.0));
        workRate = settings.sampleRate / decim;
        front = std::make_unique<FaxFrontEnd>(settings.sampleRate, decim, CenterHz);
        blockLen = static_cast<int>(std::lround(workRate * BlockSeconds));
        tones.configure(workRate, blockLen, CenterHz);
        rpmNow = normalisedRpm(settings.rpm);
        iocNow = normalisedIoc(settings.ioc);
        clockPpm = settings.clockPpm;
        freq.clear();
        integral.assign(1, 0.0);
        base = 0;
        workCount = 0;
        inputCount = 0;
        stage = Stage::Waiting;
        if (!settings.waitForStart)
            beginLateStart(0);
    }

    void emit(FaxEvent e)
    {
        e.ioc = iocNow;
        e.rpm = rpmNow;
        e.offsetHz = offset;
        e.slantPpm = slantPpmNow;
        if (handler)
            handler(e);
        else
            queue.push_back(std::move(e));
    }

    // --- frequency store -------------------------------------------------------------
    void pushFreq(float f)
    {
        freq.push_back(f);
        integral.push_back(integral.back() + f);
        ++workCount;
    }

    // Drops what no stage can still need.
    void trim()
    {
        std::int64_t keep = workCount - static_cast<std::int64_t>(3 * linePeriod + 4 * workRate);
        if (stage == Stage::Phasing)
            keep = std::min<std::int64_t>(keep, phasingOrigin);
        if (stage == Stage::Receiving)
            keep = std::min<std::int64_t>(keep, static_cast<std::int64_t>(lineStart) - 2);
        const std::int64_t drop = keep - base;
        if (drop < static_cast<std::int64_t>(8 * workRate))
            return;
        freq.erase(freq.begin(), freq.begin() + drop);
        integral.erase(integral.begin(), integral.begin() + drop);
        base += drop;
    }

    // Integral of the frequency from the store's start to working time t.
    double integralAt(double t) const
    {
        double x = t - static_cast<double>(base);
        x = std::clamp(x, 0.0, static_cast<double>(freq.size()) - 1e-9);
        const auto i = static_cast<std::size_t>(x);
        return integral[i] + (x - static_cast<double>(i)) * freq[i];
    }

    double meanFreq(double t0, double t1) const
    {
        if (t1 <= t0)
            return freq.empty() ? CenterHz : freq[std::min<std::size_t>(freq.size() - 1, static_cast<std::size_t>(std::max(0.0, t0 - base)))];
        return (integralAt(t1) - integralAt(t0)) / (t1 - t0);
    }

    std::uint8_t grey(double hz) const
    {
        const double g = (hz - BlackHz - offset) * (255.0 / DeviationHz);
        return static_cast<std::uint8_t>(std::lround(std::clamp(g, 0.0, 255.0)));
    }

    // Line from working time t0 with the given period.
    std::vector<std::uint8_t> makeLine(double t0, double period) const
    {
        const int w = pixelWidth();
        std::vector<std::uint8_t> px(static_cast<std::size_t>(w));
        const double step = period / w;
        // A sample holds the frequency around its own instant: half a sample earlier.
        double prev = integralAt(t0 + 0.5);
        for (int i = 0; i < w; ++i) {
            const double next = integralAt(t0 + 0.5 + (i + 1) * step);
            px[static_cast<std::size_t>(i)] = grey((next - prev) / step);
            prev = next;
        }
        return px;
    }

    // --- input ---------------------------------------------------------------------------
    void process(const float *in, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const float x = in[i];
            inputSumSq += static_cast<double>(x) * x;
            inputPeak = std::max(inputPeak, std::abs(x));
            if (++inputBlockFill >= static_cast<std::int64_t>(blockLen) * decim) {
                levelDb = 10.0 * std::log10(inputSumSq / static_cast<double>(inputBlockFill) + 1e-10);
                peak = inputPeak;
                inputSumSq = 0;
                inputPeak = 0;
                inputBlockFill = 0;
            }
        }
        inputCount += static_cast<std::int64_t>(n);
        std::size_t done = 0;
        while (done < n) {
            const std::size_t chunk = std::min<std::size_t>(n - done, 65536);
            const std::size_t room = chunk / static_cast<std::size_t>(decim) + 2;
            demodScratch.resize(room);
            reScratch.resize(room);
            imScratch.resize(room);
            const std::size_t made =
                front->process(in + done, chunk, demodScratch.data(), reScratch.data(), imScratch.data());
            for (std::size_t k = 0; k < made; ++k) {
                tones.add(demodScratch[k], reScratch[k], imScratch[k]);
                onWorkSample(demodScratch[k]);
            }
            done += chunk;
        }
    }

    void onWorkSample(float f)
    {
        pushFreq(f);
        if (std::abs(f - CenterHz - offset) < 550.0)
            blockInBand += 1.0;
        if (++blockFill >= blockLen) {
            onBlock();
            blockFill = 0;
            blockInBand = 0;
        }
        if (stage == Stage::Receiving)
            makeReadyLines();
        else if (stage == Stage::Phasing)
            phasingStep();
    }

    void onBlock()
    {
        const ToneBank::Result r = tones.take();
        const double inBand = blockInBand / blockLen;
        carrierScore = 0.7 * carrierScore + 0.3 * inBand;
        const bool wasCarrier = carrier;
        carrier = carrierScore > (carrier ? 0.45 : 0.6);
        const std::int64_t blockStart = workCount - blockLen;
        if (wasCarrier && !carrier)
            carrierLostAt = blockStart;
        if (carrier)
            carrierLostAt = -1;

        // Start tone: 300 Hz (IOC 576) or 675 Hz (IOC 288), alternation or plain audio tone.
        int hitIoc = 0;
        bool hitAudio = false;
        if (r.fm[0] > 0.45 || r.audio[0] > 0.5) {
            hitIoc = 576;
            hitAudio = r.audio[0] > 0.5 && r.fm[0] <= 0.45;
        } else if (r.fm[1] > 0.45 || r.audio[1] > 0.5) {
            hitIoc = 288;
            hitAudio = r.audio[1] > 0.5 && r.fm[1] <= 0.45;
        }
        const bool stopHit = r.fm[2] > 0.45 || r.audio[2] > 0.5;

        if (stage == Stage::Waiting || stage == Stage::StartTone)
            trackStartTone(hitIoc, hitAudio, r.meanHz, blockStart);
        if (stage == Stage::Receiving || stage == Stage::Phasing)
            trackStopTone(stopHit, blockStart);
        if (stage == Stage::Receiving && hitIoc != 0 && !lateStart && linesMade > 20) {
            // A new start tone without a stop: the next fax begins.
            trackStartTone(hitIoc, hitAudio, r.meanHz, blockStart);
        }
        checkLimits(blockStart);
        trim();
    }

    void trackStartTone(int hitIoc, bool hitAudio, double meanHz, std::int64_t blockStart)
    {
        if (hitIoc) {
            if (startRun == 0) {
                startToneBegin = blockStart;
                startToneSum = 0;
                startToneCount = 0;
            }
            ++startRun;
            startMiss = 0;
            startToneIoc = hitIoc;
            startToneAudio = hitAudio;
            if (!hitAudio) {
                startToneSum += meanHz;
                ++startToneCount;
            }
            if (startRun == StartToneBlocks) {
                if (stage == Stage::Receiving)
                    endPicture(FaxEndReason::StopTone, static_cast<double>(startToneBegin));
                stage = Stage::StartTone;
                if (settings.iocFromStartTone)
                    iocNow = startToneIoc;
                if (startToneCount > 3)
                    offset = std::clamp(startToneSum / startToneCount - CenterHz, -150.0, 150.0);
                pictureBegin = startToneBegin;
                FaxEvent e;
                e.kind = FaxEvent::Kind::StartTone;
                e.sampleIndex = inputIndex(static_cast<double>(startToneBegin));
                emit(e);
            } else if (startRun > StartToneBlocks && !hitAudio && startToneCount > 3) {
                offset = std::clamp(startToneSum / startToneCount - CenterHz, -150.0, 150.0);
            }
            return;
        }
        if (startRun == 0)
            return;
        if (++startMiss > 2 || stage == Stage::Waiting) {
            const bool wasTone = stage == Stage::StartTone;
            const std::int64_t toneEnd = blockStart - static_cast<std::int64_t>(startMiss - 1) * blockLen;
            startRun = 0;
            startMiss = 0;
            if (wasTone)
                beginPhasing(toneEnd);
        }
    }

    void trackStopTone(bool hit, std::int64_t blockStart)
    {
        if (hit) {
            if (stopRun == 0)
                stopBegin = blockStart;
            ++stopRun;
            stopMiss = 0;
            if (stopRun == StopToneBlocks) {
                FaxEvent e;
                e.kind = FaxEvent::Kind::StopTone;
                e.sampleIndex = inputIndex(static_cast<double>(stopBegin));
                emit(e);
                endPicture(FaxEndReason::StopTone, static_cast<double>(stopBegin));
            }
            return;
        }
        if (stopRun > 0 && ++stopMiss > 2) {
            stopRun = 0;
            stopMiss = 0;
        }
    }

    void checkLimits(std::int64_t blockStart)
    {
        if (stage != Stage::Receiving && stage != Stage::Phasing)
            return;
        if (settings.timeLimitSeconds > 0
            && static_cast<double>(workCount - pictureBegin) > settings.timeLimitSeconds * workRate) {
            endPicture(FaxEndReason::TimeLimit, static_cast<double>(workCount));
            return;
        }
        if (carrierLostAt >= 0
            && static_cast<double>(workCount - carrierLostAt) > settings.signalLostSeconds * workRate) {
            FaxEvent e;
            e.kind = FaxEvent::Kind::SignalLost;
            e.sampleIndex = inputIndex(static_cast<double>(carrierLostAt));
            emit(e);
            endPicture(FaxEndReason::SignalLost, static_cast<double>(carrierLostAt));
        }
    }

    // --- phasing ---------------------------------------------------------------------------
    void beginPhasing(std::int64_t origin)
    {
        stage = Stage::Phasing;
        phasingOrigin = origin;
        phasingLocked = false;
        pulses.clear();
        fit = {};
        nextPhasingLine = 0;
        linePeriod = nominalPeriod();
        slantPpmNow = clockPpm;
    }

    // Where the pulse starts in [t0, t0 + period): samples from t0, and how clear it is (0..1).
    std::pair<double, double> findPulse(double t0, double period, bool whitePulse) const
    {
        const int n = static_cast<int>(std::floor(period));
        const double mid = CenterHz + offset;
        std::vector<float> v(static_cast<std::size_t>(n));
        const std::int64_t s0 = static_cast<std::int64_t>(std::floor(t0)) - base;
        for (int i = 0; i < n; ++i) {
            const std::int64_t k = std::clamp<std::int64_t>(s0 + i, 0, static_cast<std::int64_t>(freq.size()) - 1);
            const float d = static_cast<float>((freq[static_cast<std::size_t>(k)] - mid) / 400.0);
            v[static_cast<std::size_t>(i)] = std::clamp(whitePulse ? d : -d, -1.5f, 1.5f);
        }
        const int w = std::max(2, static_cast<int>(std::lround(0.05 * period)));
        double sum = 0;
        for (int i = 0; i < w; ++i)
            sum += v[static_cast<std::size_t>(i % n)];
        double best = sum;
        int bestAt = 0;
        for (int i = 1; i < n; ++i) {
            sum += v[static_cast<std::size_t>((i + w - 1) % n)] - v[static_cast<std::size_t>(i - 1)];
            if (sum > best) {
                best = sum;
                bestAt = i;
            }
        }
        // The pulse's centre of mass, taken from the store around the best window (not
        // wrapped round the block): unlike edge crossings it does not depend on where the
        // samples fall, so the drift of the pulse over many lines gives the clock error.
        // Only the pulse side counts, and the window is centred again on the first estimate,
        // so the rest of the line pulls the centre nowhere.
        double centre = std::floor(t0) + bestAt + 0.5 * w;
        for (int pass = 0; pass < 2; ++pass) {
            const auto first = static_cast<std::int64_t>(std::lround(centre - 1.5 * w));
            double mass = 0, moment = 0;
            for (std::int64_t k = first; k < first + 3 * w; ++k) {
                const std::int64_t i = std::clamp<std::int64_t>(k - base, 0, static_cast<std::int64_t>(freq.size()) - 1);
                const double d = (freq[static_cast<std::size_t>(i)] - mid) / 400.0;
                const double u = std::clamp(whitePulse ? d : -d, 0.0, 1.5);
                mass += u;
                moment += u * static_cast<double>(k - first);
            }
            if (mass <= 0)
                break;
            centre = static_cast<double>(first) + moment / mass;
        }
        double start = centre - 0.025 * period - t0;
        start = std::fmod(start + 2 * period, period);
        // Clear pulse: window average near +1 and the rest of the line near -1.
        double rest = 0;
        for (int i = 0; i < n; ++i)
            rest += v[static_cast<std::size_t>(i)];
        rest = (rest - best) / std::max(1, n - w);
        const double quality = std::clamp(0.5 * (best / w - rest), 0.0, 1.0);
        return {start, quality};
    }

    void phasingStep()
    {
        const double avail = static_cast<double>(workCount) - 2.0;
        if (!phasingLocked) {
            if (avail - phasingOrigin < PhasingAnalyseSeconds * workRate)
                return;
            analysePhasing();
            return;
        }
        // Locked: take each further line; the first that is no phasing line starts the picture.
        const double period = nominalPeriod() + fit.b;
        const double start = phasingOrigin + fit.a + nextPhasingLine * period;
        if (start + period + 2 > avail)
            return;
        if (isPhasingLine(start, period)) {
            const auto [pos, q] = findPulse(start - 0.25 * period, period, polarityWhitePulse);
            if (q > 0.5) {
                double p = pos + start - 0.25 * period - phasingOrigin - nextPhasingLine * nominalPeriod();
                const double predicted = fit.a + fit.b * nextPhasingLine;
                while (p - predicted > 0.5 * period)
                    p -= period;
                while (predicted - p > 0.5 * period)
                    p += period;
                pulses.emplace_back(nextPhasingLine, p);
                if (std::getenv("FAXDBG")) std::fprintf(stderr, "line %d pos %.3f q %.2f\n", nextPhasingLine, p, q);
                fit = fitLine(pulses);
            }
            ++nextPhasingLine;
            if (start - phasingOrigin > PhasingMaxSeconds * workRate)
                beginPicture(start, period);
            return;
        }
        beginPicture(start, period);
    }

    bool isPhasingLine(double start, double period) const
    {
        // Twenty segments of 5 %: the pulse segment on the pulse side, all others on the other.
        const double seg = period / 20.0;
        const double mid = CenterHz + offset;
        int wrong = 0;
        for (int s = 0; s < 20; ++s) {
            const double m = meanFreq(start + s * seg + 0.15 * seg, start + (s + 1) * seg - 0.15 * seg) - mid;
            const bool whiteSide = m > 0;
            const bool wantWhite = (s == 0) == polarityWhitePulse;
            if (whiteSide != wantWhite)
                ++wrong;
        }
        return wrong <= 1;
    }

    void analysePhasing()
    {
        // Polarity: the level most of the phasing has.
        const double t0 = static_cast<double>(phasingOrigin);
        const double span = PhasingAnalyseSeconds * workRate;
        polarityWhitePulse = meanFreq(t0, t0 + span) < CenterHz + offset;
        const double period = nominalPeriod();
        const int lines = static_cast<int>(span / period);
        pulses.clear();
        for (int j = 0; j < lines; ++j) {
            const auto [pos, q] = findPulse(t0 + j * period, period, polarityWhitePulse);
            if (q > 0.5)
                pulses.emplace_back(j, pos);
            if (std::getenv("FAXDBG")) std::fprintf(stderr, "first %d pos %.3f q %.2f\n", j, pos, q);
        }
        if (pulses.size() < 3) {
            // No phasing after the start tone: receive with the picture's own phase.
            beginLateStart(phasingOrigin);
            return;
        }
        // Unwrap against the previous good pulse.
        for (std::size_t i = 1; i < pulses.size(); ++i) {
            while (pulses[i].second - pulses[i - 1].second > 0.5 * period)
                pulses[i].second -= period;
            while (pulses[i - 1].second - pulses[i].second > 0.5 * period)
                pulses[i].second += period;
        }
        fit = fitLine(pulses);
        phasingLocked = true;
        nextPhasingLine = lines;
        // Levels from the locked lines: the mistuning, when the start tone gave none.
        double pulseSum = 0, restSum = 0;
        int used = 0;
        for (const auto &[j, pos] : pulses) {
            const double s = t0 + j * period + pos;
            if (s + period > static_cast<double>(workCount) - 2)
                break;
            pulseSum += meanFreq(s + 0.01 * period, s + 0.04 * period);

            restSum += meanFreq(s + 0.2 * period, s + 0.9 * period);
            ++used;
        }
        if (used > 0 && startToneCount <= 3) {
            const double midHz = 0.5 * (pulseSum + restSum) / used;
            offset = std::clamp(midHz - CenterHz, -150.0, 150.0);
        }
    }

    void beginPicture(double start, double period)
    {
        stage = Stage::Receiving;
        lateStart = false;
        linePeriod = period;
        lineStart = start;
        linesMade = 0;
        linesEmitted = 0;
        held.clear();
        slantPpmNow = (period / (workRate * 60.0 / rpmNow) - 1.0) * 1e6;
        phasePixels = std::fmod(start - phasingOrigin, period) / period * pixelWidth();
        FaxEvent e;
        e.kind = FaxEvent::Kind::PhasingLocked;
        e.sampleIndex = inputIndex(start);
        e.phasePixels = phasePixels;
        emit(e);
    }

    // --- late start ------------------------------------------------------------------------
    void beginLateStart(std::int64_t at)
    {
        stage = Stage::Receiving;
        lateStart = true;
        linePeriod = nominalPeriod();
        lineStart = static_cast<double>(at);
        pictureBegin = at;
        linesMade = 0;
        linesEmitted = 0;
        held.clear();
        slantPpmNow = clockPpm;
        stopRun = 0;
    }

    // With LateStartLines lines in store: the slant from the shift between lines some apart,
    // then the phase from the quietest band of columns (a chart's margins meet there).
    void settleLateStart()
    {
        const int w = pixelWidth();
        const int n = LateStartLines;
        std::vector<std::vector<std::uint8_t>> rows;
        for (int k = 0; k < n; ++k)
            rows.push_back(makeLine(lineStart + k * linePeriod, linePeriod));
        const int gap = n / 2;
        const int maxLag = std::max(4, w / 50);
        std::vector<double> corr(static_cast<std::size_t>(2 * maxLag + 1), 0.0);
        for (int k = 0; k + gap < n; ++k) {
            const auto &a = rows[static_cast<std::size_t>(k)];
            const auto &b = rows[static_cast<std::size_t>(k + gap)];
            double ma = 0, mb = 0;
            for (int i = 0; i < w; ++i) {
                ma += a[static_cast<std::size_t>(i)];
                mb += b[static_cast<std::size_t>(i)];
            }
            ma /= w;
            mb /= w;
            for (int lag = -maxLag; lag <= maxLag; ++lag) {
                double s = 0;
                for (int i = 0; i < w; ++i)
                    s += (a[static_cast<std::size_t>(i)] - ma) * (b[static_cast<std::size_t>((i + lag + w) % w)] - mb);
                corr[static_cast<std::size_t>(lag + maxLag)] += s;
            }
        }
        int best = maxLag;
        for (int i = 0; i < static_cast<int>(corr.size()); ++i)
            if (corr[static_cast<std::size_t>(i)] > corr[static_cast<std::size_t>(best)])
                best = i;
        double lag = best - maxLag;
        if (best > 0 && best + 1 < static_cast<int>(corr.size())) {
            const double y0 = corr[static_cast<std::size_t>(best - 1)], y1 = corr[static_cast<std::size_t>(best)],
                         y2 = corr[static_cast<std::size_t>(best + 1)];
            const double den = y0 - 2 * y1 + y2;
            if (den < 0)
                lag += 0.5 * (y0 - y2) / den;
        }
        // A feature at pixel x in line k is at x - lag in line k + gap: lines are longer by
        // lag pixels over gap lines.
        const double extra = lag / gap * linePeriod / w;
        if (std::abs(extra) < 0.01 * linePeriod) {
            linePeriod += extra;
            slantPpmNow = (linePeriod / (workRate * 60.0 / rpmNow) - 1.0) * 1e6;
        }
        rows.clear();
        for (int k = 0; k < n; ++k)
            rows.push_back(makeLine(lineStart + k * linePeriod, linePeriod));
        std::vector<double> activity(static_cast<std::size_t>(w), 0.0);
        for (int k = 1; k < n; ++k)
            for (int i = 0; i < w; ++i) {
                const auto &r = rows[static_cast<std::size_t>(k)];
                const auto &p = rows[static_cast<std::size_t>(k - 1)];
                activity[static_cast<std::size_t>(i)] +=
                    std::abs(int(r[static_cast<std::size_t>(i)]) - int(r[static_cast<std::size_t>((i + 1) % w)]))
                    + std::abs(int(r[static_cast<std::size_t>(i)]) - int(p[static_cast<std::size_t>(i)]))
                    + 0.25 * (255 - r[static_cast<std::size_t>(i)]);
            }
        const int band = std::max(2, w / 20);
        double sum = 0;
        for (int i = 0; i < band; ++i)
            sum += activity[static_cast<std::size_t>(i)];
        double quiet = sum;
        int quietAt = 0;
        for (int i = 1; i < w; ++i) {
            sum += activity[static_cast<std::size_t>((i + band - 1) % w)] - activity[static_cast<std::size_t>(i - 1)];
            if (sum < quiet) {
                quiet = sum;
                quietAt = i;
            }
        }
        const double seam = std::fmod(quietAt + 0.5 * band, w);
        phasePixels = seam;
        lineStart += seam / w * linePeriod;
        FaxEvent e;
        e.kind = FaxEvent::Kind::PhasingLocked;
        e.sampleIndex = inputIndex(lineStart);
        e.phasePixels = phasePixels;
        emit(e);
        lateStart = false;
    }

    // --- lines -------------------------------------------------------------------------------
    void makeReadyLines()
    {
        if (lateStart) {
            if (static_cast<double>(workCount) < lineStart + (LateStartLines + 1) * linePeriod + 2)
                return;
            settleLateStart();
        }
        while (lineStart + linePeriod + 2 < static_cast<double>(workCount)) {
            held.push_back({lineStart, makeLine(lineStart, linePeriod)});
            lineStart += linePeriod;
            ++linesMade;
        }
        const double holdUntil = static_cast<double>(workCount) - HoldSeconds * workRate;
        while (!held.empty() && held.front().start + linePeriod < holdUntil)
            emitHeld();
    }

    void emitHeld()
    {
        FaxEvent e;
        e.kind = FaxEvent::Kind::Line;
        e.sampleIndex = inputIndex(held.front().start);
        e.lineNumber = linesEmitted++;
        e.phasePixels = phasePixels;
        e.pixels = std::move(held.front().pixels);
        held.pop_front();
        emit(std::move(e));
    }

    // Lines starting before `until` (working time) are kept; a picture with lines is done.
    void endPicture(FaxEndReason reason, double until)
    {
        if (stage == Stage::Receiving && !lateStart) {
            while (!held.empty() && held.front().start + 0.5 * linePeriod < until)
                emitHeld();
        }
        held.clear();
        const bool hadPicture = stage == Stage::Receiving || stage == Stage::Phasing;
        if (hadPicture) {
            FaxEvent e;
            e.kind = FaxEvent::Kind::PictureDone;
            e.sampleIndex = inputIndex(until);
            e.lineNumber = linesEmitted;
            e.endReason = reason;
            emit(e);
            pictureDoneOnce = true;
        }
        stage = Stage::Waiting;
        lateStart = false;
        startRun = 0;
        stopRun = 0;
        linesMade = 0;
        linesEmitted = 0;
        carrierLostAt = -1;
    }

    void finish()
    {
        if (stage == Stage::Receiving && lateStart && linesMade == 0) {
            // Too short to settle: give what there is at the nominal phase.
            lateStart = false;
        }
        if (stage == Stage::Receiving) {
            while (lineStart + linePeriod <= static_cast<double>(workCount) + 1) {
                held.push_back({lineStart, makeLine(lineStart, linePeriod)});
                lineStart += linePeriod;
            }
        }
        if (stage == Stage::Receiving || stage == Stage::Phasing)
            endPicture(FaxEndReason::EndOfInput, static_cast<double>(workCount) + 1);
    }

    FaxState state() const
    {
        switch (stage) {
        case Stage::Phasing:
            return FaxState::Phasing;
        case Stage::Receiving:
            return FaxState::Receiving;
        case Stage::StartTone:
            return FaxState::WaitingForStart;
        case Stage::Waiting:
            break;
        }
        if (!carrier && workCount > 2 * blockLen)
            return FaxState::NoSignal;
        return pictureDoneOnce ? FaxState::Stopped : FaxState::WaitingForStart;
    }
};

FaxDecoder::FaxDecoder(const FaxDecoderSettings &settings) : m_impl(std::make_unique<Impl>(settings)) {}
FaxDecoder::~FaxDecoder() = default;

void FaxDecoder::setEventHandler(std::function<void(const FaxEvent &)> handler)
{
    m_impl->handler = std::move(handler);
}

std::vector<FaxEvent> FaxDecoder::takeEvents()
{
    std::vector<FaxEvent> out;
    out.swap(m_impl->queue);
    return out;
}

void FaxDecoder::process(const float *samples, std::size_t count)
{
    if (samples && count > 0)
        m_impl->process(samples, count);
}

void FaxDecoder::finish() { m_impl->finish(); }

void FaxDecoder::startNow()
{
    Impl &d = *m_impl;
    if (d.stage == Impl::Stage::Receiving)
        return;
    d.beginLateStart(d.workCount);
}

void FaxDecoder::stop()
{
    m_impl->endPicture(FaxEndReason::Aborted, static_cast<double>(m_impl->workCount));
}

void FaxDecoder::reset()
{
    auto handler = std::move(m_impl->handler);
    FaxDecoderSettings s = m_impl->settings;
    m_impl = std::make_unique<Impl>(s);
    m_impl->handler = std::move(handler);
}

void FaxDecoder::setRpm(int rpm)
{
    m_impl->settings.rpm = rpm;
    m_impl->rpmNow = normalisedRpm(rpm);
    if (m_impl->stage == Impl::Stage::Receiving)
        m_impl->linePeriod = m_impl->nominalPeriod();
}

void FaxDecoder::setIoc(int ioc)
{
    m_impl->settings.ioc = ioc;
    m_impl->iocNow = normalisedIoc(ioc);
}

void FaxDecoder::setClockPpm(double ppm)
{
    Impl &d = *m_impl;
    const double old = d.clockPpm;
    d.settings.clockPpm = ppm;
    d.clockPpm = ppm;
    if (d.stage == Impl::Stage::Receiving) {
        d.linePeriod *= (1.0 + ppm * 1e-6) / (1.0 + old * 1e-6);
        d.slantPpmNow = (d.linePeriod / (d.workRate * 60.0 / d.rpmNow) - 1.0) * 1e6;
    }
}

const FaxDecoderSettings &FaxDecoder::settings() const { return m_impl->settings; }
FaxState FaxDecoder::state() const { return m_impl->state(); }
int FaxDecoder::rpm() const { return m_impl->rpmNow; }
int FaxDecoder::ioc() const { return m_impl->iocNow; }
int FaxDecoder::width() const { return m_impl->pixelWidth(); }
int FaxDecoder::lineCount() const { return m_impl->stage == Impl::Stage::Receiving ? m_impl->linesMade : 0; }
double FaxDecoder::offsetHz() const { return m_impl->offset; }
double FaxDecoder::slantPpm() const { return m_impl->slantPpmNow; }
double FaxDecoder::levelDbfs() const { return m_impl->levelDb; }
double FaxDecoder::peakLevel() const { return m_impl->peak; }
bool FaxDecoder::carrierPresent() const { return m_impl->carrier; }
std::int64_t FaxDecoder::samplesProcessed() const { return m_impl->inputCount; }
int FaxDecoder::widthForIoc(int ioc) { return static_cast<int>(std::lround(normalisedIoc(ioc) * M_PI)); }

} // namespace orvane
