// The decoder's signal steps: front end (mixer, decimating low-pass, FM discriminator) and the
// tone detectors. Each holds only its own state and allocates nothing per sample.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace orvane {

// Kaiser-windowed sinc low-pass: cutoff and transition width in Hz, stop-band attenuation in dB.
std::vector<float> designLowPass(double rate, double cutoffHz, double transitionHz, double attenuationDb);

// The front end's decimation for an input rate, and its wide branch's low-pass at that rate.
int faxDecimation(double rate);
std::vector<float> faxWideLowPass(double rate);
// Of that decimation, the part a first, real low-pass takes at high input rates (1 for none).
int faxFirstStage(double rate);

// Where the front end writes its working-rate samples: the instantaneous frequency (Hz, the
// carrier added back), the complex baseband through the wide filter, and the same through a
// narrower one for weak signals. All five arrays are time-aligned.
struct FaxWorkSamples {
    float *freqHz;
    float *re;
    float *im;
    float *narrowRe;
    float *narrowIm;
};

// atan2 for the hot loops: float, no branches the compiler cannot turn into selects, within
// 1.2e-5 rad (0.01 Hz at the working rate; a polynomial in t^2 fitted to atan over [0, 1],
// evaluated in pairs so that its products do not wait for one another; the octants by symmetry).
inline float fastAtan2(float y, float x)
{
    const float ax = std::abs(x), ay = std::abs(y);
    const float big = std::max(ax, ay), small = std::min(ax, ay);
    const float t = big > 0 ? small / big : 0.0f;
    const float u = t * t, u2 = u * u;
    float r = t * ((0.99986633f - 0.33030480f * u) + u2 * ((0.18015930f - 0.08515633f * u) + u2 * 0.02084510f));
    r = ay > ax ? 1.57079633f - r : r;
    r = x < 0 ? 3.14159265f - r : r;
    return y < 0 ? -r : r;
}

// Input at `rate` mixed down by `centerHz`, low-passed to about +-2 kHz and decimated by `decim`
// (the wide branch), then low-passed again to about +-1 kHz at the working rate (the narrow
// branch). The mixer and the low-pass are one complex band-pass evaluated at the working rate
// only: nothing is computed per input sample but the level. The input's level does not matter:
// it is brought near 1 in power-of-two steps, and a sample far above the recent level (a
// click, a broken sample) is blanked.
class FaxFrontEnd {
public:
    FaxFrontEnd(double rate, int decim, double centerHz);
    // Returns the number of working-rate samples written (at most n / decim + 1).
    std::size_t process(const float *in, std::size_t n, const FaxWorkSamples &out);
    // Input samples between a sample going in and its working-rate samples coming out.
    std::int64_t delayInput() const { return m_delay; }
    // White input noise after the front end: the real part of its autocorrelation at one
    // working-rate sample, for the wide and for the narrow branch, as a fraction of the wide
    // branch's noise power. The noise's lag-one product pulls a frequency estimate towards the
    // carrier by this much; knowing it, the pull is taken out.
    double wideNoiseLag1() const { return m_wideLag1; }
    double narrowNoiseLag1() const { return m_narrowLag1; }
    std::int64_t blankedSamples() const { return m_blanked; }

private:
    void rescale(double factor);

    // First stage at high rates: a real low-pass decimating by m_first (symmetric taps, odd).
    std::vector<float> m_firstTaps;
    std::vector<float> m_firstHist; // twice the filter length: a window is always contiguous
    std::size_t m_firstPos = 0;
    int m_first = 1;
    int m_firstPhase = 0;
    std::vector<float> m_taps;   // the wide low-pass at the first stage's output rate
    std::vector<float> m_bandRe; // ... turned up to the carrier, in the order of the window
    std::vector<float> m_bandIm;
    std::vector<float> m_hist; // first stage's output, twice the filter length
    std::size_t m_pos = 0;
    int m_decim = 1;                   // in all
    int m_second = 1;                  // after the first stage
    int m_inputPhase = 0;              // input samples since the last working sample
    double m_rotRe = 1, m_rotIm = 0;   // the mixer's phasor at the next working sample
    double m_stepRe = 1, m_stepIm = 0; // ... and its turn over one working sample
    int m_turns = 0;
    float m_prevRe = 1, m_prevIm = 0;
    double m_hzPerRadian = 0;
    double m_center = 0;
    std::int64_t m_delay = 0;
    // Level: mean |x| over a few ms, rising at most a few per cent a working sample.
    double m_level = 0;
    double m_levelSum = 0;
    double m_levelRate = 0.01;
    double m_gain = 1; // a power of two
    std::int64_t m_blanked = 0;
    // Narrow branch, and the delay line that holds the wide branch back to its timing.
    std::vector<float> m_narrowTaps;
    std::vector<float> m_narrowI, m_narrowQ;
    std::size_t m_narrowPos = 0;
    std::vector<float> m_delayF, m_delayI, m_delayQ;
    std::size_t m_delayPos = 0;
    double m_wideLag1 = 0;
    double m_narrowLag1 = 0;
};

// Sums of z[n] conj(z[n - L]) over a block, for L one period of an alternation rounded to
// whole samples, and for L the multiple of its period nearest to whole samples.
struct PeriodProducts {
    std::complex<double> one;
    std::complex<double> many;
    PeriodProducts &operator+=(const PeriodProducts &o)
    {
        one += o.one;
        many += o.many;
        return *this;
    }
};

// Per block: how much of the FM signal is an alternation at 300, 675, 450 Hz, and how much of
// the complex baseband is a plain audio tone at those frequencies (1.0 = all of it).
class ToneBank {
public:
    static constexpr int Tones = 3;
    static constexpr double ToneHz[Tones] = {300.0, 675.0, 450.0};

    struct Result {
        double fm[Tones] = {};
        double audio[Tones] = {};
        double meanHz = 0;
        double power = 0; // mean |baseband|^2
        // Sums of z[n] conj(z[n - L]) with L periods of each alternation: an alternation
        // between black and white repeats itself a period later turned by the carrier's
        // mistuning, so its angle is the mistuning x 2 pi L / rate. The noise, uncorrelated over
        // a period, adds nothing to it on average: no pull towards the filter's centre. A lag
        // of one period rounded compares the alternation with itself a little shifted, which a
        // channel weighing black and white unlike (a fade) turns into a few hertz; the lag of
        // whole periods nearest to whole samples does not, but its angle wraps every
        // rate / lag: the one says which turn the other is on.
        PeriodProducts periodProduct[Tones];
    };

    void configure(double rate, int blockLength, double centerHz);
    // Working-rate samples of one alternation period, and the mistuning in Hz that a period
    // product's angle stands for.
    int periodLag(int tone) const { return m_lag[tone]; }
    double offsetHz(int tone, const PeriodProducts &products) const;
    void add(float freqHz, float re, float im)
    {
        m_zPos = (m_zPos + 1) & (HistoryLength - 1);
        m_zRe[m_zPos] = re;
        m_zIm[m_zPos] = im;
        for (int t = 0; t < Tones; ++t) {
            const int k = (m_zPos - m_lag[t]) & (HistoryLength - 1);
            // z * conj(z - L)
            m_periodRe[t] += re * m_zRe[k] + im * m_zIm[k];
            m_periodIm[t] += im * m_zRe[k] - re * m_zIm[k];
            const int j = (m_zPos - m_longLag[t]) & (HistoryLength - 1);
            m_longRe[t] += re * m_zRe[j] + im * m_zIm[j];
            m_longIm[t] += im * m_zRe[j] - re * m_zIm[j];
        }
        const std::size_t i = static_cast<std::size_t>(m_n);
        // Clicks of a weak signal swing the frequency far out: clip them to the fax band.
        const float d = std::clamp(freqHz - m_center, -600.0f, 600.0f);
        m_sum += d;
        m_sumSq += d * d;
        m_power += re * re + im * im;
        for (int t = 0; t < Tones; ++t) {
            const float c = m_fmCos[t][i], s = m_fmSin[t][i];
            m_fmRe[t] += d * c;
            m_fmIm[t] -= d * s;
            const float ac = m_auCos[t][i], as = m_auSin[t][i];
            // z * exp(-j w n)
            m_auRe[t] += re * ac + im * as;
            m_auIm[t] += im * ac - re * as;
        }
        if (++m_n >= m_len)
            m_n = m_len - 1; // take() is late: keep the last slot
    }
    Result take();

private:
    int m_len = 1;
    int m_n = 0;
    float m_center = 0;
    std::vector<float> m_fmCos[Tones], m_fmSin[Tones], m_auCos[Tones], m_auSin[Tones];
    // Sums over one block (a tenth of a second): float holds them to far better than they
    // are compared.
    float m_fmRe[Tones] = {}, m_fmIm[Tones] = {}, m_auRe[Tones] = {}, m_auIm[Tones] = {};
    float m_sum = 0, m_sumSq = 0, m_power = 0;
    static constexpr int HistoryLength = 256; // several periods even at 10 kHz
    float m_zRe[HistoryLength] = {}, m_zIm[HistoryLength] = {};
    int m_zPos = 0;
    int m_lag[Tones] = {1, 1, 1};
    int m_longLag[Tones] = {1, 1, 1};
    double m_rate = 8000;
    float m_periodRe[Tones] = {}, m_periodIm[Tones] = {};
    float m_longRe[Tones] = {}, m_longIm[Tones] = {};
};

// A picture line before filtering: the grey of each pixel (0 black .. 255 white, not clamped)
// through the wide and through the narrow branch, and the noise of each branch in grey levels
// (RMS) from the line's differences to its neighbours; negative while unknown.
struct FaxRawLine {
    std::vector<float> wide;
    std::vector<float> narrow;
    std::vector<float> weight;        // each pixel's signal to noise (power ratio); empty: all alike
    mutable float typicalWeight = -1; // the median weight, once the filter has wanted it
    // ... and each pixel's noise against the typical pixel's (and its inverse), likewise
    mutable std::vector<float> noiseRatio, signalRatio;
    double aboveWide = -1; // from the difference to the line above
    double aboveNarrow = -1;
    double noiseWide = -1;   // the smaller of that and the line below's: a horizontal line of
    double noiseNarrow = -1; // the chart differs from one neighbour only
};

// The picture filter that follows the signal. Charts are flat areas with thin lines, and the
// rows above and below a pixel mostly show the same, so the noise of a line shows in the
// median difference to the line above. From it:
// - a clean signal keeps its line art, sharpened back against the blur of the transmission
//   and of the wide filter;
// - noise is smoothed where the picture is flat and kept where it has edges (a local Wiener
//   filter over 3 x 3 pixels: it smooths as far as the local variance is only noise);
// - a weak signal takes its pixels from the narrow branch, which has far fewer clicks.
class FaxLineFilter {
public:
    // Measures `line` against the line above it (nullptr: none) and completes the noise of
    // the line above, which now has a line below.
    static void measureNoise(FaxRawLine *above, FaxRawLine &line);
    // The filtered line from the raw lines above, at and below it (either may be nullptr), with
    // the noise of its branches (grey levels RMS).
    void filter(const FaxRawLine *above, const FaxRawLine &line, const FaxRawLine *below, double noiseWide,
                double noiseNarrow, std::vector<std::uint8_t> &out);
    // The noise to filter `line` with: the median of its own and its neighbours' (a one-pixel
    // line of the chart raises one line's alone).
    static std::pair<double, double> noiseAround(const FaxRawLine *above, const FaxRawLine &line,
                                                 const FaxRawLine *below);
    // The branch the filter leans on for a line of this wide-branch noise: 0 wide .. 1 narrow.
    static double narrowShare(double noiseWide);

private:
    void wiener(const FaxRawLine *above, const FaxRawLine &line, const FaxRawLine *below, bool narrow, double noiseVar,
                std::vector<float> &out);
    std::vector<float> m_wide, m_narrow;
    std::vector<float> m_var, m_inv; // three rows of each pixel's noise variance and its inverse
    std::vector<float> m_cols;       // their sums down each column
};

} // namespace orvane
