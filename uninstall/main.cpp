// Orvane_UnInstall: removes what the installer left, then has a script remove the uninstaller.
#include "InstallFolders.h"
#include "KnownFolders.h"
#include "QtMessageBoxes.h"
#include "Registry.h"
#include "RegistryKeys.h"
#include "UninstallDialog.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane_UnInstall"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const orvane::InstallFolders folders = orvane::ResolveFolders();
    QString windowsDir;
    // Any result other than Ok falls back to the default folder. The value becomes the folder in
    // which the removal script is created.
    if (orvane::ReadRegString(orvane::RegRoot::LocalMachine, QLatin1String(orvane::regkeys::CurrentVersion),
                              QLatin1String(orvane::regkeys::SystemRoot), windowsDir)
        != orvane::RegResult::Ok)
        windowsDir = orvane::DefaultSystemRootDir();

    orvane::QtMessageBoxes boxes;
    // The dialog keeps a reference to boxes, so boxes is declared first and destroyed last. The
    // owner can be set only once the dialog exists.
    orvane::UninstallDialog dialog(folders, windowsDir, boxes);
    boxes.setOwner(&dialog);
    dialog.exec();
    return 0;
}
