// Helpers of the hostile-input tables of the installer and the uninstaller: folder names a shell
// would read as code, a snapshot of everything below a folder to find what a run changed, and
// permission bits that hold for root too.
#pragma once

#include "Registry.h"
#include "RegistryKeys.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStringList>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fixture {

// A folder name that runs commands wherever a shell, a launcher or a script reads it unquoted.
inline QString shellNastyName()
{
    return QStringLiteral("My \"Apps\" it's $(touch pwned) `touch pwned2` ; touch pwned3 $HOME %f \\x");
}

// The program folder, shortcut group folder and desktop folder below `root` with hostile names:
// shell characters, or line feeds when `lineFeeds` is set.
struct HostileFolders {
    QString programDir, startMenuDir, desktopDir;
};

inline HostileFolders hostileFolders(const QString &root, bool lineFeeds)
{
    if (lineFeeds)
        return {root + QStringLiteral("/two\nlines"), root + QStringLiteral("/menu\nfolder"),
                root + QStringLiteral("/desk\ntop")};
    return {root + QLatin1Char('/') + shellNastyName(), root + QStringLiteral("/menu ") + shellNastyName(),
            root + QStringLiteral("/desk ") + shellNastyName()};
}

// Names of the files the commands in shellNastyName() would make.
inline bool injectedCommandRan(const QStringList &folders)
{
    for (const QString &folder : folders) {
        QDirIterator it(folder, {QStringLiteral("pwned*")}, QDir::AllEntries | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        if (it.hasNext())
            return true;
    }
    return false;
}

// The folder values the installer and the uninstaller look up, as a user's machine holds them.
inline void setRegistryFolders(const QString &programFiles, const QString &programs, const QString &desktop)
{
    using namespace orvane;
    WriteRegString(RegRoot::LocalMachine, QLatin1String(regkeys::CurrentVersion),
                   QLatin1String(regkeys::ProgramFilesDir), programFiles);
    WriteRegString(RegRoot::CurrentUser, QLatin1String(regkeys::ShellFolders), QLatin1String(regkeys::Programs),
                   programs);
    WriteRegString(RegRoot::CurrentUser, QLatin1String(regkeys::ShellFolders), QLatin1String(regkeys::Desktop),
                   desktop);
}

// Everything below a folder: kind, permissions, time and contents of each item.
class DiskSnapshot {
public:
    explicit DiskSnapshot(const QString &root)
    {
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info(path);
            Item item;
            item.time = info.lastModified().toMSecsSinceEpoch();
            item.what = QByteArray::number(int(info.permissions())) + ' ';
            if (info.isSymLink()) {
                item.what += "link " + QFile::encodeName(info.symLinkTarget());
            } else if (info.isDir()) {
                item.what += "dir";
            } else {
                QFile f(path);
                item.what += "file ";
                if (f.open(QIODevice::ReadOnly))
                    item.what += QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex();
            }
            m_items.insert(path, item);
        }
    }

    // The items made, removed or changed between the two snapshots that lie outside every one
    // of `allowed` (folders with what is below them, or single files). The folders on the way to
    // an allowed item may be made, and making or removing an item changes their time; nothing
    // else is let pass there.
    static QStringList changesOutside(const DiskSnapshot &before, const DiskSnapshot &after, const QStringList &allowed)
    {
        QStringList paths = before.m_items.keys();
        for (const QString &p : after.m_items.keys())
            if (!before.m_items.contains(p))
                paths << p;
        QStringList outside;
        for (const QString &path : paths) {
            const Item a = before.m_items.value(path);
            const Item b = after.m_items.value(path);
            if (a.what == b.what && a.time == b.time)
                continue;
            bool ok = false;
            for (const QString &allow : allowed) {
                if (path == allow || path.startsWith(allow + QLatin1Char('/')))
                    ok = true;
                else if (allow.startsWith(path + QLatin1Char('/')) && b.what.endsWith("dir")
                         && (a.what.isEmpty() || a.what == b.what))
                    ok = true;
            }
            if (!ok)
                outside << path;
        }
        return outside;
    }

    bool contains(const QString &path) const { return m_items.contains(path); }

private:
    struct Item {
        QByteArray what; // permissions, kind and contents; empty: not there
        qint64 time = 0;
    };
    QMap<QString, Item> m_items;
};

// While it lives, permission bits bind this thread even when it runs as root (the file access
// capabilities are dropped from the effective set and put back afterwards). Programs started
// meanwhile get their capabilities afresh.
class ObeyFilePermissions {
public:
    ObeyFilePermissions()
    {
        if (geteuid() != 0 || syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~ObeyFilePermissions()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    ObeyFilePermissions(const ObeyFilePermissions &) = delete;
    ObeyFilePermissions &operator=(const ObeyFilePermissions &) = delete;

    // False when running as root without the means to drop the capabilities.
    bool effective() const { return geteuid() != 0 || m_dropped; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

} // namespace fixture
