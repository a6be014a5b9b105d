/*
 * Writes a placed picture out as a file for chart software. exportPlacedChart takes the format
 * from the output's suffix: GeoTIFF and PNG go to exportChart by path, while MBTiles and KAP load
 * the picture and its placement through placePicture, and KAP is resampled to Mercator first.
 * keepNewestKap gives each product one file name in a folder; it relies on the received time that
 * the KAP branch puts in the header comments to leave a newer chart in place.
 */
#include "ChartExport.h"

#include "ChartResample.h"
#include "FaxImage.h"
#include "KapWriter.h"
#include "MapChartLayer.h"
#include "MbTilesWriter.h"
#include "OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orvane::geo {
namespace {

// Shared by the KAP branch of exportPlacedChart, which writes it, and kapReceivedTime, which looks
// for it. With another text, files already in a folder would show no time and be overwritten even
// by older charts.
const char *const kReceivedComment = "Received ";

// The callers' error, note and written pointers may be null, so texts go out through here.
void setText(QString *out, const QString &text)
{
    if (out)
        *out = text;
}

// The received start time a KAP of ours names in its header; invalid for none.
QDateTime kapReceivedTime(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The header stands ahead of the raster, so the first 4096 bytes are searched and the image is
    // left unread. The time runs from the marker to the carriage return; text that is no ISO date
    // gives an invalid time, the same as no marker.
    const QByteArray head = file.read(4096);
    const int at = head.indexOf(QByteArray("! ") + kReceivedComment);
    if (at < 0)
        return {};
    const int from = at + 2 + int(qstrlen(kReceivedComment));
    const int end = head.indexOf('\r', from);
    return QDateTime::fromString(QString::fromLatin1(head.mid(from, end < 0 ? -1 : end - from)), Qt::ISODate);
}

} // namespace

ExportFormat exportFormatOf(const QString &path)
{
    // The last suffix counts, in either case: "a.png.KAP" is a KAP.
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff"))
        return ExportFormat::GeoTiff;
    if (ext == QLatin1String("kap"))
        return ExportFormat::Kap;
    if (ext == QLatin1String("mbtiles"))
        return ExportFormat::MbTiles;
    if (ext == QLatin1String("png"))
        return ExportFormat::WorldPng;
    return ExportFormat::Unknown;
}

const char *exportFormatName(ExportFormat format)
{
    switch (format) {
    case ExportFormat::GeoTiff:
        return "GeoTIFF";
    case ExportFormat::Kap:
        return "KAP";
    case ExportFormat::MbTiles:
        return "MBTiles";
    case ExportFormat::WorldPng:
        return "PNG with world file";
    case ExportFormat::Unknown:
        break;
    }
    return "unknown";
}

QString exportExtensions()
{
    return QStringLiteral(".tif, .tiff, .kap, .mbtiles, .png");
}

bool exportPlacedChart(const QString &picturePath, const QString &outPath, QString *error, bool force, QString *note)
{
    const ExportFormat format = exportFormatOf(outPath);
    if (format == ExportFormat::Unknown) {
        setText(error, QStringLiteral("%1: the name does not say the format (%2)").arg(outPath, exportExtensions()));
        return false;
    }
    if (format == ExportFormat::GeoTiff || format == ExportFormat::WorldPng) {
        bool pngWritten = false;
        const bool tif = format == ExportFormat::GeoTiff;
        if (!exportChart(picturePath, tif ? outPath : QString(), tif ? QString() : outPath, error, force, &pngWritten))
            return false;
        // exportChart can succeed without having written the PNG, so its flag is checked as well
        // as its result.
        if (!tif && !pngWritten) {
            setText(error, QStringLiteral("%1: a world file can only place a Mercator chart").arg(outPath));
            return false;
        }
        setText(note, tif ? QStringLiteral("GeoTIFF") : QStringLiteral("PNG with its world file, .prj and .aux.xml"));
        return true;
    }
    QImage picture;
    const Placement p = placePicture(picturePath, &picture);
    // `force` lets a poor fit through, but not a missing placement: without one there are no
    // positions to write.
    if (!p.georef.isValid() || (!p.georef.fits() && !force)) {
        setText(error, p.note);
        return false;
    }
    // Points into the pixels of `picture`, which must stay alive and unchanged while `grey` is in
    // use.
    const GreyPicture grey{picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine())};
    FaxPictureInfo info;
    // The result is not checked: without this information the chart is still written, with an
    // empty name and no date.
    readFaxPictureInfo(picturePath, &info);
    const QString name = QStringList{info.station, info.contents}.join(QLatin1Char(' ')).simplified();
    if (format == ExportFormat::MbTiles) {
        MbTilesInfo tiles;
        tiles.name = name;
        if (info.startUtc.isValid())
            tiles.description = QStringLiteral("Radiofax chart received %1")
                                    .arg(info.startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm 'UTC'")));
        int minZoom = 0, maxZoom = 0;
        // The tiles are built in memory first, so a failure here leaves a file already at outPath
        // as it was.
        const QByteArray bytes = mbTilesBytes(grey, p.georef, tiles, error, &minZoom, &maxZoom);
        if (bytes.isEmpty() || !writeWholeFile(outPath, bytes, OutputFile::Place::Replace, error))
            return false;
        setText(note, QStringLiteral("MBTiles, zoom levels %1 to %2").arg(minZoom).arg(maxZoom));
        return true;
    }
    // Every placement is resampled, a Mercator one too. From here `m` places the pixels of
    // `mercator`, and p.georef still those of the received picture; the two must not be mixed.
    GreyRaster mercator;
    ChartGeoref m;
    if (!resampleToMercator(grey, p.georef, &mercator, &m, error))
        return false;
    KapHeader header;
    header.name = name;
    if (info.startUtc.isValid()) {
        header.date = info.startUtc.toUTC().date().toString(QStringLiteral("MM/dd/yyyy"));
        header.comments << QString::fromLatin1(kReceivedComment) + info.startUtc.toUTC().toString(Qt::ISODate);
    }
    if (!writeKap(outPath, mercator.view(), m, header, error))
        return false;
    const bool taken = p.georef.projection() != ChartProjection::Mercator || p.georef.shear() != 0
                       || p.georef.earth() != EarthModel::Wgs84;
    setText(note, QStringLiteral("KAP %1 x %2, Mercator%3")
                      .arg(mercator.width)
                      .arg(mercator.height)
                      .arg(taken ? QStringLiteral(" (taken from the chart's %1 placement)")
                                       .arg(QString::fromLatin1(projectionName(p.georef.projection())))
                                 : QString()));
    return true;
}

QString productFileName(const QString &station, const QString &contents, const QString &extension)
{
    QString base = QStringList{station, contents}.join(QLatin1Char(' ')).simplified().toUpper();
    for (QChar &c : base)
        if (!c.isLetterOrNumber())
            c = QLatin1Char('_');
    // One pass can leave doubles behind: "____" becomes "__" and then "_". A single underscore at
    // either end stays, so "Wind (24h)" ends as "WIND_24H_".
    while (base.contains(QStringLiteral("__")))
        base.replace(QStringLiteral("__"), QStringLiteral("_"));
    if (base.isEmpty() || base == QLatin1String("_"))
        base = QStringLiteral("CHART");
    return base + QLatin1Char('.') + extension;
}

bool keepNewestKap(const QString &folder, const QString &picturePath, QString *error, QString *written)
{
    FaxPictureInfo info;
    if (!readFaxPictureInfo(picturePath, &info, error))
        return false;
    if (!QDir().mkpath(folder)) {
        setText(error, QStringLiteral("cannot make the folder %1").arg(folder));
        return false;
    }
    const QString target = QDir(folder).filePath(productFileName(info.station, info.contents, QStringLiteral("kap")));
    const QDateTime there = kapReceivedTime(target);
    // The file is kept only when both times are known and its own is later; an equal or unknown
    // time means writing again. Keeping it counts as success, with `written` left untouched.
    if (there.isValid() && info.startUtc.isValid() && there > info.startUtc.toUTC())
        return true; // the folder holds a newer chart of this product
    // No `force` is passed, so a chart that fits badly does not replace the one in the folder.
    if (!exportPlacedChart(picturePath, target, error))
        return false;
    setText(written, target);
    return true;
}

} // namespace orvane::geo
