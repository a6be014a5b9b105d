#include "FaxDsp.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
constexpr double Pi = 3.141592653589793;

double besselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}
} // namespace

std::vector<float> designLowPass(double rate, double cutoffHz, double transitionHz, double attenuationDb)
{
    const double dw = 2 * Pi * transitionHz / rate;
    int n = static_cast<int>(std::ceil((attenuationDb - 8.0) / (2.285 * dw))) + 1;
    n |= 1; // odd: a whole-sample delay
    const double beta = attenuationDb > 50
                            ? 0.1102 * (attenuationDb - 8.7)
                            : 0.5842 * std::pow(attenuationDb - 21, 0.4) + 0.07886 * (attenuationDb - 21);
    const double fc = cutoffHz / rate;
    const double m = (n - 1) / 2.0;
    std::vector<float> taps(static_cast<std::size_t>(n));
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double x = i - m;
        const double sinc = x == 0 ? 2 * fc : std::sin(2 * Pi * fc * x) / (Pi * x);
        const double r = x / m;
        const double w = besselI0(beta * std::sqrt(std::max(0.0, 1 - r * r))) / besselI0(beta);
        taps[static_cast<std::size_t>(i)] = static_cast<float>(sinc * w);
        sum += sinc * w;
    }
    for (float &t : taps)
        t = static_cast<float>(t / sum);
    return taps;
}

// A working rate of 5 to 10 kHz: the fax band and the wide filter's skirts fit with room, and
// everything after the front end runs at it whatever the input's rate.
// From 20 kHz up, a first real low-pass brings the input to 10-20 kHz: the complex band-pass
// after it then needs a tenth of the taps it would at 96 kHz.
int faxFirstStage(double rate)
{
    return std::max(1, static_cast<int>(rate / 10000.0));
}
int faxDecimation(double rate)
{
    const int first = faxFirstStage(rate);
    return first * std::max(1, static_cast<int>(rate / first / 5000.0));
}

// Pass +-1.6 kHz round the carrier (300..3500 Hz of audio, edges at -6 dB about 500 Hz further):
// the picture's sidebands for sharp line art on a good signal.
std::vector<float> faxWideLowPass(double rate)
{
    return designLowPass(rate, 1600.0, 1000.0, 55.0);
}

namespace {

// Two dot products of the same symmetric taps (odd count), each pair of samples the same tap
// apart from the middle added first; in eight separate sums, which let the compiler use vector
// instructions without reordering a single sum.
std::pair<float, float> dot2(const float *taps, const float *a, const float *b, std::size_t n)
{
    constexpr std::size_t Lanes = 8;
    const std::size_t half = n / 2;
    float sa[Lanes] = {}, sb[Lanes] = {};
    std::size_t t = 0;
    for (; t + Lanes <= half; t += Lanes)
        for (std::size_t l = 0; l < Lanes; ++l) {
            sa[l] += taps[t + l] * (a[t + l] + a[n - 1 - t - l]);
            sb[l] += taps[t + l] * (b[t + l] + b[n - 1 - t - l]);
        }
    float ra = taps[half] * a[half], rb = taps[half] * b[half];
    for (; t < half; ++t) {
        ra += taps[t] * (a[t] + a[n - 1 - t]);
        rb += taps[t] * (b[t] + b[n - 1 - t]);
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
        ra += sa[l];
        rb += sb[l];
    }
    return {ra, rb};
}

// One dot product of symmetric taps (odd count), folded as dot2.
float dot1(const float *taps, const float *a, std::size_t n)
{
    constexpr std::size_t Lanes = 8;
    const std::size_t half = n / 2;
    float sa[Lanes] = {};
    std::size_t t = 0;
    for (; t + Lanes <= half; t += Lanes)
        for (std::size_t l = 0; l < Lanes; ++l)
            sa[l] += taps[t + l] * (a[t + l] + a[n - 1 - t - l]);
    float ra = taps[half] * a[half];
    for (; t < half; ++t)
        ra += taps[t] * (a[t] + a[n - 1 - t]);
    for (std::size_t l = 0; l < Lanes; ++l)
        ra += sa[l];
    return ra;
}

// Autocorrelation of a filter's impulse response at `lag` taps.
double tapCorrelation(const std::vector<float> &h, std::size_t lag)
{
    double sum = 0;
    for (std::size_t k = 0; k + lag < h.size(); ++k)
        sum += double(h[k]) * h[k + lag];
    return sum;
}

} // namespace

FaxFrontEnd::FaxFrontEnd(double rate, int decim, double centerHz)
    : m_decim(decim)
    , m_center(centerHz)
{
    m_first = faxFirstStage(rate);
    if (decim % m_first != 0)
        m_first = 1;
    m_second = decim / m_first;
    const double firstRate = rate / m_first;
    if (m_first > 1) {
        // Pass the fax band and the wide filter's skirts (to 3.6 kHz); stop what would fold
        // into them (from 4 kHz below the first stage's output rate).
        const double stopHz = firstRate - 4000.0;
        m_firstTaps = designLowPass(rate, 0.5 * (3600.0 + stopHz), stopHz - 3600.0, 60.0);
    } else {
        m_firstTaps = {1.0f};
    }
    m_firstHist.assign(2 * m_firstTaps.size(), 0.0f);
    m_taps = faxWideLowPass(firstRate);
    const std::size_t len = m_taps.size();
    m_hist.assign(2 * len, 0.0f);
    // Baseband at sample n: sum_k h[k] x[n - k] e^{-jw(n - k)} = e^{-jwn} sum_k h[k] e^{jwk} x[n - k].
    // The window holds x[n - len + 1 .. n], so its i-th sample has k = len - 1 - i. With the
    // taps symmetric about the middle m, the pair i and len - 1 - i gives
    // e^{jwm} h[i] (cos(w(m - i)) (x_i + x_j) + j sin(w(m - i)) (x_i - x_j)): half the products.
    const double w = 2 * Pi * centerHz / firstRate;
    const std::size_t m = (len - 1) / 2;
    m_bandRe.resize(m);
    m_bandIm.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
        const double theta = w * static_cast<double>(m - i);
        m_bandRe[i] = static_cast<float>(m_taps[i] * std::cos(theta));
        m_bandIm[i] = static_cast<float>(m_taps[i] * std::sin(theta));
    }
    // The first working sample is made at the first stage's sample m_second - 1; the phasor
    // also carries the pairs' common e^{jwm}.
    m_rotRe = std::cos(-w * (m_second - 1) + w * static_cast<double>(m));
    m_rotIm = std::sin(-w * (m_second - 1) + w * static_cast<double>(m));
    m_stepRe = std::cos(-w * m_second);
    m_stepIm = std::sin(-w * m_second);
    const double workRate = rate / decim;
    m_hzPerRadian = workRate / (2 * Pi);
    m_levelRate = std::min(1.0, decim / (0.002 * rate)); // per working sample
    // Narrow: +-900 Hz, the tones and their nearer sidebands; half the noise of the wide
    // branch and far fewer clicks when the signal is weak (bench_fax).
    m_narrowTaps = designLowPass(workRate, 900.0, 600.0, 50.0);
    m_narrowI.assign(2 * m_narrowTaps.size(), 0.0f);
    m_narrowQ.assign(2 * m_narrowTaps.size(), 0.0f);
    const std::size_t narrowDelay = (m_narrowTaps.size() - 1) / 2;
    m_delayF.assign(narrowDelay, static_cast<float>(centerHz));
    m_delayI.assign(narrowDelay, 0.0f);
    m_delayQ.assign(narrowDelay, 0.0f);
    m_delay = static_cast<std::int64_t>((m_firstTaps.size() - 1) / 2)
              + static_cast<std::int64_t>((m_taps.size() - 1) / 2) * m_first - (decim - 1)
              + static_cast<std::int64_t>(narrowDelay) * decim;

    // Noise autocorrelation: both stages' impulse response at input-rate lags, then the
    // narrow filter over it.
    std::vector<float> both(m_firstTaps.size() + (len - 1) * static_cast<std::size_t>(m_first), 0.0f);
    for (std::size_t a = 0; a < m_firstTaps.size(); ++a)
        for (std::size_t b = 0; b < len; ++b)
            both[a + b * static_cast<std::size_t>(m_first)] += m_firstTaps[a] * m_taps[b];
    const double wide0 = tapCorrelation(both, 0);
    const auto wideAt = [&](long workLag) {
        return tapCorrelation(both, static_cast<std::size_t>(std::abs(workLag) * decim)) / wide0;
    };
    m_wideLag1 = wideAt(1);
    const long n = static_cast<long>(m_narrowTaps.size());
    std::vector<double> wideLags(static_cast<std::size_t>(2 * n + 1));
    for (long m = -n; m <= n; ++m)
        wideLags[static_cast<std::size_t>(m + n)] = wideAt(m);
    double sum = 0;
    for (long a = 0; a < n; ++a)
        for (long b = 0; b < n; ++b) {
            const long lag = 1 + a - b;
            if (std::abs(lag) <= n)
                sum += double(m_narrowTaps[static_cast<std::size_t>(a)]) * m_narrowTaps[static_cast<std::size_t>(b)]
                       * wideLags[static_cast<std::size_t>(lag + n)];
        }
    m_narrowLag1 = sum;
}

// Everything that holds the input's scale follows a change of gain.
void FaxFrontEnd::rescale(double factor)
{
    const auto f = static_cast<float>(factor);
    for (auto *v : {&m_firstHist, &m_hist, &m_narrowI, &m_narrowQ, &m_delayI, &m_delayQ})
        for (float &x : *v)
            x *= f;
    m_prevRe *= f;
    m_prevIm *= f;
}

std::size_t FaxFrontEnd::process(const float *in, std::size_t n, const FaxWorkSamples &out)
{
    const std::size_t len = m_taps.size();
    const std::size_t nlen = m_narrowTaps.size();
    const float *ntaps = m_narrowTaps.data();
    const std::size_t dlen = m_delayF.size();
    const std::size_t flen = m_firstTaps.size();
    std::size_t made = 0;
    std::size_t k = 0;
    while (k < n) {
        // The input up to the next working sample, with the level and gain of this one: no
        // sample depends on the one before but through the first stage's filter.
        const std::size_t take = std::min<std::size_t>(n - k, static_cast<std::size_t>(m_decim - m_inputPhase));
        if (m_level <= 0) {
            const float x0 = std::isfinite(in[k]) ? in[k] : 0.0f;
            m_level = std::abs(x0);
        }
        // A sample far above the level is blanked; the level, updated once a working sample,
        // rises a few per cent at most, so that one such sample cannot lift it.
        const auto blankAbove = static_cast<float>(20.0 * m_level);
        const auto clip = static_cast<float>(4.0 * m_level);
        const auto gain = static_cast<float>(m_gain);
        float levelSum = 0;
        std::int64_t blanked = 0;
        const auto clean = [&](float raw) {
            const float x = std::isfinite(raw) ? raw : 0.0f; // a broken sample must not poison the filter
            const float a = std::abs(x);
            const bool blank = a > blankAbove;
            levelSum += std::min(a, clip);
            blanked += blank;
            return blank ? 0.0f : x * gain;
        };
        if (m_first == 1) {
            for (std::size_t j = 0; j < take; ++j) {
                m_hist[m_pos] = m_hist[m_pos + len] = clean(in[k + j]);
                m_pos = m_pos + 1 == len ? 0 : m_pos + 1;
            }
        } else {
            for (std::size_t j = 0; j < take; ++j) {
                m_firstHist[m_firstPos] = m_firstHist[m_firstPos + flen] = clean(in[k + j]);
                m_firstPos = m_firstPos + 1 == flen ? 0 : m_firstPos + 1;
                if (++m_firstPhase < m_first)
                    continue;
                m_firstPhase = 0;
                // The first stage's sample (oldest input at m_firstPos).
                m_hist[m_pos] = m_hist[m_pos + len] = dot1(m_firstTaps.data(), m_firstHist.data() + m_firstPos, flen);
                m_pos = m_pos + 1 == len ? 0 : m_pos + 1;
            }
        }
        m_levelSum += levelSum;
        m_blanked += blanked;
        k += take;
        m_inputPhase += static_cast<int>(take);
        if (m_inputPhase < m_decim)
            break;
        m_inputPhase = 0;
        // Floored far below any input, so that the level's thresholds stay numbers in float and
        // a signal back from a long silence lifts it again.
        m_level = std::max(1e-30, m_level + (m_levelSum / m_decim - m_level) * m_levelRate);
        m_levelSum = 0;
        // Keep the level between 1/8 and 8 after the gain, in power-of-two steps.
        const double scaled = m_level * m_gain;
        if ((scaled > 8.0 || scaled < 0.125) && m_level > 0 && std::isfinite(m_level)) {
            // Bounded: after a long silence the level is all but zero, and a float gain of
            // 2^800 would make the silence itself not a number.
            const double g = std::exp2(std::clamp(-std::round(std::log2(m_level)), -60.0, 60.0));
            if (g > 0 && std::isfinite(g)) {
                rescale(g / m_gain);
                m_gain = g;
            }
        }
        // The band-pass over the window (oldest sample at m_pos), folded, in eight lanes.
        constexpr std::size_t Lanes = 8;
        const float *w = m_hist.data() + m_pos;
        const float *br = m_bandRe.data();
        const float *bi = m_bandIm.data();
        const std::size_t half = m_bandRe.size();
        float sr[Lanes] = {}, sq[Lanes] = {};
        std::size_t t = 0;
        for (; t + Lanes <= half; t += Lanes)
            for (std::size_t l = 0; l < Lanes; ++l) {
                const float a = w[t + l], b = w[len - 1 - t - l];
                sr[l] += br[t + l] * (a + b);
                sq[l] += bi[t + l] * (a - b);
            }
        float ur = m_taps[half] * w[half], ui = 0;
        for (; t < half; ++t) {
            const float a = w[t], b = w[len - 1 - t];
            ur += br[t] * (a + b);
            ui += bi[t] * (a - b);
        }
        for (std::size_t l = 0; l < Lanes; ++l) {
            ur += sr[l];
            ui += sq[l];
        }
        // Down by the mixer's phasor at this sample.
        const auto rr = static_cast<float>(m_rotRe), ri = static_cast<float>(m_rotIm);
        const float si = ur * rr - ui * ri;
        const float sqv = ur * ri + ui * rr;
        const double nr = m_rotRe * m_stepRe - m_rotIm * m_stepIm;
        m_rotIm = m_rotRe * m_stepIm + m_rotIm * m_stepRe;
        m_rotRe = nr;
        if (++m_turns == 1024) {
            const double g = 1.0 / std::hypot(m_rotRe, m_rotIm);
            m_rotRe *= g;
            m_rotIm *= g;
            m_turns = 0;
        }
        // Discriminator: the phase step from the previous sample.
        const float dr = si * m_prevRe + sqv * m_prevIm;
        const float di = sqv * m_prevRe - si * m_prevIm;
        m_prevRe = si;
        m_prevIm = sqv;
        const auto hz = static_cast<float>(m_center + m_hzPerRadian * fastAtan2(di, dr));

        m_narrowI[m_narrowPos] = m_narrowI[m_narrowPos + nlen] = si;
        m_narrowQ[m_narrowPos] = m_narrowQ[m_narrowPos + nlen] = sqv;
        m_narrowPos = m_narrowPos + 1 == nlen ? 0 : m_narrowPos + 1;
        const auto [ri2, rq2] = dot2(ntaps, m_narrowI.data() + m_narrowPos, m_narrowQ.data() + m_narrowPos, nlen);
        // The wide branch waits for the narrow filter's delay.
        out.freqHz[made] = m_delayF[m_delayPos];
        out.re[made] = m_delayI[m_delayPos];
        out.im[made] = m_delayQ[m_delayPos];
        m_delayF[m_delayPos] = hz;
        m_delayI[m_delayPos] = si;
        m_delayQ[m_delayPos] = sqv;
        m_delayPos = m_delayPos + 1 == dlen ? 0 : m_delayPos + 1;
        out.narrowRe[made] = ri2;
        out.narrowIm[made] = rq2;
        ++made;
    }
    return made;
}

void ToneBank::configure(double rate, int blockLength, double centerHz)
{
    m_len = std::max(1, blockLength);
    m_center = static_cast<float>(centerHz);
    m_rate = rate;
    for (int t = 0; t < Tones; ++t) {
        const double period = rate / ToneHz[t];
        m_lag[t] = std::clamp(static_cast<int>(std::lround(period)), 1, HistoryLength - 1);
        m_longLag[t] = m_lag[t];
        double best = std::abs(period - m_lag[t]);
        for (int k = 2; k * period < HistoryLength - 1; ++k) {
            const double off = std::abs(k * period - std::round(k * period));
            if (off < best - 1e-6) {
                best = off;
                m_longLag[t] = static_cast<int>(std::lround(k * period));
            }
        }
    }
    for (int t = 0; t < Tones; ++t) {
        for (auto *v : {&m_fmCos[t], &m_fmSin[t], &m_auCos[t], &m_auSin[t]})
            v->resize(static_cast<std::size_t>(m_len));
        const double wf = 2 * Pi * ToneHz[t] / rate;
        const double wa = 2 * Pi * (ToneHz[t] - centerHz) / rate;
        for (int i = 0; i < m_len; ++i) {
            m_fmCos[t][static_cast<std::size_t>(i)] = static_cast<float>(std::cos(wf * i));
            m_fmSin[t][static_cast<std::size_t>(i)] = static_cast<float>(std::sin(wf * i));
            m_auCos[t][static_cast<std::size_t>(i)] = static_cast<float>(std::cos(wa * i));
            m_auSin[t][static_cast<std::size_t>(i)] = static_cast<float>(std::sin(wa * i));
        }
    }
}

double ToneBank::offsetHz(int tone, const PeriodProducts &p) const
{
    if (p.one == 0.0)
        return 0.0;
    const double coarse = std::arg(p.one) * m_rate / (2 * Pi * m_lag[tone]);
    if (p.many == 0.0 || m_longLag[tone] == m_lag[tone])
        return coarse;
    const double turn = m_rate / m_longLag[tone];
    const double fine = std::arg(p.many) * m_rate / (2 * Pi * m_longLag[tone]);
    return fine + turn * std::round((coarse - fine) / turn);
}

ToneBank::Result ToneBank::take()
{
    Result r;
    const double n = std::max(1, m_n);
    const double mean = m_sum / n;
    const double var = std::max(1e-9, m_sumSq / n - mean * mean);
    r.meanHz = m_center + mean;
    r.power = m_power / n;
    for (int t = 0; t < Tones; ++t) {
        r.fm[t] = 2.0 * (m_fmRe[t] * m_fmRe[t] + m_fmIm[t] * m_fmIm[t]) / (n * n * var);
        r.audio[t] = (m_auRe[t] * m_auRe[t] + m_auIm[t] * m_auIm[t]) / (n * std::max(1e-12, double(m_power)));
        // An alternation swings +-400 Hz; noise with a little tone in it does not count.
        if (var < 150.0 * 150.0)
            r.fm[t] = 0;
        r.periodProduct[t] = {{m_periodRe[t], m_periodIm[t]}, {m_longRe[t], m_longIm[t]}};
        m_fmRe[t] = m_fmIm[t] = m_auRe[t] = m_auIm[t] = m_periodRe[t] = m_periodIm[t] = m_longRe[t] = m_longIm[t] = 0;
    }
    m_n = 0;
    m_sum = m_sumSq = m_power = 0;
    return r;
}

namespace {

constexpr double NarrowFromNoise = 25.0; // grey levels of wide-branch noise where the narrow branch starts to count
constexpr double NarrowOnlyNoise = 45.0; // ... and where it alone counts
constexpr double SharpenNoise = 4.0;     // noise at which sharpening is half on
// Five taps that undo most of the blur of a clean chain (the sender's pixel interpolation, the
// wide filter, the pixel's own average): measured as the best inverse on a clean chart.
constexpr float SharpenOuter = 0.12f;
constexpr float SharpenInner = -0.52f;

} // namespace

void FaxLineFilter::measureNoise(FaxRawLine *above, FaxRawLine &line)
{
    line.aboveWide = line.aboveNarrow = line.noiseWide = line.noiseNarrow = -1;
    if (!above || above->wide.size() != line.wide.size() || line.wide.empty())
        return;
    // The median absolute difference to the line above: edges are a minority of a chart's
    // pixels, so it measures the noise alone (two lines' worth, hence 1/sqrt 2).
    // The median by a histogram of 1/32 grey level up to 64 levels of difference (a selection
    // only for noisier lines): a line costs two passes instead of two partial sorts.
    constexpr int BinsPerLevel = 32, Bins = 64 * BinsPerLevel;
    std::vector<float> d(line.wide.size());
    std::vector<int> histogram(Bins);
    const auto mad = [&](const std::vector<float> &a, const std::vector<float> &b) {
        std::fill(histogram.begin(), histogram.end(), 0);
        int above = 0;
        for (std::size_t i = 0; i < d.size(); ++i) {
            d[i] = std::abs(a[i] - b[i]);
            const float bin = d[i] * BinsPerLevel; // NaN and far values go above
            if (bin < Bins)
                ++histogram[static_cast<std::size_t>(bin)];
            else
                ++above;
        }
        const auto half = static_cast<int>(d.size() / 2);
        double median = 0;
        if (2 * above >= static_cast<int>(d.size())) {
            std::nth_element(d.begin(), d.begin() + half, d.end());
            median = d[static_cast<std::size_t>(half)];
        } else {
            int seen = 0, bin = 0;
            while (seen + histogram[static_cast<std::size_t>(bin)] <= half)
                seen += histogram[static_cast<std::size_t>(bin++)];
            median = (bin + 0.5) / BinsPerLevel;
        }
        return median / (0.6745 * std::sqrt(2.0));
    };
    line.aboveWide = line.noiseWide = mad(line.wide, above->wide);
    line.aboveNarrow = line.noiseNarrow = mad(line.narrow, above->narrow);
    above->noiseWide = above->aboveWide >= 0 ? std::min(above->aboveWide, line.aboveWide) : line.aboveWide;
    above->noiseNarrow = above->aboveNarrow >= 0 ? std::min(above->aboveNarrow, line.aboveNarrow) : line.aboveNarrow;
}

std::pair<double, double> FaxLineFilter::noiseAround(const FaxRawLine *above, const FaxRawLine &line,
                                                     const FaxRawLine *below)
{
    const auto median = [&](double FaxRawLine::*member) {
        double v[3];
        int n = 0;
        for (const FaxRawLine *l : {above, &line, below})
            if (l && l->*member >= 0)
                v[n++] = l->*member;
        if (n == 0)
            return 0.0;
        if (n == 1)
            return v[0];
        if (n == 2)
            return std::min(v[0], v[1]);
        return std::max(std::min(v[0], v[1]), std::min(std::max(v[0], v[1]), v[2]));
    };
    return {median(&FaxRawLine::noiseWide), median(&FaxRawLine::noiseNarrow)};
}

double FaxLineFilter::narrowShare(double noiseWide)
{
    return std::clamp((noiseWide - NarrowFromNoise) / (NarrowOnlyNoise - NarrowFromNoise), 0.0, 1.0);
}

void FaxLineFilter::wiener(const FaxRawLine *above, const FaxRawLine &line, const FaxRawLine *below, bool narrow,
                           double noiseVar, std::vector<float> &out)
{
    const std::size_t w = line.wide.size();
    const FaxRawLine *rows[3] = {above ? above : &line, &line, below ? below : &line};
    // Each pixel's noise: the line's (that of its typical pixel) scaled by how much weaker
    // the pixel's signal is than the typical pixel's. Per row once, not per neighbour.
    m_var.resize(3 * w);
    m_inv.resize(3 * w);
    for (int r = 0; r < 3; ++r) {
        const FaxRawLine &row = *rows[r];
        const std::vector<float> &wt = row.weight;
        float *var = m_var.data() + static_cast<std::size_t>(r) * w;
        float *inv = m_inv.data() + static_cast<std::size_t>(r) * w;
        if (wt.size() != w) {
            std::fill(var, var + w, static_cast<float>(noiseVar));
            std::fill(inv, inv + w, static_cast<float>(1.0 / (noiseVar + 1e-9)));
            continue;
        }
        if (row.noiseRatio.size() != w) {
            // Once a line: how much noisier than the typical pixel each pixel is.
            std::vector<float> sorted(wt);
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(w / 2), sorted.end());
            row.typicalWeight = sorted[w / 2];
            row.noiseRatio.resize(w);
            row.signalRatio.resize(w);
            for (std::size_t i = 0; i < w; ++i) {
                const double ratio =
                    row.typicalWeight <= 0 || wt[i] <= 0 ? 1.0 : std::min(1e6, double(row.typicalWeight) / wt[i]);
                row.noiseRatio[i] = static_cast<float>(ratio);
                row.signalRatio[i] = static_cast<float>(1.0 / ratio);
            }
        }
        const auto nv = static_cast<float>(noiseVar);
        const auto inverse = static_cast<float>(noiseVar > 1e-9 ? 1.0 / noiseVar : 1e9);
        for (std::size_t i = 0; i < w; ++i) {
            var[i] = nv * row.noiseRatio[i];
            inv[i] = noiseVar > 1e-9 ? std::min(1e9f, inverse * row.signalRatio[i]) : 1e9f;
        }
    }
    out.resize(w);
    const float *g[3] = {narrow ? rows[0]->narrow.data() : rows[0]->wide.data(),
                         narrow ? line.narrow.data() : line.wide.data(),
                         narrow ? rows[2]->narrow.data() : rows[2]->wide.data()};
    // Per column, the three rows' sums; a pixel's nine are its column and the two beside it.
    m_cols.resize(5 * w);
    float *cw = m_cols.data(), *cwg = cw + w, *cv = cwg + w, *cg = cv + w, *cgg = cg + w;
    for (std::size_t c = 0; c < w; ++c) {
        float sw = 0, swg = 0, sv = 0, sg = 0, sgg = 0;
        for (int r = 0; r < 3; ++r) {
            const float x = g[r][c], inv = m_inv[static_cast<std::size_t>(r) * w + c];
            sw += inv;
            swg += inv * x;
            sv += m_var[static_cast<std::size_t>(r) * w + c];
            sg += x;
            sgg += x * x;
        }
        cw[c] = sw;
        cwg[c] = swg;
        cv[c] = sv;
        cg[c] = sg;
        cgg[c] = sgg;
    }
    for (std::size_t i = 0; i < w; ++i) {
        // Mean of the nine weighted by how sure each is, the noise they carry, their spread
        // (at the ends, the edge column counts twice).
        const std::size_t l = i > 0 ? i - 1 : i, r = i + 1 < w ? i + 1 : i;
        const double sw = double(cw[l]) + cw[i] + cw[r];
        const double swg = double(cwg[l]) + cwg[i] + cwg[r];
        const double sv = double(cv[l]) + cv[i] + cv[r];
        const double sg = double(cg[l]) + cg[i] + cg[r];
        const double sgg = double(cgg[l]) + cgg[i] + cgg[r];
        const double mean = swg / sw;
        const double spread = sgg / 9.0 - 2 * mean * sg / 9.0 + mean * mean; // about the weighted mean
        const double signal = std::max(0.0, spread - sv / 9.0);
        const double own = m_var[w + i];
        const double gain = signal > 0 ? signal / (signal + own) : 0.0;
        out[i] = static_cast<float>(mean + gain * (g[1][i] - mean));
    }
}

void FaxLineFilter::filter(const FaxRawLine *above, const FaxRawLine &line, const FaxRawLine *below, double noiseWide,
                           double noiseNarrow, std::vector<std::uint8_t> &out)
{
    const std::size_t w = line.wide.size();
    if (above && above->wide.size() != w)
        above = nullptr;
    if (below && below->wide.size() != w)
        below = nullptr;
    const double share = narrowShare(noiseWide);
    out.resize(w);
    if (share < 1) {
        wiener(above, line, below, false, noiseWide * noiseWide, m_wide);
        const double s = 1.0 / (1.0 + (noiseWide / SharpenNoise) * (noiseWide / SharpenNoise));
        const float outer = static_cast<float>(s * SharpenOuter), inner = static_cast<float>(s * SharpenInner);
        const float centre = 1.0f - 2 * outer - 2 * inner;
        m_narrow.resize(w); // scratch for the sharpened row
        const auto at = [&](std::size_t i, std::ptrdiff_t k) {
            return m_wide[static_cast<std::size_t>(
                std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(i) + k, 0, static_cast<std::ptrdiff_t>(w) - 1))];
        };
        for (std::size_t i = 0; i < w; ++i)
            m_narrow[i] = centre * m_wide[i] + inner * (at(i, -1) + at(i, 1)) + outer * (at(i, -2) + at(i, 2));
        m_wide.swap(m_narrow);
    }
    if (share > 0)
        wiener(above, line, below, true, noiseNarrow * noiseNarrow, m_narrow);
    for (std::size_t i = 0; i < w; ++i) {
        const double v = share <= 0   ? m_wide[i]
                         : share >= 1 ? m_narrow[i]
                                      : (1 - share) * m_wide[i] + share * m_narrow[i];
        out[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    }
}

} // namespace orvane
