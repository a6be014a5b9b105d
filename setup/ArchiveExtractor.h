// The installer's archive: written out from the program's own resource, then unpacked into the
// install folder under the update rule.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orvane {

// Called with the full text of each problem ("*** UNZIP INIT-ERROR: %s", "UnZip error %d:\n%s").
using ProblemReport = std::function<void(const QString &text)>;

// Writes the resource's bytes unchanged to `path`, creating or replacing the file. The file is
// made new beside its place and renamed into it, so a link standing at `path` is replaced, never
// written through; the folder that holds it must be no link. False when it could not be written.
bool WriteResourceToFile(const QByteArray &resource, const QString &path);

// Unpacks every entry of the archive into `targetFolder`: folder names kept and missing folders
// made (matched without regard to case), a file on disk replaced only when it is older than its
// entry, written files given the entry's time and permission bits (never setuid or setgid);
// folders take the entry's bits only when this run made them. An entry whose name is absolute
// or climbs out of the target folder is refused and not written, and so is one that would pass
// through or land on a link (the target folder itself included), or a file where a folder
// belongs: links are never followed. Progress goes to 0 first and to 100 when the archive could
// be read. Every problem is reported, and the other entries are still unpacked. Returns 0, or 1
// when the archive cannot be opened at all.
int ExtractArchive(const QString &archivePath, const QString &targetFolder,
                   const std::function<void(int position)> &setProgress, const ProblemReport &report);

// True for a relative entry name that stays inside the folder it is unpacked into.
bool EntryNameIsSafe(const QString &name);

} // namespace orvane
