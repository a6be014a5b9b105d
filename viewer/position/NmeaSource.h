// Fixes from an NMEA 0183 feed (a chart plotter's or a multiplexer's TCP port, or a GPS on a
// serial line), read by Qt Positioning's NMEA source on the window's event loop without blocking.
#pragma once

#include "OwnPosition.h"

#include <QObject>
#include <QPointer>

class QIODevice;
class QNmeaPositionInfoSource;
class QTimer;

namespace orvane {

class NmeaSource : public QObject {
    Q_OBJECT

public:
    // "host:port" for TCP, else a serial device ("/dev/ttyUSB0") at `baud`.
    NmeaSource(PositionSource kind, QString address, int baud = 4800, QObject *parent = nullptr);
    ~NmeaSource() override;

    void start();

signals:
    void fix(const orvane::Fix &fix);
    void noFix(const QString &why);

private:
    void connectDevice();

    PositionSource m_kind;
    QString m_address;
    int m_baud;
    QPointer<QIODevice> m_device;
    QNmeaPositionInfoSource *m_nmea = nullptr;
    QTimer *m_retry = nullptr;
};

} // namespace orvane
