#include "ChartTags.h"

#include <QRegularExpression>

#include <cmath>

namespace orvane::geo {
namespace {

QString number(double v)
{
    return QString::number(v, 'f', 6).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

QString formatCorners(const ChartCorners &corners)
{
    static const char *const names[4] = {"NW", "NE", "SE", "SW"};
    QStringList parts;
    for (int k = 0; k < 4; ++k)
        parts << QStringLiteral("%1 %2,%3").arg(QLatin1String(names[k]), number(corners.corner[k].lat), number(corners.corner[k].lon));
    return parts.join(QLatin1Char(' '));
}

namespace {

bool parseNumbers(const QString &text, int count, std::vector<double> *out)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    for (const QString &p : parts) {
        bool ok = false;
        const double v = p.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return false;
        out->push_back(v);
    }
    return true;
}

} // namespace

std::optional<ChartCorners> parseCorners(const QString &text)
{
    // Four named corners, each "lat,lon"; the names must be NW NE SE SW in that order.
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const char *const names[4] = {"NW", "NE", "SE", "SW"};
    if (parts.size() != 8)
        return std::nullopt;
    ChartCorners c;
    for (int k = 0; k < 4; ++k) {
        if (parts[2 * k].compare(QLatin1String(names[k]), Qt::CaseInsensitive) != 0)
            return std::nullopt;
        const QStringList latLon = parts[2 * k + 1].split(QLatin1Char(','));
        bool okLat = false, okLon = false;
        const double lat = latLon.value(0).toDouble(&okLat), lon = latLon.value(1).toDouble(&okLon);
        if (latLon.size() != 2 || !okLat || !okLon || !std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90
            || std::fabs(lon) > 360)
            return std::nullopt;
        c.corner[k] = {lon, lat};
    }
    return c;
}

QString formatGridPoints(const std::vector<GridPoint> &points)
{
    QStringList parts;
    for (const GridPoint &p : points)
        parts << QStringLiteral("%1 %2 %3 %4").arg(number(p.x), number(p.y), number(p.pos.lon), number(p.pos.lat));
    return parts.join(QStringLiteral("; "));
}

std::optional<std::vector<GridPoint>> parseGridPoints(const QString &text)
{
    std::vector<GridPoint> points;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        std::vector<double> v;
        if (!parseNumbers(part, 4, &v) || std::fabs(v[3]) > 90 || std::fabs(v[2]) > 360)
            return std::nullopt;
        points.push_back({v[0], v[1], {v[2], v[3]}});
    }
    return points;
}

Placement placeFromTags(const TagMap &tags, int width, int height)
{
    Placement p;
    const QString letter = tags.value(tag::Projection).trimmed();
    const ProjectionChoice choice = projectionFromLetter(letter.size() == 1 ? letter[0].toLatin1() : '\0');
    p.projectionAssumed = choice.assumed;
    const std::optional<ChartCorners> corners = parseCorners(tags.value(tag::Corners));
    p.hasCorners = corners.has_value();
    const std::optional<std::vector<GridPoint>> points = parseGridPoints(tags.value(tag::GridPoints));
    const QString assumed = p.projectionAssumed ? QStringLiteral(" (no projection given: taken as Mercator)") : QString();
    if (points && points->size() >= 2) {
        p.manual = true;
        p.georef = ChartGeoref::fromGridPoints(width, height, *points, choice.projection, corners ? &*corners : nullptr);
    } else if (corners) {
        p.georef = ChartGeoref::fromCorners(width, height, *corners, choice.projection);
    } else {
        p.note = QStringLiteral("No chart corners: this picture cannot be placed on the map.");
        return p;
    }
    const QString how = p.manual ? QStringLiteral("fixed by %1 grid points").arg(points->size()) : QStringLiteral("from its corners");
    if (!p.georef.isValid()) {
        p.note = QStringLiteral("Cannot be placed %1: %2.").arg(how, QString::fromStdString(p.georef.error()));
        return p;
    }
    const QString name = QString::fromLatin1(projectionName(choice.projection));
    if (p.georef.fits())
        p.note = QStringLiteral("Placed %1, %2%3.").arg(how, name, assumed);
    else
        p.note = QStringLiteral("Placed %1, %2%3, but the %4 do not fit the projection: off by up to %5 px. "
                                "Fix it by clicking grid points.")
                     .arg(how, name, assumed, p.manual ? QStringLiteral("points") : QStringLiteral("corners"))
                     .arg(p.georef.residual(), 0, 'f', 0);
    return p;
}

} // namespace orvane::geo
