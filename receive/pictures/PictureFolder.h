// The folder of received pictures: where it is when nobody says, what it holds (newest first)
// and its upkeep, which removes the oldest of our own pictures past a number of days or
// megabytes and touches nothing else.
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

struct PictureFile {
    QString name; // file name only
    QDateTime startUtc; // from the name
    qint64 bytes = 0;
};

// Our pictures (see PictureName.h) directly in `dir`, newest first.
QList<PictureFile> listPictures(const QString &dir);

// Removes pictures started before now - keepDays, then the oldest until the rest fit in
// keepMegabytes (0 = no limit for either). Returns the names removed.
QStringList prunePictures(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now);

} // namespace orvane
