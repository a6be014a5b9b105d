// A placed chart as MBTiles: the web map's square tiles (Web Mercator, 256 pixels, PNG with the
// world outside the chart transparent) in one SQLite file, as chart plotters and chart servers
// read them. Written with SQLite itself: the tiles are sampled through the chart's own placement,
// so no second warping library comes between it and the file.
#pragma once

#include "ChartGeoref.h"
#include "GeoExport.h"

#include <QByteArray>
#include <QString>

namespace orvane::geo {

inline constexpr int MbTileSize = 256;

struct MbTilesInfo {
    QString name; // the layer's name
    QString description;
    int minZoom = -1; // -1: four levels below the largest
    int maxZoom = -1; // -1: the level whose pixels are as fine as the chart's
};

// The zoom level whose tile pixels are about as fine as the chart's own at its middle.
int mbTilesZoomFor(const ChartGeoref &georef);

// The whole file (the database serialised), empty with *error when the chart is not placed or
// SQLite fails; `levels` gets the zoom levels written.
QByteArray mbTilesBytes(const GreyPicture &picture, const ChartGeoref &georef, const MbTilesInfo &info,
                        QString *error = nullptr, int *minZoom = nullptr, int *maxZoom = nullptr);

// mbTilesBytes written whole through OutputFile.
bool writeMbTiles(const QString &path, const GreyPicture &picture, const ChartGeoref &georef, const MbTilesInfo &info,
                  QString *error = nullptr);

} // namespace orvane::geo
