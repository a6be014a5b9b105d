/*
 * Reads and writes the position settings in the profile and runs the one source they name. apply
 * checks a typed position, drops the running source, then tells OwnPosition of the new one and,
 * for a live source, creates, connects and starts it. From there fixes and losses travel by signal
 * straight into OwnPosition.
 */
#include "PositionFeed.h"

#include "GpsdSource.h"
#include "NmeaSource.h"
#include "Profile.h"

namespace orvane {
namespace {

const char *const kSection = "POSITION";

} // namespace

PositionSettings loadPositionSettings()
{
    PositionSettings s;
    s.source = positionSourceFromName(profileString(kSection, "source", QStringLiteral("none")));
    s.typed = profileString(kSection, "typed", QString());
    // The struct's own initial value is the fallback here and below, so the defaults stand in one
    // place.
    s.gpsd = profileString(kSection, "gpsd", s.gpsd);
    s.nmeaTcp = profileString(kSection, "nmeatcp", s.nmeaTcp);
    s.serial = profileString(kSection, "serial", s.serial);
    s.baud = profileInt(kSection, "baud", s.baud);
    return s;
}

void savePositionSettings(const PositionSettings &s)
{
    writeProfileString(kSection, "source", QString::fromLatin1(positionSourceName(s.source)));
    writeProfileString(kSection, "typed", s.typed);
    writeProfileString(kSection, "gpsd", s.gpsd);
    writeProfileString(kSection, "nmeatcp", s.nmeaTcp);
    writeProfileString(kSection, "serial", s.serial);
    writeProfileInt(kSection, "baud", s.baud);
}

PositionFeed::PositionFeed(QObject *parent)
    : QObject(parent)
    , m_position(new OwnPosition(this))
{
}

PositionFeed::~PositionFeed() = default;

bool PositionFeed::apply(const PositionSettings &settings, const QDateTime &nowUtc, QString *error)
{
    // Parsed before anything is stopped, so a false return leaves the running source and the
    // stored settings as they were.
    std::optional<Position> typed;
    if (settings.source == PositionSource::Typed) {
        typed = parsePosition(settings.typed);
        if (!typed) {
            if (error)
                *error = QStringLiteral("\"%1\" is no position: type it as 54N 10E, 54°30'N 010°15'E or 54.5 -10.25")
                             .arg(settings.typed);
            return false;
        }
    }
    // Destroying the old source also cuts its connections, so it can't deliver a fix under the new
    // source's name.
    m_gpsd.reset();
    m_nmea.reset();
    m_settings = settings;
    switch (settings.source) {
    case PositionSource::None:
        m_position->setSource(PositionSource::None, QString());
        break;
    case PositionSource::Typed:
        m_position->setTyped(*typed, nowUtc);
        break;
    case PositionSource::Gpsd: {
        // "boat:3000" gives host "boat" and port "3000"; "boat" alone gets port 2947. A colon in
        // first place does not split the text.
        const int colon = settings.gpsd.lastIndexOf(QLatin1Char(':'));
        const QString host = colon > 0 ? settings.gpsd.left(colon) : settings.gpsd;
        const QString port = colon > 0 ? settings.gpsd.mid(colon + 1) : QStringLiteral("2947");
        // Set before start(), since takeFix and noFix drop what arrives while the source is still
        // None or Typed. The signals are connected before start() too, so that an early one is not
        // missed.
        m_position->setSource(PositionSource::Gpsd, QStringLiteral("gpsd %1:%2").arg(host, port));
        m_gpsd = std::make_unique<GpsdSource>(host, port);
        connect(m_gpsd.get(), &GpsdSource::fix, m_position, &OwnPosition::takeFix);
        connect(m_gpsd.get(), &GpsdSource::noFix, m_position, &OwnPosition::noFix);
        m_gpsd->start();
        break;
    }
    case PositionSource::NmeaTcp:
    case PositionSource::NmeaSerial: {
        const bool tcp = settings.source == PositionSource::NmeaTcp;
        const QString address = tcp ? settings.nmeaTcp : settings.serial;
        m_position->setSource(settings.source, QStringLiteral("NMEA %1").arg(address));
        m_nmea = std::make_unique<NmeaSource>(settings.source, address, settings.baud);
        connect(m_nmea.get(), &NmeaSource::fix, m_position, &OwnPosition::takeFix);
        connect(m_nmea.get(), &NmeaSource::noFix, m_position, &OwnPosition::noFix);
        m_nmea->start();
        break;
    }
    }
    return true;
}

} // namespace orvane
