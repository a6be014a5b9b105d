#include "InstallFolders.h"

#include "KnownFolders.h"
#include "PathNoCase.h"
#include "Registry.h"
#include "RegistryKeys.h"

namespace orvane {

QString TrimTarvikSuffix(const QString &value, QChar separator)
{
    const int n = value.size();
    // Case-blind like every other path rule here: a value spelt ".../tarvik" is cut as well.
    if (n >= 7 && value.at(n - 7) == separator && value.at(n - 6).toUpper() == QLatin1Char('T'))
        return value.left(n - 7);
    return value;
}

InstallFolders ResolveFolders()
{
    InstallFolders folders;
    QString maker;
    if (ReadRegString(RegRoot::LocalMachine, QLatin1String(regkeys::Maker), QLatin1String(regkeys::TarvikFilesDir),
                      maker)
        == RegResult::Ok) {
        folders.programDir = TrimTarvikSuffix(maker, PathSeparator());
    } else {
        ReadRegString(RegRoot::LocalMachine, QLatin1String(regkeys::CurrentVersion),
                      QLatin1String(regkeys::ProgramFilesDir), DefaultProgramFilesDir(), folders.programDir);
    }
    ReadRegString(RegRoot::CurrentUser, QLatin1String(regkeys::ShellFolders), QLatin1String(regkeys::Programs),
                  DefaultProgramsDir(), folders.startMenuDir);
    ReadRegString(RegRoot::CurrentUser, QLatin1String(regkeys::ShellFolders), QLatin1String(regkeys::Desktop),
                  DefaultDesktopDir(), folders.desktopDir);
    return folders;
}

QString TarvikFilesDirValue(const QString &programDir)
{
    return programDir + PathSeparator() + QLatin1String(GroupFolderName);
}

QString InstallFolderPath(const QString &programDir)
{
    return LayoutPath(programDir, QLatin1String(InstallFolderName));
}

QString ShortcutGroupPath(const QString &startMenuDir)
{
    return LayoutPath(startMenuDir, QLatin1String(GroupFolderName));
}

QString LayoutPath(const QString &base, const QString &relative)
{
    if (base.isEmpty() || base.startsWith(QLatin1Char('/')))
        return resolveNoCase(base, relative);
    // A relative base: look it up from the current folder, then give it back as it was spelt.
    const QString resolved = resolveNoCase(QStringLiteral("."), base + QLatin1Char('/') + relative);
    return resolved.mid(2);
}

} // namespace orvane
