/*
 * Runs one automatic placement at a time on the global thread pool and reports it by finished().
 * start copies what the worker needs, placePicture searches and builds the note, and a call queued
 * to the application object brings the outcome back. The worker and the job share a cancel flag
 * through a shared pointer, so the flag outlives whichever ends first.
 */
#include "AutoPlaceJob.h"

#include "ChartPlacer.h"

#include "ScheduleFiles.h"
#include "WorldCoastlines.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <mutex>

namespace orvane {

using namespace geo;

namespace {

// Made on first use by whichever worker gets there first; kept for the process.
std::shared_ptr<const Coastlines> worldCoast(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin)
{
    static std::mutex lock;
    static std::shared_ptr<const Coastlines> made;
    const std::lock_guard<std::mutex> guard(lock);
    // An empty result is not kept for good: the next call tries again. The lock is held while
    // making, so a second worker waits instead of doing the same work.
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
    Outcome o;
    const std::shared_ptr<const Coastlines> coast = worldCoast(hdr, win, lin);
    ScheduleFiles files;
    QString error;
    const bool haveSchedule = QFileInfo(dataDir).isDir() && files.load(dataDir, &error);
    PlaceOptions options;
    options.force = true; // asked for: a placement the tags give is replaced too
    options.stop = stop;
    // The schedule is optional: without the folder, or when loading fails, a null pointer goes in.
    const SavedPlacement placed = placeSavedPicture(path, *coast, haveSchedule ? &files.schedule : nullptr, options);
    if (stop()) {
        o.note = QStringLiteral("Placing was stopped.");
        return o;
    }
    if (!placed.searched) {
        // Makes a sentence of the error: "file not found" becomes "File not found."
        o.note = placed.error.left(1).toUpper() + placed.error.mid(1) + QLatin1Char('.');
        return o;
    }
    o.placed = placed.written && placed.result.placed;
    o.note = placed.written
                 ? placed.result.note
                 : QStringLiteral("%1 But the placement cannot be saved: %2.").arg(placed.result.note, placed.error);
    return o;
}

} // namespace

AutoPlaceJob::AutoPlaceJob(QByteArray hdr, QByteArray win, QByteArray lin, QString dataDir, QObject *parent)
    : QObject(parent)
    , m_hdr(std::move(hdr))
    , m_win(std::move(win))
    , m_lin(std::move(lin))
    , m_dataDir(std::move(dataDir))
{
}

AutoPlaceJob::~AutoPlaceJob()
{
    // The worker is not waited for; its queued call finds self null and returns.
    cancel();
}

bool AutoPlaceJob::start(const QString &picturePath)
{
    if (m_running)
        return false;
    m_running = true;
    m_shared = std::make_shared<Shared>();
    const std::shared_ptr<Shared> shared = m_shared;
    QPointer<AutoPlaceJob> self(this);
    // Local copies, because [=] would otherwise capture this, and the job may be gone while the
    // worker runs.
    const QByteArray hdr = m_hdr, win = m_win, lin = m_lin;
    const QString dataDir = m_dataDir;
    QThreadPool::globalInstance()->start([=] {
        const Outcome o =
            placePicture(picturePath, hdr, win, lin, dataDir, [shared] { return shared->cancelled.load(); });
        QMetaObject::invokeMethod(
            qApp,
            [self, shared, picturePath, o] {
                if (!self || shared != self->m_shared)
                    return;
                // Cleared before the signal, so a slot of finished() can start the next picture at
                // once.
                self->m_running = false;
                // The flag is read again here, since cancel() may have come after the worker was
                // done.
                emit self->finished(picturePath, o.placed && !shared->cancelled, o.note);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void AutoPlaceJob::cancel()
{
    if (m_shared)
        m_shared->cancelled = true;
}

} // namespace orvane
