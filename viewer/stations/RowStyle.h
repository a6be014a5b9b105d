// Colours of a station-list row: band and text, from the row's parity, whether its station
// lies inside the map area, and whether it is highlighted.
#pragma once

#include <cstdint>

namespace orvane {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(Rgb a, Rgb c) { return a.r == c.r && a.g == c.g && a.b == c.b; }
};

// The platform's colours the rows fall back on.
struct SystemColours {
    Rgb windowText;
    Rgb highlight;
    Rgb highlightText;
};

struct RowStyle {
    Rgb band;
    Rgb text;
};

inline constexpr Rgb kListBackground{248, 255, 248}; // below and beside the rows

RowStyle rowStyle(bool evenRow, bool insideMapArea, bool highlighted, const SystemColours &system);

} // namespace orvane
