// Shortcuts as desktop entries, marked executable as desktops ask of launchers they trust.
#include "Shortcut.h"

#include "DesktopEntry.h"
#include "FileOps.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

QString ShortcutWorkingFolder(const QString &target)
{
    for (int i = target.size() - 1; i >= 1; --i) {
        if (target.at(i) == QLatin1Char('/'))
            return target.left(i);
    }
    return target;
}

bool CreateShortcut(const QString &target, const QString &linkPath, const QString &description, const QString &iconFile,
                    int /*iconIndex*/, const ProblemReport &report, const QString &root)
{
    DesktopEntry entry;
    // Exec needs a path the launcher can start from anywhere.
    if (DesktopValueExpressible(target) && QDir::isAbsolutePath(target))
        entry.exec = target;
    else
        report(QStringLiteral("SetPath failed!"));

    const QString folder = ShortcutWorkingFolder(target);
    if (DesktopValueExpressible(folder) && QDir::isAbsolutePath(folder))
        entry.path = folder;
    else
        report(QStringLiteral("Working Directory failed!"));

    if (DesktopValueExpressible(description) && !description.isEmpty())
        entry.name = description;
    else
        report(QStringLiteral("SetDescription failed!"));

    if (DesktopValueExpressible(iconFile))
        entry.icon = iconFile;

    // Made beside its place and renamed into it: a link standing at the link path is replaced
    // as itself, never written through, and no folder below `root` is followed.
    const int cut = linkPath.lastIndexOf(QLatin1Char('/'));
    const QString folderPath = cut < 0 ? QString() : linkPath.left(qMax(cut, 1));
    const QString walkFrom = root.isNull() ? folderPath : root;
    const int linkFolder = OpenFolderNoLinks(walkFrom, PathBelow(walkFrom, folderPath));
    const QByteArray bytes = entry.text().toUtf8();
    bool saved = false;
    if (linkFolder >= 0) {
        saved = ReplaceFileAt(linkFolder, linkPath.mid(cut + 1),
                              [&](int fd) {
                                  for (qsizetype at = 0; at < bytes.size();) {
                                      const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
                                      if (n <= 0)
                                          return false;
                                      at += n;
                                  }
                                  return ::fchmod(fd, 0755) == 0;
                              })
                == 0;
        ::close(linkFolder);
    }
    if (!saved)
        report(QStringLiteral("Save failed!"));
    return saved;
}

} // namespace orvane
