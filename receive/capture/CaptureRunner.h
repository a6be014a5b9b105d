// The watch list at work in a running program: the scheduler on a sound input with the fax
// decoder, the radio and the picture folder, ticking on the event loop; the settings file
// read again when it changes; the folder kept within its limits. The viewer and the headless
// service both run one. Nothing slow runs on its thread: the folder's upkeep and the reading of
// the watch list have threads of their own.
#pragma once

#include "CaptureScheduler.h"
#include "Coastlines.h"
#include "FaxCapture.h"
#include "HamlibRig.h"
#include "PictureUpkeep.h"
#include "RecorderInput.h"
#include "SdrReceiver.h"
#include "TimedInput.h"

#include <QLockFile>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace orvane {

namespace geo {
class ChartPlacer;
}
class WatchListLoader;

struct CaptureRunnerOptions {
    QString settingsPath;
    QString outDir; // empty: the settings' folder by the one rule (receivedPictureFolder)
    QString device; // RecorderInput's device
    int rate = 11025;
    std::optional<RigSettings> rig; // overrides the settings
    // When the recorder ends (the sound server restarted, a USB sound card pulled out), start
    // it again after a pause instead of ending; onInputEnded is then not called. A capture in
    // progress goes on across it: the time away is a gap in its picture, the rows after it in
    // place.
    bool restartInput = false;
    int restartDelayMs = 5000;
    // Makes the sound input, each time it is started; empty: the recorder of `device` at `rate`.
    std::function<std::unique_ptr<SampleSource>()> makeInput;
    // The monotonic clock the input's blocks are timed by, ns (steadyNowNs when empty).
    std::function<std::int64_t()> steadyNs;
    // The world's coastlines, for placing each saved chart from its own (on a thread of its
    // own, asked once); empty: the charts are saved unplaced.
    std::function<geo::Coastlines()> coast;
    // No sound for this long is a lost input (a silent recorder is started again).
    int inputStallMs = kInputStallMs;
    // A picture folder that cannot be written is tried again this often.
    int folderRetryMs = 60000;
    // The first reading of the watch list is waited for this long at the start.
    int firstReadMs = 5000;
    // The folder's upkeep, run on its own thread; empty: upkeepPictureFolder. Where the
    // pictures to consider come from can change here without touching the thread.
    PictureUpkeep::Job upkeepJob;
    // An SDR instead of radio and sound card: tuned for each capture, several at once when
    // they fit in its band. A device that goes away is waited for, its time away a gap.
    std::optional<SdrSettings> sdr;
};

class CaptureRunner : public QObject {
    Q_OBJECT
public:
    CaptureRunner(const Schedule &schedule, CaptureRunnerOptions options, const Clock &clock,
                  QObject *parent = nullptr);
    ~CaptureRunner() override;

    // False with *error when the captures cannot run: another program captures this watch
    // list already, or there is no sound input. A picture folder that cannot be written (after
    // its upkeep, which may make room) is logged and tried again each folderRetryMs.
    bool start(QString *error);
    // Ends a capture in progress, saving what came marked incomplete with `reason`.
    void stop(FaxEndReason reason = FaxEndReason::Aborted);

    const CaptureScheduler *scheduler() const { return m_scheduler.get(); }
    const WatchList &watchList() const { return m_list; }
    QString pictureDir() const { return m_pictureDir; }
    QString description() const; // input, folder and radio for the first log line
    QString state() const;       // "Capturing ...: 120 lines" / "Waiting for the next capture"
    // What is wrong while it lasts, one line each: the input lost, a picture folder that cannot
    // be written. Empty when all is well.
    QStringList warnings() const;
    // The SDR's samples per second, 0 without one: what the plan of captures needs to know.
    double sdrRate() const;

    // One call per event: kind ("armed", "saved", "removed", ...) and text.
    std::function<void(const QString &kind, const QString &text)> onLog;
    // The sound input has gone (end of the piped input, the recorder ended).
    std::function<void()> onInputEnded;

private:
    void tick();
    // The folder's upkeep on its thread, then `then` on this one.
    void prune(std::function<void()> then = {});
    bool probeFolder();
    void applyList(WatchList fresh);
    bool startInput(QString *error);
    void restartStalledInput();
    void log(const QString &kind, const QString &text);
    // The watch list's KAP folder, read by the placer's thread as the settings change.
    QString kapFolderNow() const;
    void takeKapFolder();
    std::int64_t inputTimeNs() const;

    const Schedule &m_schedule;
    CaptureRunnerOptions m_options;
    const Clock &m_clock;
    WatchList m_list;
    QString m_pictureDir;
    QString m_folderProblem; // why the folder cannot take pictures; empty when it can
    QDateTime m_lastPrune;
    QDateTime m_lastSettingsCheck;
    QDateTime m_inputLostSince; // no sound since then; invalid while it comes
    std::unique_ptr<WatchListLoader> m_loader;
    bool m_loaderStuckTold = false;
    std::unique_ptr<HamlibRig> m_rig;
    std::unique_ptr<CaptureScheduler> m_scheduler;
    std::unique_ptr<SampleSource> m_input;
    // Between the input and the scheduler: the input's dropouts as gaps in the capture.
    std::unique_ptr<TimedInput> m_timed;
    std::int64_t m_originNs = 0; // the input's beginning on the steady clock
    class SdrChannels;
    std::unique_ptr<SdrChannels> m_sdr;
    QTimer m_timer;
    QTimer m_inputRetry;
    QTimer m_folderRetry;
    std::unique_ptr<QLockFile> m_lock;
    mutable std::mutex m_kapLock;
    QString m_kapFolder;
    std::unique_ptr<PictureUpkeep> m_upkeep;
    // Last: gone first, so no placement outlives what it reports to.
    std::unique_ptr<geo::ChartPlacer> m_placer;
};

// The lock that lets one program at a time capture the watch list of `settingsPath`: named by
// the list's real path (links resolved) in a fixed folder below the user's home, so that every
// session of the user finds it, whatever its runtime folder (sudo, su, cron and ssh without a
// session set none or another).
QString watchLockPath(const QString &settingsPath);

} // namespace orvane
