// The removal sequence: shortcuts, viewer, settings, data, emptied folders, registry entries,
// the viewer's line in the host's list, and the script that removes the uninstaller after it ends.
#pragma once

#include "InstallFolders.h"

#include <functional>

namespace orvane {

class LogSink;
class MessageBoxes;

struct UninstallResult {
    bool ok = false;       // ended with "UNINSTALL OK!"
    bool complete = false; // nothing else was left in the install folder
    QString script;        // the removal script started, if any
};

// One run. `windowsDir` (W) receives the removal script, which waits for process `waitPid` (the
// uninstaller itself) to end. Progress goes to `setProgress` (0 to 100).
UninstallResult RunUninstall(const InstallFolders &folders, const QString &windowsDir, qint64 waitPid,
                             const std::function<void(int)> &setProgress, LogSink &log,
                             MessageBoxes &boxes);

// Deletes a file with its log lines; a missing file is no error.
void DeleteFileLogged(LogSink &log, const QString &path);
// Removes an empty folder with its log lines; a missing folder is no error.
void RemoveFolderLogged(LogSink &log, const QString &path);
// True when the folder holds anything besides the uninstaller's file and folders whose names
// start with '.'; false for a folder that is missing or cannot be listed.
bool FolderHoldsOthers(const QString &path);

} // namespace orvane
