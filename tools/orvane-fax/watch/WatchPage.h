// What the service's page shows and how: the state and what is wrong now, the coming captures
// with countdowns, the last pictures and the log tail. The service publishes what it knows as a
// snapshot on its own thread; the page's thread takes the latest one for each answer, so
// neither waits for the other.
#pragma once

#include "CapturePlan.h"
#include "PictureFolder.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QStringList>

#include <memory>

namespace orvane {

struct WatchPageSnapshot {
    QString state;        // "Capturing ...: 120 lines"
    QStringList warnings; // what is wrong now (no sound, a folder that cannot be written)
    QStringList logTail;
    WatchList list;                     // the coming captures are planned from it on the page's thread
    const Schedule *schedule = nullptr; // not changed while the service runs
    QString pictureDir;
    double sdrRate = 0;  // an SDR's samples per second: overlapping captures planned together
    quint64 version = 0; // set by publish(), one more each time
};

// The latest snapshot, handed from the service's thread to the page's.
class WatchPageData {
public:
    void publish(WatchPageSnapshot snapshot);
    std::shared_ptr<const WatchPageSnapshot> current() const;

private:
    mutable QMutex m_mutex;
    std::shared_ptr<const WatchPageSnapshot> m_current;
    quint64 m_version = 0;
};

// One rendering's facts.
struct WatchPageView {
    QDateTime now;
    QString state;
    QStringList warnings;
    QList<PlannedCapture> upcoming;
    QList<PictureFile> pictures; // newest first
    QStringList logTail;
    bool hideFolders = false; // a page for other machines: the log without folder paths
};

// How many of the last pictures the page shows.
inline constexpr int kPagePictures = 12;

// The HTML of the page; every text from the data, the log and the folder escaped.
QByteArray watchPageHtml(const WatchPageView &view);

// `line` with every absolute path cut to its last part ("-> /home/x/Radiofax/A.png" gives
// "-> A.png"), for a page the boat's network can see.
QString withoutFolders(const QString &line);

// The page's script: counts the countdowns down on the service's clock.
QByteArray watchPageScript();

} // namespace orvane
