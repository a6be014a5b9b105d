#include "InstallSequence.h"

#include "ArchiveExtractor.h"
#include "FileOps.h"
#include "HostList.h"
#include "KnownFolders.h"
#include "LogSink.h"
#include "MakeFolders.h"
#include "MessageBoxes.h"
#include "Registry.h"
#include "RegistryKeys.h"
#include "Shortcut.h"

#include <QFile>

namespace orvane {

namespace {

QString join(const QString &base, const QString &name)
{
    return base.endsWith(QLatin1Char('/')) ? base + name : base + QLatin1Char('/') + name;
}

} // namespace

QString InstallArchivePath(const QString &programDir)
{
    return LayoutPath(InstallFolderPath(programDir), QLatin1String(ArchiveFileName));
}

bool RunInstall(const InstallFolders &folders, const QByteArray &archive, InstallReport &report, LogSink &log,
                MessageBoxes &boxes)
{
    const QString P = folders.programDir;
    const auto problem = [&](const QString &text) {
        boxes.Show(text, MessageBoxes::Icon::None);
        log.AppendError(text, true);
    };
    const QString notOk = QStringLiteral("!  INSTALL NOT OK  !");

    g_errorCount = 0; // 1
    log.AppendLine(QStringLiteral("START INSTALL LOG:\n"), true);
    const bool hostPresent = CheckHostPresent(InstallFolderPath(P)); // 2
    // 3: P as the user chose it; below it nothing is followed that is a link, as the install
    // folder may be shared with others (the host's folder, a shared program folder).
    if (!P.isEmpty())
        MakeFolders(P);
    MakeFoldersBelow(P, join(QLatin1String(InstallFolderName), QLatin1String(DataFolderName)));
    // The install folder as it now stands on disk, in whatever case it was found.
    const QString installFolder = InstallFolderPath(P);
    const QString archivePath = LayoutPath(installFolder, QLatin1String(ArchiveFileName));
    WriteResourceToFile(archive, archivePath);                      // 4
    log.AppendLine(QStringLiteral("Copy: Orvane EXE's ..."), true); // 5
    ExtractArchive(
        archivePath, installFolder, // 6
        [&](int position) { report.SetProgress(position); }, problem);
    DeleteFileNative(P, archivePath, nullptr); // 7
    if (g_errorCount != 0) {
        AppendFailureSummary(log, notOk);
        return false;
    }

    const QString S = folders.startMenuDir; // 8
    if (!S.isEmpty())
        MakeFolders(S);
    const QString group = MakeFoldersBelow(S, QLatin1String(GroupFolderName));
    const QString viewer = LayoutPath(installFolder, ViewerProgramName());
    const QString uninstaller = LayoutPath(installFolder, UninstallerProgramName());
    // The drawn icon that came out of the archive: menus show a picture file, not a program.
    const QString icon = LayoutPath(installFolder, QLatin1String(IconFileName));
    const auto shortcut = [&](const QString &target, const QString &link, const QString &description,
                              const QString &root) {
        CreateShortcut(
            target, link, description, icon, 0,
            [&](const QString &text) {
                boxes.Show(text, MessageBoxes::Icon::None);
                log.AppendError(text + QLatin1Char(' ') + link, true);
            },
            root);
    };
    shortcut(viewer, LayoutPath(group, ShortcutFileName(QStringLiteral("Orvane"))), // 9
             QStringLiteral("Orvane"), S);
    shortcut(viewer, LayoutPath(folders.desktopDir, ShortcutFileName(QStringLiteral("Orvane"))), // 10
             QStringLiteral("Orvane"), QString());
    shortcut(uninstaller, // 11
             LayoutPath(group, ShortcutFileName(QStringLiteral("Orvane_UnInstall"))),
             QStringLiteral("Orvane_UnInstall"), S);

    // 12: "TarvikFilesDir" is stored as P and "/Tarvik", so that the next start cuts it back to
    // P whatever the install folder's spelling on disk. The other two name the install folder as
    // it is spelt on disk, so that a reader on a file system that tells case apart finds it.
    const QString maker = QLatin1String(regkeys::Maker);
    const QString product = QLatin1String(regkeys::Product);
    // "TarvikFilesDir" is shared by the maker's products: written only when it is missing. A
    // value this program cannot use (too long, not a string) is still another product's.
    QString makerFolder;
    if (ReadRegString(RegRoot::LocalMachine, maker, QLatin1String(regkeys::TarvikFilesDir), makerFolder)
        == RegResult::NotFound)
        WriteRegString(RegRoot::LocalMachine, maker, QLatin1String(regkeys::TarvikFilesDir), TarvikFilesDirValue(P));
    WriteRegString(RegRoot::LocalMachine, maker, QLatin1String(regkeys::ScheduleFilesDir), installFolder);
    WriteRegString(RegRoot::LocalMachine, product, QLatin1String(regkeys::UninstallString), uninstaller);
    WriteRegString(RegRoot::LocalMachine, product, QLatin1String(regkeys::DisplayName),
                   QLatin1String(regkeys::DisplayNameText));

    if (hostPresent) // 13
        RegisterWithHost(installFolder);

    if (g_errorCount != 0) { // 14
        AppendFailureSummary(log, notOk);
        return false;
    }
    log.AppendLine(QStringLiteral("\n******* INSTALL OK *******"), true);
    report.SetStatus(QStringLiteral("Install: OK"));
    boxes.Show(QStringLiteral("    INSTALLATION OK !                     "), MessageBoxes::Icon::Information);
    report.Finish();
    return true;
}

} // namespace orvane
