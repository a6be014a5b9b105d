// The capture service without a window: the scheduler on the sound input, one log line per
// event on standard output, the picture folder kept within its limits, the web page, and a
// clean stop on SIGTERM that keeps a capture in progress as an incomplete picture.
#pragma once

#include "CaptureScheduler.h"
#include "FaxCapture.h"
#include "HamlibRig.h"
#include "SoundInput.h"
#include "WatchWebServer.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <deque>
#include <optional>

namespace orvane {

struct WatchOptions {
    QString settingsPath;   // the viewer's settings file with the watch list
    QString dataDir;        // the three data files
    QString outDir;         // pictures; empty: the settings', else the pictures folder's Radiofax
    QString device;         // sound input; "-" standard input
    int rate = 11025;       // sample rate asked of the input
    std::optional<RigSettings> rig; // overrides the settings
    QDateTime clockStart;   // rehearsal: the service's clock reads this at start
    std::optional<int> port; // overrides the settings
    QString listen;         // overrides the settings
};

// Wall clock shifted by a fixed amount (a rehearsal of another time of day).
class OffsetClock : public Clock {
public:
    explicit OffsetClock(qint64 offsetMs = 0) : m_offsetMs(offsetMs) {}
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc().addMSecs(m_offsetMs); }

private:
    qint64 m_offsetMs;
};

class WatchService : public QObject {
    Q_OBJECT
public:
    WatchService(WatchOptions options, QTextStream &out, QObject *parent = nullptr);
    ~WatchService() override;

    // Loads data and settings, opens the input and the page; false with a message.
    bool start(QString *error);
    // Ends a capture in progress (saved, marked incomplete) and quits the event loop.
    void stop(const QString &why);

    // SIGTERM and SIGINT end the service through stop().
    static bool catchSignals(WatchService *service);

private:
    void log(const QString &kind, const QString &text);
    void tick();
    void prune();
    QString state() const;

    WatchOptions m_options;
    QTextStream &m_out;
    OffsetClock m_clock;
    PlanData m_data;
    WatchList m_list;
    QString m_pictureDir;
    QDateTime m_settingsStamp;
    std::unique_ptr<FaxPictureSink> m_sink;
    std::unique_ptr<HamlibRig> m_rig;
    std::unique_ptr<CaptureScheduler> m_scheduler;
    std::unique_ptr<SoundInput> m_input;
    std::unique_ptr<WatchWebServer> m_web;
    QTimer m_timer;
    QDateTime m_lastPrune;
    QDateTime m_lastSettingsCheck;
    std::deque<QString> m_logTail;
    bool m_stopped = false;
};

} // namespace orvane
