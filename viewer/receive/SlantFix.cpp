#include "SlantFix.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace orvane {

double slantPpmFromEdge(double x1, double y1, double x2, double y2, int width)
{
    const double dy = y2 - y1;
    if (std::fabs(dy) < 1 || width <= 0)
        return 0;
    return (x2 - x1) / dy / width * 1e6;
}

double driftPixelsPerLine(double ppm, int width)
{
    return ppm * 1e-6 * width;
}

void unshearRows(std::uint8_t *pixels, int width, int height, int bytesPerLine, double pixelsPerLine, int fromRow)
{
    if (width <= 0)
        return;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        const long shift = std::lround((y - fromRow) * pixelsPerLine);
        const int s = int(((shift % width) + width) % width);
        if (s == 0)
            continue;
        std::uint8_t *line = pixels + std::ptrdiff_t(y) * bytesPerLine;
        // New pixel x is old pixel x + s: the content moves left by s.
        std::memcpy(row.data(), line + s, std::size_t(width - s));
        std::memcpy(row.data() + (width - s), line, std::size_t(s));
        std::memcpy(line, row.data(), std::size_t(width));
    }
}

} // namespace orvane
