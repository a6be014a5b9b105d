#include "AreaCorners.h"

#include <QStringList>

#include <algorithm>

namespace orvane {
namespace {

constexpr std::int32_t kWorld = 21600; // minutes of longitude around the world

// Steps shared by drawing and testing: the eastern corners carried past the date line, then
// (unless 'Z') the bounding meridians and parallels. Longitudes may exceed 10800 afterwards.
bool carryAndRectify(const AreaCorners &c, ChartQuad *q)
{
    for (int k = 0; k < 4; ++k) {
        q->lon[k] = c.lon[k];
        q->lat[k] = c.lat[k];
    }
    // 64-bit sums: damaged corners must not overflow.
    auto carry = [](std::int32_t v) {
        return std::int32_t(std::clamp<std::int64_t>(std::int64_t(v) + kWorld, INT32_MIN, INT32_MAX));
    };
    if (q->lon[1] < q->lon[0])
        q->lon[1] = carry(q->lon[1]);
    if (q->lon[2] < q->lon[3])
        q->lon[2] = carry(q->lon[2]);
    bool rectified = false;
    if (c.areaClass == 'Z')
        return false;
    if (q->lat[0] != q->lat[1]) {
        rectified = true;
        q->lat[0] = q->lat[1] = std::min(q->lat[0], q->lat[1]);
    }
    if (q->lat[2] != q->lat[3]) {
        rectified = true;
        q->lat[2] = q->lat[3] = std::max(q->lat[2], q->lat[3]);
    }
    if (q->lon[1] != q->lon[2]) {
        rectified = true;
        q->lon[1] = q->lon[2] = std::max(q->lon[1], q->lon[2]);
    }
    if (q->lon[0] != q->lon[3]) {
        rectified = true;
        q->lon[0] = q->lon[3] = std::min(q->lon[0], q->lon[3]);
    }
    return rectified;
}

// Even-odd point-in-polygon with the edges counted as inside.
bool insideQuad(const double x[4], const double y[4], double px, double py)
{
    bool inside = false;
    for (int i = 0, j = 3; i < 4; j = i++) {
        const double dx = x[i] - x[j];
        const double dy = y[i] - y[j];
        // On the edge: collinear and between the end points.
        const double cross = (px - x[j]) * dy - (py - y[j]) * dx;
        if (cross == 0 && std::min(x[i], x[j]) <= px && px <= std::max(x[i], x[j]) && std::min(y[i], y[j]) <= py
            && py <= std::max(y[i], y[j]))
            return true;
        if ((y[i] > py) != (y[j] > py) && px < x[j] + (py - y[j]) * dx / dy)
            inside = !inside;
    }
    return inside;
}

} // namespace

bool AreaCorners::given() const
{
    for (int k = 0; k < 4; ++k)
        if (lon[k] != 0 || lat[k] != 0)
            return true;
    return false;
}

bool adjustAreaCorners(const AreaCorners &corners, ChartPart part, ChartQuad *out)
{
    const bool rectified = carryAndRectify(corners, out);
    for (std::int32_t &lon : out->lon)
        if (lon > 10801) // not 10800: a corner on the date line stays east
            lon -= kWorld;
    if (part == ChartPart::WestOfDateLine) {
        out->lon[1] = 10800;
        out->lat[1] = out->lat[0];
        out->lon[2] = 10800;
        out->lat[2] = out->lat[3];
    } else if (part == ChartPart::EastOfDateLine) {
        out->lon[0] = -10800;
        out->lon[3] = -10800;
    }
    return rectified;
}

ChartRegion::ChartRegion(const AreaCorners &corners)
{
    if (!corners.given())
        return;
    m_empty = false;
    ChartQuad q;
    carryAndRectify(corners, &q);
    for (int k = 0; k < 4; ++k) {
        m_lon[k] = q.lon[k];
        m_lat[k] = q.lat[k];
    }
    m_west = *std::min_element(m_lon, m_lon + 4);
    m_east = *std::max_element(m_lon, m_lon + 4);
    m_north = *std::min_element(m_lat, m_lat + 4);
    m_south = *std::max_element(m_lat, m_lat + 4);
}

bool ChartRegion::contains(double lon, double lat) const
{
    if (m_empty || lat < m_north || lat > m_south)
        return false;
    // The carried corners may run past 180 degrees east: try the position a world further east too.
    for (double x : {lon, lon + kWorld})
        if (x >= m_west && x <= m_east && insideQuad(m_lon, m_lat, x, lat))
            return true;
    return false;
}

QString projectionTagText(char areaClass)
{
    return areaClass == 'M' || areaClass == 'P' || areaClass == 'L' ? QString(QLatin1Char(areaClass)) : QString();
}

QString tagNumber(double value)
{
    QString text = QString::number(value, 'f', 6);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

QString cornersTagText(const double lon[4], const double lat[4])
{
    static const char *const names[] = {"NW", "NE", "SE", "SW"};
    QStringList parts;
    for (int k = 0; k < 4; ++k)
        parts << QStringLiteral("%1 %2,%3").arg(QLatin1String(names[k]), tagNumber(lat[k]), tagNumber(lon[k]));
    return parts.join(QLatin1Char(' '));
}

QString chartCornersTag(const AreaCorners &corners)
{
    if (!corners.given())
        return QString();
    double lon[4], lat[4];
    for (int k = 0; k < 4; ++k) {
        lon[k] = corners.lon[k] / 60.0;
        lat[k] = -corners.lat[k] / 60.0; // south positive in the data
    }
    return cornersTagText(lon, lat);
}

} // namespace orvane
