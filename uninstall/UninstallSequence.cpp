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
#include <QFileInfo>

namespace orvane {

namespace {

void logged(LogSink &log, const QString &path, const char *line, const char *errorLine,
            int (*remove)(const QString &, QString *))
{
    log.AppendLine(QLatin1String(line).arg(path), false);
    QString text;
    const int code = remove(path, &text);
    if (code != 0 && !IsMissingError(code)) {
        log.AppendError(QLatin1String(errorLine).arg(path), false);
        log.AppendLine(text + QLatin1Char('\n'), false);
    }
}

} // namespace

void DeleteFileLogged(LogSink &log, const QString &path)
{
    logged(log, path, "DELETE FILE: %1\n", "DELETE ERROR: %1 ", DeleteFileNative);
}

void RemoveFolderLogged(LogSink &log, const QString &path)
{
    logged(log, path, "DELETE DIR : %1\n", "DELETE DIR ERROR: %1 ", RemoveFolderNative);
}

bool FolderHoldsOthers(const QString &path)
{
    QString folder = path;
    if (folder.size() > 1 && folder.endsWith(PathSeparator()))
        folder.chop(1);
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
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
                             const std::function<void(int)> &setProgress, LogSink &log,
                             MessageBoxes &boxes)
{
    UninstallResult result;
    const QString group = LayoutPath(folders.startMenuDir, QLatin1String(InstallFolderName));
    const QString install = LayoutPath(folders.programDir, QLatin1String(InstallFolderName));
    const QString data = LayoutPath(install, QLatin1String(DataFolderName));
    const auto inInstall = [&](const QString &name) { return LayoutPath(install, name); };

    g_errorCount = 0;                                                                      // 1
    log.AppendLine(QStringLiteral("START UNINSTALL LOG:\n"), true);
    DeleteFileLogged(log, LayoutPath(group, ShortcutFileName(QStringLiteral("Orvane_UnInstall")))); // 2
    setProgress(10);
    DeleteFileLogged(log, LayoutPath(group, ShortcutFileName(QStringLiteral("Orvane"))));           // 3
    setProgress(20);
    DeleteFileLogged(log, LayoutPath(folders.desktopDir, ShortcutFileName(QStringLiteral("Orvane")))); // 4
    setProgress(30);
    if (!FolderHoldsOthers(group))                                                         // 5
        RemoveFolderLogged(log, group);
    setProgress(40);
    DeleteFileLogged(log, inInstall(QLatin1String(SettingsFileName)));                     // 6
    setProgress(50);
    DeleteFileLogged(log, inInstall(ViewerProgramName()));                                 // 7
    setProgress(60);
    DeleteFileLogged(log, LayoutPath(data, QStringLiteral("schframeset.dat")));            // 8
    setProgress(70);
    DeleteFileLogged(log, LayoutPath(data, QStringLiteral("orvaneset.dat")));              // 9
    setProgress(80);
    DeleteFileLogged(log, LayoutPath(data, QStringLiteral("schfrqset.dat")));              // 10
    if (!FolderHoldsOthers(data))                                                          // 11
        RemoveFolderLogged(log, data);
    // 12: where the platform asks for short names, here it is enough that the items exist.
    const QString uninstaller = inInstall(UninstallerProgramName());
    const bool haveUninstaller = QFileInfo::exists(uninstaller);
    const bool haveFolder = QFileInfo(install).isDir();
    setProgress(90);                                                                       // 13

    const QString maker = QLatin1String(regkeys::Maker);
    const QString product = QLatin1String(regkeys::Product);
    if (!FolderHoldsOthers(install)) {                                                     // 14
        result.complete = true;
        DeleteRegKey(RegRoot::LocalMachine, maker);
        DeleteRegKey(RegRoot::LocalMachine, product);
        if (haveUninstaller || haveFolder)
            result.script = WriteRemovalScript(windowsDir, waitPid, uninstaller, install);
    } else {                                                                               // 15
        DeleteRegValue(RegRoot::LocalMachine, maker, QLatin1String(regkeys::ScheduleFilesDir));
        DeleteRegValue(RegRoot::LocalMachine, product, QLatin1String(regkeys::UninstallString));
        DeleteRegValue(RegRoot::LocalMachine, product, QLatin1String(regkeys::DisplayName));
        if (haveUninstaller)
            result.script = WriteRemovalScript(windowsDir, waitPid, uninstaller, QString());
        UnregisterFromHost(install);
    }
    setProgress(100);                                                                      // 16

    if (g_errorCount == 0) {                                                               // 17
        log.AppendLine(QStringLiteral("\n******* UNINSTALL OK *******"), true);
        boxes.Show(QStringLiteral("UNINSTALL OK!"), MessageBoxes::Icon::None);
        result.ok = true;
    } else {                                                                               // 18
        AppendFailureSummary(log, QStringLiteral("! UNINSTALL NOT OK !"));
    }
    return result;
}

} // namespace orvane
