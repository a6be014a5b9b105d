#include "Position.h"

#include <QRegularExpression>

#include <cmath>

namespace orvane {
namespace {

// Degrees, then optional minutes (with ' or ′), then the hemisphere letter.
const QString kAngle =
    QStringLiteral("(\\d{1,3}(?:\\.\\d+)?)\\s*(?:[°º\\s]\\s*(?:(\\d{1,2}(?:\\.\\d+)?)\\s*['′]?\\s*)?)?");

double angle(const QString &degrees, const QString &minutes, bool *ok)
{
    const double m = minutes.isEmpty() ? 0 : minutes.toDouble();
    if (m >= 60 || (!minutes.isEmpty() && degrees.contains(QLatin1Char('.'))))
        *ok = false;
    return degrees.toDouble() * 60 + m;
}

} // namespace

std::optional<Position> parsePosition(const QString &input)
{
    const QString text = input.trimmed().toUpper();
    static const QRegularExpression hemispheres(QStringLiteral("^") + kAngle + QStringLiteral("([NS])\\s*[,;/]?\\s*")
                                                + kAngle + QStringLiteral("([EW])$"));
    static const QRegularExpression decimal(
        QStringLiteral("^([+-]?\\d{1,2}(?:\\.\\d+)?)\\s*[,;\\s]\\s*([+-]?\\d{1,3}(?:\\.\\d+)?)$"));
    Position p;
    double latNorth = 0; // minutes, north positive
    double lonEast = 0;
    bool ok = true;
    if (const auto m = hemispheres.match(text); m.hasMatch()) {
        latNorth = angle(m.captured(1), m.captured(2), &ok) * (m.captured(3) == QLatin1String("N") ? 1 : -1);
        lonEast = angle(m.captured(4), m.captured(5), &ok) * (m.captured(6) == QLatin1String("E") ? 1 : -1);
    } else if (const auto d = decimal.match(text); d.hasMatch()) {
        latNorth = d.captured(1).toDouble() * 60;
        lonEast = d.captured(2).toDouble() * 60;
    } else {
        return std::nullopt;
    }
    if (!ok || std::abs(latNorth) > 5400 || std::abs(lonEast) > 10800)
        return std::nullopt;
    p.latMinutes = -latNorth;
    p.lonMinutes = lonEast;
    return p;
}

QString formatPosition(const Position &p)
{
    auto part = [](double minutes, int width, QChar positive, QChar negative) {
        const double a = std::abs(minutes);
        const int degrees = int(a / 60);
        return QStringLiteral("%1\u00B0%2'%3")
            .arg(degrees, width, 10, QLatin1Char('0'))
            .arg(a - degrees * 60.0, 4, 'f', 1, QLatin1Char('0'))
            .arg(minutes >= 0 ? positive : negative);
    };
    return part(-p.latMinutes, 2, QLatin1Char('N'), QLatin1Char('S')) + QLatin1Char(' ')
           + part(p.lonMinutes, 3, QLatin1Char('E'), QLatin1Char('W'));
}

} // namespace orvane
