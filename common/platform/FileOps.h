// File operations whose failures the uninstaller reports with the platform's own texts.
#pragma once

#include <QString>

namespace orvane {

// Deletes a file; 0 on success, else the platform's error code with its text in *errorText.
// A program file that is running right now is refused, as the platform the product came from
// refuses it, so that the uninstaller can tell the user to close the viewer first.
int DeleteFileNative(const QString &path, QString *errorText);
// Removes an empty folder; 0 or the platform's error code with its text.
int RemoveFolderNative(const QString &path, QString *errorText);
// True for the codes that mean the file or a folder on its path does not exist.
bool IsMissingError(int code);

// Puts `from` in the place of `to` in one step: readers see either the old or the new file.
bool ReplaceFile(const QString &from, const QString &to);

// True when a process of this user runs the program file at `path`.
bool ProgramRunning(const QString &path);

} // namespace orvane
