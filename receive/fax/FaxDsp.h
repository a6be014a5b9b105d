// The decoder's signal steps: front end (mixer, decimating low-pass, FM discriminator) and the
// tone detectors. Each holds only its own state and allocates nothing per sample.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane {

// Kaiser-windowed sinc low-pass: cutoff and transition width in Hz, stop-band attenuation in dB.
std::vector<float> designLowPass(double rate, double cutoffHz, double transitionHz, double attenuationDb);

// Input at `rate` mixed down by `centerHz`, low-passed to about +-2 kHz and decimated by `decim`;
// out comes the instantaneous frequency of the analytic signal in Hz (centerHz added back) and
// the complex baseband sample.
class FaxFrontEnd {
public:
    FaxFrontEnd(double rate, int decim, double centerHz);
    // Returns the number of working-rate samples written (at most n / decim + 1).
    std::size_t process(const float *in, std::size_t n, float *freqHz, float *re, float *im);
    // Input samples between a sample going in and its frequency coming out.
    std::int64_t delayInput() const { return m_delay; }

private:
    std::vector<float> m_taps;
    std::vector<float> m_histI; // twice the filter length: a window is always contiguous
    std::vector<float> m_histQ;
    std::size_t m_pos = 0;
    int m_decim = 1;
    int m_phaseCount = 0;
    double m_rotRe = 1, m_rotIm = 0; // mixer phasor
    double m_stepRe = 1, m_stepIm = 0;
    int m_renorm = 0;
    float m_prevRe = 1, m_prevIm = 0;
    double m_hzPerRadian = 0;
    double m_center = 0;
    std::int64_t m_delay = 0;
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
    };

    void configure(double rate, int blockLength, double centerHz);
    void add(float freqHz, float re, float im)
    {
        const std::size_t i = static_cast<std::size_t>(m_n);
        // Clicks of a weak signal swing the frequency far out: clip them to the fax band.
        const double d = std::clamp(freqHz - m_center, -600.0, 600.0);
        m_sum += d;
        m_sumSq += d * d;
        m_power += double(re) * re + double(im) * im;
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
    double m_center = 0;
    std::vector<float> m_fmCos[Tones], m_fmSin[Tones], m_auCos[Tones], m_auSin[Tones];
    double m_fmRe[Tones] = {}, m_fmIm[Tones] = {}, m_auRe[Tones] = {}, m_auIm[Tones] = {};
    double m_sum = 0, m_sumSq = 0, m_power = 0;
};

} // namespace orvane
