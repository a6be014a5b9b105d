// The machine's own names and folders: defaults for the registry's folder values, the private
// runtime folder, where the registry store lives, and the platform's program and shortcut names.
#pragma once

#include <QString>

namespace orvane {

// The separator every path here is built with.
QChar PathSeparator();

// Defaults of the registry's folder values when they are missing.
QString DefaultProgramFilesDir(); // "ProgramFilesDir": where the install folder is made
QString DefaultProgramsDir();     // "Programs": the menu folder that holds the group
QString DefaultDesktopDir();      // "Desktop"
// "SystemRoot" as the uninstaller uses it: a folder only this user can write, for the removal
// script. Empty when the platform offers none; nothing is made here, so a start that removes
// nothing leaves nothing behind.
QString DefaultSystemRootDir();

// The folder of the registry store's files.
QString registryDir();

// The platform's file names of the two programs and of a shortcut named `name`.
QString ViewerProgramName();
QString UninstallerProgramName();
QString ShortcutFileName(const QString &name);

} // namespace orvane
