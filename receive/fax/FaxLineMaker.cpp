// Raw picture lines from the stored product sums.
#include "FaxLineMaker.h"

#include "FaxSignal.h"

#include <algorithm>
#include <cmath>

namespace orvane {

using namespace faxsignal;

void FaxLineMaker::reset(double wideLag1, double narrowLag1)
{
    m_wideLag1 = wideLag1;
    m_narrowLag1 = narrowLag1;
}

FaxRawLine FaxLineMaker::process(const FaxFrequencyStore &store, double t0, double period, int w, double offsetHz) const
{
    const auto hzPerRadian = static_cast<float>(store.workRate() / (2 * Pi));
    const auto greyPerHz = static_cast<float>(255.0 / DeviationHz);
    const auto greyAtCarrier = static_cast<float>((CenterHz - BlackHz - offsetHz) * (255.0 / DeviationHz));
    FaxRawLine line;
    line.wide.resize(static_cast<std::size_t>(w));
    line.narrow.resize(static_cast<std::size_t>(w));
    const double step = period / w;
    const double noise = std::max(0.0, store.noisePower());
    const double wideBias = m_wideLag1 * noise * step;
    const double narrowBias = m_narrowLag1 * noise * step;
    m_wideEdges.resize(static_cast<std::size_t>(w) + 1);
    m_narrowEdges.resize(static_cast<std::size_t>(w) + 1);
    store.sumsAlong(t0 + 0.5, step, static_cast<std::size_t>(w) + 1, m_wideEdges.data(), m_narrowEdges.data());
    for (std::size_t i = 0; i < static_cast<std::size_t>(w); ++i) {
        const std::complex<double> pw = m_wideEdges[i + 1] - m_wideEdges[i] - wideBias;
        const std::complex<double> pn = m_narrowEdges[i + 1] - m_narrowEdges[i] - narrowBias;
        line.wide[i] =
            greyAtCarrier
            + greyPerHz * hzPerRadian * fastAtan2(static_cast<float>(pw.imag()), static_cast<float>(pw.real()));
        line.narrow[i] =
            greyAtCarrier
            + greyPerHz * hzPerRadian * fastAtan2(static_cast<float>(pn.imag()), static_cast<float>(pn.real()));
    }
    // Each pixel's signal to noise from the envelope round it (a few pixels either way): in
    // a fade it drops within a line, and the filter trusts such pixels less.
    line.weight.resize(static_cast<std::size_t>(w));
    constexpr int Half = 8;
    const std::int64_t base = store.base();
    const auto stored = static_cast<std::int64_t>(store.size());
    const auto first = static_cast<std::int64_t>(std::floor(t0)) - base - Half;
    const auto count = static_cast<std::int64_t>(std::ceil(period)) + 2 * Half + 2;
    std::vector<double> prefix(static_cast<std::size_t>(count) + 1, 0.0);
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t at = std::clamp<std::int64_t>(first + k, 0, stored - 1);
        prefix[static_cast<std::size_t>(k) + 1] =
            prefix[static_cast<std::size_t>(k)] + (stored == 0 ? 0.0 : store.envelope(static_cast<std::size_t>(at)));
    }
    const double floorNoise = std::max(noise, 1e-12);
    for (int i = 0; i < w; ++i) {
        const auto c = static_cast<std::int64_t>(std::floor(t0 + (i + 0.5) * step)) - base - first;
        const auto a = std::clamp<std::int64_t>(c - Half, 0, count);
        const auto b = std::clamp<std::int64_t>(c + Half + 1, 0, count);
        const double power = b > a ? (prefix[static_cast<std::size_t>(b)] - prefix[static_cast<std::size_t>(a)])
                                         / static_cast<double>(b - a)
                                   : 0.0;
        line.weight[static_cast<std::size_t>(i)] =
            static_cast<float>(std::max(power - noise, 0.01 * floorNoise) / floorNoise);
    }
    return line;
}

std::vector<std::uint8_t> FaxLineMaker::plainLine(const FaxRawLine &raw)
{
    const bool narrow = FaxLineFilter::narrowShare(raw.noiseWide) >= 0.5;
    const std::vector<float> &v = narrow ? raw.narrow : raw.wide;
    std::vector<std::uint8_t> px(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        px[i] = static_cast<std::uint8_t>(std::lround(std::clamp(v[i], 0.0f, 255.0f)));
    return px;
}

std::vector<std::vector<std::uint8_t>> FaxLineMaker::plainLines(const FaxFrequencyStore &store, double start,
                                                                double period, int n, int width, double offsetHz) const
{
    std::vector<std::vector<std::uint8_t>> rows;
    FaxRawLine above;
    for (int k = 0; k < n; ++k) {
        FaxRawLine raw = process(store, start + k * period, period, width, offsetHz);
        FaxLineFilter::measureNoise(k > 0 ? &above : nullptr, raw);
        rows.push_back(plainLine(raw));
        above = std::move(raw);
    }
    return rows;
}

} // namespace orvane
