/*
 * Runs unattended chart capture by joining the sound input, the scheduler, the picture folder, an
 * optional radio and an optional web page. start() builds the parts in order of dependence, and
 * then samples flow from the input straight into the scheduler while a half-second timer drives
 * tick(). tick() also reloads an edited watch list and prunes the folder hourly. Scheduler events
 * come back through a callback into log(), which feeds both the output stream and the short tail
 * shown on the page. stop() ends it all once, usually from a signal passed through a socket pair.
 */
#include "WatchService.h"

#include "PictureFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr std::size_t kLogTailLines = 40;
int g_signalFds[2] = {-1, -1};

// A signal handler may call only a few functions, and write is one of them. It sends a single
// byte, and the real work happens later in the event loop.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[0], &c, 1);
}

} // namespace

WatchService::WatchService(WatchOptions options, QTextStream &out, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_out(out)
{
    // Only the difference is stored, so the clock runs on at normal speed: started at 12:00 with a
    // clockStart of 18:00, it reads 18:05 at 12:05.
    if (m_options.clockStart.isValid())
        m_clock = OffsetClock(QDateTime::currentDateTimeUtc().msecsTo(m_options.clockStart));
}

// Members go in reverse order of declaration: the page and the input first, then the scheduler
// they call, then the radio and the sink to which the scheduler holds plain pointers. Keep that
// order in the class.
WatchService::~WatchService() = default;

bool WatchService::start(QString *error)
{
    if (!m_data.load(m_options.dataDir, error))
        return false;
    m_list = loadWatchList(m_options.settingsPath);
    m_settingsStamp = QFileInfo(m_options.settingsPath).lastModified();
    // Command-line values are written over the loaded settings, so the code below reads one place
    // and tick() can carry them through a reload.
    if (m_options.rig)
        m_list.settings.rig = *m_options.rig;
    if (m_options.port)
        m_list.settings.listenPort = *m_options.port;
    if (!m_options.listen.isEmpty())
        m_list.settings.listenAddress = m_options.listen;
    m_pictureDir = !m_options.outDir.isEmpty() ? m_options.outDir
                 : !m_list.settings.pictureDir.isEmpty()
                     ? m_list.settings.pictureDir
                     : QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Radiofax");
    if (!QDir().mkpath(m_pictureDir)) {
        *error = QStringLiteral("cannot make the picture folder %1").arg(m_pictureDir);
        return false;
    }
    // Must follow mkpath, because canonicalPath returns an empty string for a folder that does not
    // exist.
    m_pictureDir = QDir(m_pictureDir).canonicalPath();

    // Started before the scheduler is built, which takes its sample rate from the input rather
    // than from the options.
    m_input = std::make_unique<SoundInput>(m_options.device, m_options.rate);
    if (!m_input->start(error))
        return false;
    m_sink = std::make_unique<FaxPictureSink>(m_pictureDir);
    // A model of 0 or less means no radio control; m_rig stays null and the scheduler is handed a
    // null pointer.
    if (m_list.settings.rig.model > 0)
        m_rig = std::make_unique<HamlibRig>(m_list.settings.rig);
    CaptureScheduler::Parts parts{&m_clock, faxDecoderFactory(), m_sink.get(), m_rig.get(), m_input->sampleRate()};
    m_scheduler = std::make_unique<CaptureScheduler>(m_data, m_list, parts);
    m_scheduler->onEvent = [this](const CaptureEvent &e) {
        log(eventKindName(e.kind), e.text);
        // Each new picture may push the folder over its limits, so pruning does not wait for the
        // hourly turn.
        if (e.kind == CaptureEventKind::Saved)
            prune();
    };
    m_input->onSamples = [this](const float *s, std::size_t n) { m_scheduler->feed(s, n); };
    m_input->onEnded = [this](const QString &why) { log(QStringLiteral("input-ended"), why); };

    log(QStringLiteral("started"),
        QStringLiteral("%1 watch items from %2, data %3, pictures in %4, sound %5, %6")
            .arg(m_list.items.size())
            .arg(QFileInfo(m_options.settingsPath).absoluteFilePath(), m_options.dataDir, m_pictureDir, m_input->description(),
                 m_rig ? QStringLiteral("rig model %1 on %2").arg(m_list.settings.rig.model).arg(m_list.settings.rig.port)
                       : QStringLiteral("no radio control")));
    // A port given as an option opens the page even when it is 0; the log line shows the port that
    // listen() returned.
    if (m_list.settings.listenPort > 0 || m_options.port) {
        const QString a = m_list.settings.listenAddress;
        // An empty setting keeps the page on this machine, and "any" opens it on all interfaces.
        // Other text must be a numeric address; host names are not looked up and end in the error
        // below.
        const QHostAddress address = a == QLatin1String("any") ? QHostAddress(QHostAddress::Any)
                                     : a.isEmpty()             ? QHostAddress(QHostAddress::LocalHost)
                                                               : QHostAddress(a);
        if (address.isNull()) {
            *error = QStringLiteral("not an address to listen on: %1").arg(a);
            return false;
        }
        WatchPageSource source;
        // These run when called, so the page gets current values; they use this service, which
        // must outlive the server.
        source.now = [this] { return m_clock.nowUtc(); };
        source.state = [this] { return state(); };
        source.upcoming = [this] { return m_scheduler->upcoming(24); };
        source.logTail = [this] { return QStringList(m_logTail.begin(), m_logTail.end()); };
        source.pictureDir = m_pictureDir;
        m_web = std::make_unique<WatchWebServer>(source);
        const quint16 port = m_web->listen(address, quint16(m_list.settings.listenPort), error);
        if (!port)
            return false;
        log(QStringLiteral("web"), QStringLiteral("page at http://%1:%2/")
                                       .arg(address.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                                                                                                : address.toString())
                                       .arg(port));
    }
    for (const PlannedCapture &c : m_scheduler->upcoming(24))
        if (!c.missed) {
            log(QStringLiteral("next"), QStringLiteral("%1 %2").arg(c.title(), countdownText(m_clock.nowUtc(), c.when)));
            break;
        }
    // Sets m_lastPrune as well, so the first tick() below does not prune a second time.
    prune();
    connect(&m_timer, &QTimer::timeout, this, &WatchService::tick);
    m_timer.start(500);
    tick();
    return true;
}

void WatchService::tick()
{
    const QDateTime now = m_clock.nowUtc();
    // A watch list edited in the viewer takes effect within a minute.
    if (!m_lastSettingsCheck.isValid() || m_lastSettingsCheck.secsTo(now) >= 60) {
        m_lastSettingsCheck = now;
        const QDateTime stamp = QFileInfo(m_options.settingsPath).lastModified();
        // Tests for a different time, not a later one, so putting back an older settings file also
        // counts as a change.
        if (stamp != m_settingsStamp) {
            m_settingsStamp = stamp;
            const WatchList fresh = loadWatchList(m_options.settingsPath);
            // Copied before m_list is replaced. The other settings, such as the keep limits,
            // follow the edited file.
            const WatchSettings started = m_list.settings; // folder, rig and page stay as started
            m_list = fresh;
            m_list.settings.pictureDir = started.pictureDir;
            m_list.settings.rig = started.rig;
            m_list.settings.listenAddress = started.listenAddress;
            m_list.settings.listenPort = started.listenPort;
            m_scheduler->setWatchList(m_list);
            log(QStringLiteral("reloaded"), QStringLiteral("%1 watch items").arg(m_list.items.size()));
        }
    }
    // Comes after the reload so that a changed list is already in force for this turn.
    m_scheduler->tick();
    if (!m_lastPrune.isValid() || m_lastPrune.secsTo(now) >= 3600)
        prune();
}

void WatchService::prune()
{
    // Set on every call, so pruning after a saved picture also puts off the hourly one.
    m_lastPrune = m_clock.nowUtc();
    for (const QString &name : prunePictures(m_pictureDir, m_list.settings.keepDays, m_list.settings.keepMegabytes, m_lastPrune))
        log(QStringLiteral("removed"), name + QStringLiteral(" (disk limit)"));
}

QString WatchService::state() const
{
    if (const PlannedCapture *c = m_scheduler->current())
        return QStringLiteral("Capturing %1: %2 lines").arg(c->title()).arg(m_scheduler->currentLines());
    return QStringLiteral("Waiting for the next capture");
}

void WatchService::log(const QString &kind, const QString &text)
{
    QString line = m_clock.nowUtc().toString(Qt::ISODate) + QLatin1Char(' ') + kind + QLatin1Char(' ') + text;
    // Keeps one event to one line for whatever reads the output; Qt::endl then flushes, so the
    // line appears at once.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_out << line << Qt::endl;
    m_logTail.push_back(line);
    while (m_logTail.size() > kLogTailLines)
        m_logTail.pop_front();
}

void WatchService::stop(const QString &why)
{
    // A second signal, or SIGINT followed by SIGTERM, must not shut the scheduler down twice.
    if (m_stopped)
        return;
    m_stopped = true;
    // Stopped first so that no tick() can reach the scheduler once it is shutting down.
    m_timer.stop();
    if (m_scheduler)
        m_scheduler->shutdown();
    log(QStringLiteral("stopped"), why);
    QCoreApplication::exit(0);
}

// The handlers are installed last, when the socket pair and its notifier are ready to receive the
// byte. False means that a step failed.
bool WatchService::catchSignals(WatchService *service)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0)
        return false;
    auto *notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, service);
    QObject::connect(notifier, &QSocketNotifier::activated, service, [service] {
        char c;
        // The byte must be taken out, or the notifier would keep firing.
        [[maybe_unused]] const auto n = ::read(g_signalFds[1], &c, 1);
        service->stop(QStringLiteral("on a signal"));
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Lets many interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace orvane
