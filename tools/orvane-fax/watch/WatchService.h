// The capture service without a window: the capture runner, one log line per event on
// standard output, the web page on its own thread (a page that cannot listen is logged and
// the captures go on without it), and a clean stop on SIGTERM, SIGINT or SIGHUP that keeps a
// capture in progress as an incomplete picture.
#pragma once

#include "CaptureRunner.h"
#include "WatchWebServer.h"

#include <QObject>
#include <QTextStream>
#include <QTimer>

#include <deque>
#include <optional>

namespace orvane {

struct WatchOptions {
    CaptureRunnerOptions runner;
    QString dataDir;         // the three data files
    QDateTime clockStart;    // rehearsal: the service's clock reads this at start
    std::optional<int> port; // overrides the settings; 0: no page
    QString listen;          // overrides the settings
    WatchWebLimits web;
};

// Wall clock shifted by a fixed amount (a rehearsal of another time of day).
class OffsetClock : public Clock {
public:
    explicit OffsetClock(qint64 offsetMs = 0)
        : m_offsetMs(offsetMs)
    {
    }
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc().addMSecs(m_offsetMs); }

private:
    qint64 m_offsetMs;
};

class WatchService : public QObject {
    Q_OBJECT
public:
    WatchService(WatchOptions options, QTextStream &out, QObject *parent = nullptr);
    ~WatchService() override;

    // Loads the data, starts the runner and the page; false with a message when nothing can be
    // captured (the page's own trouble is only logged).
    bool start(QString *error);
    // Ends a capture in progress (saved, marked incomplete with `reason`) and quits the event
    // loop.
    void stop(const QString &why, int exitCode = 0, FaxEndReason reason = FaxEndReason::Aborted);

    // SIGTERM, SIGINT and SIGHUP end the service through stop(); SIGPIPE is ignored (a log
    // read through a pipe that closes goes nowhere, the captures go on).
    static bool catchSignals(WatchService *service);

private:
    void log(const QString &kind, const QString &text);
    void publish();
    void startPage();

    WatchOptions m_options;
    QTextStream &m_out;
    OffsetClock m_clock;
    Schedule m_schedule;
    std::unique_ptr<CaptureRunner> m_runner;
    std::shared_ptr<WatchPageData> m_page = std::make_shared<WatchPageData>();
    std::unique_ptr<WatchWebServer> m_web;
    QTimer m_publish;
    std::deque<QString> m_logTail;
    bool m_stopped = false;
};

} // namespace orvane
