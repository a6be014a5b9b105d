// Exporting a placed chart for chart software, the format chosen by the output's name: GeoTIFF
// (.tif, .tiff), KAP (.kap, BSB 3 for chart plotters), MBTiles (.mbtiles) and, for a Mercator
// chart, a PNG with its world file (.png). Any other name is refused rather than given a format
// it does not say.
#pragma once

#include <QString>
#include <QStringList>

namespace orvane::geo {

enum class ExportFormat {
    Unknown,
    GeoTiff,
    Kap,
    MbTiles,
    WorldPng,
};

ExportFormat exportFormatOf(const QString &path);
const char *exportFormatName(ExportFormat format);
// ".tif, .tiff, .kap, .mbtiles, .png": for messages.
QString exportExtensions();

// Writes the placed picture to `outPath` in the format its name says. A placement that does not
// fit is exported only with `force` (else *error has the note that says why). `note` gets a line
// on what was written ("KAP 1810 x 1400, Mercator"; for a chart in another projection, that it
// was taken into Mercator).
bool exportPlacedChart(const QString &picturePath, const QString &outPath, QString *error = nullptr, bool force = false,
                       QString *note = nullptr);

// The name a product's newest chart keeps in a chart plotter's folder: "BOSTON_SURFACE_ANALYSIS.kap".
QString productFileName(const QString &station, const QString &contents, const QString &extension);

// Keeps `folder` holding the newest chart of each product as KAP: the picture is written as its
// product's file unless the file there comes from a newer chart. False with *error when it
// cannot be written (or the picture is not placed).
bool keepNewestKap(const QString &folder, const QString &picturePath, QString *error = nullptr,
                   QString *written = nullptr);

} // namespace orvane::geo
