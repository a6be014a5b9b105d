// The text tags of a saved chart picture (PNG text chunks) that place it on the earth.
//
// Keys and values (values are plain text, degrees east and NORTH positive, '.' decimals):
//   "Corners"      as the decoder writes them: "NW lat,lon NE lat,lon SE lat,lon SW lat,lon", for
//                  example "NW 55,-15 NE 55,60 SE 5,60 SW 5,-15"
//   "Projection"   the schedule's letter: M, P or L; empty or absent when not given
//   "GridPoints"   the manual fix: "x y lon lat" per point, points separated by ';', picture pixels
//   "Placement"    "auto" when the picture was placed from its own coastlines, "none" when that
//                  was tried and found nothing trustworthy
//   "PlacementScore" the automatic placement's score, 0..1 (see AutoPlacement.h)
//   "PlacementFit" the automatic placement itself, key=value pairs: "projection=P south=0
//                  lon0=-10 earth=sphere sx=0.00021 sy=0.00021 tx=905 ty=1400 shear=0.001"; the
//                  projection M, P, L or A (azimuthal equal-area), and for a Lambert chart whose
//                  standard parallels are not 30 and 60 also "lat1=49 lat2=77"
//   "IOC", "Incomplete" as the decoder writes them: the picture's pixels are square at that IOC,
//                  and an incomplete picture lacks the chart's bottom
#pragma once

#include "ChartGeoref.h"
#include "PictureTags.h"
#include "PngText.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane::geo {

// The tag names: the pictures' one list.
namespace tag = orvane::tag;

// The tags are read and written by the pictures' one PNG text codec.
using orvane::readPngText;
using orvane::TagMap;
using orvane::writePngText;

QString formatCorners(const ChartCorners &corners);
std::optional<ChartCorners> parseCorners(const QString &text);
QString formatGridPoints(const std::vector<GridPoint> &points);
// Empty on any malformed point: a half-read fix would place the chart wrongly.
std::optional<std::vector<GridPoint>> parseGridPoints(const QString &text);

QString formatGeorefParams(const GeorefParams &params);
// Empty unless every key is there and in range.
std::optional<GeorefParams> parseGeorefParams(const QString &text);

// The pixel aspect (from the IOC) and completeness of a picture `width` pixels wide.
PictureFacts pictureFacts(const TagMap &tags, int width);

// How a picture is placed according to its tags.
struct Placement {
    ChartGeoref georef;             // invalid when it cannot be placed
    bool projectionAssumed = false; // no projection letter: Mercator was taken
    bool hasCorners = false;
    bool manual = false;    // placed from the grid points
    bool automatic = false; // placed from its own coastlines
    double score = -1;      // the automatic placement's score, -1 when none
    QString note;           // a line for the gallery and the map: why not placed, or how
};

// The grid points when there are two or more, else the automatic placement, else the corners.
// A picture with none of them cannot be placed.
Placement placeFromTags(const TagMap &tags, int width, int height);

} // namespace orvane::geo
