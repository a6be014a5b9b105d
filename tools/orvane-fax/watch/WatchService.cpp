#include "WatchService.h"

#include "ScheduleFiles.h"

#include <QCoreApplication>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::size_t kLogTailLines = 40;
int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[0], &c, 1);
}

} // namespace

WatchService::WatchService(WatchOptions options, QTextStream &out, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_out(out)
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
    m_runner = std::make_unique<CaptureRunner>(m_schedule, m_options.runner, m_clock);
    m_runner->onLog = [this](const QString &kind, const QString &text) { log(kind, text); };
    // Nothing more can be captured: end (status 1, so that systemd starts it again).
    m_runner->onInputEnded = [this] { stop(QStringLiteral("without sound input"), 1); };
    if (!m_runner->start(error))
        return false;
    log(QStringLiteral("started"), m_runner->description() + QStringLiteral(", data ") + m_options.dataDir);

    WatchSettings settings = m_runner->watchList().settings;
    if (m_options.port)
        settings.listenPort = *m_options.port;
    if (!m_options.listen.isEmpty())
        settings.listenAddress = m_options.listen;
    if (settings.listenPort > 0 || m_options.port) {
        const QString a = settings.listenAddress;
        const QHostAddress address = a == QLatin1String("any") ? QHostAddress(QHostAddress::Any)
                                     : a.isEmpty()             ? QHostAddress(QHostAddress::LocalHost)
                                                               : QHostAddress(a);
        if (address.isNull()) {
            *error = QStringLiteral("not an address to listen on: %1").arg(a);
            return false;
        }
        WatchPageSource source;
        source.now = [this] { return m_clock.nowUtc(); };
        source.state = [this] { return m_runner->state(); };
        source.upcoming = [this] { return m_runner->scheduler()->upcoming(24); };
        source.logTail = [this] { return QStringList(m_logTail.begin(), m_logTail.end()); };
        source.pictureDir = m_runner->pictureDir();
        m_web = std::make_unique<WatchWebServer>(source);
        const quint16 port = m_web->listen(address, quint16(settings.listenPort), error);
        if (!port)
            return false;
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                                                 : address.toString();
        log(QStringLiteral("web"), QStringLiteral("page at http://%1:%2/").arg(host).arg(port));
    }
    for (const PlannedCapture &c : m_runner->scheduler()->upcoming(24))
        if (!c.missed) {
            log(QStringLiteral("next"), QStringLiteral("%1 %2").arg(c.title(), countdownText(m_clock.nowUtc(), c.when)));
            break;
        }
    return true;
}

void WatchService::log(const QString &kind, const QString &text)
{
    QString line = m_clock.nowUtc().toString(Qt::ISODate) + QLatin1Char(' ') + kind + QLatin1Char(' ') + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_out << line << Qt::endl;
    m_logTail.push_back(line);
    while (m_logTail.size() > kLogTailLines)
        m_logTail.pop_front();
}

void WatchService::stop(const QString &why, int exitCode)
{
    if (m_stopped)
        return;
    m_stopped = true;
    if (m_runner)
        m_runner->stop();
    log(QStringLiteral("stopped"), why);
    QCoreApplication::exit(exitCode);
}

bool WatchService::catchSignals(WatchService *service)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, service);
    QObject::connect(notifier, &QSocketNotifier::activated, service, [service] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalFds[1], &c, 1);
        service->stop(QStringLiteral("on a signal"));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace orvane
