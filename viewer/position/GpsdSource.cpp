#include "GpsdSource.h"

#include <gps.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <pthread.h>

namespace orvane {
namespace {

constexpr int kWaitMicroseconds = 200000; // a stop is seen within this
constexpr double kKnotsPerMetrePerSecond = 3600.0 / 1852.0;

} // namespace

GpsdSource::GpsdSource(QString host, QString port, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_port(std::move(port))
{
    qRegisterMetaType<Fix>();
}

GpsdSource::~GpsdSource()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void GpsdSource::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

void GpsdSource::run()
{
    // A daemon that goes away must not end the program: a write to its closed socket fails
    // with EPIPE here instead of raising SIGPIPE (blocked for this thread alone).
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const QByteArray host = m_host.toUtf8(), port = m_port.toUtf8();
    while (!m_stop) {
        gps_data_t data{};
        if (gps_open(host.constData(), port.constData(), &data) != 0) {
            emit noFix(
                QStringLiteral("no gpsd at %1:%2 (%3)").arg(m_host, m_port, QString::fromUtf8(gps_errstr(errno))));
            // Tried again every two seconds, a stop seen at once.
            for (int i = 0; i < 20 && !m_stop; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
        bool closed = false;
        while (!m_stop) {
            if (!gps_waiting(&data, kWaitMicroseconds))
                continue;
            if (gps_read(&data, nullptr, 0) == -1) {
                emit noFix(QStringLiteral("gpsd closed the connection"));
                closed = true;
                break;
            }
            if (!(data.set & MODE_SET))
                continue;
            if (data.fix.mode >= MODE_2D && std::isfinite(data.fix.latitude) && std::isfinite(data.fix.longitude)) {
                Fix f;
                // Minutes, east and south positive, as the schedule's positions.
                f.position = {data.fix.longitude * 60, -data.fix.latitude * 60};
                f.time = QDateTime::currentDateTimeUtc();
                f.courseDegrees = std::isfinite(data.fix.track) ? data.fix.track : NAN;
                f.speedKnots = std::isfinite(data.fix.speed) ? data.fix.speed * kKnotsPerMetrePerSecond : NAN;
                emit fix(f);
            } else if (data.fix.mode == MODE_NO_FIX) {
                emit noFix(QStringLiteral("the GPS has no fix"));
            }
        }
        if (!closed)
            gps_stream(&data, WATCH_DISABLE, nullptr);
        gps_close(&data);
    }
}

} // namespace orvane
