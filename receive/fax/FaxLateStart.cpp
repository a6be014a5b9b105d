// The phase and slant of a picture begun without phasing, from the picture itself.
#include "FaxLateStart.h"

#include <algorithm>
#include <cmath>

namespace orvane {

void FaxLateStart::reset()
{
    m_start = m_period = m_phase = 0;
}

// Drift in pixels per line between column profiles of chunks `gap` chunks apart, the
// correlations of all such pairs summed: chunks with vertical lines (frame, meridians)
// speak, blank ones and text hardly count.
double FaxLateStart::profileDrift(const std::vector<std::vector<double>> &profiles, int gap, int chunkLines, int maxLag)
{
    const int w = static_cast<int>(profiles.front().size());
    std::vector<double> corr(static_cast<std::size_t>(2 * maxLag + 1), 0.0);
    bool any = false;
    std::vector<double> pair(corr.size());
    for (std::size_t c = 0; c + static_cast<std::size_t>(gap) < profiles.size(); ++c) {
        const auto &a = profiles[c];
        const auto &b = profiles[c + static_cast<std::size_t>(gap)];
        double na = 0, nb = 0;
        for (int i = 0; i < w; ++i) {
            na += a[static_cast<std::size_t>(i)] * a[static_cast<std::size_t>(i)];
            nb += b[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)];
        }
        if (na <= 0 || nb <= 0)
            continue;
        double peak = 0;
        for (int lag = -maxLag; lag <= maxLag; ++lag) {
            double sum = 0;
            for (int i = 0; i < w; ++i)
                sum += a[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>((i + lag + w) % w)];
            pair[static_cast<std::size_t>(lag + maxLag)] = sum / std::sqrt(na * nb);
            peak = std::max(peak, pair[static_cast<std::size_t>(lag + maxLag)]);
        }
        // Chunks that do not look alike (a title over a map) say nothing about drift.
        if (peak < 0.5)
            continue;
        any = true;
        for (std::size_t i = 0; i < corr.size(); ++i)
            corr[i] += pair[i];
    }
    if (!any)
        return 0;
    int best = maxLag;
    for (int i = 0; i < static_cast<int>(corr.size()); ++i)
        if (corr[static_cast<std::size_t>(i)] > corr[static_cast<std::size_t>(best)])
            best = i;
    double lag = best - maxLag;
    if (best > 0 && best + 1 < static_cast<int>(corr.size())) {
        const double y0 = corr[static_cast<std::size_t>(best - 1)], y1 = corr[static_cast<std::size_t>(best)],
                     y2 = corr[static_cast<std::size_t>(best + 1)];
        const double den = y0 - 2 * y1 + y2;
        if (den < 0)
            lag += 0.5 * (y0 - y2) / den;
    }
    return lag / (gap * chunkLines);
}

std::vector<std::vector<double>> FaxLateStart::chunkProfiles(const FaxFrequencyStore &store, const FaxLineMaker &maker,
                                                             int chunks, int chunkLines, int w, double offsetHz) const
{
    std::vector<std::vector<double>> profiles(static_cast<std::size_t>(chunks),
                                              std::vector<double>(static_cast<std::size_t>(w), 0.0));
    const std::vector<std::vector<std::uint8_t>> rows =
        maker.plainLines(store, m_start, m_period, chunks * chunkLines, w, offsetHz);
    for (int k = 0; k < chunks * chunkLines; ++k) {
        const std::vector<std::uint8_t> &row = rows[static_cast<std::size_t>(k)];
        auto &p = profiles[static_cast<std::size_t>(k / chunkLines)];
        for (int i = 0; i < w; ++i)
            p[static_cast<std::size_t>(i)] += row[static_cast<std::size_t>(i)];
    }
    for (auto &p : profiles) {
        double mean = 0;
        for (double v : p)
            mean += v;
        mean /= w;
        for (double &v : p)
            v -= mean;
    }
    return profiles;
}

bool FaxLateStart::process(const FaxFrequencyStore &store, const FaxLineMaker &maker, double lineStart,
                           double linePeriod, double nominalPeriod, int w, double offsetHz)
{
    const int n = Lines;
    if (static_cast<double>(store.count()) < lineStart + (n + 1) * linePeriod + 2)
        return false;
    m_start = lineStart;
    m_period = linePeriod;
    const int chunkLines = 20;
    const int chunks = n / chunkLines;
    const double nominal = nominalPeriod;
    for (int step = 0; step < 2; ++step) {
        const int gap = step == 0 ? 1 : chunks / 2;
        const double drift = profileDrift(chunkProfiles(store, maker, chunks, chunkLines, w, offsetHz), gap, chunkLines,
                                          step == 0 ? w / 40 : 8);
        // A feature moving right from line to line: the lines are longer than assumed.
        const double extra = drift * m_period / w;
        if (std::abs(m_period + extra - nominal) < 0.003 * nominal)
            m_period += extra;
    }
    const std::vector<std::vector<std::uint8_t>> rows = maker.plainLines(store, m_start, m_period, n, w, offsetHz);
    std::vector<double> activity(static_cast<std::size_t>(w), 0.0);
    for (int k = 1; k < n; ++k)
        for (int i = 0; i < w; ++i) {
            const auto &r = rows[static_cast<std::size_t>(k)];
            const auto &p = rows[static_cast<std::size_t>(k - 1)];
            activity[static_cast<std::size_t>(i)] +=
                std::abs(int(r[static_cast<std::size_t>(i)]) - int(r[static_cast<std::size_t>((i + 1) % w)]))
                + std::abs(int(r[static_cast<std::size_t>(i)]) - int(p[static_cast<std::size_t>(i)]))
                + 0.25 * (255 - r[static_cast<std::size_t>(i)]);
        }
    const int band = std::max(2, w / 20);
    double sum = 0;
    for (int i = 0; i < band; ++i)
        sum += activity[static_cast<std::size_t>(i)];
    double quiet = sum;
    int quietAt = 0;
    for (int i = 1; i < w; ++i) {
        sum += activity[static_cast<std::size_t>((i + band - 1) % w)] - activity[static_cast<std::size_t>(i - 1)];
        if (sum < quiet) {
            quiet = sum;
            quietAt = i;
        }
    }
    const double seam = std::fmod(quietAt + 0.5 * band, w);
    m_phase = seam;
    m_start += seam / w * m_period;
    return true;
}

} // namespace orvane
