#include "UninstallSequence.h"

#include "FileOps.h"
#include "HostList.h"
#include "KnownFolders.h"
#include "LogSink.h"
#include "MessageBoxes.h"
#include "Registry.h"
#include "RegistryKeys.h"
#include "RemovalScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace orvane {

namespace {

// Shared body of the two logged deletions. The line naming the path is written before the attempt,
// so the log shows it whatever the outcome. `remove` returns 0 or an error code and fills in the
// error text; a code meaning "missing" counts as done, which lets a repeated run pass over items
// already deleted. On a real error, errorLine ends in a blank and the text completes it on the
// same log line.
void logged(LogSink &log, const QString &root, const QString &path, const char *line, const char *errorLine,
            int (*remove)(const QString &, const QString &, QString *))
{
    log.AppendLine(QLatin1String(line).arg(path), false);
    QString text;
    const int code = remove(root, path, &text);
    if (code != 0 && !IsMissingError(code)) {
        log.AppendError(QLatin1String(errorLine).arg(path), false);
        log.AppendLine(text + QLatin1Char('\n'), false);
    }
}

bool isLink(const QString &path)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

void DeleteFileLogged(LogSink &log, const QString &root, const QString &path)
{
    logged(log, root, path, "DELETE FILE: %1\n", "DELETE ERROR: %1 ", DeleteFileNative);
}

void RemoveFolderLogged(LogSink &log, const QString &root, const QString &path)
{
    logged(log, root, path, "DELETE DIR : %1\n", "DELETE DIR ERROR: %1 ", RemoveFolderNative);
}

bool FolderHoldsOthers(const QString &path)
{
    QString folder = path;
    if (folder.size() > 1 && folder.endsWith(PathSeparator()))
        folder.chop(1);
    // A link where the folder should be is not ours to look into: it stays.
    if (isLink(folder))
        return true;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                   QDir::Unsorted);
    for (const QFileInfo &entry : entries) {
        const bool isFolder = entry.isDir() && !entry.isSymLink();
        if (isFolder) {
            if (!entry.fileName().startsWith(QLatin1Char('.')))
                return true;
        } else if (entry.fileName() != UninstallerProgramName()) {
            return true;
        }
    }
    return false;
}

UninstallResult RunUninstall(const InstallFolders &folders, const QString &windowsDir, qint64 waitPid,
                             const std::function<void(int)> &setProgress, LogSink &log, MessageBoxes &boxes)
{
    UninstallResult result;
    // The same look-ups the installer made its folders with. Below P, S and D nothing is
    // followed that is a link: such a link is refused with an error line, never deleted through.
    const QString P = folders.programDir;
    const QString S = folders.startMenuDir;
    const QString D = folders.desktopDir;
    const QString group = ShortcutGroupPath(S);
    const QString install = InstallFolderPath(P);
    const QString data = LayoutPath(install, QLatin1String(DataFolderName));
    const auto inInstall = [&](const QString &name) { return LayoutPath(install, name); };

    g_errorCount = 0; // 1
    log.AppendLine(QStringLiteral("START UNINSTALL LOG:\n"), true);
    DeleteFileLogged(log, S, LayoutPath(group, ShortcutFileName(QStringLiteral("Orvane_UnInstall")))); // 2
    setProgress(10);
    DeleteFileLogged(log, S, LayoutPath(group, ShortcutFileName(QStringLiteral("Orvane")))); // 3
    setProgress(20);
    DeleteFileLogged(log, D, LayoutPath(D, ShortcutFileName(QStringLiteral("Orvane")))); // 4
    setProgress(30);
    if (!FolderHoldsOthers(group)) // 5
        RemoveFolderLogged(log, S, group);
    setProgress(40);
    DeleteFileLogged(log, P, inInstall(QLatin1String(SettingsFileName))); // 6
    setProgress(50);
    DeleteFileLogged(log, P, inInstall(ViewerProgramName()));                  // 7
    DeleteFileLogged(log, P, inInstall(QLatin1String(ReceiveModuleFileName))); // the viewer's receive side
    DeleteFileLogged(log, P, inInstall(QLatin1String(IconFileName)));          // the shortcuts' picture
    setProgress(60);
    DeleteFileLogged(log, P, LayoutPath(data, QStringLiteral("schframeset.dat"))); // 8
    setProgress(70);
    DeleteFileLogged(log, P, LayoutPath(data, QStringLiteral("orvaneset.dat"))); // 9
    setProgress(80);
    DeleteFileLogged(log, P, LayoutPath(data, QStringLiteral("schfrqset.dat"))); // 10
    if (!FolderHoldsOthers(data))                                                // 11
        RemoveFolderLogged(log, P, data);
    // 12: where the platform asks for short names, here it is enough that the items exist.
    const QString uninstaller = inInstall(UninstallerProgramName());
    const bool haveUninstaller = QFileInfo::exists(uninstaller);
    const bool haveFolder = QFileInfo(install).isDir();
    setProgress(90); // 13

    const QString maker = QLatin1String(regkeys::Maker);
    const QString product = QLatin1String(regkeys::Product);
    if (g_errorCount != 0) {
        // Something could not be removed (the viewer still running, say): the uninstaller, its
        // entry and the folder values stay, so that the user can run it again once the cause is
        // gone. Removing them now would leave the rest with no way to uninstall it.
    } else if (!FolderHoldsOthers(install)) { // 14
        result.complete = true;
        DeleteRegKey(RegRoot::LocalMachine, maker);
        DeleteRegKey(RegRoot::LocalMachine, product);
        if (haveUninstaller || haveFolder)
            result.script = WriteRemovalScript(windowsDir, waitPid, uninstaller, install);
    } else { // 15
        DeleteRegValue(RegRoot::LocalMachine, maker, QLatin1String(regkeys::ScheduleFilesDir));
        DeleteRegValue(RegRoot::LocalMachine, product, QLatin1String(regkeys::UninstallString));
        DeleteRegValue(RegRoot::LocalMachine, product, QLatin1String(regkeys::DisplayName));
        if (haveUninstaller)
            result.script = WriteRemovalScript(windowsDir, waitPid, uninstaller, QString());
        UnregisterFromHost(install);
    }
    setProgress(100); // 16

    if (g_errorCount == 0) { // 17
        log.AppendLine(QStringLiteral("\n******* UNINSTALL OK *******"), true);
        boxes.Show(QStringLiteral("UNINSTALL OK!"), MessageBoxes::Icon::None);
        result.ok = true;
    } else { // 18
        AppendFailureSummary(log, QStringLiteral("! UNINSTALL NOT OK !"));
    }
    return result;
}

} // namespace orvane
