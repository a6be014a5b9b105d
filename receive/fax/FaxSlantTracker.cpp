// Slant tracking by the picture's vertical lines.
#include "FaxSlantTracker.h"

#include <algorithm>
#include <cmath>

namespace orvane {

void FaxSlantTracker::reset(int width, double boundPixelsPerLine, double priorPixelsPerLine)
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
FaxSlantTracker::Correction FaxSlantTracker::process(const std::vector<std::uint8_t> &row)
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
                m_reference[static_cast<std::size_t>(i)] +=
                    (p[static_cast<std::size_t>(i)] - m_reference[static_cast<std::size_t>(i)]) / m_averaged;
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
        const double moved =
            (1 - f) * p[static_cast<std::size_t>(k % m_width)] + f * p[static_cast<std::size_t>((k + 1) % m_width)];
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
        scatter = std::max(scatter,
                           r2 / sw * static_cast<double>(m_points.size()) / static_cast<double>(m_points.size() - 1));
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
// Only narrow features: the profile less its mean over +-8 pixels. The chart's broad
// content (isobars, text) changes from chunk to chunk; its vertical lines do not.
std::vector<double> FaxSlantTracker::narrowFeatures() const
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
void FaxSlantTracker::startReference(const std::vector<double> &p, double norm, double t, double appliedThen)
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
bool FaxSlantTracker::measure(const std::vector<double> &p, double norm, double &error, double &quality) const
{
    constexpr int MaxLag = 16;
    double best = -2, corr[2 * MaxLag + 1];
    int bestAt = 0;
    for (int lag = -MaxLag; lag <= MaxLag; ++lag) {
        double sum = 0;
        for (int i = 0; i < m_width; ++i)
            sum +=
                m_reference[static_cast<std::size_t>(i)] * p[static_cast<std::size_t>((i + lag + m_width) % m_width)];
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
} // namespace orvane
