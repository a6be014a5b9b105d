// A placed chart's pixels taken anew on another grid: into Mercator for a KAP, and into the web
// map's tiles for MBTiles. Every output pixel looks up its position in the chart's own placement,
// so the copy lies where the chart lies.
#pragma once

#include "ChartGeoref.h"
#include "GeoExport.h"

#include <cstdint>
#include <vector>

namespace orvane::geo {

// Mercator charts stop here (the web map's limit, just above ours).
inline constexpr double ResampleLatitudeLimit = 85.0;

struct GreyRaster {
    std::vector<std::uint8_t> pixels; // rows of `width` bytes
    int width = 0;
    int height = 0;
    GreyPicture view() const { return {pixels.data(), width, height, width}; }
};

// The picture halved `times` times (each output pixel the mean of four), for reading it zoomed
// out without its lines breaking up.
GreyRaster halvedPicture(const GreyPicture &picture, int times);

// The grey value at continuous picture position (x, y), blended from the four pixels nearest.
// False outside the picture.
bool samplePicture(const GreyPicture &picture, double x, double y, std::uint8_t *value);

// A placed chart in Mercator on WGS 84 with about as many pixels as it has, its extent cut at
// ResampleLatitudeLimit; pixels outside the chart white. A Mercator chart without slant is
// returned as it is. False with *error when the chart has no extent.
bool resampleToMercator(const GreyPicture &picture, const ChartGeoref &georef, GreyRaster *out, ChartGeoref *outGeoref,
                        QString *error = nullptr);

} // namespace orvane::geo
