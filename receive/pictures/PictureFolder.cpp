#include "PictureFolder.h"

#include "IniReader.h"
#include "OutputFile.h"
#include "PictureCatalogue.h"
#include "PictureName.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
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

const QString kWatchFolderKey = QStringLiteral("WATCH/folder");
const QString kReceiveFolderKey = QStringLiteral("RECEIVE/folder");

} // namespace

QString pictureFolderOf(const QString &given, const QString &watchFolder, const QString &receiveFolder)
{
    for (const QString &folder : {given, watchFolder, receiveFolder})
        if (!folder.trimmed().isEmpty())
            return folder.trimmed();
    return defaultPictureFolder();
}

QString receivedPictureFolder(const QString &settingsPath, const QString &given)
{
    if (settingsPath.isEmpty() || !QFileInfo::exists(settingsPath))
        return pictureFolderOf(given, QString(), QString());
    IniReader settings(settingsPath);
    return pictureFolderOf(given, settings.text(kWatchFolderKey), settings.text(kReceiveFolderKey));
}

void setReceivedPictureFolder(const QString &settingsPath, const QString &folder)
{
    const bool watchFolderSet =
        QFileInfo::exists(settingsPath) && !IniReader(settingsPath).text(kWatchFolderKey).isEmpty();
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(kReceiveFolderKey, folder);
    if (watchFolderSet)
        settings.setValue(kWatchFolderKey, folder);
}

namespace {

// The folder's catalogue, in line with the folder; nullopt for a folder that is not there (no
// catalogue is made for it).
bool openCatalogue(PictureCatalogue &catalogue)
{
    if (!QFileInfo(catalogue.folder()).isDir())
        return false;
    catalogue.syncIfNeeded();
    return true;
}

PictureFile pictureFile(const CatalogueEntry &e)
{
    return PictureFile{e.name, e.namedUtc, e.bytes};
}

} // namespace

QList<PictureFile> listPictures(const QString &dir, int newest)
{
    QList<PictureFile> ours;
    PictureCatalogue catalogue(dir);
    if (!openCatalogue(catalogue))
        return ours;
    for (const CatalogueEntry &e : catalogue.ours(newest))
        ours << pictureFile(e);
    return ours;
}

bool isListedPicture(const QString &dir, const QString &name)
{
    if (name.contains(QLatin1Char('/')) || !parsePictureName(name))
        return false;
    const QFileInfo f(QDir(dir).filePath(name));
    if (f.isSymLink() || !f.isFile())
        return false;
    PictureCatalogue catalogue(dir);
    if (!openCatalogue(catalogue))
        return false;
    const std::optional<CatalogueEntry> e = catalogue.entry(name);
    return e && e->ours;
}

QList<PictureRemoval> prunePictureFolder(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now)
{
    QList<PictureRemoval> removed;
    if (keepDays <= 0 && keepMegabytes <= 0)
        return removed;
    PictureCatalogue catalogue(dir);
    if (!openCatalogue(catalogue))
        return removed;
    const QDateTime oldest = keepDays > 0 ? now.addDays(-keepDays) : QDateTime();
    // Once a picture does not fit, it and all older ones go.
    for (const CatalogueEntry &p : catalogue.pastLimits(oldest, qint64(std::max(0, keepMegabytes)) * 1024 * 1024)) {
        const bool tooOld = keepDays > 0 && p.namedUtc < oldest;
        // Only a picture as the catalogue knows it: one replaced meanwhile is left to the next
        // look. unlink: a link put there meanwhile goes as a link, its target untouched.
        const QString path = QDir(dir).filePath(p.name);
        const QFileInfo file(path);
        if (file.isSymLink() || !file.isFile() || file.size() != p.bytes)
            continue;
        const qint64 stamp = PictureCatalogue::folderStamp(dir);
        if (QFile::remove(path)) {
            catalogue.noteRemoved(p.name, stamp);
            removed << PictureRemoval{p.name, tooOld ? QStringLiteral("older than %1 days").arg(keepDays)
                                                     : QStringLiteral("over the %1 MB limit").arg(keepMegabytes)};
        }
    }
    std::reverse(removed.begin(), removed.end()); // oldest first, as removed in effect
    return removed;
}

QList<PictureRemoval> removeStaleTemporaries(const QString &dir, const QDateTime &now, int olderThanSeconds)
{
    static const QRegularExpression ours(QStringLiteral("^(\\d{8}T\\d{4}Z[_.]|\\.orvane-(watch|fax)-probe$)"));
    QList<PictureRemoval> removed;
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral(".*.part")},
                                                        QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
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
