// Held picture lines, filtered as they go.
#include "FaxLineOutput.h"

namespace orvane {

void FaxLineOutput::reset()
{
    m_held.clear();
    m_haveLast = false;
}

FaxRawLine *FaxLineOutput::lineAbove()
{
    return !m_held.empty() ? &m_held.back().raw : m_haveLast ? &m_last : nullptr;
}

void FaxLineOutput::process(double start, FaxRawLine raw)
{
    FaxLineFilter::measureNoise(lineAbove(), raw);
    m_held.push_back({start, std::move(raw)});
}

void FaxLineOutput::dropFrom(double until, double linePeriod)
{
    // No line below the last may be one past the end.
    while (!m_held.empty() && m_held.back().start + 0.5 * linePeriod >= until)
        m_held.pop_back();
}

double FaxLineOutput::give(std::vector<std::uint8_t> &pixels)
{
    const FaxRawLine *above = m_haveLast ? &m_last : nullptr;
    const FaxRawLine *below = m_held.size() > 1 ? &m_held[1].raw : nullptr;
    const auto [noiseWide, noiseNarrow] = FaxLineFilter::noiseAround(above, m_held.front().raw, below);
    m_filter.filter(above, m_held.front().raw, below, noiseWide, noiseNarrow, pixels);
    const double start = m_held.front().start;
    m_last = std::move(m_held.front().raw);
    m_haveLast = true;
    m_held.pop_front();
    return start;
}

} // namespace orvane
