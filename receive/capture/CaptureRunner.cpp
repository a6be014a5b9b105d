#include "CaptureRunner.h"

#include "ChartPlacer.h"
#include "OutputFile.h"
#include "PictureFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <cmath>
#include <cstring>

namespace orvane {

// The SDR as the scheduler sees it; its audio and its comings and goings, read on its own
// thread, are handed to the event loop in the order they came.
class CaptureRunner::SdrChannels : public ChannelReceiver {
public:
    SdrChannels(CaptureRunner *runner, const SdrSettings &settings)
        : m_sdr(settings)
    {
        QPointer<CaptureRunner> to(runner);
        m_sdr.onAudio = [to](int id, const float *audio, std::size_t count) {
            auto block = std::make_shared<std::vector<float>>(audio, audio + count);
            QMetaObject::invokeMethod(
                to, [to, id, block] {
                    if (to && to->m_scheduler)
                        to->m_scheduler->feedChannel(id, block->data(), block->size());
                },
                Qt::QueuedConnection);
        };
        m_sdr.onLost = [to](const QString &why) {
            QMetaObject::invokeMethod(
                to, [to, why] {
                    if (!to || !to->m_scheduler)
                        return;
                    to->log(QStringLiteral("input-lost"), QStringLiteral("the SDR has gone (%1); waiting for it, the time away a gap in the picture").arg(why));
                    to->m_scheduler->inputLost();
                },
                Qt::QueuedConnection);
        };
        m_sdr.onBack = [to](double seconds) {
            QMetaObject::invokeMethod(
                to, [to, seconds] {
                    if (!to || !to->m_scheduler)
                        return;
                    to->log(QStringLiteral("input-back"), QStringLiteral("the SDR is back after %1 s").arg(seconds, 0, 'f', 1));
                    to->m_scheduler->inputBack(seconds);
                },
                Qt::QueuedConnection);
        };
    }

    bool start(QString *error) { return m_sdr.start(error); }
    void stop() { m_sdr.stop(); }
    QString description() const { return m_sdr.description(); }

    double streamRate() const override { return m_sdr.sampleRate(); }
    double audioRate() const override { return m_sdr.audioRate(); }
    double centreHz() const override { return m_sdr.centreHz(); }
    void setCentre(double hz) override { m_sdr.setCentre(hz); }
    int openChannel(double channelHz) override { return m_sdr.addChannel(channelHz); }
    void closeChannel(int id) override { m_sdr.removeChannel(id); }

private:
    SdrReceiver m_sdr;
};

CaptureRunner::CaptureRunner(const Schedule &schedule, CaptureRunnerOptions options, const Clock &clock, QObject *parent)
    : QObject(parent), m_schedule(schedule), m_options(std::move(options)), m_clock(clock)
{
}

CaptureRunner::~CaptureRunner()
{
    // Its thread stops before the scheduler it feeds goes.
    if (m_sdr)
        m_sdr->stop();
}

QString watchLockPath(const QString &settingsPath)
{
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        runtime = QDir::tempPath();
    const QFileInfo settings(settingsPath);
    const QString key = settings.exists() ? settings.canonicalFilePath() : settings.absoluteFilePath();
    return runtime + QStringLiteral("/orvane-watch-")
         + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16)) + QStringLiteral(".lock");
}

bool CaptureRunner::start(QString *error)
{
    // One program at a time runs a watch list: two would tune, save and prune twice.
    m_lock = std::make_unique<QLockFile>(watchLockPath(m_options.settingsPath));
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, program;
        m_lock->getLockInfo(&pid, &host, &program);
        *error = m_lock->error() == QLockFile::LockFailedError
                   ? QStringLiteral("the watch list %1 is captured already by %2 (process %3)")
                         .arg(QFileInfo(m_options.settingsPath).absoluteFilePath(), program.isEmpty() ? QStringLiteral("another program") : program)
                         .arg(pid)
                   : QStringLiteral("cannot take the lock %1 for the watch list").arg(watchLockPath(m_options.settingsPath));
        m_lock.reset();
        return false;
    }
    m_list = loadWatchList(m_options.settingsPath);
    m_settingsStamp = QFileInfo(m_options.settingsPath).lastModified();
    if (m_options.rig)
        m_list.settings.rig = *m_options.rig;
    m_pictureDir = !m_options.outDir.isEmpty()               ? m_options.outDir
                 : !m_list.settings.pictureDir.isEmpty() ? m_list.settings.pictureDir
                                                          : defaultPictureFolder();
    if (!QDir().mkpath(m_pictureDir)) {
        *error = QStringLiteral("cannot make the picture folder %1").arg(m_pictureDir);
        return false;
    }
    m_pictureDir = QDir(m_pictureDir).canonicalPath();
    {
        // A folder that cannot be written is found now, not at the first save hours later.
        OutputFile probe(QDir(m_pictureDir).filePath(QStringLiteral(".orvane-watch-probe")));
        QString ignored;
        if (!probe.open(&ignored) || !probe.write("x", 1, &ignored)) {
            *error = QStringLiteral("cannot write in the picture folder %1: %2")
                         .arg(m_pictureDir, QString::fromLocal8Bit(std::strerror(probe.errorCode())));
            return false;
        }
    }
    CaptureScheduler::Parts parts{&m_clock, faxDecoderFactory(), m_pictureDir, nullptr, 0, {}, nullptr};
    // An SDR given to the program, else the one the settings name (RIG/sdr).
    std::optional<SdrSettings> sdr = m_options.sdr;
    if (!sdr && !m_list.settings.rig.sdr.isEmpty() && !m_options.rig) {
        sdr = SdrSettings{};
        sdr->args = m_list.settings.rig.sdr;
    }
    if (sdr) {
        m_sdr = std::make_unique<SdrChannels>(this, *sdr);
        if (!m_sdr->start(error)) {
            m_sdr.reset();
            return false;
        }
        parts.channels = m_sdr.get();
        parts.sampleRate = int(std::lround(m_sdr->audioRate()));
    } else {
        if (!startInput(error))
            return false;
        if (m_list.settings.rig.model > 0)
            m_rig = std::make_unique<HamlibRig>(m_list.settings.rig);
        parts.rig = m_rig.get();
        parts.sampleRate = m_input->sampleRate();
    }
    if (m_options.coast) {
        m_placer = std::make_unique<geo::ChartPlacer>(
            m_options.coast, [schedule = m_schedule] { return std::make_shared<const Schedule>(schedule); },
            [this](const QString &path, const geo::SavedPlacement &placed) {
                const QString text = QFileInfo(path).fileName() + QStringLiteral(": ")
                                   + (placed.searched ? placed.result.note : placed.error)
                                   + (placed.searched && !placed.written ? QStringLiteral(" (not saved: %1)").arg(placed.error) : QString());
                const bool ok = placed.written && placed.result.placed;
                if (!placed.searched && placed.error.isEmpty())
                    return; // placed by its own tags already
                QMetaObject::invokeMethod(
                    this, [this, ok, text] { log(ok ? QStringLiteral("placed") : QStringLiteral("not-placed"), text); },
                    Qt::QueuedConnection);
            });
        geo::ChartPlacer *placer = m_placer.get();
        parts.afterSave = [placer](const QString &path) { placer->placeLater(path); };
    }
    m_scheduler = std::make_unique<CaptureScheduler>(m_schedule, m_list, parts);
    m_scheduler->onEvent = [this](const CaptureEvent &e) {
        log(eventKindName(e.kind), e.text);
        if (e.kind == CaptureEventKind::Saved)
            prune();
    };
    connect(&m_timer, &QTimer::timeout, this, &CaptureRunner::tick);
    m_timer.start(500);
    m_inputRetry.setSingleShot(true);
    connect(&m_inputRetry, &QTimer::timeout, this, [this] {
        QString why;
        if (startInput(&why))
            log(QStringLiteral("input-back"), m_input->description());
        else {
            log(QStringLiteral("input-ended"), why + QStringLiteral("; trying again in 30 s"));
            m_inputRetry.start(30000);
        }
    });
    return true;
}

bool CaptureRunner::startInput(QString *error)
{
    m_input = std::make_unique<RecorderInput>(m_options.device, m_options.rate);
    if (!m_input->start(error)) {
        m_input.reset();
        return false;
    }
    m_input->onSamples = [this](const float *s, std::size_t n) {
        if (m_scheduler)
            m_scheduler->feed(s, n);
    };
    m_input->onEnded = [this](const QString &why) {
        if (m_options.restartInput) {
            // A capture in progress keeps its reception: it gets the sound again when it comes.
            log(QStringLiteral("input-ended"), why + QStringLiteral("; starting it again in 5 s"));
            m_inputRetry.start(5000);
            return;
        }
        log(QStringLiteral("input-ended"), why);
        if (onInputEnded)
            onInputEnded();
    };
    return true;
}

QString CaptureRunner::description() const
{
    return QStringLiteral("%1 watch items from %2, pictures in %3, sound %4, %5")
        .arg(m_list.items.size())
        .arg(QFileInfo(m_options.settingsPath).absoluteFilePath(), m_pictureDir,
             m_sdr ? m_sdr->description() : m_input ? m_input->description() : QString(),
             m_sdr ? QStringLiteral("tuned by the schedule")
             : m_rig ? QStringLiteral("rig model %1 on %2").arg(m_list.settings.rig.model).arg(m_list.settings.rig.port)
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
    // A rehearsal of a later day must not age the real pictures: they are never older than
    // the real clock says.
    const QDateTime now = std::min(m_lastPrune, QDateTime::currentDateTimeUtc());
    for (const PictureRemoval &r : prunePictureFolder(m_pictureDir, m_list.settings.keepDays, m_list.settings.keepMegabytes, now))
        log(QStringLiteral("removed"), QStringLiteral("%1 (%2)").arg(r.name, r.reason));
}

double CaptureRunner::sdrRate() const
{
    return m_sdr ? m_sdr->streamRate() : 0.0;
}

QString CaptureRunner::state() const
{
    if (m_scheduler && m_scheduler->capturing()) {
        QStringList parts;
        for (const auto &[c, lines] : m_scheduler->inProgress())
            parts << QStringLiteral("%1: %2 lines").arg(c.title()).arg(lines);
        return QStringLiteral("Capturing ") + parts.join(QStringLiteral("; "));
    }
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
