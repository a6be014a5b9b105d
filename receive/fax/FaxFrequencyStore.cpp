// The decoder's store of demodulated samples and the sums over them.
#include "FaxFrequencyStore.h"

#include "FaxSignal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

using namespace faxsignal;

// The three running sums start with one zero entry, so they are one longer than the sample arrays
// and entry i is the total before sample i. A difference of two entries then needs no special case
// at the first sample. The noise power of -1 means not yet known.
void FaxFrequencyStore::reset(double workRate, double wideLag1)
{
    m_rate = workRate;
    m_wideLag1 = wideLag1;
    m_freq.clear();
    m_integral.assign(1, 0.0);
    m_wideSum.assign(1, 0.0);
    m_narrowSum.assign(1, 0.0);
    m_envelope.clear();
    m_prevWide = m_prevNarrow = 0.0;
    m_noisePower = -1;
    m_blockM2 = m_blockM4 = 0;
    m_noiseFill = 0;
    m_base = 0;
    m_count = 0;
}

// Times and indices passed in are absolute; m_base is the absolute index of the oldest sample
// kept. Erasing shifts everything that stays, so small drops are put off until minDrop is reached.
// `keep` must not lie past the last sample held.
void FaxFrequencyStore::dropBefore(std::int64_t keep, std::int64_t minDrop)
{
    const std::int64_t drop = keep - m_base;
    if (drop < minDrop)
        return;
    m_freq.erase(m_freq.begin(), m_freq.begin() + drop);
    m_integral.erase(m_integral.begin(), m_integral.begin() + drop);
    m_wideSum.erase(m_wideSum.begin(), m_wideSum.begin() + drop);
    m_narrowSum.erase(m_narrowSum.begin(), m_narrowSum.begin() + drop);
    m_envelope.erase(m_envelope.begin(), m_envelope.begin() + drop);
    // The sums keep their old totals and no longer start at zero, which is harmless because only
    // differences between them are used.
    m_base += drop;
}

// Indices outside the held range give the nearest end sample; at least one sample must be held.
float FaxFrequencyStore::freqAt(std::int64_t k) const
{
    const std::int64_t i = std::clamp<std::int64_t>(k - m_base, 0, static_cast<std::int64_t>(m_freq.size()) - 1);
    return m_freq[static_cast<std::size_t>(i)];
}

// Each sample counts as constant over its own interval: with 1500 and 2300 Hz held from index 0, t
// = 1.5 gives 1500 + 0.5 x 2300 = 2650.
double FaxFrequencyStore::integralAt(double t) const
{
    double x = t - static_cast<double>(m_base);
    x = std::clamp(x, 0.0, static_cast<double>(m_freq.size()) - 1e-9);
    const auto i = static_cast<std::size_t>(x);
    return m_integral[i] + (x - static_cast<double>(i)) * m_freq[i];
}

double FaxFrequencyStore::meanFreq(double t0, double t1, double fallback) const
{
    if (t1 <= t0)
        return m_freq.empty() ? fallback
                              : m_freq[std::min<std::size_t>(m_freq.size() - 1,
                                                             static_cast<std::size_t>(std::max(0.0, t0 - m_base)))];
    // Divides by the span asked for although integralAt clamps both ends, so the span must lie
    // within the held samples.
    return (integralAt(t1) - integralAt(t0)) / (t1 - t0);
}

std::complex<double> FaxFrequencyStore::sumAt(const std::vector<std::complex<double>> &sums, double t) const
{
    double x = t - static_cast<double>(m_base);
    x = std::clamp(x, 0.0, static_cast<double>(sums.size()) - 1.000001);
    const auto i = static_cast<std::size_t>(x);
    const double f = x - static_cast<double>(i);
    // Catmull-Rom through the four sums round t: the products in between vary smoothly rather
    // than stepping at each sample, which keeps a pixel of one and a half working samples sharp.
    if (i >= 1 && i + 2 < sums.size()) {
        const std::complex<double> p0 = sums[i - 1], p1 = sums[i], p2 = sums[i + 1], p3 = sums[i + 2];
        return p1 + 0.5 * f * (p2 - p0 + f * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 + f * (3.0 * (p1 - p2) + p3 - p0)));
    }
    // The first and last intervals lack a fourth neighbour: of five sums, i = 1 and 2 take the
    // cubic, 0 and 3 this line.
    return sums[i] + f * (sums[i + 1] - sums[i]);
}

void FaxFrequencyStore::sumsAlong(double t0, double step, std::size_t n, std::complex<double> *wide,
                                  std::complex<double> *narrow) const
{
    // Taken from the wide sums for both branches, so the two must have equal length.
    const double last = static_cast<double>(m_wideSum.size()) - 1.000001;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = std::clamp(t0 + static_cast<double>(k) * step - static_cast<double>(m_base), 0.0, last);
        const auto i = static_cast<std::size_t>(x);
        const double f = x - static_cast<double>(i);
        if (i >= 1 && i + 2 < m_wideSum.size()) {
            // As sumAt: Catmull-Rom weights of the four sums round the time.
            const double f2 = f * f, f3 = f2 * f;
            // The weights add up to 1; halfway between samples they are -0.0625, 0.5625, 0.5625,
            // -0.0625.
            const double w0 = 0.5 * (-f + 2 * f2 - f3), w1 = 0.5 * (2 - 5 * f2 + 3 * f3),
                         w2 = 0.5 * (f + 4 * f2 - 3 * f3), w3 = 0.5 * (f3 - f2);
            const std::complex<double> *a = m_wideSum.data() + i - 1, *b = m_narrowSum.data() + i - 1;
            wide[k] = w0 * a[0] + w1 * a[1] + w2 * a[2] + w3 * a[3];
            narrow[k] = w0 * b[0] + w1 * b[1] + w2 * b[2] + w3 * b[3];
        } else {
            wide[k] = m_wideSum[i] + f * (m_wideSum[i + 1] - m_wideSum[i]);
            narrow[k] = m_narrowSum[i] + f * (m_narrowSum[i + 1] - m_narrowSum[i]);
        }
    }
}

// Counts whole samples only: from 2.3 to 5.8 with base 0, samples 3 and 4; 0 when none fits.
double FaxFrequencyStore::meanPower(double t0, double t1) const
{
    const auto a = static_cast<std::int64_t>(std::max(0.0, std::ceil(t0 - static_cast<double>(m_base))));
    const auto b = std::min(static_cast<std::int64_t>(m_envelope.size()),
                            static_cast<std::int64_t>(std::floor(t1 - static_cast<double>(m_base))));
    double sum = 0;
    for (std::int64_t k = a; k < b; ++k)
        sum += m_envelope[static_cast<std::size_t>(k)];
    return b > a ? sum / static_cast<double>(b - a) : 0.0;
}

// Takes out the noise's expected share, which grows with the span; an unknown noise power
// subtracts nothing.
std::complex<double> FaxFrequencyStore::productOver(double t0, double t1) const
{
    // A product spans from the sample before to its own: it belongs half a sample earlier.
    return wideSumAt(t1 + 0.5) - wideSumAt(t0 + 0.5) - m_wideLag1 * std::max(0.0, m_noisePower) * (t1 - t0);
}

double FaxFrequencyStore::meanWeighted(double t0, double t1, double centerHz) const
{
    const std::complex<double> p = wideSumAt(t1 + 0.5) - wideSumAt(t0 + 0.5);
    // The angle of the summed products is the mean turn per sample, strong samples weighing more:
    // at 8000 samples a second, pi/10 is 400 Hz above centerHz. A zero sum has no angle, hence the
    // plain mean.
    return p == 0.0 ? meanFreq(t0, t1, centerHz) : centerHz + std::arg(p) * m_rate / (2 * Pi);
}

} // namespace orvane
