#include "PictureFolder.h"

#include "OutputFile.h"
#include "PictureName.h"
#include "PngText.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace orvane {

QString defaultPictureFolder()
{
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return pictures + QStringLiteral("/Radiofax");
}

namespace {

bool ourTags(const QString &path)
{
    TagMap tags;
    return readPngText(path, &tags) && tags.contains(QStringLiteral("StartTime"));
}

} // namespace

QList<PictureFile> listPictures(const QString &dir, int newest)
{
    QList<PictureFile> list;
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &f : files) {
        const std::optional<PictureName> name = parsePictureName(f.fileName());
        if (!name)
            continue;
        PictureFile p;
        p.name = f.fileName();
        p.startUtc = name->startUtc;
        p.bytes = f.size();
        list << p;
    }
    std::sort(list.begin(), list.end(), [](const PictureFile &a, const PictureFile &b) {
        return a.startUtc != b.startUtc ? a.startUtc > b.startUtc : a.name > b.name;
    });
    // By name first, then by their tags: only as many files are read as are wanted.
    QList<PictureFile> ours;
    for (const PictureFile &p : list) {
        if (newest > 0 && ours.size() >= newest)
            break;
        if (ourTags(QDir(dir).filePath(p.name)))
            ours << p;
    }
    return ours;
}

bool isListedPicture(const QString &dir, const QString &name)
{
    if (name.contains(QLatin1Char('/')) || !parsePictureName(name))
        return false;
    const QFileInfo f(QDir(dir).filePath(name));
    return !f.isSymLink() && f.isFile() && ourTags(f.filePath());
}

QList<PictureRemoval> prunePictureFolder(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now)
{
    QList<PictureRemoval> removed;
    const QList<PictureFile> list = listPictures(dir); // newest first
    const QDateTime oldest = now.addDays(-keepDays);
    qint64 total = 0;
    const qint64 limit = qint64(keepMegabytes) * 1024 * 1024;
    bool full = false; // once a picture does not fit, it and all older ones go
    for (const PictureFile &p : list) {
        total += p.bytes;
        full = full || (keepMegabytes > 0 && total > limit);
        const bool tooOld = keepDays > 0 && p.startUtc < oldest;
        if (!tooOld && !full)
            continue;
        // unlink: a link put there meanwhile goes as a link, its target untouched.
        if (QFile::remove(QDir(dir).filePath(p.name)))
            removed << PictureRemoval{p.name, tooOld ? QStringLiteral("older than %1 days").arg(keepDays)
                                                     : QStringLiteral("over the %1 MB limit").arg(keepMegabytes)};
    }
    std::reverse(removed.begin(), removed.end()); // oldest first, as removed in effect
    return removed;
}

QList<PictureRemoval> removeStaleTemporaries(const QString &dir, const QDateTime &now, int olderThanSeconds)
{
    static const QRegularExpression ours(QStringLiteral("^(\\d{8}T\\d{4}Z[_.]|\\.orvane-(watch|fax)-probe$)"));
    QList<PictureRemoval> removed;
    const QFileInfoList files =
        QDir(dir).entryInfoList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo &f : files) {
        const QString target = outputTemporaryTarget(f.fileName());
        if (target.isEmpty() || !ours.match(target).hasMatch() || f.isSymLink())
            continue;
        if (f.lastModified().toUTC().secsTo(now) <= olderThanSeconds)
            continue; // a save may still be writing it
        if (QFile::remove(f.filePath()))
            removed << PictureRemoval{f.fileName(), QStringLiteral("left by a save that did not finish")};
    }
    return removed;
}

QList<PictureRemoval> upkeepPictureFolder(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now,
                                          const QDateTime &realNow)
{
    return removeStaleTemporaries(dir, realNow) + prunePictureFolder(dir, keepDays, keepMegabytes, now);
}

QStringList prunePictures(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now)
{
    QStringList names;
    for (const PictureRemoval &r : prunePictureFolder(dir, keepDays, keepMegabytes, now))
        names << r.name;
    return names;
}

} // namespace orvane
