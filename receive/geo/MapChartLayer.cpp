#include "MapChartLayer.h"

#include "ChartWarp.h"
#include "GeoExport.h"
#include "OutputFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace orvane::geo {

Placement placePicture(const QString &path, QImage *picture)
{
    Placement p;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        p.note = QStringLiteral("Cannot read the picture: %1.").arg(reader.errorString());
        return p;
    }
    TagMap tags;
    QString error;
    if (!readPngText(path, &tags, &error)) {
        p.note = QStringLiteral("Cannot read the picture's tags: %1.").arg(error);
        return p;
    }
    if (picture)
        *picture = image.convertToFormat(QImage::Format_Grayscale8);
    return placeFromTags(tags, image.width(), image.height());
}

void MapChartLayer::setOpacity(double opacity)
{
    m_opacity = std::clamp(opacity, 0.0, 1.0);
}

Placement MapChartLayer::addPicture(const QString &path)
{
    Chart c;
    c.path = path;
    c.placement = placePicture(path, &c.picture);
    if (c.placement.georef.isValid()) {
        c.halves = ChartWarp::makeHalves(c.picture);
        remove(path);
        m_charts.append(c);
    }
    return c.placement;
}

void MapChartLayer::addChart(const QString &path, const QImage &picture, const ChartGeoref &georef)
{
    remove(path);
    Chart c;
    c.path = path;
    c.picture = picture.convertToFormat(QImage::Format_Grayscale8);
    c.halves = ChartWarp::makeHalves(c.picture);
    c.placement.georef = georef;
    c.placement.hasCorners = true;
    m_charts.append(c);
}

bool MapChartLayer::reload(const QString &path)
{
    for (Chart &c : m_charts)
        if (c.path == path) {
            const Placement p = placePicture(path, &c.picture);
            c.halves = ChartWarp::makeHalves(c.picture);
            if (p.georef.isValid())
                c.placement = p;
            return true;
        }
    return false;
}

bool MapChartLayer::remove(const QString &path)
{
    return m_charts.removeIf([&path](const Chart &c) { return c.path == path; }) > 0;
}

bool MapChartLayer::setShown(const QString &path, bool shown)
{
    for (Chart &c : m_charts)
        if (c.path == path) {
            c.shown = shown;
            return true;
        }
    return false;
}

const MapChartLayer::Chart *MapChartLayer::chart(const QString &path) const
{
    for (const Chart &c : m_charts)
        if (c.path == path)
            return &c;
    return nullptr;
}

void MapChartLayer::draw(QPainter &painter, const ViewTransform &view) const
{
    if (!m_enabled)
        return;
    for (const Chart &c : m_charts)
        if (c.shown && c.placement.georef.isValid())
            ChartWarp(view, c.placement.georef, c.picture, &c.halves).draw(painter, m_opacity);
}

bool saveGridPoints(const QString &path, const std::vector<GridPoint> &points, QString *error)
{
    TagMap change;
    change.insert(tag::GridPoints, points.size() >= 2 ? formatGridPoints(points) : QString());
    return writePngText(path, change, error);
}

bool exportChart(const QString &picturePath, const QString &geoTiffPath, const QString &pngPath, QString *error, bool force,
                 bool *pngWritten)
{
    if (pngWritten)
        *pngWritten = false;
    QImage picture;
    const Placement p = placePicture(picturePath, &picture);
    if (!p.georef.isValid() || (!p.georef.fits() && !force)) {
        if (error)
            *error = p.note;
        return false;
    }
    const GreyPicture grey{picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine())};
    if (!geoTiffPath.isEmpty() && !writeGeoTiff(geoTiffPath, grey, p.georef, error))
        return false;
    if (pngPath.isEmpty() || p.georef.projection() != ChartProjection::Mercator)
        return true;
    const QFileInfo from(picturePath), to(pngPath);
    const bool same = to.exists() && from.canonicalFilePath() == to.canonicalFilePath();
    if (!same) {
        // The pixels alone: a copy carrying the reception's tags would be taken for a second
        // received chart (listed, drawn on the map, pruned with the folder).
        QImage bare(picture.width(), picture.height(), picture.format());
        for (int y = 0; y < picture.height(); ++y)
            std::copy_n(picture.constScanLine(y), picture.bytesPerLine(), bare.scanLine(y));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!bare.save(&buffer, "PNG")) {
            if (error)
                *error = QStringLiteral("cannot encode %1 as PNG").arg(pngPath);
            return false;
        }
        // The copy replaces an older export only once it is whole.
        if (!writeWholeFile(pngPath, png, OutputFile::Place::Replace, error))
            return false;
    }
    if (!writeWorldFile(pngPath, p.georef, error))
        return false;
    if (pngWritten)
        *pngWritten = true;
    return true;
}

} // namespace orvane::geo
