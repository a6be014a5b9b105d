// The chain: mix the fax carrier (1900 Hz) to zero, low-pass and decimate to a working rate of
// 8-16 kHz with a filter designed for the input rate (and a narrower second branch for weak
// signals), FM discriminator on the analytic signal, then tone detectors, phasing lock and line
// assembly. Line timing is kept in fractional working-rate samples; a pixel is the angle of the
// lag-one products summed over its exact interval, so no line is ever rounded to whole
// samples; lines then pass the noise-adaptive picture filter (FaxLineFilter).
#include "FaxDecoder.h"

#include "FaxDsp.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <deque>
#include <iterator>

namespace orvane {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr double CenterHz = 1900.0;
constexpr double BlackHz = 1500.0;
constexpr double DeviationHz = 800.0; // black to white
constexpr double BlockSeconds = 0.1;  // tone, level and carrier measurements
constexpr int StartToneBlocks = 10;   // 1 s of start tone before it counts
constexpr int StopToneBlocks = 10;
constexpr double HoldSeconds = 2.0;   // lines wait this long, so a stop tone is not drawn
constexpr double PhasingAnalyseSeconds = 8.0;
constexpr double PhasingMaxSeconds = 60.0;
constexpr double TrackPpm = 15.0;     // how far the picture may move the measured slant
constexpr double PathMargin = 0.05;   // correlation by which the other path must win
constexpr double BeatDistrust = 64.0; // a pixel's weight over 1 + this x its beat (relative envelope variance)
// The second path's delay against the phasing's estimate, which understates it: the candidates.
constexpr double DelayFactors[] = {0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8};
constexpr int LateStartLines = 120;   // lines buffered to find slant and phase without phasing

enum class PhasingLook {
    Phasing,
    Picture,
    Unclear,
};

// What the decoder works with: a setting outside is brought to the nearest end, so that none
// can make a line period of zero (a loop that never ends) or a line of a billion pixels.
constexpr int MinRpm = 30;
constexpr int MaxRpm = 480;
constexpr int MinIoc = 100;
constexpr int MaxIoc = 1200;
constexpr int MaxWidth = 8192;
constexpr double MaxClockPpm = 10000.0; // 1 %, far beyond any sound card

int normalisedRpm(int rpm) { return rpm > 0 ? std::clamp(rpm, MinRpm, MaxRpm) : 120; }
int normalisedIoc(int ioc) { return ioc > 0 ? std::clamp(ioc, MinIoc, MaxIoc) : 576; }
double boundedPpm(double ppm) { return std::isfinite(ppm) ? std::clamp(ppm, -MaxClockPpm, MaxClockPpm) : 0.0; }

struct LineFit {
    double a = 0; // pulse start of block 0, samples from the phasing origin
    double b = 0; // extra samples per line
    double d = 0; // under two-path fading: the second path's delay, samples (0: one path)
    int used = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Under two-path fading a pulse comes with one path or the other, whichever is stronger: the
// pulses sit on two parallel lines a path delay apart, and one line through them all tilts
// with the order in which the paths took turns. When the residuals split into two clear
// groups, the fit is p_j = a + b j + d s_j with s_j saying which group; `a` is the earlier path.
void fitTwoPaths(const std::vector<std::pair<double, double>> &pts, double limit, LineFit &f)
{
    std::vector<double> r;
    for (const auto &[x, y] : pts) {
        const double e = y - f.a - f.b * x;
        if (std::abs(e) <= limit)
            r.push_back(e);
    }
    std::sort(r.begin(), r.end());
    const std::size_t n = r.size();
    std::vector<double> prefix(n + 1, 0.0), prefixSq(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + r[i];
        prefixSq[i + 1] = prefixSq[i] + r[i] * r[i];
    }
    const auto spread = [&](std::size_t from, std::size_t to) {
        const double m = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
        return prefixSq[to] - prefixSq[from] - static_cast<double>(to - from) * m * m;
    };
    double bestSpread = -1;
    std::size_t split = 0;
    for (std::size_t k = std::max<std::size_t>(2, n / 5); k + std::max<std::size_t>(2, n / 5) <= n; ++k) {
        const double within = spread(0, k) + spread(k, n);
        if (bestSpread < 0 || within < bestSpread) {
            bestSpread = within;
            split = k;
        }
    }
    if (split == 0)
        return;
    const double low = prefix[split] / static_cast<double>(split);
    const double high = (prefix[n] - prefix[split]) / static_cast<double>(n - split);
    const double sd = std::sqrt(bestSpread / static_cast<double>(n - 2));
    // Two halves of one Gaussian group stand 2.7 spreads apart; two groups further.
    if (high - low < std::max(1.0, 3.2 * sd))
        return;
    // Least squares on [1, j, s_j], the groups reassigned to the nearer line each round.
    double a = f.a + low, b = f.b, d = high - low;
    for (int round = 0; round < 4; ++round) {
        double m[3][4] = {};
        for (const auto &[x, y] : pts) {
            const double e = y - a - b * x;
            if (e < -limit || e > d + limit)
                continue;
            const double sIndicator = std::abs(e - d) < std::abs(e) ? 1.0 : 0.0;
            const double v[3] = {1.0, x, sIndicator};
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j)
                    m[i][j] += v[i] * v[j];
                m[i][3] += v[i] * y;
            }
        }
        // Gauss-Jordan on the 3 x 3 normal equations.
        for (int c = 0; c < 3; ++c) {
            int pivot = c;
            for (int i = c + 1; i < 3; ++i)
                if (std::abs(m[i][c]) > std::abs(m[pivot][c]))
                    pivot = i;
            if (std::abs(m[pivot][c]) < 1e-9)
                return;
            for (int j = 0; j < 4; ++j)
                std::swap(m[c][j], m[pivot][j]);
            for (int i = 0; i < 3; ++i)
                if (i != c) {
                    const double k = m[i][c] / m[c][c];
                    for (int j = c; j < 4; ++j)
                        m[i][j] -= k * m[c][j];
                }
        }
        a = m[0][3] / m[0][0];
        b = m[1][3] / m[1][1];
        d = m[2][3] / m[2][2];
        if (d < 0) {
            a += d;
            d = -d;
        }
    }
    f.a = a;
    f.b = b;
    f.d = d;
}

// p_j = a + b j: a robust first guess (median step, median intercept) says which points are
// pulses at all, then least squares over those.
LineFit fitLine(const std::vector<std::pair<double, double>> &pts)
{
    LineFit f;
    if (pts.empty())
        return f;
    std::vector<double> steps;
    for (std::size_t i = 1; i < pts.size(); ++i)
        if (pts[i].first > pts[i - 1].first)
            steps.push_back((pts[i].second - pts[i - 1].second) / (pts[i].first - pts[i - 1].first));
    double b = median(steps);
    std::vector<double> icepts;
    for (const auto &[x, y] : pts)
        icepts.push_back(y - b * x);
    double a = median(icepts);
    std::vector<double> dev;
    for (const auto &[x, y] : pts)
        dev.push_back(std::abs(y - a - b * x));
    const double limit = std::max(4.0 * median(dev), 0.5);
    double sx = 0, sy = 0, sxx = 0, sxy = 0, n = 0;
    for (const auto &[x, y] : pts) {
        if (std::abs(y - a - b * x) > limit)
            continue;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        n += 1;
    }
    const double den = n * sxx - sx * sx;
    if (n >= 3 && den > 0) {
        b = (n * sxy - sx * sy) / den;
        a = (sy - b * sx) / n;
    }
    f.a = a;
    f.b = b;
    f.used = static_cast<int>(n);
    if (n >= 12)
        fitTwoPaths(pts, limit, f);
    return f;
}

// Keeps the picture straight by the vertical lines in it (frame, meridians). The column profile
// of each chunk of lines is compared with a reference (the first chunk, then a running mean of
// the chunks moved back onto it), which gives the chunk's position. The positions the picture
// would have had without corrections lie on a line whose slope is what the phasing's clock
// left over; its least-squares slope over all chunks so far, drawn towards zero as far as the
// phasing was sure of itself, becomes the line period's correction, and the picture is moved
// back onto the line, so it stays where it began. One chunk's content moves its profile a
// little; over many chunks that averages out, so a clean picture does not wander. The
// correction is bounded: slanted content must not bend the picture far.
class SlantTracker {
public:
    static constexpr int ChunkLines = 32;

    struct Correction {
        double periodPixels = 0; // add to the line period, pixels per line
        double shiftPixels = 0;  // move the next line's start, pixels
    };

    // boundPixelsPerLine: the largest correction; priorPixelsPerLine: how far off the phasing's
    // period may be (one standard deviation).
    void reset(int width, double boundPixelsPerLine, double priorPixelsPerLine)
    {
        m_width = width;
        m_bound = boundPixelsPerLine;
        m_prior = std::max(priorPixelsPerLine, 1e-9);
        m_profile.assign(static_cast<std::size_t>(width), 0.0);
        m_reference.clear();
        m_lines = 0;
        m_unlike = 0;
        m_rate = 0;
        m_applied = 0;
        m_base = 0;
        m_points.clear();
    }

    Correction addLine(const std::vector<std::uint8_t> &row)
    {
        if (static_cast<int>(row.size()) != m_width)
            reset(static_cast<int>(row.size()), m_bound * row.size() / std::max(1, m_width), m_prior);
        if (m_width <= 0)
            return {};
        ++m_lines;
        m_applied += m_rate;
        for (int i = 0; i < m_width; ++i)
            m_profile[static_cast<std::size_t>(i)] += row[static_cast<std::size_t>(i)];
        if (m_lines % ChunkLines != 0)
            return {};
        const std::vector<double> p = narrowFeatures();
        std::fill(m_profile.begin(), m_profile.end(), 0.0);
        double norm = 0;
        for (double v : p)
            norm += v * v;
        if (norm <= 1e-6)
            return {};
        // The chunk's middle line, and the correction in force there.
        const double t = m_lines - 0.5 * ChunkLines;
        const double appliedThen = m_applied - m_rate * 0.5 * ChunkLines;
        if (m_reference.empty()) {
            startReference(p, norm, t, appliedThen);
            return {};
        }
        double error = 0;
        double quality = 0;
        if (!measure(p, norm, error, quality)) {
            // Unlike the reference: a chunk of other content (a title, a legend) says nothing.
            // Only when the picture stays unlike it does the reference start again. Before any
            // chunk has matched, a noisy picture's reference is noise too: the chunks are
            // averaged into it (they cannot have drifted far yet) until they match.
            if (++m_unlike >= 3 && quality < 0.15) {
                startReference(p, norm, t, appliedThen);
            } else if (m_points.empty() && m_averaged < 8) {
                ++m_averaged;
                for (int i = 0; i < m_width; ++i)
                    m_reference[static_cast<std::size_t>(i)] += (p[static_cast<std::size_t>(i)] - m_reference[static_cast<std::size_t>(i)]) / m_averaged;
                m_refNorm = 0;
                for (double v : m_reference)
                    m_refNorm += v * v;
            }
            return {};
        }
        m_unlike = 0;
        // The reference keeps the lines every chunk shares: a running mean of the chunks, each
        // moved back by its position first, so that the reference stays where it began.
        for (int i = 0; i < m_width; ++i) {
            const double x = i + error + m_width;
            const auto k = static_cast<int>(std::floor(x));
            const double f = x - k;
            const double moved = (1 - f) * p[static_cast<std::size_t>(k % m_width)] + f * p[static_cast<std::size_t>((k + 1) % m_width)];
            m_reference[static_cast<std::size_t>(i)] += 0.25 * (moved - m_reference[static_cast<std::size_t>(i)]);
        }
        m_refNorm = 0;
        for (double v : m_reference)
            m_refNorm += v * v;
        // Where the chunk would be without corrections since the reference began.
        // A chunk that matches weakly (noise, a fade) counts for less.
        m_points.push_back({t - m_t0, error + appliedThen - m_appliedAtT0, quality * quality});
        // Slope through the origin, weighted least squares, with the phasing's own
        // uncertainty as a prior on how far it may stand from the rate in force when the
        // reference began; the chunks' scatter about the line says how much a clear chunk is
        // worth.
        double sxx = 0, sxy = 0, sw = 0;
        for (const Point &q : m_points) {
            sxx += q.weight * q.x * q.x;
            sxy += q.weight * q.x * (q.y - m_base * q.x);
            sw += q.weight;
        }
        double scatter = 0.1 * 0.1;
        if (m_points.size() >= 4) {
            const double slope = sxy / sxx;
            double r2 = 0;
            for (const Point &q : m_points)
                r2 += q.weight * (q.y - (m_base + slope) * q.x) * (q.y - (m_base + slope) * q.x);
            scatter = std::max(scatter, r2 / sw * static_cast<double>(m_points.size()) / static_cast<double>(m_points.size() - 1));
        }
        const double rate = std::clamp(m_base + sxy / (sxx + scatter / (m_prior * m_prior)), -m_bound, m_bound);
        Correction c;
        c.periodPixels = rate - m_rate;
        m_rate = rate;
        // Back onto the line, once it is a tenth of a pixel off: a sharp chart shows smaller
        // moves than that, and one chunk's content moves its position by as much.
        const double target = m_appliedAtT0 + rate * (m_lines - m_t0);
        const double off = target - m_applied;
        c.shiftPixels = std::abs(off) > 0.1 ? off : 0.0;
        m_applied += c.shiftPixels;
        return c;
    }

private:
    // Only narrow features: the profile less its mean over +-8 pixels. The chart's broad
    // content (isobars, text) changes from chunk to chunk; its vertical lines do not.
    std::vector<double> narrowFeatures() const
    {
        constexpr int Half = 8;
        std::vector<double> p(static_cast<std::size_t>(m_width));
        double window = 0;
        for (int k = -Half; k <= Half; ++k)
            window += m_profile[static_cast<std::size_t>((k + m_width) % m_width)];
        for (int i = 0; i < m_width; ++i) {
            p[static_cast<std::size_t>(i)] = m_profile[static_cast<std::size_t>(i)] - window / (2 * Half + 1);
            window += m_profile[static_cast<std::size_t>((i + Half + 1) % m_width)]
                      - m_profile[static_cast<std::size_t>((i - Half + m_width) % m_width)];
        }
        return p;
    }

    void startReference(const std::vector<double> &p, double norm, double t, double appliedThen)
    {
        m_reference = p;
        m_refNorm = norm;
        m_unlike = 0;
        m_averaged = 1;
        m_points.clear();
        m_t0 = t;
        m_appliedAtT0 = appliedThen;
        m_base = m_rate;
    }

    // The chunk's position against the reference, pixels (positive: to the right); false when
    // the two do not share lines.
    bool measure(const std::vector<double> &p, double norm, double &error, double &quality) const
    {
        constexpr int MaxLag = 16;
        double best = -2, corr[2 * MaxLag + 1];
        int bestAt = 0;
        for (int lag = -MaxLag; lag <= MaxLag; ++lag) {
            double sum = 0;
            for (int i = 0; i < m_width; ++i)
                sum += m_reference[static_cast<std::size_t>(i)] * p[static_cast<std::size_t>((i + lag + m_width) % m_width)];
            corr[lag + MaxLag] = sum / std::sqrt(norm * m_refNorm);
            if (corr[lag + MaxLag] > best) {
                best = corr[lag + MaxLag];
                bestAt = lag;
            }
        }
        // The peak must stand out from the correlation a few pixels away: the chunk and the
        // reference share their vertical lines, not just some broad content.
        double side = -2;
        for (int lag = -MaxLag; lag <= MaxLag; ++lag)
            if (std::abs(lag - bestAt) >= 3)
                side = std::max(side, corr[lag + MaxLag]);
        quality = best;
        if (best < 0.25 || best < 1.5 * side || std::abs(bestAt) == MaxLag)
            return false;
        error = bestAt;
        const double y0 = corr[bestAt + MaxLag - 1], y1 = corr[bestAt + MaxLag], y2 = corr[bestAt + MaxLag + 1];
        if (y0 - 2 * y1 + y2 < 0)
            error += 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
        return true;
    }

    int m_width = 0;
    double m_bound = 0;
    double m_prior = 1e-3;
    std::vector<double> m_profile;
    std::vector<double> m_reference;
    double m_refNorm = 1;
    long m_lines = 0;
    int m_unlike = 0;         // chunks in a row unlike the reference
    double m_rate = 0;        // the period's correction in force, pixels per line
    double m_base = 0;        // ... when the reference began
    double m_applied = 0;     // all corrections so far as a position, pixels
    double m_t0 = 0;          // the reference's middle line
    double m_appliedAtT0 = 0;
    struct Point {
        double x;      // lines since t0
        double y;      // position without corrections, pixels
        double weight; // how clearly the chunk matched
    };
    std::vector<Point> m_points;
    int m_averaged = 1; // chunks in the reference before any matched
};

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
    std::vector<float> demodScratch, reScratch, imScratch, narrowReScratch, narrowImScratch;

    // Demodulated frequency (Hz) kept from `base` on, and its running integral.
    std::vector<float> freq;
    std::vector<double> integral; // integral[i] = sum of freq[0..i)
    // Running sums of the lag-one products z[n] conj(z[n-1]) of the wide and the narrow branch:
    // the angle of such a sum over an interval is its mean frequency weighted by the signal's
    // power, so clicks and fades (weak samples) hardly count, and noise averages out before
    // the angle is taken instead of after.
    std::vector<std::complex<double>> wideSum;   // sum of products [0..i)
    std::vector<std::complex<double>> narrowSum;
    std::vector<float> envelope; // |z|^2 of the wide branch
    std::complex<double> prevWide, prevNarrow;
    // Noise power of the wide branch (moment estimate per block, then smoothed).
    double noisePower = -1;
    double blockM2 = 0, blockM4 = 0;
    int noiseFill = 0;
    FaxLineFilter lineFilter;
    FaxRawLine lastRaw;     // the line above the next one emitted
    bool haveLastRaw = false;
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
    std::complex<double> startTonePeriod = 0;
    int startToneCount = 0;
    int startToneIoc = 576;
    bool startToneAudio = false;
    std::int64_t startToneBegin = 0;
    int stopRun = 0, stopMiss = 0;
    std::int64_t stopBegin = 0;
    std::int64_t carrierLostAt = -1;
    std::int64_t carrierSince = -1;
    std::int64_t lastPictureEnd = -1;
    std::int64_t pictureBegin = 0; // working index where the start tone was heard (time limit)

    // Phasing.
    std::int64_t phasingOrigin = 0;
    bool phasingLocked = false;
    bool polarityWhitePulse = true;
    std::vector<std::pair<double, double>> pulses; // (line index, pulse start in samples)
    LineFit fit;
    int nextPhasingLine = 0;
    int unclearLines = 0;
    std::vector<double> unclearPowers; // signal power of each line of the run of unclear lines
    double phasingPower = 0;           // of the phasing lines, a running mean

    // Receiving.
    double linePeriod = 4000.0; // working samples
    double lineStart = 0;       // working index (fractional) of the next line to make
    int linesMade = 0;
    bool lateStart = false;     // no phasing: slant and phase from the picture
    double phasePixels = 0;
    double slantPpmNow = 0;
    double pathDelay = 0;       // the phasing's second path, working samples (0: none)
    bool onLatePath = false;    // the line being made follows the later path
    double pathDelayPhasing = 0;
    std::vector<double> delayScore; // evidence for each of DelayFactors x the phasing's delay
    struct HeldLine {
        double start;
        FaxRawLine raw;
    };
    std::deque<HeldLine> held;
    SlantTracker tracker;
    int linesEmitted = 0;

    int pixelWidth() const
    {
        return settings.width > 0 ? std::min(settings.width, MaxWidth) : FaxDecoder::widthForIoc(iocNow);
    }
    double nominalPeriod() const { return workRate * 60.0 / rpmNow * (1.0 + clockPpm * 1e-6); }
    std::int64_t inputIndex(double work) const
    {
        return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::llround(work * decim)) - front->delayInput());
    }

    void configure()
    {
        settings.sampleRate = std::isfinite(settings.sampleRate) ? std::clamp(settings.sampleRate, 8000.0, 96000.0) : 11025.0;
        settings.clockPpm = boundedPpm(settings.clockPpm);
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
        wideSum.assign(1, 0.0);
        narrowSum.assign(1, 0.0);
        envelope.clear();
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
    void pushFreq(float f, std::complex<double> z, std::complex<double> zn)
    {
        // Clicks of a weak signal swing far out of the fax band: keep them from ruining pixels.
        f = std::clamp(f, static_cast<float>(BlackHz - 250.0), static_cast<float>(BlackHz + DeviationHz + 250.0));
        freq.push_back(f);
        integral.push_back(integral.back() + f);
        wideSum.push_back(wideSum.back() + z * std::conj(prevWide));
        narrowSum.push_back(narrowSum.back() + zn * std::conj(prevNarrow));
        envelope.push_back(static_cast<float>(std::norm(z)));
        prevWide = z;
        prevNarrow = zn;
        ++workCount;
        // FM has a constant envelope: the second and fourth moments of |z| split its power
        // from the noise's. Blocks of 256 samples are short against a fade.
        const double p = std::norm(z);
        blockM2 += p;
        blockM4 += p * p;
        if (++noiseFill == 256) {
            const double m2 = blockM2 / noiseFill, m4 = blockM4 / noiseFill;
            const double signal = std::sqrt(std::max(0.0, 2 * m2 * m2 - m4));
            const double noise = std::max(0.0, m2 - signal);
            // A burst (a click, a fade's edge) may lift one block; it moves the mean little.
            if (noisePower < 0)
                noisePower = noise;
            else
                noisePower += (std::min(noise, 4 * noisePower + 1e-30) - noisePower) * 0.05;
            blockM2 = blockM4 = 0;
            noiseFill = 0;
        }
    }

    // Drops what no stage can still need.
    void trim()
    {
        std::int64_t keep = workCount - static_cast<std::int64_t>(3 * linePeriod + 4 * workRate);
        if (stage == Stage::Phasing)
            keep = std::min<std::int64_t>(keep, phasingOrigin);
        if (stage == Stage::Receiving)
            keep = std::min<std::int64_t>(keep, static_cast<std::int64_t>(lineStart) - 2);
        if (stage == Stage::Waiting && settings.autoStartSeconds > 0 && carrierSince >= 0) {
            // A picture begun without a start tone is received from where its carrier came.
            const auto window = static_cast<std::int64_t>((settings.autoStartSeconds + 2) * workRate);
            keep = std::min(keep, std::max(carrierSince, workCount - window));
        }
        const std::int64_t drop = keep - base;
        if (drop < static_cast<std::int64_t>(8 * workRate))
            return;
        freq.erase(freq.begin(), freq.begin() + drop);
        integral.erase(integral.begin(), integral.begin() + drop);
        wideSum.erase(wideSum.begin(), wideSum.begin() + drop);
        narrowSum.erase(narrowSum.begin(), narrowSum.begin() + drop);
        envelope.erase(envelope.begin(), envelope.begin() + drop);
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

    // Running product sum at working time t (fractional: linear between samples).
    static std::complex<double> sumAt(const std::vector<std::complex<double>> &sums, double t, std::int64_t base)
    {
        double x = t - static_cast<double>(base);
        x = std::clamp(x, 0.0, static_cast<double>(sums.size()) - 1.000001);
        const auto i = static_cast<std::size_t>(x);
        return sums[i] + (x - static_cast<double>(i)) * (sums[i + 1] - sums[i]);
    }

    // Mean |z|^2 of the wide branch over [t0, t1].
    double meanPower(double t0, double t1) const
    {
        const auto a = static_cast<std::int64_t>(std::max(0.0, std::ceil(t0 - static_cast<double>(base))));
        const auto b = std::min(static_cast<std::int64_t>(envelope.size()),
                                static_cast<std::int64_t>(std::floor(t1 - static_cast<double>(base))));
        double sum = 0;
        for (std::int64_t k = a; k < b; ++k)
            sum += envelope[static_cast<std::size_t>(k)];
        return b > a ? sum / static_cast<double>(b - a) : 0.0;
    }

    // The wide branch's product sum over [t0, t1], less the noise's own lag-one product.
    std::complex<double> productOver(double t0, double t1) const
    {
        return sumAt(wideSum, t1 + 0.5, base) - sumAt(wideSum, t0 + 0.5, base)
               - front->wideNoiseLag1() * std::max(0.0, noisePower) * (t1 - t0);
    }

    // Mean frequency over [t0, t1] weighted by signal power.
    double meanWeighted(double t0, double t1) const
    {
        // A product spans from the sample before to its own: it belongs half a sample earlier.
        const std::complex<double> p = sumAt(wideSum, t1 + 0.5, base) - sumAt(wideSum, t0 + 0.5, base);
        return p == 0.0 ? meanFreq(t0, t1) : CenterHz + std::arg(p) * workRate / (2 * Pi);
    }

    double greyOf(std::complex<double> product) const
    {
        const double hz = CenterHz + std::arg(product) * workRate / (2 * Pi);
        return (hz - BlackHz - offset) * (255.0 / DeviationHz);
    }

    // The raw line from working time t0 with the given period: each pixel the angle of the
    // product sum over its interval, less the pull of the noise's own lag-one product.
    FaxRawLine makeRawLine(double t0, double period) const
    {
        const int w = pixelWidth();
        FaxRawLine line;
        line.wide.resize(static_cast<std::size_t>(w));
        line.narrow.resize(static_cast<std::size_t>(w));
        const double step = period / w;
        const double noise = std::max(0.0, noisePower);
        const double wideBias = front->wideNoiseLag1() * noise * step;
        const double narrowBias = front->narrowNoiseLag1() * noise * step;
        auto prevW = sumAt(wideSum, t0 + 0.5, base);
        auto prevN = sumAt(narrowSum, t0 + 0.5, base);
        for (int i = 0; i < w; ++i) {
            const double t = t0 + 0.5 + (i + 1) * step;
            const auto nextW = sumAt(wideSum, t, base);
            const auto nextN = sumAt(narrowSum, t, base);
            line.wide[static_cast<std::size_t>(i)] = static_cast<float>(greyOf(nextW - prevW - wideBias));
            line.narrow[static_cast<std::size_t>(i)] = static_cast<float>(greyOf(nextN - prevN - narrowBias));
            prevW = nextW;
            prevN = nextN;
        }
        // Each pixel's signal to noise from the envelope round it (a few pixels either way): in
        // a fade it drops within a line, and the filter trusts such pixels less.
        line.weight.resize(static_cast<std::size_t>(w));
        constexpr int Half = 8;
        const auto first = static_cast<std::int64_t>(std::floor(t0)) - base - Half;
        const auto count = static_cast<std::int64_t>(std::ceil(period)) + 2 * Half + 2;
        std::vector<double> prefix(static_cast<std::size_t>(count) + 1, 0.0);
        for (std::int64_t k = 0; k < count; ++k) {
            const std::int64_t at = std::clamp<std::int64_t>(first + k, 0, static_cast<std::int64_t>(envelope.size()) - 1);
            prefix[static_cast<std::size_t>(k) + 1] = prefix[static_cast<std::size_t>(k)] + (envelope.empty() ? 0.0 : envelope[static_cast<std::size_t>(at)]);
        }
        const double floorNoise = std::max(noise, 1e-12);
        for (int i = 0; i < w; ++i) {
            const auto c = static_cast<std::int64_t>(std::floor(t0 + (i + 0.5) * step)) - base - first;
            const auto a = std::clamp<std::int64_t>(c - Half, 0, count);
            const auto b = std::clamp<std::int64_t>(c + Half + 1, 0, count);
            const double power = b > a ? (prefix[static_cast<std::size_t>(b)] - prefix[static_cast<std::size_t>(a)]) / static_cast<double>(b - a) : 0.0;
            line.weight[static_cast<std::size_t>(i)] = static_cast<float>(std::max(power - noise, 0.01 * floorNoise) / floorNoise);
        }
        return line;
    }

    // The line as 8-bit grey from the branch the noise calls for, unfiltered: for measuring
    // slant and phase from the picture.
    std::vector<std::uint8_t> plainLine(const FaxRawLine &raw) const
    {
        const bool narrow = FaxLineFilter::narrowShare(raw.noiseWide) >= 0.5;
        const std::vector<float> &v = narrow ? raw.narrow : raw.wide;
        std::vector<std::uint8_t> px(v.size());
        for (std::size_t i = 0; i < v.size(); ++i)
            px[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v[i], 0.0f, 255.0f)));
        return px;
    }

    // n plain lines from lineStart, each measured against the one before it.
    std::vector<std::vector<std::uint8_t>> plainLines(int n) const
    {
        std::vector<std::vector<std::uint8_t>> rows;
        FaxRawLine above;
        for (int k = 0; k < n; ++k) {
            FaxRawLine raw = makeRawLine(lineStart + k * linePeriod, linePeriod);
            FaxLineFilter::measureNoise(k > 0 ? &above : nullptr, raw);
            rows.push_back(plainLine(raw));
            above = std::move(raw);
        }
        return rows;
    }

    // Makes the line at `start` and holds it back until it is surely no stop tone.
    void holdLine(double start)
    {
        HeldLine h{start, makeRawLine(start, linePeriod)};
        if (pathDelay > 0) {
            // Two paths: the discriminator follows the stronger, so the picture jumps by the
            // delay when they change places. Which one leads shows in the envelope: the paths
            // beat wherever they carry different levels, that is where the picture differs from
            // itself one delay along, and whether that is one delay to the left or to the right
            // of the demodulated line says which path the line came from.
            // The line's noise (against the line above) says which branch to judge by.
            FaxLineFilter::measureNoise(!held.empty() ? &held.back().raw : haveLastRaw ? &lastRaw : nullptr, h.raw);
            const bool narrow = FaxLineFilter::narrowShare(h.raw.noiseWide) >= 0.5;
            const std::vector<float> &d = narrow ? h.raw.narrow : h.raw.wide;
            const std::vector<float> beat = beatOf(start);
            // The delay itself: the phasing's pulses understate it (each is a little of both
            // paths); the beat matches the line best at the true one.
            for (std::size_t k = 0; k < delayScore.size(); ++k) {
                const auto [e, l] = pathEvidence(beat, d, DelayFactors[k] * pathDelayPhasing);
                delayScore[k] += std::max(e, l);
            }
            pathDelay = DelayFactors[static_cast<std::size_t>(
                            std::max_element(delayScore.begin(), delayScore.end()) - delayScore.begin())]
                        * pathDelayPhasing;
            const auto [early, late] = pathEvidence(beat, d, pathDelay);
            if (onLatePath ? early > late + PathMargin : late > early + PathMargin)
                onLatePath = !onLatePath;
            if (onLatePath)
                h.raw = makeRawLine(start + pathDelay, linePeriod);
            // Where the paths beat, the pixel is neither path's grey: the picture filter trusts
            // it less and leans on its neighbours (bench_fax: +0.1..0.2 dB on the chart, up to
            // +1.7 dB on the wedge under fading with noise).
            const std::vector<float> lineBeat = onLatePath ? beatOf(start + pathDelay) : beat;
            for (std::size_t i = 0; i < h.raw.weight.size() && i < lineBeat.size(); ++i)
                h.raw.weight[i] = static_cast<float>(h.raw.weight[i] / (1.0 + BeatDistrust * lineBeat[i]));
            // Where the paths beat, the discriminator throws single pixels far off: a median of
            // three along the line takes them out and keeps edges.
            for (auto *v : {&h.raw.wide, &h.raw.narrow}) {
                std::vector<float> m(*v);
                for (std::size_t i = 1; i + 1 < v->size(); ++i) {
                    const float a = (*v)[i - 1], b = (*v)[i], c = (*v)[i + 1];
                    m[i] = std::max(std::min(a, b), std::min(std::max(a, b), c));
                }
                v->swap(m);
            }
        }
        FaxLineFilter::measureNoise(!held.empty() ? &held.back().raw : haveLastRaw ? &lastRaw : nullptr, h.raw);
        held.push_back(std::move(h));
    }

    // The envelope's beating over a line: the relative variance of |z|^2 round each pixel. Two
    // paths beat wherever they carry different levels; noise adds a constant.
    std::vector<float> beatOf(double start) const
    {
        const int w = pixelWidth();
        const double step = linePeriod / w;
        const int half = std::max(2, static_cast<int>(std::lround(0.25 * pathDelayPhasing)));
        std::vector<float> beat(static_cast<std::size_t>(w));
        for (int i = 0; i < w; ++i) {
            const auto c = static_cast<std::int64_t>(std::floor(start + (i + 0.5) * step)) - base;
            double sum = 0, sq = 0;
            int n = 0;
            for (std::int64_t k = std::max<std::int64_t>(0, c - half);
                 k <= c + half && k < static_cast<std::int64_t>(envelope.size()); ++k) {
                const double p = envelope[static_cast<std::size_t>(k)];
                sum += p;
                sq += p * p;
                ++n;
            }
            const double mean = n > 0 ? sum / n : 0;
            beat[static_cast<std::size_t>(i)] = mean > 0 ? static_cast<float>((sq / n - mean * mean) / (mean * mean)) : 0.0f;
        }
        return beat;
    }

    // How well the beat matches the line as the earlier path would give it and as the later one
    // would, for a delay: correlations (-1..1) of the beat with the line's difference from
    // itself one delay to the left, and one delay to the right.
    std::pair<double, double> pathEvidence(const std::vector<float> &beat, const std::vector<float> &d, double delay) const
    {
        const int w = static_cast<int>(d.size());
        const double shift = delay * w / linePeriod; // pixels
        std::vector<float> left(d.size()), right(d.size());
        const auto at = [&](double x) {
            x = std::clamp(x, 0.0, w - 1.000001);
            const auto i = static_cast<std::size_t>(x);
            return d[i] + static_cast<float>(x - static_cast<double>(i)) * (d[i + 1] - d[i]);
        };
        for (int i = 0; i < w; ++i) {
            left[static_cast<std::size_t>(i)] = std::abs(d[static_cast<std::size_t>(i)] - at(i - shift));
            right[static_cast<std::size_t>(i)] = std::abs(at(i + shift) - d[static_cast<std::size_t>(i)]);
        }
        return {correlation(beat, left), correlation(beat, right)};
    }

    static double correlation(const std::vector<float> &a, const std::vector<float> &b)
    {
        const double n = static_cast<double>(a.size());
        double ma = 0, mb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ma += a[i];
            mb += b[i];
        }
        ma /= n;
        mb /= n;
        double ab = 0, aa = 0, bb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ab += (a[i] - ma) * (b[i] - mb);
            aa += (a[i] - ma) * (a[i] - ma);
            bb += (b[i] - mb) * (b[i] - mb);
        }
        return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
    }

    // Correlation of two lines, their means removed.
    static double similarity(const std::vector<float> &a, const std::vector<float> &b)
    {
        double ma = 0, mb = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            ma += a[i];
            mb += b[i];
        }
        ma /= static_cast<double>(a.size());
        mb /= static_cast<double>(b.size());
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            sum += (a[i] - ma) * (b[i] - mb);
        return sum;
    }

    void newPictureLines()
    {
        held.clear();
        haveLastRaw = false;
    }

    // --- input ---------------------------------------------------------------------------
    void process(const float *in, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const float x = std::isfinite(in[i]) ? in[i] : 0.0f;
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
            for (auto *v : {&demodScratch, &reScratch, &imScratch, &narrowReScratch, &narrowImScratch})
                v->resize(room);
            const std::size_t made = front->process(in + done, chunk,
                                                    {demodScratch.data(), reScratch.data(), imScratch.data(),
                                                     narrowReScratch.data(), narrowImScratch.data()});
            for (std::size_t k = 0; k < made; ++k) {
                tones.add(demodScratch[k], reScratch[k], imScratch[k]);
                onWorkSample(demodScratch[k], {reScratch[k], imScratch[k]}, {narrowReScratch[k], narrowImScratch[k]});
            }
            done += chunk;
        }
    }

    void onWorkSample(float f, std::complex<double> z, std::complex<double> zn)
    {
        pushFreq(f, z, zn);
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
        // Digital silence discriminates to the centre frequency: it is no carrier.
        const double inBand = r.power > 1e-9 ? blockInBand / blockLen : 0.0;
        carrierScore = 0.7 * carrierScore + 0.3 * inBand;
        const bool wasCarrier = carrier;
        // White noise through the front filter scores about 0.5, a fax signal at SNR 0 dB 0.6.
        carrier = carrierScore > (carrier ? 0.55 : 0.58);
        const std::int64_t blockStart = workCount - blockLen;
        if (wasCarrier && !carrier)
            carrierLostAt = blockStart;
        if (carrier)
            carrierLostAt = -1;
        if (!carrier)
            carrierSince = -1;
        else if (carrierSince < 0)
            carrierSince = blockStart;

        // Start tone: 300 Hz (IOC 576) or 675 Hz (IOC 288), alternation or plain audio tone.
        int hitIoc = 0;
        bool hitAudio = false;
        if (r.fm[0] > 0.15 || r.audio[0] > 0.3) {
            hitIoc = 576;
            hitAudio = r.audio[0] > 0.3 && r.fm[0] <= 0.15;
        } else if (r.fm[1] > 0.15 || r.audio[1] > 0.3) {
            hitIoc = 288;
            hitAudio = r.audio[1] > 0.3 && r.fm[1] <= 0.15;
        }
        const bool stopHit = r.fm[2] > 0.15 || r.audio[2] > 0.3;

        if (stage == Stage::Waiting || stage == Stage::StartTone)
            trackStartTone(hitIoc, hitAudio, r, blockStart);
        if (stage == Stage::Receiving || stage == Stage::Phasing)
            trackStopTone(stopHit, blockStart);
        if (stage == Stage::Receiving && hitIoc != 0 && !lateStart && linesMade > 20) {
            // A new start tone without a stop: the next fax begins.
            trackStartTone(hitIoc, hitAudio, r, blockStart);
        }
        checkLimits(blockStart);
        if (stage == Stage::Waiting && settings.autoStartSeconds > 0 && startRun == 0 && carrierSince >= 0
            && static_cast<double>(workCount - carrierSince) >= settings.autoStartSeconds * workRate
            && (lastPictureEnd < 0 || static_cast<double>(workCount - lastPictureEnd) > 30.0 * workRate)) {
            pictureBegin = std::max(carrierSince, base);
            beginPhasing(pictureBegin);
        }
        trim();
    }

    void trackStartTone(int hitIoc, bool hitAudio, const ToneBank::Result &r, std::int64_t blockStart)
    {
        const int tone = hitIoc == 288 ? 1 : 0;
        if (hitIoc) {
            if (startRun == 0 || hitIoc != startToneIoc) {
                startToneBegin = startRun == 0 ? blockStart : startToneBegin;
                startTonePeriod = 0;
                startToneCount = 0;
            }
            ++startRun;
            startMiss = 0;
            startToneIoc = hitIoc;
            startToneAudio = hitAudio;
            if (!hitAudio) {
                startTonePeriod += r.periodProduct[tone];
                ++startToneCount;
            }
            if (startRun == StartToneBlocks) {
                if (stage == Stage::Receiving)
                    endPicture(FaxEndReason::StopTone, static_cast<double>(startToneBegin));
                stage = Stage::StartTone;
                if (settings.iocFromStartTone)
                    iocNow = startToneIoc;
                if (startToneCount > 3)
                    offset = std::clamp(tones.offsetHz(tone, startTonePeriod), -150.0, 150.0);
                pictureBegin = startToneBegin;
                FaxEvent e;
                e.kind = FaxEvent::Kind::StartTone;
                e.sampleIndex = inputIndex(static_cast<double>(startToneBegin));
                emit(e);
            } else if (startRun > StartToneBlocks && !hitAudio && startToneCount > 3) {
                offset = std::clamp(tones.offsetHz(tone, startTonePeriod), -150.0, 150.0);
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
        unclearLines = 0;
        unclearPowers.clear();
        phasingPower = 0;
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
        // Refine both edges by area: over a short window round an edge the sum of the signal
        // says where it steps from one level to the other. Linear in the signal, so noise
        // averages out over the lines instead of pulling every line the same way.
        const auto sample = [&](std::int64_t k) {
            const std::int64_t i = std::clamp<std::int64_t>(k - base, 0, static_cast<std::int64_t>(freq.size()) - 1);
            const double d = (freq[static_cast<std::size_t>(i)] - mid) / 400.0;
            return std::clamp(whitePulse ? d : -d, -2.5, 2.5);
        };
        const auto meanOver = [&](double from, double to) {
            const auto a = static_cast<std::int64_t>(std::ceil(from));
            const auto b = static_cast<std::int64_t>(std::floor(to));
            double sum = 0;
            for (std::int64_t k = a; k < b; ++k)
                sum += sample(k);
            return b > a ? sum / static_cast<double>(b - a) : 0.0;
        };
        const auto edge = [&](double near, int half, double before, double after) {
            const auto a = static_cast<std::int64_t>(std::lround(near)) - half;
            const std::int64_t b = a + 2 * half;
            double sum = 0;
            for (std::int64_t k = a; k < b; ++k)
                sum += sample(k);
            const double e = (sum - static_cast<double>(b) * after + static_cast<double>(a) * before) / (before - after);
            return std::clamp(e - 0.5, static_cast<double>(a), static_cast<double>(b));
        };
        const double exactW = 0.05 * period;
        const int half = std::max(6, static_cast<int>(exactW / 12));
        double lead = std::floor(t0) + bestAt;
        double trail = lead + exactW;
        for (int pass = 0; pass < 3; ++pass) {
            const double hi = meanOver(lead + half, trail - half);
            const double lo = 0.5 * (meanOver(lead - 0.5 * exactW, lead - half) + meanOver(trail + half, trail + 0.5 * exactW));
            if (hi - lo < 0.5)
                break;
            lead = edge(lead, half, lo, hi);
            trail = edge(trail, half, hi, lo);
        }
        const double centre = 0.5 * (lead + trail);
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
        // Locked: take each further line. The picture starts at the first line that is plainly
        // no phasing line, or at the first of a run of lines that are neither (a dark picture);
        // a line or two lost in a fade is neither, and does not start it. Lines that are
        // neither just before a plain picture line are picture too (its first rows may be
        // anything) unless they came weak, as a fade leaves them.
        const double period = nominalPeriod() + fit.b;
        const double start = phasingOrigin + fit.a + nextPhasingLine * period;
        if (start + period + 2 > avail)
            return;
        const PhasingLook look = classifyPhasingLine(start, period);
        const double power = meanPower(start, start + period);
        if (look == PhasingLook::Phasing) {
            unclearLines = 0;
            unclearPowers.clear();
            phasingPower = phasingPower > 0 ? phasingPower + 0.2 * (power - phasingPower) : power;
            const auto [pos, q] = findPulse(start - 0.25 * period, period, polarityWhitePulse);
            if (q > 0.5) {
                double p = pos + start - 0.25 * period - phasingOrigin - nextPhasingLine * nominalPeriod();
                const double predicted = fit.a + fit.b * nextPhasingLine;
                while (p - predicted > 0.5 * period)
                    p -= period;
                while (predicted - p > 0.5 * period)
                    p += period;
                pulses.emplace_back(nextPhasingLine, p);
                fit = fitLine(pulses);
            }
        } else if (look == PhasingLook::Picture) {
            int before = 0;
            while (before < static_cast<int>(unclearPowers.size())
                   && unclearPowers[unclearPowers.size() - 1 - static_cast<std::size_t>(before)] >= 0.5 * phasingPower)
                ++before;
            beginPicture(start - before * period, period);
            return;
        } else {
            unclearPowers.push_back(power);
            if (++unclearLines >= 6) {
                const double first = start - (unclearLines - 1) * period;
                unclearLines = 0;
                unclearPowers.clear();
                beginPicture(first, period);
                return;
            }
        }
        ++nextPhasingLine;
        if (start - phasingOrigin > PhasingMaxSeconds * workRate)
            beginPicture(start + period, period);
    }

    // Forty segments of 2.5 %: the pulse (two segments) on the pulse side, all others on the
    // other. A phasing line has at most two segments wrong and none of the four at the pulse's
    // edges. A line with most segments wrong is picture, and so is a line of plain levels whose
    // pulse edges are plainly the other way: a chart's dark frame between white margins looks
    // much like phasing otherwise. Anything else (a line lost in a fade) is unclear.
    PhasingLook classifyPhasingLine(double start, double period) const
    {
        constexpr int Segments = 40;
        const double seg = period / Segments;
        const double mid = CenterHz + offset;
        int wrong = 0, edgeWrong = 0, edgePlainlyWrong = 0, plain = 0;
        for (int s = 0; s < Segments; ++s) {
            const double m = (meanWeighted(start + (s + 0.15) * seg, start + (s + 0.85) * seg) - mid) / (0.5 * DeviationHz);
            const bool wantWhite = (s < 2) == polarityWhitePulse;
            const double along = wantWhite ? m : -m; // +1 as in phasing, -1 the other level
            const bool edge = s < 3 || s == Segments - 1;
            if (std::abs(m) > 0.5)
                ++plain;
            if (along < 0) {
                ++wrong;
                edgeWrong += edge;
                edgePlainlyWrong += edge && along < -0.5;
            }
        }
        if (wrong >= 30)
            return PhasingLook::Picture;
        if (wrong <= 2 && edgeWrong == 0)
            return PhasingLook::Phasing;
        if (edgePlainlyWrong > 0 && plain >= Segments - 4)
            return PhasingLook::Picture;
        return PhasingLook::Unclear;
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
        // The first line may still hold the end of the start tone.
        for (int j = 1; j < lines; ++j) {
            const auto [pos, q] = findPulse(t0 + j * period, period, polarityWhitePulse);
            if (q > 0.5)
                pulses.emplace_back(j, pos);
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
        // Levels from the locked lines: the mistuning, when the start tone gave none. The
        // product sums over all pulses and all the rest, less the noise's pull, so that noise
        // does not draw both levels towards the carrier.
        std::complex<double> pulseSum = 0, restSum = 0;
        int used = 0;
        for (const auto &[j, pos] : pulses) {
            const double s = t0 + j * period + pos;
            if (s + period > static_cast<double>(workCount) - 2)
                break;
            pulseSum += productOver(s + 0.01 * period, s + 0.04 * period);
            restSum += productOver(s + 0.2 * period, s + 0.9 * period);
            ++used;
        }
        if (used > 0 && startToneCount <= 3 && pulseSum != 0.0 && restSum != 0.0) {
            const double midHz = CenterHz + 0.5 * (std::arg(pulseSum) + std::arg(restSum)) * workRate / (2 * Pi);
            offset = std::clamp(midHz - CenterHz, -150.0, 150.0);
        }
    }

    void beginPicture(double start, double period)
    {
        // A second path's delay counts when it moves the picture by a pixel or more.
        pathDelay = pathDelayPhasing = fit.d * pixelWidth() / period >= 1.0 ? fit.d : 0.0;
        onLatePath = false;
        delayScore.assign(std::size(DelayFactors), 0.0);
        stage = Stage::Receiving;
        lateStart = false;
        linePeriod = period;
        lineStart = start;
        linesMade = 0;
        linesEmitted = 0;
        newPictureLines();
        slantPpmNow = (period / (workRate * 60.0 / rpmNow) - 1.0) * 1e6;
        phasePixels = std::fmod(start - phasingOrigin, period) / period * pixelWidth();
        tracker.reset(pixelWidth(), TrackPpm * 1e-6 * pixelWidth(), trackPrior());
        FaxEvent e;
        e.kind = FaxEvent::Kind::PhasingLocked;
        e.sampleIndex = inputIndex(start);
        e.phasePixels = phasePixels;
        emit(e);
    }

    // --- late start ------------------------------------------------------------------------
    void beginLateStart(std::int64_t at)
    {
        pathDelay = 0;
        onLatePath = false;
        stage = Stage::Receiving;
        lateStart = true;
        linePeriod = nominalPeriod();
        lineStart = static_cast<double>(at);
        pictureBegin = at;
        linesMade = 0;
        linesEmitted = 0;
        newPictureLines();
        slantPpmNow = clockPpm;
        stopRun = 0;
    }

    // Drift in pixels per line between column profiles of chunks `gap` chunks apart, the
    // correlations of all such pairs summed: chunks with vertical lines (frame, meridians)
    // speak, blank ones and text hardly count.
    static double profileDrift(const std::vector<std::vector<double>> &profiles, int gap, int chunkLines, int maxLag)
    {
        const int w = static_cast<int>(profiles.front().size());
        std::vector<double> corr(static_cast<std::size_t>(2 * maxLag + 1), 0.0);
        bool any = false;
        std::vector<double> pair(corr.size());
        for (std::size_t c = 0; c + static_cast<std::size_t>(gap) < profiles.size(); ++c) {
            const auto &a = profiles[c];
            const auto &b = profiles[c + static_cast<std::size_t>(gap)];
            double na = 0, nb = 0;
            for (int i = 0; i < w; ++i) {
                na += a[static_cast<std::size_t>(i)] * a[static_cast<std::size_t>(i)];
                nb += b[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)];
            }
            if (na <= 0 || nb <= 0)
                continue;
            double peak = 0;
            for (int lag = -maxLag; lag <= maxLag; ++lag) {
                double sum = 0;
                for (int i = 0; i < w; ++i)
                    sum += a[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>((i + lag + w) % w)];
                pair[static_cast<std::size_t>(lag + maxLag)] = sum / std::sqrt(na * nb);
                peak = std::max(peak, pair[static_cast<std::size_t>(lag + maxLag)]);
            }
            // Chunks that do not look alike (a title over a map) say nothing about drift.
            if (peak < 0.5)
                continue;
            any = true;
            for (std::size_t i = 0; i < corr.size(); ++i)
                corr[i] += pair[i];
        }
        if (!any)
            return 0;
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
        return lag / (gap * chunkLines);
    }

    std::vector<std::vector<double>> chunkProfiles(int chunks, int chunkLines) const
    {
        const int w = pixelWidth();
        std::vector<std::vector<double>> profiles(static_cast<std::size_t>(chunks), std::vector<double>(static_cast<std::size_t>(w), 0.0));
        const std::vector<std::vector<std::uint8_t>> rows = plainLines(chunks * chunkLines);
        for (int k = 0; k < chunks * chunkLines; ++k) {
            const std::vector<std::uint8_t> &row = rows[static_cast<std::size_t>(k)];
            auto &p = profiles[static_cast<std::size_t>(k / chunkLines)];
            for (int i = 0; i < w; ++i)
                p[static_cast<std::size_t>(i)] += row[static_cast<std::size_t>(i)];
        }
        for (auto &p : profiles) {
            double mean = 0;
            for (double v : p)
                mean += v;
            mean /= w;
            for (double &v : p)
                v -= mean;
        }
        return profiles;
    }

    // With LateStartLines lines in store: the slant from the drift of vertical lines, first
    // between neighbouring chunks, then finer between chunks far apart; then the phase from
    // the quietest band of columns (a chart's margins meet there).
    void settleLateStart()
    {
        const int w = pixelWidth();
        const int n = LateStartLines;
        const int chunkLines = 20;
        const int chunks = n / chunkLines;
        const double nominal = workRate * 60.0 / rpmNow;
        for (int step = 0; step < 2; ++step) {
            const int gap = step == 0 ? 1 : chunks / 2;
            const double drift = profileDrift(chunkProfiles(chunks, chunkLines), gap, chunkLines, step == 0 ? w / 40 : 8);
            // A feature moving right from line to line: the lines are longer than assumed.
            const double extra = drift * linePeriod / w;
            if (std::abs(linePeriod + extra - nominal) < 0.003 * nominal)
                linePeriod += extra;
        }
        slantPpmNow = (linePeriod / nominal - 1.0) * 1e6;
        const std::vector<std::vector<std::uint8_t>> rows = plainLines(n);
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
        tracker.reset(pixelWidth(), TrackPpm * 1e-6 * pixelWidth(), trackPrior());
    }

    // How far the phasing's period may be off, pixels per line: the scatter of its pulses about
    // their line over the lines it spans, at least half a ppm; a picture begun without phasing
    // has only its own lines to go by.
    double trackPrior() const
    {
        const double floor = 0.5e-6 * pixelWidth();
        if (lateStart || pulses.size() < 3)
            return TrackPpm * 1e-6 * pixelWidth();
        double r2 = 0;
        for (const auto &[x, y] : pulses) {
            double e = y - fit.a - fit.b * x;
            if (fit.d > 0 && std::abs(e - fit.d) < std::abs(e))
                e -= fit.d;
            r2 += e * e;
        }
        const double n = static_cast<double>(pulses.size());
        const double span = pulses.back().first - pulses.front().first + 1;
        const double samplesPerLine = std::sqrt(r2 / n) * std::sqrt(12.0 / (n * span * span));
        return std::max(floor, samplesPerLine * pixelWidth() / linePeriod);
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
            holdLine(lineStart);
            lineStart += linePeriod;
            ++linesMade;
            const SlantTracker::Correction c = tracker.addLine(plainLine(held.back().raw));
            if (c.periodPixels != 0 || c.shiftPixels != 0) {
                linePeriod += c.periodPixels * linePeriod / pixelWidth();
                lineStart += c.shiftPixels * linePeriod / pixelWidth();
                slantPpmNow = (linePeriod / (workRate * 60.0 / rpmNow) - 1.0) * 1e6;
            }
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
        const FaxRawLine *above = haveLastRaw ? &lastRaw : nullptr;
        const FaxRawLine *below = held.size() > 1 ? &held[1].raw : nullptr;
        const auto [noiseWide, noiseNarrow] = FaxLineFilter::noiseAround(above, held.front().raw, below);
        lineFilter.filter(above, held.front().raw, below, noiseWide, noiseNarrow, e.pixels);
        lastRaw = std::move(held.front().raw);
        haveLastRaw = true;
        held.pop_front();
        emit(std::move(e));
    }

    // Lines starting before `until` (working time) are kept; a picture with lines is done.
    void endPicture(FaxEndReason reason, double until)
    {
        if (stage == Stage::Receiving && lateStart) {
            // Ended before the picture's own phase was found: give its lines as they come.
            lateStart = false;
            while (lineStart + linePeriod <= std::min(until, static_cast<double>(workCount))) {
                holdLine(lineStart);
                lineStart += linePeriod;
            }
        }
        if (stage == Stage::Receiving) {
            // Lines past the end (a stop tone) go first: no line below the last may be one.
            while (!held.empty() && held.back().start + 0.5 * linePeriod >= until)
                held.pop_back();
            while (!held.empty())
                emitHeld();
        }
        newPictureLines();
        const bool hadPicture = stage == Stage::Receiving || stage == Stage::Phasing;
        if (hadPicture) {
            FaxEvent e;
            e.kind = FaxEvent::Kind::PictureDone;
            e.sampleIndex = inputIndex(until);
            e.lineNumber = linesEmitted;
            e.endReason = reason;
            emit(e);
            pictureDoneOnce = true;
            lastPictureEnd = workCount;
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
                holdLine(lineStart);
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
    ppm = boundedPpm(ppm);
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
