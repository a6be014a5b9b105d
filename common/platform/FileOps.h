// File operations whose failures the uninstaller reports with the platform's own texts, and the
// safe forms of writing and deleting below a folder that others may be able to write to.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace orvane {

// Paths below a root. The root (P, S or D as the registry or the user names it) is taken as it
// is; every name below it, folders on the way and the last name alike, is never followed when it
// is a link: such a link is refused with ELOOP, so nothing is written or deleted through a link
// that someone planted in a folder we walk. Links themselves are only ever removed as links.

// Opens the folder `below` ('/'-separated; empty names the root itself) for the *at calls.
// With `make`, missing folders are created (0777 less the umask) and, when `made` is given, the
// ones this call made are added to it (as paths below the root). Returns the descriptor, or -1
// with errno set (ELOOP: a link stands in the way, ENOTDIR: a file does, ENOENT: missing).
int OpenFolderNoLinks(const QString &root, const QString &below, bool make = false, QStringList *made = nullptr);

// What follows `root` and a separator in `path`; empty when `path` is the root itself.
QString PathBelow(const QString &root, const QString &path);

// Puts a new file at `name` in the open folder `folderFd`: it is created under a fresh name
// beside it (O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600), filled by `fill`, then renamed into
// place, so a link or file that stood at `name` is replaced as itself and never written through,
// and readers see the old file or the whole new one. `fill` returns false when it failed; the
// new file is then removed. Returns 0, or an errno (EIO when `fill` failed).
int ReplaceFileAt(int folderFd, const QString &name, const std::function<bool(int fd)> &fill);

// Deletes the file `path` below `root`; 0 on success, else the platform's error code with its
// text in *errorText. A program file that is running right now is refused, as the platform the
// product came from refuses it, so that the uninstaller can tell the user to close the viewer.
int DeleteFileNative(const QString &root, const QString &path, QString *errorText);
// The same with the file's own folder as the root.
int DeleteFileNative(const QString &path, QString *errorText);
// Removes the empty folder `path` below `root`; 0 or the platform's error code with its text.
// A link at `path` is no folder: ENOTDIR.
int RemoveFolderNative(const QString &root, const QString &path, QString *errorText);
int RemoveFolderNative(const QString &path, QString *errorText);
// True for the code that means the item, or a folder on its path, does not exist. A file or a
// link where a folder should be is not "missing" but an error.
bool IsMissingError(int code);

} // namespace orvane
