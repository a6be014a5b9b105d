/*
 * Turns placement tags into text and back, and decides from a picture's tags where it lies. Each
 * parser refuses its whole text on one bad part and gives nullopt, so no half-read value reaches a
 * placement. placeFromTags brings them together: it reads the corners, grid points and automatic
 * fit, picks one source, builds the ChartGeoref from it and puts the outcome into a note for the
 * user.
 */
#include "ChartTags.h"

#include "AreaCorners.h"

#include <cmath>

namespace orvane::geo {
// corner[k] runs NW, NE, SE, SW, the order parseCorners fills.
QString formatCorners(const ChartCorners &corners)
{
    double lon[4], lat[4];
    for (int k = 0; k < 4; ++k) {
        lon[k] = corners.corner[k].lon;
        lat[k] = corners.corner[k].lat;
    }
    return cornersTagText(lon, lat);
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

// "NW 60,-10 NE 60,30 SE 40,30 SW 40,-10" gives 8 parts and corner[0] = {-10, 60}, longitude
// first. A blank after a comma makes more parts and is refused.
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
        parts << QStringLiteral("%1 %2 %3 %4")
                     .arg(tagNumber(p.x), tagNumber(p.y), tagNumber(p.pos.lon), tagNumber(p.pos.lat));
    return parts.join(QStringLiteral("; "));
}

// An empty text gives an empty list, not nullopt, so an absent tag does not count as a broken one.
// Longitude comes before latitude here, unlike in the corners: "120.5 80 -10 60" is the picture
// position (120.5, 80) at 10 west, 60 north.
std::optional<std::vector<GridPoint>> parseGridPoints(const QString &text)
{
    std::vector<GridPoint> points;
    for (const QString &part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        if (points.size() >= size_t(ChartGeoref::MaxGridPoints))
            return std::nullopt; // a tag of thousands of points is no hand fix, and would cost minutes
        std::vector<double> v;
        if (!parseNumbers(part, 4, &v) || std::fabs(v[3]) > 90 || std::fabs(v[2]) > 360)
            return std::nullopt;
        points.push_back({v[0], v[1], {v[2], v[3]}});
    }
    return points;
}

QString formatGeorefParams(const GeorefParams &p)
{
    auto g = [](double v) { return QString::number(v, 'g', 12); };
    QString text =
        QStringLiteral("projection=%1 south=%2 lon0=%3 earth=%4 sx=%5 sy=%6 tx=%7 ty=%8 shear=%9")
            .arg(QLatin1Char(projectionLetter(p.projection)))
            .arg(p.southern ? 1 : 0)
            .arg(g(p.lon0), p.earth == EarthModel::Sphere ? QStringLiteral("sphere") : QStringLiteral("wgs84"),
                 g(p.scaleX), g(p.scaleY), g(p.offsetX), g(p.offsetY), g(p.shear));
    // Only where they are not the usual ones, so that what older programs wrote reads the same.
    if (p.projection == ChartProjection::Lambert && p.parallels != StandardParallels())
        text += QStringLiteral(" lat1=%1 lat2=%2").arg(g(p.parallels.lat1), g(p.parallels.lat2));
    return text;
}

// Keys may come in any order; unknown ones are ignored and a repeated one keeps its last value. A
// missing key reads as an empty string and fails its test, except lat1 and lat2, which may both be
// absent.
std::optional<GeorefParams> parseGeorefParams(const QString &text)
{
    QMap<QString, QString> kv;
    for (const QString &part : text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return std::nullopt;
        kv.insert(part.left(eq), part.mid(eq + 1));
    }
    GeorefParams p;
    const QString letter = kv.value(QStringLiteral("projection"));
    const ProjectionChoice choice = projectionFromLetter(letter.size() == 1 ? letter[0].toLatin1() : '\0');
    // The scales and offsets hold for one projection, so a fit whose letter is not known is
    // refused rather than taken as Mercator.
    if (choice.assumed)
        return std::nullopt;
    p.projection = choice.projection;
    const QString south = kv.value(QStringLiteral("south")), earth = kv.value(QStringLiteral("earth"));
    if ((south != QLatin1String("0") && south != QLatin1String("1"))
        || (earth != QLatin1String("sphere") && earth != QLatin1String("wgs84")))
        return std::nullopt;
    p.southern = south == QLatin1String("1");
    p.earth = earth == QLatin1String("sphere") ? EarthModel::Sphere : EarthModel::Wgs84;
    // values and keys pair up by index, so their order must stay the same.
    double *const values[] = {&p.lon0, &p.scaleX, &p.scaleY, &p.offsetX, &p.offsetY, &p.shear};
    const char *const keys[] = {"lon0", "sx", "sy", "tx", "ty", "shear"};
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        *values[i] = kv.value(QLatin1String(keys[i])).toDouble(&ok);
        if (!ok || !std::isfinite(*values[i]))
            return std::nullopt;
    }
    // plausibleFit divides by the scales, so zero is refused along with negatives.
    if (!(p.scaleX > 0) || !(p.scaleY > 0) || std::fabs(p.lon0) > 360 || std::fabs(p.shear) > 1)
        return std::nullopt;
    // One parallel alone fails, since the other reads as an empty string; so does a pair given
    // with another projection than Lambert.
    if (kv.contains(QStringLiteral("lat1")) || kv.contains(QStringLiteral("lat2"))) {
        bool ok1 = false, ok2 = false;
        p.parallels.lat1 = kv.value(QStringLiteral("lat1")).toDouble(&ok1);
        p.parallels.lat2 = kv.value(QStringLiteral("lat2")).toDouble(&ok2);
        if (!ok1 || !ok2 || p.projection != ChartProjection::Lambert || !p.parallels.valid())
            return std::nullopt;
    }
    return p;
}

PictureFacts pictureFacts(const TagMap &tags, int width)
{
    PictureFacts f;
    bool ok = false;
    const int ioc = tags.value(tag::Ioc).trimmed().toInt(&ok);
    // A scan line at index of cooperation ioc is pi times ioc square pixels long: 576 gives
    // 1809.6, so a picture 905 wide has an aspect of about 0.5. Otherwise pixelAspect keeps its
    // default.
    if (ok && ioc >= 100 && ioc <= 1000 && width > 0)
        f.pixelAspect = width / (M_PI * ioc);
    const QString incomplete = tags.value(tag::Incomplete).trimmed();
    f.incomplete = incomplete.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
    return f;
}

namespace {

// An automatic placement a picture could have: it spans between 50 and 500,000 km of projected
// metres across and down (the search looks for charts 1,500 to 30,000 km wide; Mercator metres
// grow fivefold near the pole) with pixels at most 5 times taller than wide or wider than tall.
// A tag with scales such as 1e-300 or 1e300 would put the chart on one point or all the earth.
bool plausibleFit(const GeorefParams &p, int width, int height)
{
    // Scales are pixels per metre: 1800 pixels at 0.0002 span 9,000 km, well within the limits.
    const double across = width / p.scaleX, down = height / p.scaleY, aspect = p.scaleX / p.scaleY;
    const auto spans = [](double metres) { return metres >= 5e4 && metres <= 5e8; };
    return width > 0 && height > 0 && spans(across) && spans(down) && aspect >= 0.2 && aspect <= 5.0
           && std::fabs(p.offsetX) < 1e9 && std::fabs(p.offsetY) < 1e9;
}

} // namespace

// Sources rank: two or more grid points, then a plausible automatic fit, then the corners. manual
// or automatic stays set even when the georeference turns out invalid, so placeSavedPicture leaves
// such a chart alone unless forced.
Placement placeFromTags(const TagMap &tags, int width, int height)
{
    Placement p;
    const QString letter = tags.value(tag::Projection).trimmed();
    const ProjectionChoice choice = projectionFromLetter(letter.size() == 1 ? letter[0].toLatin1() : '\0');
    p.projectionAssumed = choice.assumed;
    const std::optional<ChartCorners> corners = parseCorners(tags.value(tag::Corners));
    p.hasCorners = corners.has_value();
    const std::optional<std::vector<GridPoint>> points = parseGridPoints(tags.value(tag::GridPoints));
    const PictureFacts facts = pictureFacts(tags, width);
    const bool automatic = tags.value(tag::Placement).trimmed() == QLatin1String("auto");
    std::optional<GeorefParams> fit = automatic ? parseGeorefParams(tags.value(tag::PlacementFit)) : std::nullopt;
    // What the tags hold that cannot be used is said, not passed over.
    QString aside;
    // Dropping the fit lets the corners, if there are any, place the chart where no hand fix does;
    // aside goes on the note whichever source is used.
    if (automatic && (!fit || !plausibleFit(*fit, width, height))) {
        fit.reset();
        aside = QStringLiteral(" Its automatic placement (PlacementFit) is out of range and left aside.");
    }
    if (!points && !tags.value(tag::GridPoints).trimmed().isEmpty())
        aside += QStringLiteral(" Its grid points are left aside: a point that is none, or more than %1 of them.")
                     .arg(ChartGeoref::MaxGridPoints);
    QString assumed = p.projectionAssumed ? QStringLiteral(" (no projection given: taken as Mercator)") : QString();
    // One point is too few to fix both scale and position, so it falls through to the next source.
    if (points && points->size() >= 2) {
        p.manual = true;
        p.georef = ChartGeoref::fromGridPoints(width, height, *points, choice.projection, corners ? &*corners : nullptr,
                                               facts);
    } else if (fit) {
        p.automatic = true;
        bool ok = false;
        p.score = tags.value(tag::PlacementScore).toDouble(&ok);
        // -1 stands for a score that cannot be read; the note then leaves it out.
        if (!ok)
            p.score = -1;
        p.georef = ChartGeoref::fromParams(width, height, *fit);
        // The fit names its own projection, so a missing Projection tag no longer means an assumed
        // one.
        p.projectionAssumed = false;
        assumed.clear();
    } else if (corners) {
        p.georef = ChartGeoref::fromCorners(width, height, *corners, choice.projection, facts);
    } else {
        p.note = QStringLiteral("No chart corners: this picture cannot be placed on the map.");
        // "none" tells that the coastlines were tried without success, so the user is sent to the
        // grid points instead.
        if (tags.value(tag::Placement).trimmed() == QLatin1String("none"))
            p.note = QStringLiteral(
                "No chart corners, and the chart's coastlines were not recognised: this picture cannot be "
                "placed on the map. Fix it by clicking grid points.");
        p.note += aside;
        return p;
    }
    // points is dereferenced only when manual is set, which happens only where points holds a
    // value.
    const QString how = p.manual      ? QStringLiteral("fixed by %1 grid points").arg(points->size())
                        : p.automatic ? QStringLiteral("automatically from its coastlines")
                                      : QStringLiteral("from its corners");
    if (!p.georef.isValid()) {
        p.note = QStringLiteral("Cannot be placed %1: %2.").arg(how, QString::fromStdString(p.georef.error())) + aside;
        return p;
    }
    QString name = QString::fromLatin1(projectionName(p.georef.projection()));
    if (p.automatic) {
        if (p.georef.earth() == EarthModel::Sphere)
            name += QStringLiteral(" on a sphere");
        if (p.score >= 0)
            name += QStringLiteral(" (score %1)").arg(p.score, 0, 'f', 2);
    }
    // Speaks of the corners, so it is left out when points or a fit placed the chart.
    const QString incomplete =
        facts.incomplete && !p.manual && !p.automatic
            ? QStringLiteral(" The picture is incomplete: placed from its top corners with square pixels.")
            : QString();
    // Three outcomes: the placement fits; the picture is too short for its corners; or the points
    // or corners disagree with the projection.
    if (p.georef.fits()) {
        p.note = QStringLiteral("Placed %1, %2%3.%4").arg(how, name, assumed, incomplete);
    } else if (p.georef.squashed()) {
        // A heightRatio of 0.62 reads as 62 %; the error quoted is the residual.
        p.note = QStringLiteral(
                     "Placed %1, %2%3, but the picture is %4 % of the height its corners give with square pixels: "
                     "placed from its top corners, so the lower part may be off by up to %5 px. "
                     "Fix it by clicking grid points.")
                     .arg(how, name, assumed)
                     .arg(100.0 * p.georef.heightRatio(), 0, 'f', 0)
                     .arg(p.georef.residual(), 0, 'f', 0);
    } else {
        p.note = QStringLiteral("Placed %1, %2%3, but the %4 do not fit the projection: off by up to %5 px. "
                                "Fix it by clicking grid points.%6")
                     .arg(how, name, assumed, p.manual ? QStringLiteral("points") : QStringLiteral("corners"))
                     .arg(std::isfinite(p.georef.errorBound()) ? p.georef.errorBound() : p.georef.residual(), 0, 'f', 0)
                     .arg(incomplete);
    }
    p.note += aside;
    return p;
}

} // namespace orvane::geo
