// The keys and values the installer writes and the uninstaller removes.
#pragma once

namespace orvane::regkeys {

inline constexpr const char *Maker = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvik";
inline constexpr const char *Product =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvik VevedOri Orvane";
inline constexpr const char *CurrentVersion = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr const char *ShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

inline constexpr const char *TarvikFilesDir = "TarvikFilesDir";
inline constexpr const char *ScheduleFilesDir = "ScheduleFilesDir";
inline constexpr const char *UninstallString = "UninstallString";
inline constexpr const char *DisplayName = "DisplayName";
inline constexpr const char *ProgramFilesDir = "ProgramFilesDir";
inline constexpr const char *Programs = "Programs";
inline constexpr const char *Desktop = "Desktop";
inline constexpr const char *SystemRoot = "SystemRoot";

inline constexpr const char *DisplayNameText = "Tarvik VevedOri Orvane";

} // namespace orvane::regkeys
