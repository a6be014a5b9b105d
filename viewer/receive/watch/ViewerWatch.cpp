#include "ViewerWatch.h"

#include "PathNoCase.h"
#include "WatchListDialog.h"

#include <algorithm>

namespace orvane {

ViewerWatch::ViewerWatch(QString workDir, QString settingsPath, QObject *parent)
    : QObject(parent), m_workDir(std::move(workDir)), m_settingsPath(std::move(settingsPath))
{
}

ViewerWatch::~ViewerWatch()
{
    if (m_runner)
        m_runner->stop(); // a capture in progress is kept, marked incomplete
}

void ViewerWatch::update()
{
    const WatchList list = loadWatchList(m_settingsPath);
    const bool wanted = std::any_of(list.items.begin(), list.items.end(), [](const WatchItem &w) { return w.enabled; });
    if (!wanted) {
        if (m_runner)
            m_runner->stop();
        m_runner.reset();
        return;
    }
    if (m_runner)
        return; // it reads the settings file again by itself
    if (!m_dataLoaded) {
        QString error;
        m_dataLoaded = m_data.load(resolveNoCase(m_workDir, QStringLiteral("data")), &error);
        if (!m_dataLoaded) {
            m_log << error;
            return;
        }
    }
    CaptureRunnerOptions options;
    options.settingsPath = m_settingsPath;
    m_runner = std::make_unique<CaptureRunner>(m_data, options, m_clock);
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
    }
}

void ViewerWatch::openDialog(QWidget *parent, const QString &selectedStation, const ListRecord *selectedEntry)
{
    if (!m_dataLoaded) {
        QString error;
        m_dataLoaded = m_data.load(resolveNoCase(m_workDir, QStringLiteral("data")), &error);
    }
    WatchListDialog dialog(m_settingsPath, m_data, selectedStation, selectedEntry, m_clock, parent);
    if (dialog.exec() == QDialog::Accepted)
        update();
}

} // namespace orvane
