// The demodulated signal kept from the oldest line any stage still needs: per working-rate
// sample the frequency, and running sums over which any interval's mean is two look-ups.
#pragma once

#include "FaxSignal.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace orvane {

class FaxFrequencyStore {
public:
    // wideLag1: the front end's noise lag-one product as a fraction of the noise power
    // (FaxFrontEnd::wideNoiseLag1), taken out of product sums.
    void reset(double workRate, double wideLag1);
    // One working-rate sample: frequency in Hz, the wide and the narrow branch's baseband.
    void process(float freqHz, std::complex<double> wide, std::complex<double> narrow);
    // Forgets the samples before working index `keep` once that frees at least `minDrop`.
    void dropBefore(std::int64_t keep, std::int64_t minDrop);

    std::int64_t base() const { return m_base; }   // working index of the oldest sample kept
    std::int64_t count() const { return m_count; } // working samples so far
    std::size_t size() const { return m_freq.size(); }
    double workRate() const { return m_rate; }
    // The wide branch's noise power, negative while unknown.
    double noisePower() const { return m_noisePower; }
    double wideLag1() const { return m_wideLag1; }

    // The frequency at working index k (clamped into the store), Hz.
    float freqAt(std::int64_t k) const;
    // Mean frequency over [t0, t1] in working time, Hz; `fallback` for an empty store.
    double meanFreq(double t0, double t1, double fallback) const;
    // Running lag-one product sums z[n] conj(z[n-1]) of each branch at working time t,
    // linear between samples: the angle of a difference is the interval's power-weighted
    // mean frequency, so weak samples (clicks, fades) hardly count.
    std::complex<double> wideSumAt(double t) const { return sumAt(m_wideSum, t); }
    std::complex<double> narrowSumAt(double t) const { return sumAt(m_narrowSum, t); }
    // Both sums at n times t0, t0 + step, ...: for a line's pixel edges at once.
    void sumsAlong(double t0, double step, std::size_t n, std::complex<double> *wide,
                   std::complex<double> *narrow) const;
    // |z|^2 of the wide branch at working index k less base(); 0..size()-1.
    float envelope(std::size_t i) const { return m_envelope[i]; }
    // Mean |z|^2 of the wide branch over [t0, t1].
    double meanPower(double t0, double t1) const;
    // The wide branch's product sum over [t0, t1], less the noise's own lag-one product.
    std::complex<double> productOver(double t0, double t1) const;
    // Mean frequency over [t0, t1] weighted by signal power, Hz about `centerHz`.
    double meanWeighted(double t0, double t1, double centerHz) const;

private:
    std::complex<double> sumAt(const std::vector<std::complex<double>> &sums, double t) const;
    double integralAt(double t) const;

    double m_rate = 8000;
    double m_wideLag1 = 0;
    std::vector<float> m_freq;
    std::vector<double> m_integral;              // m_integral[i] = sum of m_freq[0..i)
    std::vector<std::complex<double>> m_wideSum; // sum of products [0..i)
    std::vector<std::complex<double>> m_narrowSum;
    std::vector<float> m_envelope;
    std::complex<double> m_prevWide, m_prevNarrow;
    // Noise power of the wide branch: a moment estimate per block, then smoothed.
    double m_noisePower = -1;
    double m_blockM2 = 0, m_blockM4 = 0;
    int m_noiseFill = 0;
    std::int64_t m_base = 0;
    std::int64_t m_count = 0;
};

inline void FaxFrequencyStore::process(float f, std::complex<double> z, std::complex<double> zn)
{
    // Clicks of a weak signal swing far out of the fax band: keep them from ruining pixels.
    f = std::clamp(f, static_cast<float>(faxsignal::BlackHz - 250.0),
                   static_cast<float>(faxsignal::BlackHz + faxsignal::DeviationHz + 250.0));
    m_freq.push_back(f);
    m_integral.push_back(m_integral.back() + f);
    // z conj(previous), written out: the library's complex product checks every result for
    // infinities, which no sample here can give.
    const auto lag1 = [](std::complex<double> a, std::complex<double> b) {
        return std::complex<double>(a.real() * b.real() + a.imag() * b.imag(),
                                    a.imag() * b.real() - a.real() * b.imag());
    };
    m_wideSum.push_back(m_wideSum.back() + lag1(z, m_prevWide));
    m_narrowSum.push_back(m_narrowSum.back() + lag1(zn, m_prevNarrow));
    m_envelope.push_back(static_cast<float>(std::norm(z)));
    m_prevWide = z;
    m_prevNarrow = zn;
    ++m_count;
    // FM has a constant envelope: the second and fourth moments of |z| split its power
    // from the noise's. Blocks of 256 samples are short against a fade.
    const double p = std::norm(z);
    m_blockM2 += p;
    m_blockM4 += p * p;
    if (++m_noiseFill == 256) {
        const double m2 = m_blockM2 / m_noiseFill, m4 = m_blockM4 / m_noiseFill;
        const double signal = std::sqrt(std::max(0.0, 2 * m2 * m2 - m4));
        const double noise = std::max(0.0, m2 - signal);
        // A burst (a click, a fade's edge) may lift one block; it moves the mean little.
        if (m_noisePower < 0)
            m_noisePower = noise;
        else
            m_noisePower += (std::min(noise, 4 * m_noisePower + 1e-30) - m_noisePower) * 0.05;
        m_blockM2 = m_blockM4 = 0;
        m_noiseFill = 0;
    }
}

} // namespace orvane
