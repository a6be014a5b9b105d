#include "CaptureRunner.h"

#include "ChartExport.h"
#include "ChartPlacer.h"
#include "OutputFile.h"
#include "PictureFolder.h"
#include "WatchListLoader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cmath>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

// How often the watch list and its routes are looked at for a change, by the runner's clock.
constexpr qint64 kListCheckSeconds = 60;
// A look at the watch list that takes longer than this is said (a network folder that hangs).
constexpr qint64 kListStuckMs = 30000;

// The user's home: HOME as every login, su, sudo, cron and systemd sets it, else the password
// database's, never the runtime folder a session may or may not have.
QString userHome()
{
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return QFile::decodeName(home);
    if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return QFile::decodeName(pw->pw_dir);
    return QString();
}

QString secondsText(qint64 seconds)
{
    return QStringLiteral("%1 s").arg(seconds);
}

} // namespace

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
                to,
                [to, id, block] {
                    if (to && to->m_scheduler)
                        to->m_scheduler->feedChannel(id, block->data(), block->size());
                },
                Qt::QueuedConnection);
        };
        m_sdr.onLost = [to](const QString &why) {
            QMetaObject::invokeMethod(
                to,
                [to, why] {
                    if (!to || !to->m_scheduler)
                        return;
                    to->m_inputLostSince = to->m_clock.nowUtc();
                    to->log(QStringLiteral("input-lost"),
                            QStringLiteral("the SDR has gone (%1); waiting for it, the time away a gap in the picture")
                                .arg(why));
                    to->m_scheduler->inputLost();
                },
                Qt::QueuedConnection);
        };
        m_sdr.onBack = [to](double seconds) {
            QMetaObject::invokeMethod(
                to,
                [to, seconds] {
                    if (!to || !to->m_scheduler)
                        return;
                    to->m_inputLostSince = QDateTime();
                    to->log(QStringLiteral("input-back"),
                            QStringLiteral("the SDR is back after %1 s").arg(seconds, 0, 'f', 1));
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

CaptureRunner::CaptureRunner(const Schedule &schedule, CaptureRunnerOptions options, const Clock &clock,
                             QObject *parent)
    : QObject(parent)
    , m_schedule(schedule)
    , m_options(std::move(options))
    , m_clock(clock)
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
    const QFileInfo settings(settingsPath);
    // The list's real path: a link to it, or another way of writing it, is the same list.
    QString key = settings.canonicalFilePath();
    if (key.isEmpty()) {
        const QString folder = QFileInfo(settings.absolutePath()).canonicalFilePath();
        key = (folder.isEmpty() ? settings.absolutePath() : folder) + QLatin1Char('/') + settings.fileName();
    }
    return userHome() + QStringLiteral("/.local/state/orvane/watch-")
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(16))
           + QStringLiteral(".lock");
}

bool CaptureRunner::start(QString *error)
{
    // One program at a time runs a watch list: two would tune, save and prune twice.
    const QString lockPath = watchLockPath(m_options.settingsPath);
    const QString lockDir = QFileInfo(lockPath).path();
    if (!QDir().mkpath(lockDir)) {
        *error = QStringLiteral("cannot make the folder %1 for the watch list's lock").arg(lockDir);
        return false;
    }
    ::chmod(QFile::encodeName(lockDir).constData(), 0700); // the user's own, as a runtime folder is
    m_lock = std::make_unique<QLockFile>(lockPath);
    m_lock->setStaleLockTime(0); // a lock is stale only when its process is gone
    if (!m_lock->tryLock(0)) {
        qint64 pid = 0;
        QString host, program;
        m_lock->getLockInfo(&pid, &host, &program);
        *error = m_lock->error() == QLockFile::LockFailedError
                     ? QStringLiteral("the watch list %1 is captured already by %2 (process %3)")
                           .arg(QFileInfo(m_options.settingsPath).absoluteFilePath(),
                                program.isEmpty() ? QStringLiteral("another program") : program)
                           .arg(pid)
                     : QStringLiteral("cannot take the lock %1 for the watch list").arg(lockPath);
        m_lock.reset();
        return false;
    }
    m_upkeep = std::make_unique<PictureUpkeep>();
    if (m_options.upkeepJob)
        m_upkeep->setJob(m_options.upkeepJob);
    // Read on a thread of its own, as every later look: a route on a network folder that
    // hangs, or one that is a FIFO, holds up nothing. Captures start when it has been read.
    m_loader = std::make_unique<WatchListLoader>(m_options.settingsPath);
    m_loader->check();
    m_loader->wait(m_options.firstReadMs);
    if (std::optional<WatchList> first = m_loader->take())
        m_list = std::move(*first);
    else
        m_list.problems << QStringLiteral(
                               "the watch list %1 gave no answer within %2 s (a network folder that hangs?): "
                               "its captures start when it can be read")
                               .arg(QFileInfo(m_options.settingsPath).absoluteFilePath())
                               .arg(m_options.firstReadMs / 1000);
    m_lastSettingsCheck = m_clock.nowUtc();
    if (m_options.rig)
        m_list.settings.rig = *m_options.rig;
    // The folder by the rule every program follows, from the list as read: what the captures
    // save is what the gallery and the map of a viewer on the same settings show.
    m_pictureDir = pictureFolderOf(m_options.outDir, m_list.settings.pictureDir, m_list.settings.receivePictureDir);
    m_pictureDir = QFileInfo(m_pictureDir).absoluteFilePath();
    if (QDir().mkpath(m_pictureDir))
        m_pictureDir = QDir(m_pictureDir).canonicalPath();
    CaptureScheduler::Parts parts{&m_clock, faxDecoderFactory(), m_pictureDir};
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
        m_originNs = m_options.steadyNs ? m_options.steadyNs() : steadyNowNs();
        if (!startInput(error))
            return false;
        if (m_list.settings.rig.model > 0)
            m_rig = std::make_unique<HamlibRig>(m_list.settings.rig);
        parts.rig = m_rig.get();
        parts.sampleRate = m_input->sampleRate();
    }
    // A picture its folder cannot take goes to the user's pictures folder, else the home.
    for (const QString &fallback : {defaultPictureFolder(), userHome()})
        if (!fallback.isEmpty() && QFileInfo(fallback).absoluteFilePath() != m_pictureDir)
            parts.fallbackDirs << fallback;
    if (m_options.coast) {
        m_placer = std::make_unique<geo::ChartPlacer>(
            m_options.coast, [schedule = m_schedule] { return std::make_shared<const Schedule>(schedule); },
            [this](const QString &path, const geo::SavedPlacement &placed) {
                const QString text =
                    QFileInfo(path).fileName() + QStringLiteral(": ")
                    + (placed.searched ? placed.result.note : placed.error)
                    + (placed.searched && !placed.written ? QStringLiteral(" (not saved: %1)").arg(placed.error)
                                                          : QString());
                const bool ok = placed.written && placed.result.placed;
                const bool byTags = !placed.searched && placed.error.isEmpty();
                // The newest chart of each product, kept as KAP for a chart plotter to scan.
                const QString kapFolder = kapFolderNow();
                if (!kapFolder.isEmpty() && (ok || byTags)) {
                    QString error, written;
                    const bool kept = geo::keepNewestKap(kapFolder, path, &error, &written);
                    if (!kept || !written.isEmpty())
                        QMetaObject::invokeMethod(
                            this,
                            [this, kept, error, written, path] {
                                log(kept ? QStringLiteral("kap") : QStringLiteral("kap-failed"),
                                    kept ? QFileInfo(path).fileName() + QStringLiteral(" -> ") + written
                                         : QFileInfo(path).fileName() + QStringLiteral(": ") + error);
                            },
                            Qt::QueuedConnection);
                }
                if (byTags)
                    return; // placed by its own tags already
                QMetaObject::invokeMethod(
                    this, [this, ok, text] { log(ok ? QStringLiteral("placed") : QStringLiteral("not-placed"), text); },
                    Qt::QueuedConnection);
            });
        geo::ChartPlacer *placer = m_placer.get();
        parts.afterSave = [placer](const QString &path) { placer->placeLater(path); };
    }
    m_scheduler = std::make_unique<CaptureScheduler>(m_schedule, m_list, parts);
    if (m_input) {
        // The first stream is the input's start; only a stream after a loss is timed against the gap.
        m_timed = std::make_unique<TimedInput>(m_input->sampleRate(), *m_scheduler, false);
        m_timed->streamOpened();
    }
    m_scheduler->onEvent = [this](const CaptureEvent &e) {
        log(eventKindName(e.kind), e.text);
        if (e.kind == CaptureEventKind::Saved)
            prune();
    };
    if (m_list.fileFound && m_list.items.isEmpty())
        log(QStringLiteral("problem"),
            QStringLiteral("%1 holds no watch items: nothing is captured until some are added")
                .arg(QFileInfo(m_options.settingsPath).absoluteFilePath()));
    connect(&m_timer, &QTimer::timeout, this, &CaptureRunner::tick);
    m_timer.start(500);
    m_inputRetry.setSingleShot(true);
    connect(&m_inputRetry, &QTimer::timeout, this, [this] {
        QString why;
        if (startInput(&why)) {
            m_timed->streamOpened();
            log(QStringLiteral("input-back"), m_input->description());
        } else {
            log(QStringLiteral("input-ended"), why + QStringLiteral("; trying again in 30 s"));
            m_inputRetry.start(30000);
        }
    });
    m_folderRetry.setSingleShot(true);
    connect(&m_folderRetry, &QTimer::timeout, this, [this] { prune([this] { probeFolder(); }); });
    // The upkeep first, then the probe: a full card its own limits would clear is cleared
    // before it is found full.
    prune([this] { probeFolder(); });
    return true;
}

bool CaptureRunner::probeFolder()
{
    QString why;
    if (!QDir().mkpath(m_pictureDir)) {
        why = QStringLiteral("cannot make the picture folder %1").arg(m_pictureDir);
    } else {
        // A folder that cannot be written is found now, not at the first save hours later.
        OutputFile probe(QDir(m_pictureDir).filePath(QStringLiteral(".orvane-watch-probe")));
        QString ignored;
        if (!probe.open(&ignored) || !probe.write("x", 1, &ignored))
            why = QStringLiteral("cannot write in the picture folder %1: %2")
                      .arg(m_pictureDir, QString::fromLocal8Bit(std::strerror(probe.errorCode())));
    }
    if (why.isEmpty()) {
        if (!m_folderProblem.isEmpty())
            log(QStringLiteral("folder"),
                QStringLiteral("the picture folder %1 takes pictures again").arg(m_pictureDir));
        m_folderProblem.clear();
        return true;
    }
    // Captures go on meanwhile (their pictures go elsewhere, and say so), and a card that gets
    // room back gets its pictures back.
    if (why != m_folderProblem)
        log(QStringLiteral("folder"),
            why + QStringLiteral("; trying again every %1 s").arg(m_options.folderRetryMs / 1000));
    m_folderProblem = why;
    m_folderRetry.start(m_options.folderRetryMs);
    return false;
}

std::int64_t CaptureRunner::inputTimeNs() const
{
    return (m_options.steadyNs ? m_options.steadyNs() : steadyNowNs()) - m_originNs;
}

bool CaptureRunner::startInput(QString *error)
{
    m_input =
        m_options.makeInput ? m_options.makeInput() : std::make_unique<RecorderInput>(m_options.device, m_options.rate);
    if (!m_input) {
        *error = QStringLiteral("no sound input");
        return false;
    }
    m_input->setStallTimeout(m_options.inputStallMs);
    if (!m_input->start(error)) {
        m_input.reset();
        return false;
    }
    m_input->onSamples = [this](std::int64_t readNs, const float *s, std::size_t n) {
        if (m_inputLostSince.isValid()) {
            log(QStringLiteral("input-back"),
                QStringLiteral("sound again from %1 after %2 without")
                    .arg(m_input->description(),
                         secondsText(std::max<qint64>(0, m_inputLostSince.secsTo(m_clock.nowUtc())))));
            m_inputLostSince = QDateTime();
        }
        if (m_timed)
            m_timed->read(readNs - m_originNs, s, n);
    };
    m_input->onStalled = [this](const QString &why) {
        const bool restart = m_input->restartable();
        if (!m_inputLostSince.isValid()) {
            m_inputLostSince = m_clock.nowUtc();
            log(QStringLiteral("input-lost"),
                why + (restart ? QStringLiteral("; starting the recorder again") : QStringLiteral("; waiting for it")));
        }
        // Not from within the input's own call: it goes with the restart.
        if (restart)
            QMetaObject::invokeMethod(
                this, [this] { restartStalledInput(); }, Qt::QueuedConnection);
    };
    m_input->onEnded = [this](const QString &why) {
        if (m_options.restartInput) {
            // A capture in progress keeps its reception: the time until the sound comes again is
            // a gap in its picture.
            if (m_timed)
                m_timed->lost();
            log(QStringLiteral("input-ended"),
                why + QStringLiteral("; starting it again in %1 s").arg(m_options.restartDelayMs / 1000.0, 0, 'g', 3));
            m_inputRetry.start(m_options.restartDelayMs);
            return;
        }
        log(QStringLiteral("input-ended"), why);
        if (onInputEnded)
            onInputEnded();
    };
    return true;
}

void CaptureRunner::restartStalledInput()
{
    if (!m_input || !m_input->restartable() || m_inputRetry.isActive())
        return;
    // A hung recorder is ended; a new one may find the sound (a sound server restarted under
    // it). Still silent, it is started again after the same wait, without another line. The
    // time without sound is a gap in a capture in progress, as an input that ended is.
    m_input.reset();
    m_timed->lost();
    QString why;
    if (startInput(&why)) {
        m_timed->streamOpened();
    } else {
        log(QStringLiteral("input-ended"), why + QStringLiteral("; trying again in 30 s"));
        m_inputRetry.start(30000);
    }
}

QString CaptureRunner::description() const
{
    return QStringLiteral("%1 watch items from %2, pictures in %3, sound %4, %5")
        .arg(m_list.items.size())
        .arg(QFileInfo(m_options.settingsPath).absoluteFilePath(), m_pictureDir,
             m_sdr     ? m_sdr->description()
             : m_input ? m_input->description()
                       : QString(),
             m_sdr   ? QStringLiteral("tuned by the schedule")
             : m_rig ? QStringLiteral("rig model %1 on %2").arg(m_list.settings.rig.model).arg(m_list.settings.rig.port)
                     : QStringLiteral("no radio control"));
}

void CaptureRunner::applyList(WatchList fresh)
{
    const QString path = QFileInfo(m_options.settingsPath).absoluteFilePath();
    // A list that went away, or was written over with something else, stops its captures: said
    // as a problem, not only as a count.
    if (!fresh.fileFound)
        fresh.problems
            << QStringLiteral("the watch list %1 is gone: nothing is captured until it is written again").arg(path);
    else if (!fresh.hasWatchList && !m_list.items.isEmpty())
        fresh.problems << QStringLiteral(
                              "%1 holds no watch list any more (written over?): nothing is captured until it has one")
                              .arg(path);
    else if (fresh.items.isEmpty() && !m_list.items.isEmpty())
        fresh.problems << QStringLiteral("the watch list in %1 is empty now: nothing is captured").arg(path);
    const WatchSettings started = m_list.settings; // folder and radio stay as started
    m_list = std::move(fresh);
    takeKapFolder();
    m_list.settings.pictureDir = started.pictureDir;
    m_list.settings.rig = started.rig;
    m_list.settings.listenAddress = started.listenAddress;
    m_list.settings.listenPort = started.listenPort;
    m_scheduler->setWatchList(m_list);
    log(QStringLiteral("reloaded"), QStringLiteral("%1 watch items").arg(m_list.items.size()));
}

void CaptureRunner::tick()
{
    // While the input is away, the capture hears silence for that time.
    if (m_timed && m_timed->isLost())
        m_timed->away(inputTimeNs());
    const QDateTime now = m_clock.nowUtc();
    // A watch list edited in the viewer, or a route changed, takes effect within a minute.
    if (std::optional<WatchList> fresh = m_loader->take())
        applyList(std::move(*fresh));
    if (!m_lastSettingsCheck.isValid() || m_lastSettingsCheck.secsTo(now) >= kListCheckSeconds
        || now < m_lastSettingsCheck) {
        m_lastSettingsCheck = now;
        m_loader->check();
    }
    const qint64 stuck = m_loader->runningMs();
    if (stuck > kListStuckMs && !m_loaderStuckTold) {
        m_loaderStuckTold = true;
        log(QStringLiteral("problem"),
            QStringLiteral("the watch list %1 or a route it names gives no answer for %2 s "
                           "(a network folder that hangs?): the captures go on as planned before")
                .arg(QFileInfo(m_options.settingsPath).absoluteFilePath())
                .arg(stuck / 1000));
    } else if (stuck == 0) {
        m_loaderStuckTold = false;
    }
    m_scheduler->tick();
    if (!m_lastPrune.isValid() || m_lastPrune.secsTo(now) >= 3600 || now < m_lastPrune)
        prune();
}

void CaptureRunner::prune(std::function<void()> then)
{
    m_lastPrune = m_clock.nowUtc();
    UpkeepRequest request;
    request.dir = m_pictureDir;
    request.keepDays = m_list.settings.keepDays;
    request.keepMegabytes = m_list.settings.keepMegabytes;
    request.realNow = QDateTime::currentDateTimeUtc();
    // A rehearsal of a later day must not age the real pictures: they are never older than
    // the real clock says.
    request.now = std::min(m_lastPrune, request.realNow);
    m_upkeep->request(request, [this, then](const QList<PictureRemoval> &removed) {
        for (const PictureRemoval &r : removed)
            log(QStringLiteral("removed"), QStringLiteral("%1 (%2)").arg(r.name, r.reason));
        if (then)
            then();
    });
}

double CaptureRunner::sdrRate() const
{
    return m_sdr ? m_sdr->streamRate() : 0.0;
}

QString CaptureRunner::kapFolderNow() const
{
    const std::lock_guard<std::mutex> guard(m_kapLock);
    return m_kapFolder;
}

void CaptureRunner::takeKapFolder()
{
    const std::lock_guard<std::mutex> guard(m_kapLock);
    m_kapFolder = m_list.settings.kapFolder;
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

QStringList CaptureRunner::warnings() const
{
    QStringList out;
    if (m_inputLostSince.isValid())
        out << QStringLiteral("No sound from the input since %1 UTC: %2")
                   .arg(m_inputLostSince.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        m_sdr ? QStringLiteral("the SDR is looked for every second")
                        : m_input && m_input->restartable()
                            ? QStringLiteral("its recorder is started again until sound comes")
                            : QStringLiteral("waiting for it"));
    if (!m_folderProblem.isEmpty())
        out << m_folderProblem.left(1).toUpper() + m_folderProblem.mid(1)
                   + QStringLiteral(": tried again every %1 s, the pictures go elsewhere meanwhile")
                         .arg(m_options.folderRetryMs / 1000);
    return out;
}

void CaptureRunner::stop(FaxEndReason reason)
{
    m_timer.stop();
    m_folderRetry.stop();
    if (m_scheduler)
        m_scheduler->shutdown(reason);
}

void CaptureRunner::log(const QString &kind, const QString &text)
{
    if (onLog)
        onLog(kind, text);
}

} // namespace orvane
