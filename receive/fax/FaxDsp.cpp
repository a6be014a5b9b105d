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
    const double beta = attenuationDb > 50 ? 0.1102 * (attenuationDb - 8.7)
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

FaxFrontEnd::FaxFrontEnd(double rate, int decim, double centerHz)
    : m_decim(decim), m_center(centerHz)
{
    // Pass +-1.6 kHz round the carrier (300..3500 Hz of audio, edges at -6 dB about 500 Hz
    // further): most of the picture's sidebands, less noise. Wider gives sharper line art on
    // a clean signal, narrower a cleaner picture in noise; this is the middle (bench_fax).
    m_taps = designLowPass(rate, 1600.0, 1000.0, 55.0);
    m_histI.assign(2 * m_taps.size(), 0.0f);
    m_histQ.assign(2 * m_taps.size(), 0.0f);
    m_stepRe = std::cos(-2 * Pi * centerHz / rate);
    m_stepIm = std::sin(-2 * Pi * centerHz / rate);
    m_hzPerRadian = rate / decim / (2 * Pi);
    m_delay = static_cast<std::int64_t>((m_taps.size() - 1) / 2) - (decim - 1);
}

std::size_t FaxFrontEnd::process(const float *in, std::size_t n, float *freqHz, float *re, float *im)
{
    const std::size_t len = m_taps.size();
    const float *taps = m_taps.data();
    std::size_t made = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = std::isfinite(in[k]) ? in[k] : 0.0; // a broken sample must not poison the filter
        const float xr = static_cast<float>(x * m_rotRe);
        const float xi = static_cast<float>(x * m_rotIm);
        const double r = m_rotRe * m_stepRe - m_rotIm * m_stepIm;
        m_rotIm = m_rotRe * m_stepIm + m_rotIm * m_stepRe;
        m_rotRe = r;
        if (++m_renorm >= 4096) {
            const double g = 1.0 / std::hypot(m_rotRe, m_rotIm);
            m_rotRe *= g;
            m_rotIm *= g;
            m_renorm = 0;
        }
        m_histI[m_pos] = m_histI[m_pos + len] = xr;
        m_histQ[m_pos] = m_histQ[m_pos + len] = xi;
        m_pos = m_pos + 1 == len ? 0 : m_pos + 1;
        if (++m_phaseCount < m_decim)
            continue;
        m_phaseCount = 0;
        // Oldest sample at m_pos; the taps are symmetric, so their order does not matter.
        const float *hi = m_histI.data() + m_pos;
        const float *hq = m_histQ.data() + m_pos;
        float si = 0, sq = 0;
        for (std::size_t t = 0; t < len; ++t) {
            si += taps[t] * hi[t];
            sq += taps[t] * hq[t];
        }
        // Discriminator: the phase step from the previous sample.
        const float dr = si * m_prevRe + sq * m_prevIm;
        const float di = sq * m_prevRe - si * m_prevIm;
        m_prevRe = si;
        m_prevIm = sq;
        freqHz[made] = static_cast<float>(m_center + m_hzPerRadian * std::atan2(di, dr));
        re[made] = si;
        im[made] = sq;
        ++made;
    }
    return made;
}

void ToneBank::configure(double rate, int blockLength, double centerHz)
{
    m_len = std::max(1, blockLength);
    m_center = centerHz;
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
        r.audio[t] = (m_auRe[t] * m_auRe[t] + m_auIm[t] * m_auIm[t]) / (n * std::max(1e-12, m_power));
        // An alternation swings +-400 Hz; noise with a little tone in it does not count.
        if (var < 150.0 * 150.0)
            r.fm[t] = 0;
        m_fmRe[t] = m_fmIm[t] = m_auRe[t] = m_auIm[t] = 0;
    }
    m_n = 0;
    m_sum = m_sumSq = m_power = 0;
    return r;
}

} // namespace orvane
