// Pictures to send in fax tests: weather-chart-like line art drawn by the map code from the
// shipped world map (coastlines, a latitude/longitude grid, labels, a frame inside white
// margins), and a grey-step wedge. Drawn on demand, never stored.
#pragma once

#include "MapPalette.h"
#include "MapRender.h"
#include "RegionTable.h"
#include "WorldMapData.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace faxtest {

enum class Chart {
    NorthAtlantic,
    NorthPacific,
};

inline QByteArray mapResource(const char *name)
{
    QFile file(QStringLiteral(ORVANE_SOURCE_DIR "/viewer/res/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Degrees to the map's whole minutes: longitude east positive, latitude SOUTH positive.
inline std::int32_t lonMinutes(double lonEast) { return static_cast<std::int32_t>(std::lround(lonEast * 60)); }
inline std::int32_t latMinutes(double latNorth) { return static_cast<std::int32_t>(std::lround(-latNorth * 60)); }

struct ChartFrame {
    double west, east, south, north; // degrees
};

inline ChartFrame chartFrame(Chart chart)
{
    return chart == Chart::NorthAtlantic ? ChartFrame{-80, 10, 15, 70} : ChartFrame{120, 179.9, 15, 65};
}

// An 8-bit grey picture, white paper, black lines. The map fills the frame; margins stay white.
inline QImage drawTestChart(Chart chart, int width = 1810, int height = 1200)
{
    using namespace orvane;
    const ChartFrame f = chartFrame(chart);
    const int marginX = width / 40, marginTop = 60, marginBottom = 30;
    const int mapW = width - 2 * marginX, mapH = height - marginTop - marginBottom;

    static const QByteArray hdr = mapResource("WORLD_HDR.bin"), win = mapResource("WORLD_WIN.bin"),
                            lin = mapResource("WORLD_LIN.bin"), reg = mapResource("WMO_REGION.bin");
    const WorldMapData data(hdr, win, lin);
    const RegionTable regions(reg);
    MapViewport v;
    v.InitialUpdate(mapW, mapH);
    v.Resize(mapW, mapH);
    const double scale = (f.east - f.west) * 60.0 / mapW;
    v.setView(scale, -(f.west + f.east) / 2 * 60.0, (f.south + f.north) / 2 * 60.0);
    const MapPicture map = Draw(v, data, regions, OverlayState{});

    // Land is whatever is not sea; a coastline is land next to sea.
    const QRgb sea = MapPalette(mapcolour::Sea).rgb();
    QImage out(width, height, QImage::Format_Grayscale8);
    out.fill(255);
    if (!map.image.isNull()) {
        const QImage m = map.image.convertToFormat(QImage::Format_RGB32);
        auto isLand = [&](int x, int y) {
            x = std::clamp(x, 0, m.width() - 1);
            y = std::clamp(y, 0, m.height() - 1);
            return (reinterpret_cast<const QRgb *>(m.constScanLine(y))[x] & 0xffffff) != (sea & 0xffffff);
        };
        for (int y = 0; y < m.height(); ++y) {
            uchar *row = out.scanLine(y + marginTop) + marginX;
            for (int x = 0; x < m.width(); ++x)
                if (isLand(x, y) && (!isLand(x - 1, y) || !isLand(x + 1, y) || !isLand(x, y - 1) || !isLand(x, y + 1)))
                    row[x] = 0;
        }
    }
    QPainter p(&out);
    p.setPen(QPen(Qt::black, 1));
    p.translate(marginX, marginTop);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(15);
    p.setFont(font);
    for (int lat = static_cast<int>(std::ceil(f.south / 10)) * 10; lat <= f.north; lat += 10) {
        const int y = v.Project(0, latMinutes(lat)).y;
        p.drawLine(0, y, mapW - 1, y);
        p.drawText(4, y - 3, QStringLiteral("%1N").arg(lat));
    }
    for (int lon = static_cast<int>(std::ceil(f.west / 10)) * 10; lon <= f.east; lon += 10) {
        const int x = v.Project(lonMinutes(lon), 0).x;
        p.drawLine(x, 0, x, mapH - 1);
        p.drawText(x + 3, mapH - 5, lon < 0 ? QStringLiteral("%1W").arg(-lon) : QStringLiteral("%1E").arg(lon));
    }
    p.setPen(QPen(Qt::black, 3));
    p.drawRect(0, 0, mapW - 1, mapH - 1);
    p.resetTransform();
    font.setPixelSize(28);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 10, width, 40), Qt::AlignCenter,
               chart == Chart::NorthAtlantic ? QStringLiteral("SURFACE ANALYSIS  NORTH ATLANTIC  TEST")
                                             : QStringLiteral("SURFACE ANALYSIS  NORTH PACIFIC  TEST"));
    p.end();
    return out;
}

// `steps` vertical bands from black to white, with white margins like a chart.
inline QImage drawGreyWedge(int width = 1810, int height = 300, int steps = 16)
{
    QImage out(width, height, QImage::Format_Grayscale8);
    out.fill(255);
    const int margin = width / 40;
    const int inner = width - 2 * margin;
    for (int y = 0; y < height; ++y) {
        uchar *row = out.scanLine(y);
        for (int x = 0; x < inner; ++x)
            row[margin + x] = static_cast<uchar>(std::lround(255.0 * (x * steps / inner) / (steps - 1)));
    }
    return out;
}

} // namespace faxtest
