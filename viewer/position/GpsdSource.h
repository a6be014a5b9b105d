// Fixes from gpsd through its client library (libgps), read on a thread of their own so that a
// slow or silent daemon never holds up the window; the fixes and the losses reach the receiver
// by queued signals.
#pragma once

#include "OwnPosition.h"

#include <QObject>

#include <atomic>
#include <thread>

namespace orvane {

class GpsdSource : public QObject {
    Q_OBJECT

public:
    // `host` and `port` of the daemon ("localhost", "2947").
    GpsdSource(QString host, QString port, QObject *parent = nullptr);
    ~GpsdSource() override; // stops the reading thread and waits for it

    void start();

signals:
    void fix(const orvane::Fix &fix);
    // No fix (the receiver sees no satellites), or no daemon: why.
    void noFix(const QString &why);

private:
    void run();

    QString m_host;
    QString m_port;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace orvane
