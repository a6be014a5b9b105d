// The folder of received pictures: where it is when nobody says, what it holds (newest first)
// and its upkeep, which removes the oldest of our own pictures past a number of days or
// megabytes and touches nothing else. All of it read from the folder's catalogue
// (PictureCatalogue.h), brought in line with the folder first when it changed behind its back.
#pragma once

#include "PictureName.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

// The desktop's pictures folder + "/Radiofax"; the home folder's "Pictures/Radiofax" when the
// desktop names none.
QString defaultPictureFolder();

// The folder received pictures go to, by one rule for every program, so that what one of them
// saves is what the gallery and the map of the others show: `given` when set (a folder named on
// the command line, the service's --out, for that run only); else the settings file's
// WATCH/folder (the watch list's); else its RECEIVE/folder (the receive window's); else
// defaultPictureFolder().
QString receivedPictureFolder(const QString &settingsPath, const QString &given = QString());
// The same rule on values already read: the first of them that is set, else the default.
QString pictureFolderOf(const QString &given, const QString &watchFolder, const QString &receiveFolder);
// Makes `folder` the picture folder of the settings file for every program: RECEIVE/folder, and
// WATCH/folder too when that is set (it would win).
void setReceivedPictureFolder(const QString &settingsPath, const QString &folder);

struct PictureFile {
    QString name;       // file name only
    QDateTime startUtc; // from the name
    qint64 bytes = 0;
};

// Our pictures directly in `dir`, newest first: plain files (no links) with our name (see
// PictureName.h) that are PNG pictures carrying our StartTime tag. A file of the user's that
// only looks like ours by its name is not one of them. `newest` > 0: only that many (a page
// showing the last few of thousands).
QList<PictureFile> listPictures(const QString &dir, int newest = 0);
// Whether `name` is one of those pictures in `dir` (a plain file, not a link).
bool isListedPicture(const QString &dir, const QString &name);

struct PictureRemoval {
    QString name;
    QString reason; // "older than 30 days", "over the 500 MB limit"
};

// Removes pictures started before now - keepDays, then the oldest until the rest fit in
// keepMegabytes (0 = no limit for either). Returns what was removed and why, oldest first.
QList<PictureRemoval> prunePictureFolder(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now);
// The same, the names only.
QStringList prunePictures(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now);

// A save takes seconds (the picture is made in memory, then written in one go); a temporary
// file of ours not written to for this long is what a killed save left behind.
inline constexpr int kStaleTemporarySeconds = 600;

// Removes the temporary files our saves left directly in `dir` (a killed process, a power cut):
// the "."-names of OutputFile.h whose target is one of our pictures or the folder's probe, plain
// files last written more than `olderThanSeconds` before `now` (the real clock: it is the file
// system's). Links and every other file stay. Returns what was removed.
QList<PictureRemoval> removeStaleTemporaries(const QString &dir, const QDateTime &now,
                                             int olderThanSeconds = kStaleTemporarySeconds);

// The folder's whole upkeep: the stale temporary files by `realNow`, then the pictures past the
// limits by `now` (see prunePictureFolder).
QList<PictureRemoval> upkeepPictureFolder(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now,
                                          const QDateTime &realNow);

} // namespace orvane
