// The watch list at work in a running program: the scheduler on a sound input with the fax
// decoder, the radio and the picture folder, ticking on the event loop; the settings file
// read again when it changes; the folder kept within its limits. The viewer and the headless
// service both run one.
#pragma once

#include "CaptureScheduler.h"
#include "FaxCapture.h"
#include "HamlibRig.h"
#include "SoundInput.h"

#include <QObject>
#include <QTimer>

#include <optional>

namespace orvane {

struct CaptureRunnerOptions {
    QString settingsPath;
    QString outDir;  // empty: the settings' folder, else the pictures folder's Radiofax
    QString device;  // SoundInput's device
    int rate = 11025;
    std::optional<RigSettings> rig; // overrides the settings
};

class CaptureRunner : public QObject {
    Q_OBJECT
public:
    CaptureRunner(const Schedule &schedule, CaptureRunnerOptions options, const Clock &clock, QObject *parent = nullptr);
    ~CaptureRunner() override;

    bool start(QString *error);
    // Ends a capture in progress, saving what came marked incomplete.
    void stop();

    const CaptureScheduler *scheduler() const { return m_scheduler.get(); }
    const WatchList &watchList() const { return m_list; }
    QString pictureDir() const { return m_pictureDir; }
    QString description() const; // input, folder and radio for the first log line
    QString state() const;       // "Capturing ...: 120 lines" / "Waiting for the next capture"

    // One call per event: kind ("armed", "saved", "removed", ...) and text.
    std::function<void(const QString &kind, const QString &text)> onLog;
    // The sound input has gone (end of the piped input, the recorder ended).
    std::function<void()> onInputEnded;

private:
    void tick();
    void prune();
    void log(const QString &kind, const QString &text);

    const Schedule &m_schedule;
    CaptureRunnerOptions m_options;
    const Clock &m_clock;
    WatchList m_list;
    QString m_pictureDir;
    QDateTime m_settingsStamp;
    QDateTime m_lastPrune;
    QDateTime m_lastSettingsCheck;
    std::unique_ptr<FaxPictureSink> m_sink;
    std::unique_ptr<HamlibRig> m_rig;
    std::unique_ptr<CaptureScheduler> m_scheduler;
    std::unique_ptr<SoundInput> m_input;
    QTimer m_timer;
};

// The picture folder when the settings name none: the pictures folder's "Radiofax".
QString defaultPictureDir();

} // namespace orvane
