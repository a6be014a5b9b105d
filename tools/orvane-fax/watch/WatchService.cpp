#include "WatchService.h"

#include "WorldCoastlines.h"

#include "ScheduleFiles.h"
#include "StopSignals.h"

#include <QCoreApplication>

namespace orvane {
namespace {

constexpr std::size_t kLogTailLines = 40;
// How long an ended input waits for a stop signal that may come with it.
constexpr int kInputEndGraceMs = 2000;

} // namespace

WatchService::WatchService(WatchOptions options, QTextStream &out, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_out(out)
{
    if (m_options.clockStart.isValid())
        m_clock = OffsetClock(QDateTime::currentDateTimeUtc().msecsTo(m_options.clockStart));
}

WatchService::~WatchService() = default;

bool WatchService::start(QString *error)
{
    ScheduleFiles files;
    if (!files.load(m_options.dataDir, error))
        return false;
    m_schedule = std::move(files.schedule); // the records are not needed any more
    if (!m_options.runner.coast)
        m_options.runner.coast = programWorldCoastlines; // each saved chart placed from its coastlines
    m_runner = std::make_unique<CaptureRunner>(m_schedule, m_options.runner, m_clock);
    m_runner->onLog = [this](const QString &kind, const QString &text) { log(kind, text); };
    // Nothing more can be captured: end (status 1, so that systemd starts it again). A stop
    // signal can end the recorder a moment before it reaches this process (systemd signals
    // them all); a signal within the grace is a stop, not a lost input.
    m_runner->onInputEnded = [this] {
        QTimer::singleShot(kInputEndGraceMs, this, [this] {
            if (stopRequested())
                stop(QStringLiteral("on a signal"));
            else // the picture in progress says how it ended: its input did, nobody stopped it
                stop(QStringLiteral("without sound input"), 1, FaxEndReason::EndOfInput);
        });
    };
    if (!m_runner->start(error))
        return false;
    log(QStringLiteral("started"), m_runner->description() + QStringLiteral(", data ") + m_options.dataDir);
    publish();
    // The state line counts lines while a picture comes.
    connect(&m_publish, &QTimer::timeout, this, &WatchService::publish);
    m_publish.start(1000);
    startPage();
    for (const PlannedCapture &c : m_runner->scheduler()->upcoming(24))
        if (!c.missed) {
            log(QStringLiteral("next"),
                QStringLiteral("%1 %2").arg(c.title(), countdownText(m_clock.nowUtc(), c.when)));
            break;
        }
    return true;
}

void WatchService::startPage()
{
    WatchSettings settings = m_runner->watchList().settings;
    if (m_options.port)
        settings.listenPort = *m_options.port;
    if (!m_options.listen.isEmpty())
        settings.listenAddress = m_options.listen;
    if (settings.listenPort <= 0) {
        log(QStringLiteral("web"), QStringLiteral("no page (port 0)"));
        return;
    }
    m_web = std::make_unique<WatchWebServer>(m_page, m_clock, m_options.web);
    m_web->onListening = [this](const QString &url) { log(QStringLiteral("web"), QStringLiteral("page at ") + url); };
    m_web->onFailed = [this](const QString &why) {
        log(QStringLiteral("web"), QStringLiteral("no page: %1; capturing without it, trying again every %2 s")
                                       .arg(why)
                                       .arg(m_options.web.retryMs / 1000));
    };
    m_web->start(settings.listenAddress, quint16(settings.listenPort));
}

void WatchService::publish()
{
    if (!m_runner)
        return;
    WatchPageSnapshot s;
    s.state = m_runner->state();
    s.warnings = m_runner->warnings();
    s.logTail = QStringList(m_logTail.begin(), m_logTail.end());
    s.list = m_runner->watchList();
    s.schedule = &m_schedule;
    s.pictureDir = m_runner->pictureDir();
    s.sdrRate = m_runner->sdrRate();
    m_page->publish(std::move(s));
}

void WatchService::log(const QString &kind, const QString &text)
{
    QString line = m_clock.nowUtc().toString(Qt::ISODate) + QLatin1Char(' ') + kind + QLatin1Char(' ') + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_out << line << Qt::endl;
    m_logTail.push_back(line);
    while (m_logTail.size() > kLogTailLines)
        m_logTail.pop_front();
    if (m_runner)
        publish();
}

void WatchService::stop(const QString &why, int exitCode, FaxEndReason reason)
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_publish.stop();
    if (m_runner)
        m_runner->stop(reason);
    log(QStringLiteral("stopped"), why);
    QCoreApplication::exit(exitCode);
}

bool WatchService::catchSignals(WatchService *service)
{
    if (!installStopSignals())
        return false;
    new StopSignalNotifier([service] { service->stop(QStringLiteral("on a signal")); }, service);
    return true;
}

} // namespace orvane
