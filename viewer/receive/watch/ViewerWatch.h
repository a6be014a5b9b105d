// The watch list while the viewer runs: captures by themselves in the background (the same
// runner as the headless service), and the "Watch list..." command of the Receive menu.
#pragma once

#include "CaptureRunner.h"
#include "ListRecord.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QWidget;

namespace orvane {

class ViewerWatch : public QObject {
    Q_OBJECT
public:
    // `workDir`: the viewer's working folder (settings file and data folder).
    ViewerWatch(QString workDir, QString settingsPath, QObject *parent = nullptr);
    ~ViewerWatch() override;

    // Starts capturing when the list has an item switched on (again after a change);
    // stops when none is left. Problems go to the log.
    void update();
    // The dialog, modal; the runner follows what was saved.
    void openDialog(QWidget *parent, const QString &selectedStation, const ListRecord *selectedEntry);

    bool running() const { return m_runner != nullptr; }
    // One line for the status bar: the capture armed or in progress, else the next one and its
    // countdown; empty while the list captures nothing.
    QString stateLine() const;
    const QStringList &log() const { return m_log; }

    // The receive window's choices the captures follow, read whenever capturing starts: the
    // sound input (Qt names PulseAudio sources as the recorder does; empty: the default) and
    // the picture folder, used when the watch list names none.
    std::function<QString()> soundInput;
    std::function<QString()> pictureFolder;

signals:
    void event(const QString &line); // one line per capture event, for a status bar

private:
    bool loadSchedule(QString *error);

    QString m_workDir;
    QString m_settingsPath;
    Schedule m_schedule;
    bool m_dataLoaded = false;
    SystemClock m_clock;
    std::unique_ptr<CaptureRunner> m_runner;
    CaptureRunnerOptions m_running; // what the runner was started with
    QStringList m_log;
};

} // namespace orvane
