#include "MakeFolders.h"

#include "FileOps.h"
#include "InstallFolders.h"
#include "PathNoCase.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace orvane {

QString MakeFolders(const QString &path)
{
    const bool absolute = path.startsWith(QLatin1Char('/'));
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current = absolute ? QStringLiteral("/") : QStringLiteral(".");
    for (const QString &part : parts) {
        current = resolveNoCase(current, part);
        if (!QFileInfo(current).isDir())
            QDir().mkdir(current);
    }
    if (!absolute)
        current = current.size() > 2 ? current.mid(2) : QString();
    return current;
}

QString MakeFoldersBelow(const QString &root, const QString &relative)
{
    const QString path = LayoutPath(root, relative);
    const int fd = OpenFolderNoLinks(root, PathBelow(root, path), true);
    if (fd >= 0)
        ::close(fd);
    return path;
}

} // namespace orvane
