#include "HandFix.h"

#include <QRegularExpression>

#include <cmath>

namespace orvane {

using namespace geo;

namespace {

QString degreesText(double v)
{
    return QString::number(v, 'f', 4).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

HandFix::HandFix(const TagMap &tags, int width, int height)
    : m_tags(tags)
    , m_width(width)
    , m_height(height)
{
    const QString letter = tags.value(tag::Projection).trimmed();
    if (letter.size() == 1 && QStringLiteral("MPL").contains(letter))
        m_letter = letter[0].toLatin1();
    if (const auto points = parseGridPoints(tags.value(tag::GridPoints)))
        for (const GridPoint &p : *points)
            m_points.push_back({p.x, p.y, degreesText(p.pos.lat), degreesText(p.pos.lon)});
}

int HandFix::addPoint(double x, double y)
{
    m_points.push_back({x, y, QString(), QString()});
    return int(m_points.size()) - 1;
}

void HandFix::removePoint(int index)
{
    if (index >= 0 && index < int(m_points.size()))
        m_points.erase(m_points.begin() + index);
}

void HandFix::setLatitude(int index, const QString &text)
{
    if (index >= 0 && index < int(m_points.size()))
        m_points[std::size_t(index)].latitude = text;
}

void HandFix::setLongitude(int index, const QString &text)
{
    if (index >= 0 && index < int(m_points.size()))
        m_points[std::size_t(index)].longitude = text;
}

void HandFix::setLetter(char letter)
{
    m_letter = (letter == 'M' || letter == 'P' || letter == 'L') ? letter : '\0';
}

bool HandFix::pointComplete(int index) const
{
    if (index < 0 || index >= int(m_points.size()))
        return false;
    const Point &p = m_points[std::size_t(index)];
    return parseDegrees(p.latitude, true) && parseDegrees(p.longitude, false);
}

std::vector<GridPoint> HandFix::gridPoints() const
{
    std::vector<GridPoint> out;
    for (const Point &p : m_points) {
        const auto lat = parseDegrees(p.latitude, true), lon = parseDegrees(p.longitude, false);
        if (lat && lon)
            out.push_back({p.x, p.y, {*lon, *lat}});
    }
    return out;
}

TagMap HandFix::changes() const
{
    const std::vector<GridPoint> points = gridPoints();
    TagMap t;
    t.insert(tag::GridPoints, points.size() >= 2 ? formatGridPoints(points) : QString());
    t.insert(tag::Projection, m_letter ? QString(QLatin1Char(m_letter)) : QString());
    return t;
}

Placement HandFix::placement() const
{
    TagMap tags = m_tags;
    const TagMap c = changes();
    for (auto it = c.begin(); it != c.end(); ++it) {
        if (it.value().isEmpty())
            tags.remove(it.key());
        else
            tags.insert(it.key(), it.value());
    }
    return placeFromTags(tags, m_width, m_height);
}

std::optional<double> HandFix::parseDegrees(const QString &text, bool latitude)
{
    QString t = text.trimmed().toUpper();
    if (t.isEmpty())
        return std::nullopt;
    // A hemisphere letter at either end.
    double sign = 1;
    const QString negative = latitude ? QStringLiteral("S") : QStringLiteral("W");
    const QString positive = latitude ? QStringLiteral("N") : QStringLiteral("E");
    for (const QString &end : {t.right(1), t.left(1)}) {
        if (end == negative || end == positive) {
            sign = end == negative ? -1 : 1;
            t = (end == t.right(1) ? t.chopped(1) : t.mid(1)).trimmed();
            break;
        }
    }
    // Degrees, then optional minutes and seconds, separated by spaces or the usual marks.
    t.replace(QRegularExpression(QStringLiteral("[°º'’\"″′:]")), QStringLiteral(" "));
    const QStringList parts = t.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 3)
        return std::nullopt;
    double value = 0, unit = 1;
    bool negativeNumber = false;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        double v = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        if (i == 0) {
            negativeNumber = v < 0 || parts[i].startsWith(QLatin1Char('-'));
            v = std::fabs(v);
        } else if (v < 0 || v >= 60) {
            return std::nullopt;
        }
        value += v / unit;
        unit *= 60;
    }
    if (negativeNumber) {
        if (sign < 0) // "-10 W" says it twice: not a position
            return std::nullopt;
        sign = -1;
    }
    value *= sign;
    if (std::fabs(value) > (latitude ? 90.0 : 360.0))
        return std::nullopt;
    return value;
}

} // namespace orvane
