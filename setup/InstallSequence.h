// The install sequence: unpack the archive into P/TARVIK, make the shortcuts, record the folder
// and the uninstall entry in the registry, enter the viewer in the host's list.
#pragma once

#include "InstallFolders.h"
#include "InstallReport.h"

#include <QByteArray>

namespace orvane {

class LogSink;
class MessageBoxes;

// One run with the folders as they stand now and the archive's bytes. Problems with the archive
// or a shortcut are shown in a message box and also written as error lines, so that they count:
// after a failed unpack the shortcuts and registry entries are not made, and any counted error
// ends the run with the failure summary instead of the success message; the dialog then stays.
// Returns true when the run ended with the success message.
bool RunInstall(const InstallFolders &folders, const QByteArray &archive, InstallReport &report, LogSink &log,
                MessageBoxes &boxes);

// The archive's working file as a run with this P writes it.
QString InstallArchivePath(const QString &programDir);

} // namespace orvane
