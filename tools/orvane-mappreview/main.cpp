// A crude picture of the world map resources, to look at after regenerating them: every layer
// decoded through WorldMapData and drawn in plate carree into a PNG. Not the viewer's renderer.
//   orvane-mappreview RESDIR OUT.png [WIDTH] [WEST NORTH EAST SOUTH]   (degrees, north positive)
#include "WorldMapData.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4 && argc != 8) {
        std::fputs("usage: orvane-mappreview RESDIR OUT.png [WIDTH] [WEST NORTH EAST SOUTH]\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const WorldMapData data(readAll(dir + QStringLiteral("/WORLD_HDR.bin")),
                            readAll(dir + QStringLiteral("/WORLD_WIN.bin")),
                            readAll(dir + QStringLiteral("/WORLD_LIN.bin")));
    const int width = argc >= 4 ? QByteArray(argv[3]).toInt() : 2000;
    double west = -180, north = 90, east = 180, south = -90;
    if (argc == 8) {
        west = QByteArray(argv[4]).toDouble();
        north = QByteArray(argv[5]).toDouble();
        east = QByteArray(argv[6]).toDouble();
        south = QByteArray(argv[7]).toDouble();
    }
    const double scale = width / (east - west); // pixels per degree
    QImage image(width, int((north - south) * scale), QImage::Format_RGB32);
    image.fill(QColor(24, 24, 168));
    QPainter painter(&image);
    auto project = [&](const MapPoint &p) {
        return QPointF((p.lon / 60000.0 - west) * scale, (north + p.lat / 60000.0) * scale);
    };

    struct Look {
        QColor colour;
        Qt::PenStyle pen;
    };
    const Look looks[10] = {{},
                            {},
                            {},
                            {},
                            {QColor(144, 96, 0), Qt::SolidLine},
                            {QColor(0, 0, 208), Qt::SolidLine},
                            {},
                            {QColor(0, 0, 208), Qt::SolidLine},
                            {},
                            {QColor(255, 216, 0), Qt::DashDotDotLine}};
    std::vector<MapPoint> buffer(WorldMapData::MaxPoints);
    const WorldMapHeader header = data.header();
    for (int layer = 0; layer < worldmap::ReadLayers; ++layer) {
        if (header.layerOffset[layer] < 0)
            continue;
        auto walk = data.walk(header.layerOffset[layer]);
        WorldMapRecord r;
        int records = 0;
        while (walk.next(r)) {
            const int n = data.decode(r, buffer.data());
            QPolygonF polygon;
            for (int i = 0; i < n; ++i)
                polygon << project(buffer[size_t(i)]);
            if (r.flags & worldmap::FlagArea) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(looks[layer].colour);
                painter.drawPolygon(polygon, Qt::OddEvenFill);
            } else {
                painter.setPen(QPen(looks[layer].colour, 1, looks[layer].pen));
                painter.drawPolyline(polygon);
            }
            ++records;
        }
        std::printf("layer %d: %d records\n", layer, records);
    }
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
