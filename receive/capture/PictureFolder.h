// The folder of received pictures: what it holds (newest first) and its upkeep, which removes
// the oldest of our own pictures past a number of days or megabytes and touches nothing else.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

struct PictureFile {
    QString name; // file name only
    QDateTime startUtc; // from the name
    qint64 bytes = 0;
};

// Our pictures: "YYYYMMDDTHHMMZ_....png" directly in `dir`, newest first.
QList<PictureFile> listPictures(const QString &dir);

// Whether `name` is a plain file name of one of our pictures (no folder part, no "..").
bool isPictureName(const QString &name);

// Removes pictures started before now - keepDays, then the oldest until the rest fit in
// keepMegabytes (0 = no limit for either). Returns the names removed.
QStringList prunePictures(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now);

} // namespace orvane
