// A picture begun without phasing (a recording begun late, no start tone): once enough lines
// are in, the slant from the drift of the picture's vertical lines, first between
// neighbouring chunks of lines, then finer between chunks far apart; then the phase from the
// quietest band of columns, where a chart's margins meet.
#pragma once

#include "FaxFrequencyStore.h"
#include "FaxLineMaker.h"

#include <cstdint>
#include <vector>

namespace orvane {

class FaxLateStart {
public:
    static constexpr int Lines = 120; // lines looked at before the phase and slant are settled

    void reset();
    // The picture's lines as assumed so far: from working time `lineStart`, `linePeriod`
    // samples each, the nominal period (no clock error) `nominalPeriod`. True once the lines
    // are in and settled: linePeriod(), lineStart() (moved to the seam) and phasePixels().
    bool process(const FaxFrequencyStore &store, const FaxLineMaker &maker, double lineStart, double linePeriod,
                 double nominalPeriod, int width, double offsetHz);
    double linePeriod() const { return m_period; }
    double lineStart() const { return m_start; }
    double phasePixels() const { return m_phase; }

    // Drift in pixels per line between column profiles of chunks `gap` chunks apart.
    static double profileDrift(const std::vector<std::vector<double>> &profiles, int gap, int chunkLines, int maxLag);

private:
    std::vector<std::vector<double>> chunkProfiles(const FaxFrequencyStore &store, const FaxLineMaker &maker,
                                                   int chunks, int chunkLines, int width, double offsetHz) const;

    double m_start = 0;
    double m_period = 0;
    double m_phase = 0;
};

} // namespace orvane
