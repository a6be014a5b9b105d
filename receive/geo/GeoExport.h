// Writing a placed chart for chart software: a GeoTIFF (libgeotiff on libtiff) with the fitted
// projection, and for Mercator charts a world file with its .prj beside a PNG. Reading a GeoTIFF
// back through the same library, to check what was written.
#pragma once

#include "ChartGeoref.h"

#include <QString>

#include <cstdint>
#include <string>

namespace orvane::geo {

// 8-bit grey rows, `stride` bytes apart; the size must be the georeference's picture size.
struct GreyPicture {
    const std::uint8_t *pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// Writes a grey GeoTIFF (deflate) whose georeference is the fitted projection and scale. The
// file appears complete or not at all.
bool writeGeoTiff(const QString &path, const GreyPicture &picture, const ChartGeoref &georef, QString *error = nullptr);

// The world file of a Mercator chart beside `picturePath` (".pgw" for ".png"; easting and
// northing in metres), its ".prj" with the projection as ESRI WKT, and the ".aux.xml" from
// which GDAL reads the coordinate system. False for a chart in another projection: a world
// file cannot bend the parallels.
bool writeWorldFile(const QString &picturePath, const ChartGeoref &georef, QString *error = nullptr);
// GDAL's side file of a picture: "chart.png.aux.xml".
QString auxFilePath(const QString &picturePath);
// The world file's name beside a picture: the extension's first and last letter and 'w'.
QString worldFilePath(const QString &picturePath);

// What a GeoTIFF says about its place, read through libgeotiff.
struct GeoTiffPlacement {
    int width = 0;
    int height = 0;
    std::string proj4;    // the projection as libgeotiff gives it
    ChartCorners corners; // the picture's outer corners NW, NE, SE, SW
};
bool readGeoTiff(const QString &path, GeoTiffPlacement *out, QString *error = nullptr);

} // namespace orvane::geo
