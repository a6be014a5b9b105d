// The line output: picture lines held back until they are surely no stop tone, then given
// through the picture filter with their neighbours above and below.
#pragma once

#include "FaxDsp.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace orvane {

class FaxLineOutput {
public:
    // A new picture: nothing held, no line above.
    void reset();
    // The line above the next one held (the newest held or given), nullptr at the top.
    FaxRawLine *lineAbove();
    // Measures the line's noise against the one above and holds it; `start` in working time.
    void process(double start, FaxRawLine raw);

    bool empty() const { return m_held.empty(); }
    double oldestStart() const { return m_held.front().start; }
    const FaxRawLine &newest() const { return m_held.back().raw; }
    // Drops the held lines from the one that starts half a line before `until` on.
    void dropFrom(double until, double linePeriod);
    // The oldest held line, filtered, into `pixels`; returns its start.
    double give(std::vector<std::uint8_t> &pixels);

private:
    struct Held {
        double start;
        FaxRawLine raw;
    };
    std::deque<Held> m_held;
    FaxLineFilter m_filter;
    FaxRawLine m_last; // the line above the oldest held one
    bool m_haveLast = false;
};

} // namespace orvane
