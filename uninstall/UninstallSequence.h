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
    // After a run with errors the uninstaller, its entry and the folder values all stay, and no
    // script is started: the user can run it again.
    QString script; // the removal script started, if any
};

// One run. `windowsDir` (W) receives the removal script, which waits for process `waitPid` (the
// uninstaller itself) to end; an empty W has the script made in a private folder of its own. Progress goes to `setProgress` (0 to 100).
UninstallResult RunUninstall(const InstallFolders &folders, const QString &windowsDir, qint64 waitPid,
                             const std::function<void(int)> &setProgress, LogSink &log, MessageBoxes &boxes);

// Deletes the file `path` below `root` with its log lines; a missing file is no error. A link
// or a file where a folder on the way should be is an error, and nothing is deleted through it.
void DeleteFileLogged(LogSink &log, const QString &root, const QString &path);
// Removes the empty folder `path` below `root` with its log lines; a missing folder is no error,
// a link or a file in its place is.
void RemoveFolderLogged(LogSink &log, const QString &root, const QString &path);
// True when the folder holds anything besides the uninstaller's file and folders whose names
// start with '.', and for a link standing in the folder's place; false for a folder that is
// missing or cannot be listed.
bool FolderHoldsOthers(const QString &path);

} // namespace orvane
