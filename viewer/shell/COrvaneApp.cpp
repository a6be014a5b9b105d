#include "COrvaneApp.h"

#include "AboutBox.h"
#include "CommandIds.h"
#include "EntryListCtrl.h"
#include "FrqListCtrl.h"
#include "Maker.h"
#include "OrvaneView.h"
#include "Profile.h"
#include "SchedulForm.h"
#include "StopSignals.h"
#include "ViewState.h"

#include <QApplication>
#include <QDir>
#include <QPaintEvent>
#include <QTimer>

#include <cstdio>

namespace orvane {
namespace {

// With ORVANE_STARTUP_PROBE=1 the viewer reports its loaded tables after its first complete
// paint and closes, so that scripts and benchmarks can see it start from a folder.
class StartupProbe : public QObject {
public:
    explicit StartupProbe(COrvaneApp *app)
        : m_app(app)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_done) {
            CMainFrame *frame = m_app->mainFrame();
            const QList<QWidget *> panes = {frame->stationList(), frame->mapPane(),
                                            static_cast<QWidget *>(frame->schedulePane())};
            for (int i = 0; i < panes.size(); ++i)
                if (watched == panes[i]
                    || (watched->isWidgetType() && panes[i]->isAncestorOf(static_cast<QWidget *>(watched))))
                    m_painted |= 1 << i;
            if (m_painted == 7) {
                m_done = true;
                QTimer::singleShot(0, qApp, [this] { report(); });
            }
        }
        return false;
    }

private:
    void report()
    {
        CMainFrame *frame = m_app->mainFrame();
        std::printf("orvane-probe stations=%d frequencies=%d entries=%d\n", frame->stationList()->stations().Count(),
                    frame->schedulePane()->frequencyList()->frequencies().Count(),
                    frame->schedulePane()->entryList()->entries().Count());
        std::fflush(stdout);
        frame->close();
    }

    COrvaneApp *m_app;
    int m_painted = 0;
    bool m_done = false;
};

} // namespace

bool COrvaneApp::InitInstance(const QString &workDir)
{
    g_workDir = workDir;
    g_settingsPath = workDir + QStringLiteral("/ORVANE.INI");
    closeProfile(); // a file of an earlier run in this process is read afresh
    resetViewState();
    m_mainFrame = std::make_unique<CMainFrame>(this);
    m_mainFrame->initialUpdate();
    return true;
}

void COrvaneApp::closeMainFrame()
{
    m_mainFrame.reset();
    closeProfile();
}

bool COrvaneApp::handlesCommand(int id) const
{
    return id == CmdAbout;
}

void COrvaneApp::runCommand(int id)
{
    if (id == CmdAbout)
        ShowAbout(nullptr);
}

int runViewer(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QLatin1String(kApplicationName));
    COrvaneApp theApp;
    theApp.InitInstance(QDir::currentPath());
    std::unique_ptr<StartupProbe> probe;
    if (qEnvironmentVariableIntValue("ORVANE_STARTUP_PROBE") == 1)
        probe = std::make_unique<StartupProbe>(&theApp);
    theApp.mainFrame()->showMaximized();
    // A stop from the system, Ctrl-C or the terminal closing ends the viewer as closing it
    // does: a capture of the watch list in progress is saved, marked stopped.
    installStopSignals();
    const StopSignalNotifier stop([] { QApplication::quit(); });
    const int status = app.exec();
    probe.reset();
    theApp.closeMainFrame();
    return status;
}

} // namespace orvane
