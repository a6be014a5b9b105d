// Known folders after the XDG base directory rules; the registry store below the config home.
#include "KnownFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// An XDG variable counts only when it holds an absolute path.
QString xdgHome(const char *variable, const char *fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallbackBelowHome);
}

bool privateFolder(const QString &path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

} // namespace

QChar PathSeparator()
{
    return QLatin1Char('/');
}

QString DefaultProgramFilesDir()
{
    return xdgHome("XDG_DATA_HOME", ".local/share");
}

QString DefaultProgramsDir()
{
    return DefaultProgramFilesDir() + QStringLiteral("/applications");
}

QString DefaultDesktopDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

QString DefaultSystemRootDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && privateFolder(runtime))
        return QDir::cleanPath(runtime);
    return QString(); // the removal script makes a private folder of its own when it is written
}

QString registryDir()
{
    const QString chosen = qEnvironmentVariable("TARVIK_REGISTRY_DIR");
    if (!chosen.isEmpty())
        return QDir::cleanPath(chosen);
    return xdgHome("XDG_CONFIG_HOME", ".config") + QStringLiteral("/tarvik/registry");
}

QString ViewerProgramName()
{
    return QStringLiteral("Orvane");
}

QString UninstallerProgramName()
{
    return QStringLiteral("Orvane_UnInstall");
}

QString ShortcutFileName(const QString &name)
{
    return name + QStringLiteral(".desktop");
}

} // namespace orvane
