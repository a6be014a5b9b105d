#include "ViewerWatch.h"

#include "WorldCoastlines.h"

#include "DataFiles.h"
#include "PictureFolder.h"
#include "ScheduleFiles.h"
#include "WatchListDialog.h"

#include <algorithm>

namespace orvane {

ViewerWatch::ViewerWatch(QString workDir, QString settingsPath, QObject *parent)
    : QObject(parent)
    , m_workDir(std::move(workDir))
    , m_settingsPath(std::move(settingsPath))
{
}

ViewerWatch::~ViewerWatch()
{
    if (m_runner)
        m_runner->stop(); // a capture in progress is kept, marked incomplete
    m_runner.reset();     // while the log it writes to is still there
}

void ViewerWatch::update()
{
    const WatchList list = loadWatchList(m_settingsPath, false); // which items are on; the runner reads the routes
    const bool wanted = std::any_of(list.items.begin(), list.items.end(), [](const WatchItem &w) { return w.enabled; });
    if (!wanted) {
        if (m_runner)
            m_runner->stop();
        m_runner.reset();
        return;
    }
    CaptureRunnerOptions options;
    options.settingsPath = m_settingsPath;
    options.device = soundInput ? soundInput() : QString();
    options.restartInput = true; // a sound server restarted or a card plugged back in: go on
    options.coast = programWorldCoastlines;
    // The folder by the rule every program follows, so the gallery shows what this captures.
    const QString folder = receivedPictureFolder(m_settingsPath);
    if (m_runner) {
        // It reads the watch list again by itself; another input or folder needs a new start.
        if (options.device == m_running.device && folder == m_runningFolder)
            return;
        m_runner->stop();
        m_runner.reset();
    }
    if (!m_dataLoaded) {
        QString error;
        m_dataLoaded = loadSchedule(&error);
        if (!m_dataLoaded) {
            m_log << error;
            return;
        }
    }
    m_running = options;
    m_runningFolder = folder;
    m_runner = std::make_unique<CaptureRunner>(m_schedule, options, m_clock);
    m_runner->onLog = [this](const QString &kind, const QString &text) {
        const QString line = m_clock.nowUtc().toString(Qt::ISODate) + QLatin1Char(' ') + kind + QLatin1Char(' ') + text;
        m_log << line;
        if (m_log.size() > 200)
            m_log.removeFirst();
        emit event(line);
    };
    QString error;
    if (!m_runner->start(&error)) {
        m_log << error;
        m_runner.reset();
        return;
    }
    m_log << m_runner->description();
}

QString ViewerWatch::stateLine() const
{
    if (!m_runner || !m_runner->scheduler())
        return QString();
    const CaptureScheduler *scheduler = m_runner->scheduler();
    if (scheduler->capturing())
        return QStringLiteral("Watch list: %1").arg(m_runner->state());
    const QDateTime now = m_clock.nowUtc();
    for (const PlannedCapture &c : scheduler->upcoming(24))
        if (!c.missed && c.when > now)
            return QStringLiteral("Watch list: next %1 UTC, %2").arg(c.title(), countdownText(now, c.when));
    return QStringLiteral("Watch list: nothing to capture in the next 24 hours");
}

bool ViewerWatch::loadSchedule(QString *error)
{
    ScheduleFiles files;
    const bool ok = files.load(dataFolder(m_workDir), error);
    m_schedule = std::move(files.schedule); // the facts only: the records are the schedule form's
    return ok;
}

void ViewerWatch::openDialog(QWidget *parent, const QString &selectedStation, const ScheduleEntry *selectedEntry)
{
    if (!m_dataLoaded) {
        QString error;
        m_dataLoaded = loadSchedule(&error);
    }
    WatchListDialog dialog(m_settingsPath, m_schedule, selectedStation, selectedEntry, m_clock, parent);
    if (dialog.exec() == QDialog::Accepted)
        update();
}

} // namespace orvane
