// My position at work in the viewer: the source the settings name (section POSITION) started,
// its fixes into OwnPosition, a fix looked at once a second for its loss.
#pragma once

#include "OwnPosition.h"

#include <QObject>

#include <memory>

namespace orvane {

class GpsdSource;
class NmeaSource;

struct PositionSettings {
    PositionSource source = PositionSource::None;
    QString typed;                                   // "54N 10E" as typed
    QString gpsd = QStringLiteral("localhost:2947"); // host:port
    QString nmeaTcp = QStringLiteral("localhost:10110");
    QString serial = QStringLiteral("/dev/ttyUSB0");
    int baud = 4800;
};

PositionSettings loadPositionSettings();
void savePositionSettings(const PositionSettings &settings);

class PositionFeed : public QObject {
    Q_OBJECT

public:
    explicit PositionFeed(QObject *parent = nullptr);
    ~PositionFeed() override;

    // Stops the source in use and starts the one the settings name. False with *error for a
    // typed position that is none (nothing is changed then).
    bool apply(const PositionSettings &settings, const QDateTime &nowUtc, QString *error = nullptr);
    const PositionSettings &settings() const { return m_settings; }
    OwnPosition *position() const { return m_position; }
    // Once a second.
    void check(const QDateTime &nowUtc) { m_position->check(nowUtc); }

private:
    PositionSettings m_settings;
    OwnPosition *m_position;
    std::unique_ptr<GpsdSource> m_gpsd;
    std::unique_ptr<NmeaSource> m_nmea;
};

} // namespace orvane
