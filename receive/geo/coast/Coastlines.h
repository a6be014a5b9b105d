// The world's coastlines as plain lines of positions: what a received chart is matched against
// when it places itself. Filled by whoever has map data (the viewer's map has an adapter); the
// placement knows nothing of where they came from.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::geo {

struct Coastlines {
    // Every line's points back to back, degrees east and north positive. Line i is points
    // first[i] .. first[i + 1] - 1; `first` holds one entry more than there are lines.
    std::vector<float> lon;
    std::vector<float> lat;
    std::vector<std::uint32_t> first{0};

    int lineCount() const { return int(first.size()) - 1; }
    bool empty() const { return lon.empty(); }

    // Appends a line of two or more points; shorter ones are left out.
    void addLine(const float *lonDegrees, const float *latDegrees, int count)
    {
        if (count < 2)
            return;
        lon.insert(lon.end(), lonDegrees, lonDegrees + count);
        lat.insert(lat.end(), latDegrees, latDegrees + count);
        first.push_back(std::uint32_t(lon.size()));
    }
};

} // namespace orvane::geo
