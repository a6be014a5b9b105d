// My position as the viewer knows it: typed in, or fixes from a GPS (gpsd, or NMEA 0183 over TCP
// or a serial line), and whether the fix is lost. A lost fix is said so, never passed on as the
// boat's position: current() is empty then, last() keeps the last one with its time.
#pragma once

#include "Position.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cmath>
#include <optional>

namespace orvane {

struct Fix {
    Position position;
    QDateTime time;             // UTC, when it was taken (received)
    double courseDegrees = NAN; // over the ground, true; NaN when not known
    double speedKnots = NAN;
};

enum class PositionSource {
    None,
    Typed,
    Gpsd,
    NmeaTcp,
    NmeaSerial,
};

const char *positionSourceName(PositionSource source); // "none", "typed", "gpsd", "nmea-tcp", "nmea-serial"
PositionSource positionSourceFromName(const QString &name);

class OwnPosition : public QObject {
    Q_OBJECT

public:
    // A live source that sends no fix for this long has lost it.
    static constexpr int LostAfterSeconds = 10;

    explicit OwnPosition(QObject *parent = nullptr);

    // Where fixes come from; a typed position is never lost.
    void setSource(PositionSource source, const QString &description);
    PositionSource source() const { return m_source; }
    void setTyped(const Position &position, const QDateTime &nowUtc);
    // A fix from the live source.
    void takeFix(const Fix &fix);
    // The source says it has no fix (GPS without satellites, the feed gone): lost at once.
    void noFix(const QString &why);
    // Looks at the time since the last fix; call once a second.
    void check(const QDateTime &nowUtc);

    // The boat's position while the fix holds; empty without one or while it is lost.
    std::optional<Position> current() const;
    std::optional<Fix> last() const { return m_last; }
    bool lost() const { return m_source != PositionSource::None && m_source != PositionSource::Typed && m_lost; }
    // "54°30.0'N 010°15.0'E  6.2 kn 215°  (gpsd)", "NO FIX since 03:12:05 UTC (gpsd): last ...",
    // "Position: none".
    QString statusText() const;

signals:
    void changed();

private:
    PositionSource m_source = PositionSource::None;
    QString m_description;
    std::optional<Fix> m_last;
    bool m_lost = true;
    QString m_why;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::Fix)
