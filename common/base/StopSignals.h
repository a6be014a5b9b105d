// The signals that end a program which receives or captures: SIGTERM (a stop from the system),
// SIGINT (Ctrl-C) and SIGHUP (its terminal closed) are a stop, with the work in progress saved;
// SIGPIPE is ignored, so that a log read through a pipe that closes (`| head`) costs the log
// lines and never the captures.
#pragma once

#include <QObject>

#include <atomic>
#include <functional>

class QSocketNotifier;

namespace orvane {

// Installs the handlers for the whole process (once; later calls do nothing). False when they
// cannot be installed.
bool installStopSignals();
// Set by the first stop signal; safe to read from any thread.
const std::atomic<bool> &stopRequested();
// The last stop signal's number, 0 before any.
int lastStopSignal();

// Calls `onStop` on the event loop of the thread that made it, once for each stop signal.
class StopSignalNotifier : public QObject {
public:
    explicit StopSignalNotifier(std::function<void()> onStop, QObject *parent = nullptr);
    ~StopSignalNotifier() override;

private:
    std::function<void()> m_onStop;
    QSocketNotifier *m_notifier = nullptr;
    int m_fds[2] = {-1, -1};
};

} // namespace orvane
