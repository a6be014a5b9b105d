// Keeping the picture on one of two fading paths.
#include "FaxTwoPaths.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace orvane {

namespace {

constexpr double PathMargin = 0.05;   // correlation by which the other path must win
constexpr double BeatDistrust = 64.0; // a pixel's weight over 1 + this x its beat (relative envelope variance)
// The second path's delay against the phasing's estimate, which understates it: the candidates.
constexpr double DelayFactors[] = {0.9, 1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6, 1.7, 1.8};

double correlation(const std::vector<float> &a, const std::vector<float> &b)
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

} // namespace

void FaxTwoPaths::reset(double phasingDelay)
{
    m_delay = m_phasingDelay = phasingDelay;
    m_onLate = false;
    m_delayScore.assign(std::size(DelayFactors), 0.0);
}

void FaxTwoPaths::process(FaxRawLine &line, FaxRawLine *above, double start, double period, int width, double offsetHz,
                          const FaxFrequencyStore &store, const FaxLineMaker &maker)
{
    if (!active())
        return;
    // The line's noise (against the line above) says which branch to judge by.
    FaxLineFilter::measureNoise(above, line);
    const bool narrow = FaxLineFilter::narrowShare(line.noiseWide) >= 0.5;
    const std::vector<float> &d = narrow ? line.narrow : line.wide;
    const std::vector<float> beat = beatOf(store, start, period, width);
    // The delay itself: the phasing's pulses understate it (each is a little of both
    // paths); the beat matches the line best at the true one.
    for (std::size_t k = 0; k < m_delayScore.size(); ++k) {
        const auto [e, l] = pathEvidence(beat, d, DelayFactors[k] * m_phasingDelay, period);
        m_delayScore[k] += std::max(e, l);
    }
    m_delay = DelayFactors[static_cast<std::size_t>(std::max_element(m_delayScore.begin(), m_delayScore.end())
                                                    - m_delayScore.begin())]
              * m_phasingDelay;
    const auto [early, late] = pathEvidence(beat, d, m_delay, period);
    if (m_onLate ? early > late + PathMargin : late > early + PathMargin)
        m_onLate = !m_onLate;
    if (m_onLate)
        line = maker.process(store, start + m_delay, period, width, offsetHz);
    // Where the paths beat, the pixel is neither path's grey: the picture filter trusts
    // it less and leans on its neighbours (bench_fax: +0.1..0.2 dB on the chart, up to
    // +1.7 dB on the wedge under fading with noise).
    const std::vector<float> lineBeat = m_onLate ? beatOf(store, start + m_delay, period, width) : beat;
    for (std::size_t i = 0; i < line.weight.size() && i < lineBeat.size(); ++i)
        line.weight[i] = static_cast<float>(line.weight[i] / (1.0 + BeatDistrust * lineBeat[i]));
    // Where the paths beat, the discriminator throws single pixels far off: a median of
    // three along the line takes them out and keeps edges.
    for (auto *v : {&line.wide, &line.narrow}) {
        std::vector<float> m(*v);
        for (std::size_t i = 1; i + 1 < v->size(); ++i) {
            const float a = (*v)[i - 1], b = (*v)[i], c = (*v)[i + 1];
            m[i] = std::max(std::min(a, b), std::min(std::max(a, b), c));
        }
        v->swap(m);
    }
}

// The envelope's beating over a line: the relative variance of |z|^2 round each pixel. Two
// paths beat wherever they carry different levels; noise adds a constant.
std::vector<float> FaxTwoPaths::beatOf(const FaxFrequencyStore &store, double start, double period, int w) const
{
    const double step = period / w;
    const int half = std::max(2, static_cast<int>(std::lround(0.25 * m_phasingDelay)));
    const auto stored = static_cast<std::int64_t>(store.size());
    std::vector<float> beat(static_cast<std::size_t>(w));
    for (int i = 0; i < w; ++i) {
        const auto c = static_cast<std::int64_t>(std::floor(start + (i + 0.5) * step)) - store.base();
        double sum = 0, sq = 0;
        int n = 0;
        for (std::int64_t k = std::max<std::int64_t>(0, c - half); k <= c + half && k < stored; ++k) {
            const double p = store.envelope(static_cast<std::size_t>(k));
            sum += p;
            sq += p * p;
            ++n;
        }
        const double mean = n > 0 ? sum / n : 0;
        beat[static_cast<std::size_t>(i)] =
            mean > 0 ? static_cast<float>((sq / n - mean * mean) / (mean * mean)) : 0.0f;
    }
    return beat;
}

// How well the beat matches the line as the earlier path would give it and as the later one
// would, for a delay: correlations (-1..1) of the beat with the line's difference from
// itself one delay to the left, and one delay to the right.
std::pair<double, double> FaxTwoPaths::pathEvidence(const std::vector<float> &beat, const std::vector<float> &d,
                                                    double delay, double period)
{
    const int w = static_cast<int>(d.size());
    const double shift = delay * w / period; // pixels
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

} // namespace orvane
