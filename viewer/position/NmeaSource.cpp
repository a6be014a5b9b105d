/*
 * Reads NMEA sentences from a TCP connection or a serial port, lets Qt's parser turn them into
 * positions, and emits each valid one as a Fix. A socket error, a closed connection or a serial
 * port that will not open emits noFix and starts a timer that runs connectDevice again. Each
 * attempt builds a new device and parser.
 */
#include "NmeaSource.h"

#include <QGeoPositionInfo>
#include <QNmeaPositionInfoSource>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

namespace orvane {

// A baud rate of zero or less becomes 4800, the usual NMEA 0183 speed.
NmeaSource::NmeaSource(PositionSource kind, QString address, int baud, QObject *parent)
    : QObject(parent)
    , m_kind(kind)
    , m_address(std::move(address))
    , m_baud(baud > 0 ? baud : 4800)
    , m_retry(new QTimer(this))
{
    qRegisterMetaType<Fix>();
    m_retry->setSingleShot(true);
    m_retry->setInterval(2000);
    connect(m_retry, &QTimer::timeout, this, &NmeaSource::connectDevice);
}

NmeaSource::~NmeaSource()
{
    delete m_nmea;
    delete m_device;
}

void NmeaSource::start()
{
    connectDevice();
}

void NmeaSource::connectDevice()
{
    // The parser goes before the device it reads from.
    delete m_nmea;
    m_nmea = nullptr;
    delete m_device;
    QIODevice *device = nullptr;
    if (m_kind == PositionSource::NmeaTcp) {
        // Splits at the last colon: "localhost:10110" gives host "localhost" and port 10110.
        const int colon = m_address.lastIndexOf(QLatin1Char(':'));
        auto *socket = new QTcpSocket(this);
        connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
            emit noFix(QStringLiteral("NMEA at %1: %2").arg(m_address, socket->errorString()));
            m_retry->start();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            emit noFix(QStringLiteral("NMEA at %1: the connection closed").arg(m_address));
            // A remote close can raise both signals; restarting the single-shot timer still gives
            // one new attempt, two seconds after the later signal.
            m_retry->start();
        });
        socket->connectToHost(m_address.left(colon), quint16(m_address.mid(colon + 1).toUInt()));
        device = socket;
    } else {
        auto *port = new QSerialPort(m_address, this);
        port->setBaudRate(m_baud);
        if (!port->open(QIODevice::ReadOnly)) {
            emit noFix(QStringLiteral("NMEA on %1: %2").arg(m_address, port->errorString()));
            delete port;
            m_retry->start();
            return;
        }
        device = port;
    }
    m_device = device;
    m_nmea = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode, this);
    m_nmea->setDevice(device);
    connect(m_nmea, &QGeoPositionInfoSource::positionUpdated, this, [this](const QGeoPositionInfo &info) {
        if (!info.coordinate().isValid())
            return;
        Fix f;
        // Minutes, east and south positive: 52.5 N, 4.25 W becomes {-255, -3150}.
        f.position = {info.coordinate().longitude() * 60, -info.coordinate().latitude() * 60};
        // Stamped with the computer's clock on arrival, not the time in the sentence.
        f.time = QDateTime::currentDateTimeUtc();
        f.courseDegrees =
            info.hasAttribute(QGeoPositionInfo::Direction) ? info.attribute(QGeoPositionInfo::Direction) : NAN;
        // Metres per second to knots: 10 becomes about 19.4. NAN marks a value the update lacks.
        f.speedKnots = info.hasAttribute(QGeoPositionInfo::GroundSpeed)
                           ? info.attribute(QGeoPositionInfo::GroundSpeed) * 3600 / 1852
                           : NAN;
        emit fix(f);
    });
    m_nmea->startUpdates();
}

} // namespace orvane
