// The script that finishes an uninstall once the uninstaller has ended: it deletes the
// uninstaller's file, in a complete removal the emptied install folder, and then itself.
#pragma once

#include <QString>

namespace orvane {

// `text` quoted for a POSIX shell: inside single quotes, each single quote written as '\''.
// Blanks, double quotes, '$' and backticks in it can then change nothing the script runs.
QString ShellQuote(const QString &text);

// The script's text. It waits while process `waitPid` lives, then deletes `uninstaller`; when
// `installFolder` is not empty it removes that folder if it is empty (never its contents);
// then it deletes `scriptPath`, and last removes `ownFolder`, the folder made for it, if given.
QString RemovalScriptText(const QString &scriptPath, qint64 waitPid, const QString &uninstaller,
                          const QString &installFolder, const QString &ownFolder = QString());

// Creates the script in `folder` under a fresh name that no other file has, readable and
// writable by the owner only, and starts it detached with `folder` as its working folder. An
// empty `folder` has a private folder made for the script in the temporary folder, which the
// script removes again. Returns the script's path, or an empty string when it could not be made
// or started (a folder made for it is then removed at once).
QString WriteRemovalScript(const QString &folder, qint64 waitPid, const QString &uninstaller,
                           const QString &installFolder);

} // namespace orvane
