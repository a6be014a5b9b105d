// Pictures to send in fax tests: weather-chart-like line art drawn by the map code from the
// shipped world map (coastlines, a latitude/longitude grid, labels, a frame inside white
// margins), a full surface analysis with detail in every row, and a grey-step wedge. Drawn on
// demand, never stored. And the bodies of real received charts, read at run time from the
// shared folder of them beside the checkout (never copied into it).
#pragma once

#include "MapPalette.h"
#include "MapRender.h"
#include "RegionTable.h"
#include "WorldMapData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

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
inline std::int32_t lonMinutes(double lonEast)
{
    return static_cast<std::int32_t>(std::lround(lonEast * 60));
}
inline std::int32_t latMinutes(double latNorth)
{
    return static_cast<std::int32_t>(std::lround(-latNorth * 60));
}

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

namespace detail {

// Sea-level pressure of a made-up weather situation, hPa: highs and lows as Gaussian bumps on
// 1012 hPa, placed in fractions of the map so that isobars cross every row.
inline double pressureAt(double u, double v)
{
    struct System {
        double u, v, hPa, radius;
    };
    static const System systems[] = {
        {0.18, 0.22, -34, 0.17}, {0.52, 0.12, 22, 0.22}, {0.80, 0.30, -26, 0.14}, {0.35, 0.58, 18, 0.20},
        {0.68, 0.70, -20, 0.16}, {0.12, 0.85, 14, 0.15}, {0.92, 0.88, 16, 0.18},  {0.45, 0.95, -12, 0.12},
    };
    double p = 1012 + 6 * u - 4 * v;
    for (const System &s : systems) {
        const double du = u - s.u, dv = (v - s.v) * 0.8;
        p += s.hPa * std::exp(-(du * du + dv * dv) / (s.radius * s.radius));
    }
    return p;
}

} // namespace detail

// A surface analysis as a received chart shows it, with detail in every row: coastlines, a
// grid, isobars every 4 hPa with their labels, fronts with their marks, highs and lows, text
// boxes, a title inside the frame. Lines 1.5 to 3 pixels wide and antialiased, as a chart's
// lines come out of a transmitter's scan; white margins at the left and right edges only.
inline QImage drawAnalysisChart(Chart chart, int width = 1810, int height = 1200)
{
    using namespace orvane;
    const ChartFrame f = chartFrame(chart);
    const int marginX = width / 40;
    const int mapW = width - 2 * marginX, mapH = height;

    static const QByteArray hdr = mapResource("WORLD_HDR.bin"), win = mapResource("WORLD_WIN.bin"),
                            lin = mapResource("WORLD_LIN.bin"), reg = mapResource("WMO_REGION.bin");
    const WorldMapData data(hdr, win, lin);
    const RegionTable regions(reg);
    MapViewport v;
    v.InitialUpdate(mapW, mapH);
    v.Resize(mapW, mapH);
    const double scale = std::max((f.east - f.west) * 60.0 / mapW, (f.north - f.south) * 60.0 / mapH);
    v.setView(scale, -(f.west + f.east) / 2 * 60.0, (f.south + f.north) / 2 * 60.0);
    const MapPicture map = Draw(v, data, regions, OverlayState{});

    QImage out(width, height, QImage::Format_Grayscale8);
    out.fill(255);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(marginX, 0);
    p.setClipRect(0, 0, mapW, mapH);
    if (!map.image.isNull()) {
        // Coastlines two pixels wide: land next to sea within a pixel.
        const QRgb sea = MapPalette(mapcolour::Sea).rgb() & 0xffffff;
        const QImage m = map.image.convertToFormat(QImage::Format_RGB32);
        auto isLand = [&](int x, int y) {
            x = std::clamp(x, 0, m.width() - 1);
            y = std::clamp(y, 0, m.height() - 1);
            return (reinterpret_cast<const QRgb *>(m.constScanLine(y))[x] & 0xffffff) != sea;
        };
        QImage coast(m.size(), QImage::Format_Grayscale8);
        coast.fill(255);
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x)
                if (isLand(x, y) != isLand(x + 1, y) || isLand(x, y) != isLand(x, y + 1))
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            if (x + dx < m.width() && y + dy < m.height())
                                coast.scanLine(y + dy)[x + dx] = 40;
        p.setCompositionMode(QPainter::CompositionMode_Darken);
        p.drawImage(0, 0, coast);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Grid: dashed, one and a half pixels.
    p.setPen(QPen(QColor(60, 60, 60), 1.5, Qt::DashLine));
    for (int lat = static_cast<int>(std::ceil(f.south / 10)) * 10; lat <= f.north; lat += 10) {
        const int y = v.Project(0, latMinutes(lat)).y;
        p.drawLine(0, y, mapW - 1, y);
    }
    for (int lon = static_cast<int>(std::ceil(f.west / 10)) * 10; lon <= f.east; lon += 10) {
        const int x = v.Project(lonMinutes(lon), 0).x;
        p.drawLine(x, 0, x, mapH - 1);
    }
    // Isobars by marching squares on a coarse grid of the pressure field.
    const int cell = 6;
    const int nu = mapW / cell + 1, nv = mapH / cell + 1;
    std::vector<double> field(static_cast<std::size_t>(nu) * nv);
    for (int j = 0; j < nv; ++j)
        for (int i = 0; i < nu; ++i)
            field[static_cast<std::size_t>(j) * nu + i] =
                detail::pressureAt(double(i) * cell / mapW, double(j) * cell / mapH);
    p.setPen(QPen(Qt::black, 2.2, Qt::SolidLine, Qt::RoundCap));
    std::vector<QPointF> labels;
    for (int level = 960; level <= 1060; level += 4) {
        for (int j = 0; j + 1 < nv; ++j)
            for (int i = 0; i + 1 < nu; ++i) {
                const double c[4] = {field[static_cast<std::size_t>(j) * nu + i],
                                     field[static_cast<std::size_t>(j) * nu + i + 1],
                                     field[static_cast<std::size_t>(j + 1) * nu + i + 1],
                                     field[static_cast<std::size_t>(j + 1) * nu + i]};
                const QPointF corner[4] = {{double(i * cell), double(j * cell)},
                                           {double((i + 1) * cell), double(j * cell)},
                                           {double((i + 1) * cell), double((j + 1) * cell)},
                                           {double(i * cell), double((j + 1) * cell)}};
                QPointF cut[4];
                int n = 0;
                for (int e = 0; e < 4; ++e) {
                    const double a = c[e], b = c[(e + 1) % 4];
                    if ((a < level) != (b < level)) {
                        const double t = (level - a) / (b - a);
                        cut[n++] = corner[e] + t * (corner[(e + 1) % 4] - corner[e]);
                    }
                }
                if (n >= 2)
                    p.drawLine(cut[0], cut[1]);
                if (n == 4)
                    p.drawLine(cut[2], cut[3]);
                if (n >= 2 && (i * 7 + j * 13 + level) % 97 == 0)
                    labels.push_back(cut[0]);
            }
    }
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    const auto textBox = [&p](const QPointF &at, const QString &text) {
        const QRectF r = QRectF(p.fontMetrics().boundingRect(text).adjusted(-3, -1, 3, 1)).translated(at);
        p.fillRect(r, Qt::white);
        p.drawText(r, Qt::AlignCenter, text);
    };
    p.setPen(Qt::black);
    for (const QPointF &at : labels)
        textBox(at, QString::number(std::lround(detail::pressureAt(at.x() / mapW, at.y() / mapH) / 4) * 4));
    // Fronts: a cold front with triangles, a warm front with half discs, an occlusion with both.
    const auto front = [&](std::vector<QPointF> pts, int kind) {
        for (QPointF &q : pts)
            q = QPointF(q.x() * mapW, q.y() * mapH);
        QPainterPath path(pts.front());
        for (std::size_t k = 1; k < pts.size(); ++k)
            path.lineTo(pts[k]);
        p.setPen(QPen(Qt::black, 3.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double len = path.length();
        int mark = 0;
        for (double s = 20; s < len - 10; s += 46, ++mark) {
            const double t = path.percentAtLength(s);
            const QPointF at = path.pointAtPercent(t);
            const double angle = -path.angleAtPercent(t) * M_PI / 180.0;
            const QPointF along(std::cos(angle), std::sin(angle)), side(-along.y(), along.x());
            const bool triangle = kind == 0 || (kind == 2 && mark % 2 == 0);
            if (triangle)
                p.drawPolygon(QPolygonF{at - 8 * along, at + 8 * along, at + 13 * side});
            else
                p.drawChord(QRectF(at - QPointF(8, 8), QSizeF(16, 16)), 0, 180 * 16 * (side.y() < 0 ? 1 : -1));
        }
    };
    front({{0.18, 0.22}, {0.26, 0.34}, {0.30, 0.47}, {0.28, 0.62}, {0.22, 0.78}, {0.19, 0.99}}, 0);
    front({{0.18, 0.22}, {0.30, 0.20}, {0.42, 0.25}, {0.50, 0.33}}, 1);
    front({{0.80, 0.30}, {0.86, 0.18}, {0.95, 0.09}, {0.99, 0.02}}, 2);
    front({{0.68, 0.70}, {0.62, 0.80}, {0.58, 0.90}, {0.56, 0.999}}, 0);
    // Centres, text and boxes.
    p.setPen(Qt::black);
    font.setPixelSize(40);
    p.setFont(font);
    const struct {
        double u, v;
        const char *letter;
    } centres[] = {{0.18, 0.22, "L"}, {0.52, 0.12, "H"}, {0.80, 0.30, "L"}, {0.35, 0.58, "H"},
                   {0.68, 0.70, "L"}, {0.12, 0.85, "H"}, {0.92, 0.88, "H"}, {0.45, 0.95, "L"}};
    for (const auto &c : centres)
        textBox(QPointF(c.u * mapW - 14, c.v * mapH - 20), QString::fromLatin1(c.letter));
    font.setPixelSize(15);
    p.setFont(font);
    const char *notes[] = {"GALE WARNING", "STORM WARNING", "HURRICANE FORCE WIND WARNING", "NEW LOW",
                           "DVLPG GALE",   "FOG",           "HEAVY FREEZING SPRAY",         "RAPIDLY INTENSIFYING",
                           "ICE EDGE",     "SEAS 6M"};
    for (int k = 0; k < 24; ++k)
        textBox(QPointF(((k * 37) % 90 + 4) / 100.0 * mapW, ((k * 53) % 95 + 2) / 100.0 * mapH),
                QString::fromLatin1(notes[k % 10]));
    for (int lat = static_cast<int>(std::ceil(f.south / 10)) * 10; lat <= f.north; lat += 10)
        textBox(QPointF(4, v.Project(0, latMinutes(lat)).y - 18), QStringLiteral("%1N").arg(lat));
    // Title and legend boxes inside the frame, as a chart carries them.
    const auto box = [&](const QRectF &r, const QStringList &lines) {
        p.setPen(QPen(Qt::black, 2.5));
        p.setBrush(Qt::white);
        p.drawRect(r);
        double y = r.top() + 6;
        for (const QString &line : lines) {
            p.drawText(QRectF(r.left() + 8, y, r.width() - 16, 20), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += 21;
        }
    };
    font.setPixelSize(17);
    p.setFont(font);
    box(QRectF(mapW * 0.36, 4, mapW * 0.3, 96),
        {chart == Chart::NorthAtlantic ? QStringLiteral("SURFACE ANALYSIS  NORTH ATLANTIC")
                                       : QStringLiteral("SURFACE ANALYSIS  NORTH PACIFIC"),
         QStringLiteral("VALID 1200 UTC 15 DEC  TEST CHART"), QStringLiteral("ISOBARS EVERY 4 HPA"),
         QStringLiteral("ORVANE DECODER TEST")});
    box(QRectF(mapW * 0.74, mapH - 80, mapW * 0.24, 74),
        {QStringLiteral("COLD FRONT  WARM FRONT"), QStringLiteral("OCCLUDED FRONT  TROUGH"),
         QStringLiteral("WINDS IN KNOTS")});
    p.setClipping(false);
    p.setPen(QPen(Qt::black, 3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(1.5, 1.5, mapW - 3, mapH - 3));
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

// The folder of real received charts: shared/realcharts beside the checkout or one folder
// further up (a worktree); empty when there is none.
inline QString realChartsFolder()
{
    QDir dir(QStringLiteral(ORVANE_SOURCE_DIR));
    for (int up = 0; up < 3; ++up) {
        if (!dir.cdUp())
            break;
        const QString candidate = dir.filePath(QStringLiteral("shared/realcharts"));
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

// The body of a real received chart as a sender would send it again: its rows as lines,
// each stretched to `width` pixels (the receiver that saved it had its own line length),
// without the black bands of start and stop above and below. Null when it is not there.
inline QImage realChartBody(const QString &file, int width = 1810)
{
    const QString folder = realChartsFolder();
    if (folder.isEmpty())
        return {};
    const QImage raw = QImage(QDir(folder).filePath(file)).convertToFormat(QImage::Format_Grayscale8);
    if (raw.isNull())
        return {};
    const QImage rows = raw.scaled(width, raw.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The longest run of rows that are not mostly black.
    int bestFrom = 0, bestLength = 0, from = 0;
    for (int y = 0; y <= rows.height(); ++y) {
        bool bar = true;
        if (y < rows.height()) {
            long sum = 0;
            const uchar *line = rows.constScanLine(y);
            for (int x = 0; x < width; ++x)
                sum += line[x];
            bar = sum < 64L * width;
        }
        if (bar) {
            if (y - from > bestLength) {
                bestLength = y - from;
                bestFrom = from;
            }
            from = y + 1;
        }
    }
    const int margin = std::min(4, bestLength / 4);
    return rows.copy(0, bestFrom + margin, width, bestLength - 2 * margin);
}

} // namespace faxtest
