#include "NamedArea.h"

#include <QRegularExpression>
#include <QString>

#include <algorithm>

namespace orvane {
namespace {

// "20S" -> 1200, "05N" -> -300: minutes, south positive. "090E" -> 5400, "145W" -> -8700.
double latitudeOf(const QString &degrees, const QString &hemisphere)
{
    return degrees.toDouble() * 60 * (hemisphere == QLatin1String("S") ? 1 : -1);
}

double longitudeOf(const QString &degrees, const QString &hemisphere)
{
    return degrees.toDouble() * 60 * (hemisphere == QLatin1String("E") ? 1 : -1);
}

} // namespace

bool NamedArea::contains(double lon, double lat) const
{
    if (lat < north || lat > south)
        return false;
    return (lon >= west && lon <= east) || (lon + 21600 >= west && lon + 21600 <= east);
}

std::optional<NamedArea> parseNamedArea(const QByteArray &areaText)
{
    const QString text = QString::fromLatin1(areaText).simplified().toUpper();
    static const QRegularExpression hemisphere(
        QStringLiteral("^(NORTHERN|SOUTHERN) HEMISPHERE(?: (\\d{1,2})([NS]) ?- ?(\\d{1,2})([NS]))?$"));
    static const QRegularExpression box(QStringLiteral("^(\\d{1,2})([NS]) ?- ?(\\d{1,2})([NS]), ?(\\d{1,3})([EW])(?: "
                                                       "?- ?(\\d{1,3})([EW]))?(?: ?- ?(\\d{1,3})([EW]))$"));
    NamedArea area;
    if (const auto m = hemisphere.match(text); m.hasMatch()) {
        if (m.captured(1) == QLatin1String("NORTHERN"))
            area.south = 0;
        else
            area.north = 0;
        if (!m.captured(2).isEmpty()) {
            const double a = latitudeOf(m.captured(2), m.captured(3));
            const double b = latitudeOf(m.captured(4), m.captured(5));
            area.north = std::min(a, b);
            area.south = std::max(a, b);
        }
        return area;
    }
    if (const auto m = box.match(text); m.hasMatch()) {
        const double a = latitudeOf(m.captured(1), m.captured(2));
        const double b = latitudeOf(m.captured(3), m.captured(4));
        area.north = std::min(a, b);
        area.south = std::max(a, b);
        // Swept eastward from the first longitude through the middle one to the last.
        area.west = longitudeOf(m.captured(5), m.captured(6));
        double east = longitudeOf(m.captured(9), m.captured(10));
        while (east <= area.west)
            east += 21600;
        area.east = east;
        if (area.east - area.west > 21600)
            return std::nullopt;
        return area;
    }
    return std::nullopt;
}

} // namespace orvane
