#include "ChartArea.h"

#include <algorithm>
#include <limits>

namespace orvane {
namespace {

std::int32_t toMinutes(std::int64_t v)
{
    return std::int32_t(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max()));
}

} // namespace

bool ChartCorners(const ChartArea &area, ChartPiece piece, const MapViewport &viewport, PixelPoint q[4])
{
    // 64-bit working copies: corners from a damaged file must not overflow the carries.
    std::int64_t lon[4];
    std::int64_t lat[4];
    for (int k = 0; k < 4; ++k) {
        lon[k] = area.lon[k];
        lat[k] = area.lat[k];
    }
    if (lon[1] < lon[0])
        lon[1] += 21600;
    if (lon[2] < lon[3])
        lon[2] += 21600;

    bool rectified = false;
    if (area.areaClass != 'Z') {
        if (lat[0] != lat[1]) {
            rectified = true;
            lat[0] = lat[1] = std::min(lat[0], lat[1]); // the more northern
        }
        if (lat[2] != lat[3]) {
            rectified = true;
            lat[2] = lat[3] = std::max(lat[2], lat[3]); // the more southern
        }
        if (lon[1] != lon[2]) {
            rectified = true;
            lon[1] = lon[2] = std::max(lon[1], lon[2]); // the more eastern
        }
        if (lon[0] != lon[3]) {
            rectified = true;
            lon[0] = lon[3] = std::min(lon[0], lon[3]); // the more western
        }
    }
    // 10801, not 10800: a corner exactly on 180 degrees east stays there.
    for (std::int64_t &l : lon)
        if (l > 10801)
            l -= 21600;
    if (piece == ChartPiece::West) {
        lon[1] = 10800;
        lat[1] = lat[0];
        lon[2] = 10800;
        lat[2] = lat[3];
    } else if (piece == ChartPiece::East) {
        lon[0] = -10800;
        lon[3] = -10800;
    }
    for (int k = 0; k < 4; ++k)
        q[k] = viewport.Project(toMinutes(lon[k]), toMinutes(lat[k]));
    return rectified;
}

} // namespace orvane
