// The three folders the installer and the uninstaller work with, found in the registry with the
// platform's defaults, and the fixed names of the installed layout below them.
#pragma once

#include <QString>

namespace orvane {

struct InstallFolders {
    QString programDir;   // g_programDir (P): the install folder "TARVIK" is made in it
    QString startMenuDir; // g_startMenuDir (S): the menu folder; the group "Tarvik" is below it
    QString desktopDir;   // g_desktopDir (D)
};

// Reads P, S and D: "TarvikFilesDir" (trimmed, see TrimTarvikSuffix) or else "ProgramFilesDir",
// then "Programs" and "Desktop", each missing value replaced by the platform's default.
InstallFolders ResolveFolders();

// "TarvikFilesDir" names the maker's folder itself; P is the folder above it. When the value
// has at least seven characters, the seventh from the end is the separator and the sixth from
// the end a T (either case, as every path here is compared), those seven are cut; otherwise the
// value is P whole. Only these two characters are compared, as products of the maker have done.
QString TrimTarvikSuffix(const QString &value, QChar separator);

// The "TarvikFilesDir" value the installer stores for P: P, the separator and "Tarvik", whatever
// the install folder's spelling on disk, so that the trimming above always gives P back.
QString TarvikFilesDirValue(const QString &programDir);

// The install folder below P and the shortcut group below S, each found without regard to case
// as the installer made or met it. Both programs name them through these two alone, so they
// always pick the same folder, even where two spellings of it stand side by side.
QString InstallFolderPath(const QString &programDir);
QString ShortcutGroupPath(const QString &startMenuDir);

// `relative` ('/'-separated) below `base`, each component matched without regard to case
// against what exists.
QString LayoutPath(const QString &base, const QString &relative);

inline constexpr const char *InstallFolderName = "TARVIK"; // below P
inline constexpr const char *GroupFolderName = "Tarvik";   // below S
inline constexpr const char *DataFolderName = "DATA";      // below the install folder
inline constexpr const char *SettingsFileName = "ORVANE.INI";
inline constexpr const char *ArchiveFileName = "ORVANE_01.ZIP";
inline constexpr const char *IconFileName = "Orvane.png";                // beside the programs, named by the shortcuts
inline constexpr const char *ReceiveModuleFileName = "OrvaneReceive.so"; // beside the viewer, loaded by it

} // namespace orvane
