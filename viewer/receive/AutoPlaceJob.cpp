/*
 * Places one saved picture on the world map in a thread pool worker and reports the result on the
 * interface thread. start() hands the worker its own copies of the map data and paths;
 * placePicture() reads the picture, searches and writes the result into its tags. The job and its
 * worker share one cancel flag per run, which the search polls and the reply compares to recognise
 * its own run. One placement runs at a time per job, and the coastlines are shared by all jobs in
 * the process.
 */
#include "AutoPlaceJob.h"

#include "ScheduleFiles.h"
#include "StationLookup.h"
#include "WorldCoastlines.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

namespace orvane {

using namespace geo;

namespace {

// Made on first use by whichever worker gets there first; kept for the process.
std::shared_ptr<const Coastlines> worldCoast(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin)
{
    // The lock is held while the coastlines are made, so a second worker waits for them instead of
    // making its own. An empty result is not kept as final: the next call tries again with its own
    // map data. Once they are non-empty, the arguments are ignored.
    static std::mutex lock;
    static std::shared_ptr<const Coastlines> made;
    const std::lock_guard<std::mutex> guard(lock);
    if (!made || made->empty())
        made = std::make_shared<const Coastlines>(worldCoastlines(hdr, win, lin));
    return made;
}

struct Outcome {
    bool placed = false;
    QString note;
};

Outcome placePicture(const QString &path, const QByteArray &hdr, const QByteArray &win, const QByteArray &lin,
                     const QString &dataDir, const std::function<bool()> &stop)
{
    // placed stays false on every early return; only the note tells the reasons apart.
    Outcome o;
    QImageReader reader(path);
    const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
    TagMap tags;
    QString error;
    // A picture that fails to decode skips the tag reading, so the note takes its reason from the
    // reader in that case and from error otherwise.
    if (image.isNull() || !readPngText(path, &tags, &error)) {
        o.note = QStringLiteral("Cannot read the picture: %1.").arg(image.isNull() ? reader.errorString() : error);
        return o;
    }
    const std::shared_ptr<const Coastlines> coast = worldCoast(hdr, win, lin);
    if (coast->empty()) {
        o.note = QStringLiteral("The world map is missing: nothing to place the chart on.");
        return o;
    }
    // Where the picture's station lies, by the one station-name rule.
    std::optional<LonLat> station;
    // The station only adds to the hint. With no name, no folder, an unreadable schedule or no
    // match it stays unset and the search runs without it.
    ScheduleFiles files;
    const QString name = tags.value(QStringLiteral("Station")).trimmed();
    if (!name.isEmpty() && QFileInfo(dataDir).isDir() && files.load(dataDir, &error)) {
        const QList<int> named = stationsNamed(files.schedule, name);
        if (!named.isEmpty()) {
            const Position &p = files.schedule.stations[named.first()].position; // minutes, south positive
            // Minutes with south positive become degrees with north positive: lonMinutes 600 and
            // latMinutes -3210 give 10.0 and 53.5.
            station = LonLat{p.lonMinutes / 60.0, -p.latMinutes / 60.0};
        }
    }
    // The row stride is passed beside the width because QImage pads rows to four bytes: a row 1810
    // pixels wide takes 1812.
    const AutoPlacement r = placeAutomatically({image.constBits(), image.width(), image.height(), int(image.bytesPerLine())},
                                               *coast, hintFromTags(tags, image.width(), station), stop);
    // Checked before the tags are written, so a search that was stopped leaves the file as it was.
    if (stop()) {
        o.note = QStringLiteral("Placing was stopped.");
        return o;
    }
    o.placed = r.placed;
    o.note = r.note;
    // The tags are written for a failed search too. If saving fails, the result counts as not
    // placed, and the note keeps the search's own words before the error.
    if (!writePngText(path, placementTags(r), &error)) {
        o.placed = false;
        o.note = QStringLiteral("%1 But the placement cannot be saved: %2.").arg(r.note, error);
    }
    return o;
}

} // namespace

AutoPlaceJob::AutoPlaceJob(QByteArray hdr, QByteArray win, QByteArray lin, QString dataDir, QObject *parent)
    : QObject(parent), m_hdr(std::move(hdr)), m_win(std::move(win)), m_lin(std::move(lin)), m_dataDir(std::move(dataDir))
{
}

AutoPlaceJob::~AutoPlaceJob()
{
    // Does not wait for the worker, which goes on with its own copies until it sees the flag; no
    // finished() comes after this.
    cancel();
}

bool AutoPlaceJob::start(const QString &picturePath)
{
    if (m_running)
        return false;
    m_running = true;
    // A fresh flag for each run, so an earlier cancel() cannot stop this one.
    m_shared = std::make_shared<Shared>();
    const std::shared_ptr<Shared> shared = m_shared;
    QPointer<AutoPlaceJob> self(this);
    const QByteArray hdr = m_hdr, win = m_win, lin = m_lin;
    const QString dataDir = m_dataDir;
    QThreadPool::globalInstance()->start([=] {
        const Outcome o = placePicture(picturePath, hdr, win, lin, dataDir, [shared] { return shared->cancelled.load(); });
        // Posted to the application object because the job may be gone by then; self is tested
        // only once the call runs on the interface thread.
        QMetaObject::invokeMethod(
            qApp,
            [self, shared, picturePath, o] {
                if (!self || shared != self->m_shared)
                    return;
                // Cleared before the signal, so a slot on finished() can start the next picture.
                // The flag is read once more below, so a late cancel() still reports placed as
                // false.
                self->m_running = false;
                emit self->finished(picturePath, o.placed && !shared->cancelled, o.note);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void AutoPlaceJob::cancel()
{
    // Null until the first start(), when there is nothing to cancel.
    if (m_shared)
        m_shared->cancelled = true;
}

} // namespace orvane
