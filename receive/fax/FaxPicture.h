// A received picture growing line by line: 8-bit grey rows of a fixed width.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace orvane {

struct FaxPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels; // row after row, width bytes each

    void clear(int newWidth)
    {
        width = newWidth;
        height = 0;
        pixels.clear();
    }
    // Rows of another width are cut or padded white.
    void appendLine(const std::vector<std::uint8_t> &line)
    {
        const std::size_t at = pixels.size();
        pixels.resize(at + static_cast<std::size_t>(width), 255);
        std::copy_n(line.begin(), std::min<std::size_t>(line.size(), static_cast<std::size_t>(width)),
                    pixels.begin() + static_cast<std::ptrdiff_t>(at));
        ++height;
    }
    const std::uint8_t *row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

} // namespace orvane
