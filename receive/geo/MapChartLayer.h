// The received charts shown on the world map: a list of placed pictures, the switch for all of
// them ("Show received charts on the map"), one per picture ("Show on map") and the opacity.
// The map pane calls draw() after its land layers and before its overlays.
#pragma once

#include "ChartTags.h"
#include "ViewTransform.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>

class QPainter;

namespace orvane::geo {

class MapChartLayer {
public:
    static constexpr double DefaultOpacity = 0.7;

    struct Chart {
        QString path;     // the picture file, or any name for a picture added in memory
        QImage picture;   // grey
        QList<QImage> halves; // the picture halved, for the map zoomed out
        Placement placement;
        bool shown = true;
    };

    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);

    // Reads a saved picture and its tags and places it (shown). The placement's note says
    // how, or why it cannot be placed; a picture that cannot be placed is not kept.
    Placement addPicture(const QString &path);
    // A picture already in memory, placed by the caller.
    void addChart(const QString &path, const QImage &picture, const ChartGeoref &georef);
    // Places a picture again after its tags changed (a manual fix); false when not in the list.
    bool reload(const QString &path);
    bool remove(const QString &path);
    bool setShown(const QString &path, bool shown);
    const Chart *chart(const QString &path) const;
    const QList<Chart> &charts() const { return m_charts; }

    // Every shown chart, in the order added, when the layer is enabled.
    void draw(QPainter &painter, const ViewTransform &view) const;

private:
    bool m_enabled = true;
    double m_opacity = DefaultOpacity;
    QList<Chart> m_charts;
};

// Places a saved picture from its tags: the picture size comes from the file.
Placement placePicture(const QString &path, QImage *picture = nullptr);

// Writes a manual fix into the picture's tags (two or more points; fewer clears the fix).
bool saveGridPoints(const QString &path, const std::vector<GridPoint> &points, QString *error = nullptr);

// Exports a placed picture: a GeoTIFF, and for a Mercator chart a PNG copy with its world file
// when `pngPath` is not empty (`pngWritten` says whether it was). A placement that does not fit
// is exported only with `force`; otherwise `error` gets the note that says so.
bool exportChart(const QString &picturePath, const QString &geoTiffPath, const QString &pngPath, QString *error = nullptr,
                 bool force = false, bool *pngWritten = nullptr);

} // namespace orvane::geo
