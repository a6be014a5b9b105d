// Shortcuts as desktop entries, marked executable as desktops ask of launchers they trust.
#include "Shortcut.h"

#include "DesktopEntry.h"

#include <QDir>
#include <QSaveFile>

namespace orvane {

QString ShortcutWorkingFolder(const QString &target)
{
    for (int i = target.size() - 1; i >= 1; --i) {
        if (target.at(i) == QLatin1Char('/'))
            return target.left(i);
    }
    return target;
}

bool CreateShortcut(const QString &target, const QString &linkPath, const QString &description,
                    const QString &iconFile, int /*iconIndex*/, const ProblemReport &report)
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

    QSaveFile file(linkPath);
    const QByteArray bytes = entry.text().toUtf8();
    bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    if (saved) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                            | QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser
                            | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                            | QFileDevice::ReadOther | QFileDevice::ExeOther);
        saved = file.commit();
    } else {
        file.cancelWriting();
    }
    if (!saved)
        report(QStringLiteral("Save failed!"));
    return saved;
}

} // namespace orvane
