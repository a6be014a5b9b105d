/*
 * Keeps the last fix, the kind of source it came from and a lost flag, and answers from them with
 * a position or a status line. setSource or setTyped chooses the source and must come first,
 * because takeFix and noFix are ignored while it is None or Typed. After that takeFix clears the
 * flag, and noFix, also reached through check, sets it.
 */
#include "OwnPosition.h"

namespace orvane {

const char *positionSourceName(PositionSource source)
{
    switch (source) {
    case PositionSource::Typed:
        return "typed";
    case PositionSource::Gpsd:
        return "gpsd";
    case PositionSource::NmeaTcp:
        return "nmea-tcp";
    case PositionSource::NmeaSerial:
        return "nmea-serial";
    case PositionSource::None:
        break;
    }
    return "none";
}

PositionSource positionSourceFromName(const QString &name)
{
    // Only exact, case-sensitive names match, so "GPSD", an empty text or "none" all end as None.
    for (PositionSource s :
         {PositionSource::Typed, PositionSource::Gpsd, PositionSource::NmeaTcp, PositionSource::NmeaSerial})
        if (name == QLatin1String(positionSourceName(s)))
            return s;
    return PositionSource::None;
}

OwnPosition::OwnPosition(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<Fix>();
}

void OwnPosition::setSource(PositionSource source, const QString &description)
{
    m_source = source;
    m_description = description;
    // The old source's fix goes, so current() stays empty until the new source has sent one of its
    // own.
    m_last.reset();
    m_lost = true;
    m_why = QStringLiteral("waiting for the first fix");
    emit changed();
}

void OwnPosition::setTyped(const Position &position, const QDateTime &nowUtc)
{
    m_source = PositionSource::Typed;
    m_description = QStringLiteral("typed");
    m_last = Fix{position, nowUtc, NAN, NAN};
    m_lost = false;
    emit changed();
}

void OwnPosition::takeFix(const Fix &fix)
{
    if (m_source == PositionSource::None || m_source == PositionSource::Typed)
        return; // a source that was replaced
    m_last = fix;
    m_lost = false;
    m_why.clear();
    emit changed();
}

void OwnPosition::noFix(const QString &why)
{
    if (m_source == PositionSource::None || m_source == PositionSource::Typed)
        return;
    // Compared before both are overwritten, so a source repeating the same reason does not emit
    // changed() again.
    const bool was = m_lost, same = why == m_why;
    m_lost = true;
    m_why = why;
    if (!was || !same) // a new reason is shown too ("no gpsd at ...")
        emit changed();
}

void OwnPosition::check(const QDateTime &nowUtc)
{
    if (lost() || m_source == PositionSource::None || m_source == PositionSource::Typed || !m_last)
        return;
    // With a limit of 10, a fix from 12:00:00 still holds at 12:00:10 and is lost at 12:00:11 with
    // "no fix for 11 s". The lost() test above then keeps the text from counting on.
    if (m_last->time.secsTo(nowUtc) > LostAfterSeconds)
        noFix(QStringLiteral("no fix for %1 s").arg(m_last->time.secsTo(nowUtc)));
}

std::optional<Position> OwnPosition::current() const
{
    if (!m_last || m_source == PositionSource::None || (m_source != PositionSource::Typed && m_lost))
        return std::nullopt;
    return m_last->position;
}

QString OwnPosition::statusText() const
{
    if (m_source == PositionSource::None)
        return QStringLiteral("Position: none");
    if (!m_last)
        return QStringLiteral("NO FIX (%1): %2").arg(m_description, m_why);
    QString where = formatPosition(m_last->position);
    if (std::isfinite(m_last->speedKnots))
        where += QStringLiteral("  %1 kn").arg(m_last->speedKnots, 0, 'f', 1);
    // Rounding can give 360, which the remainder turns into 0: 359.7 shows as 000°, 7.2 as 007°.
    // NaN must not reach lround, hence the test.
    if (std::isfinite(m_last->courseDegrees))
        where +=
            QStringLiteral(" %1\u00B0").arg(int(std::lround(m_last->courseDegrees)) % 360, 3, 10, QLatin1Char('0'));
    if (lost())
        return QStringLiteral("NO FIX since %1 UTC (%2): last %3")
            .arg(m_last->time.toUTC().toString(QStringLiteral("HH:mm:ss")), m_description,
                 formatPosition(m_last->position));
    return QStringLiteral("%1  (%2)").arg(where, m_description);
}

} // namespace orvane
