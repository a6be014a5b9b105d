// Start-up of the viewer: the working folder, the settings file, the main window.
#pragma once

#include "CMainFrame.h"
#include "CommandTarget.h"

#include <memory>

namespace orvane {

class COrvaneApp : public CommandTarget {
public:
    // Captures `workDir` as g_workDir, sets the settings path, creates the main window and gives
    // the panes their first update. The window is not shown yet.
    bool InitInstance(const QString &workDir);
    CMainFrame *mainFrame() const { return m_mainFrame.get(); }
    // Destroys the main window; its panes write their settings on the way.
    void closeMainFrame() { m_mainFrame.reset(); }

    // The application handles the About command.
    bool handlesCommand(int id) const override;
    void runCommand(int id) override;

private:
    std::unique_ptr<CMainFrame> m_mainFrame;
};

// The program: start-up, the maximised main window, the message loop.
int runViewer(int argc, char **argv);

} // namespace orvane
