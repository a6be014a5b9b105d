// "Place automatically" for a saved picture: the search runs on a worker thread (a second or
// more), the result is written into the picture's tags there too, and finished() comes back on
// the interface thread. The world's coastlines are made once per process from the map data.
#pragma once

#include "AutoPlacement.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace orvane {

class AutoPlaceJob : public QObject {
    Q_OBJECT

public:
    // The map resources (WORLD_HDR, WORLD_WIN, WORLD_LIN) the coastlines are made from, and the
    // station file's folder for where a picture's station lies.
    AutoPlaceJob(QByteArray hdr, QByteArray win, QByteArray lin, QString dataDir, QObject *parent = nullptr);
    ~AutoPlaceJob() override;

    // Starts placing the picture; false when a placement is still running.
    bool start(const QString &picturePath);
    // Asks the running placement to end; finished() follows with placed false.
    void cancel();
    bool running() const { return m_running; }

signals:
    // `note` says how the picture was placed, or why not; the tags are already written when
    // `placed` (and say "none" when the search found nothing trustworthy).
    void finished(const QString &picturePath, bool placed, const QString &note);

private:
    struct Shared {
        std::atomic<bool> cancelled{false};
    };

    QByteArray m_hdr, m_win, m_lin;
    QString m_dataDir;
    std::shared_ptr<Shared> m_shared;
    bool m_running = false;
};

} // namespace orvane
