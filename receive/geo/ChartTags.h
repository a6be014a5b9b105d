// The text tags of a saved chart picture (PNG text chunks) that place it on the earth.
//
// Keys and values (values are plain text, degrees east and NORTH positive, '.' decimals):
//   "Corners"      as the decoder writes them: "NW lat,lon NE lat,lon SE lat,lon SW lat,lon", for
//                  example "NW 55,-15 NE 55,60 SE 5,60 SW 5,-15"
//   "Projection"   the schedule's letter: M, P or L; empty or absent when not given
//   "GridPoints"   the manual fix: "x y lon lat" per point, points separated by ';', picture pixels
#pragma once

#include "ChartGeoref.h"
#include "PngText.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane::geo {

namespace tag {
inline const QString Corners = QStringLiteral("Corners");
inline const QString Projection = QStringLiteral("Projection");
inline const QString GridPoints = QStringLiteral("GridPoints");
} // namespace tag

// The tags are read and written by the pictures' one PNG text codec.
using orvane::readPngText;
using orvane::TagMap;
using orvane::writePngText;

QString formatCorners(const ChartCorners &corners);
std::optional<ChartCorners> parseCorners(const QString &text);
QString formatGridPoints(const std::vector<GridPoint> &points);
// Empty on any malformed point: a half-read fix would place the chart wrongly.
std::optional<std::vector<GridPoint>> parseGridPoints(const QString &text);

// How a picture is placed according to its tags.
struct Placement {
    ChartGeoref georef;        // invalid when it cannot be placed
    bool projectionAssumed = false; // no projection letter: Mercator was taken
    bool hasCorners = false;
    bool manual = false;       // placed from the grid points
    QString note;              // a line for the gallery and the map: why not placed, or how
};

// The grid points when there are two or more, else the corners. A picture without corners
// and without a fix cannot be placed.
Placement placeFromTags(const TagMap &tags, int width, int height);

} // namespace orvane::geo
