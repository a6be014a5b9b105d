// Orvane_Setup: installs the viewer, its uninstaller and its data from the archive it carries.
#include "InstallDialog.h"
#include "InstallFolders.h"
#include "QtMessageBoxes.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane_Setup"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    orvane::ApplyInstallerColours();

    const orvane::InstallFolders folders = orvane::ResolveFolders();
    QFile resource(QStringLiteral(":/ZIPFILE/ORVANE_01"));
    QByteArray archive;
    if (resource.open(QIODevice::ReadOnly)) // a missing archive shows up as the unpacking's error
        archive = resource.readAll();

    orvane::QtMessageBoxes boxes;
    orvane::InstallDialog dialog(folders, archive, boxes);
    boxes.setOwner(&dialog);
    dialog.exec();
    return 0;
}
