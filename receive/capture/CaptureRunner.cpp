#include "CaptureRunner.h"

#include "PictureFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orvane {

QString defaultPictureDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Radiofax");
}

CaptureRunner::CaptureRunner(const Schedule &schedule, CaptureRunnerOptions options, const Clock &clock, QObject *parent)
    : QObject(parent), m_schedule(schedule), m_options(std::move(options)), m_clock(clock)
{
}

CaptureRunner::~CaptureRunner() = default;

bool CaptureRunner::start(QString *error)
{
    m_list = loadWatchList(m_options.settingsPath);
    m_settingsStamp = QFileInfo(m_options.settingsPath).lastModified();
    if (m_options.rig)
        m_list.settings.rig = *m_options.rig;
    m_pictureDir = !m_options.outDir.isEmpty()               ? m_options.outDir
                 : !m_list.settings.pictureDir.isEmpty() ? m_list.settings.pictureDir
                                                          : defaultPictureDir();
    if (!QDir().mkpath(m_pictureDir)) {
        *error = QStringLiteral("cannot make the picture folder %1").arg(m_pictureDir);
        return false;
    }
    m_pictureDir = QDir(m_pictureDir).canonicalPath();
    m_input = std::make_unique<SoundInput>(m_options.device, m_options.rate);
    if (!m_input->start(error))
        return false;
    m_sink = std::make_unique<FaxPictureSink>(m_pictureDir);
    if (m_list.settings.rig.model > 0)
        m_rig = std::make_unique<HamlibRig>(m_list.settings.rig);
    CaptureScheduler::Parts parts{&m_clock, faxDecoderFactory(), m_sink.get(), m_rig.get(), m_input->sampleRate()};
    m_scheduler = std::make_unique<CaptureScheduler>(m_schedule, m_list, parts);
    m_scheduler->onEvent = [this](const CaptureEvent &e) {
        log(eventKindName(e.kind), e.text);
        if (e.kind == CaptureEventKind::Saved)
            prune();
    };
    m_input->onSamples = [this](const float *s, std::size_t n) { m_scheduler->feed(s, n); };
    m_input->onEnded = [this](const QString &why) {
        log(QStringLiteral("input-ended"), why);
        if (onInputEnded)
            onInputEnded();
    };
    connect(&m_timer, &QTimer::timeout, this, &CaptureRunner::tick);
    m_timer.start(500);
    return true;
}

QString CaptureRunner::description() const
{
    return QStringLiteral("%1 watch items from %2, pictures in %3, sound %4, %5")
        .arg(m_list.items.size())
        .arg(QFileInfo(m_options.settingsPath).absoluteFilePath(), m_pictureDir, m_input ? m_input->description() : QString(),
             m_rig ? QStringLiteral("rig model %1 on %2").arg(m_list.settings.rig.model).arg(m_list.settings.rig.port)
                   : QStringLiteral("no radio control"));
}

void CaptureRunner::tick()
{
    const QDateTime now = m_clock.nowUtc();
    // A watch list edited in the viewer takes effect within a minute.
    if (!m_lastSettingsCheck.isValid() || m_lastSettingsCheck.secsTo(now) >= 60 || now < m_lastSettingsCheck) {
        m_lastSettingsCheck = now;
        const QDateTime stamp = QFileInfo(m_options.settingsPath).lastModified();
        if (stamp != m_settingsStamp) {
            m_settingsStamp = stamp;
            const WatchList fresh = loadWatchList(m_options.settingsPath);
            const WatchSettings started = m_list.settings; // folder and radio stay as started
            m_list = fresh;
            m_list.settings.pictureDir = started.pictureDir;
            m_list.settings.rig = started.rig;
            m_list.settings.listenAddress = started.listenAddress;
            m_list.settings.listenPort = started.listenPort;
            m_scheduler->setWatchList(m_list);
            log(QStringLiteral("reloaded"), QStringLiteral("%1 watch items").arg(m_list.items.size()));
        }
    }
    m_scheduler->tick();
    if (!m_lastPrune.isValid() || m_lastPrune.secsTo(now) >= 3600 || now < m_lastPrune)
        prune();
}

void CaptureRunner::prune()
{
    m_lastPrune = m_clock.nowUtc();
    for (const QString &name : prunePictures(m_pictureDir, m_list.settings.keepDays, m_list.settings.keepMegabytes, m_lastPrune))
        log(QStringLiteral("removed"), name + QStringLiteral(" (disk limit)"));
}

QString CaptureRunner::state() const
{
    if (const PlannedCapture *c = m_scheduler ? m_scheduler->current() : nullptr)
        return QStringLiteral("Capturing %1: %2 lines").arg(c->title()).arg(m_scheduler->currentLines());
    return QStringLiteral("Waiting for the next capture");
}

void CaptureRunner::stop()
{
    m_timer.stop();
    if (m_scheduler)
        m_scheduler->shutdown();
}

void CaptureRunner::log(const QString &kind, const QString &text)
{
    if (onLog)
        onLog(kind, text);
}

} // namespace orvane
