/*
 * Recognises received pictures by the time stamp that begins their names, lists them and deletes
 * those past the limits. prunePictures works from listPictures, which admits a file only when
 * isPictureName does, so a file named in another way is not deleted.
 */
#include "PictureFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orvane {

bool isPictureName(const QString &name)
{
    static const QRegularExpression stamp(QStringLiteral("^\\d{8}T\\d{4}Z"));
    if (name.size() > 255 || !stamp.match(name).hasMatch() || !name.endsWith(QLatin1String(".png")) || name.contains(QLatin1String("..")))
        return false;
    // Letters of any script, digits, '-', '_' and '.': what the picture writer makes of a title.
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != QLatin1Char('-') && c != QLatin1Char('_') && c != QLatin1Char('.'))
            return false;
    return true;
}

QList<PictureFile> listPictures(const QString &dir)
{
    QList<PictureFile> list;
    const QFileInfoList files = QDir(dir).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &f : files) {
        if (!isPictureName(f.fileName()))
            continue;
        PictureFile p;
        p.name = f.fileName();
        // The stamp is 14 characters: 20261215T0231Z gives 02:31 on 15 December 2026. Digits that
        // make no date, such as month 13, pass the name check but not the parse, and the file is
        // left out.
        p.startUtc = QDateTime::fromString(p.name.left(14), QStringLiteral("yyyyMMdd'T'HHmm'Z'"));
        p.startUtc.setTimeSpec(Qt::UTC);
        p.bytes = f.size();
        if (p.startUtc.isValid())
            list << p;
    }
    std::sort(list.begin(), list.end(), [](const PictureFile &a, const PictureFile &b) {
        return a.startUtc != b.startUtc ? a.startUtc > b.startUtc : a.name > b.name;
    });
    return list;
}

QStringList prunePictures(const QString &dir, int keepDays, int keepMegabytes, const QDateTime &now)
{
    QStringList removed;
    QList<PictureFile> list = listPictures(dir); // newest first
    const QDateTime oldest = now.addDays(-keepDays);
    qint64 total = 0;
    const qint64 limit = qint64(keepMegabytes) * 1024 * 1024;
    bool full = false; // once a picture does not fit, it and all older ones go
    for (const PictureFile &p : list) {
        // Sizes add up from the newest. With a limit of 1 MB, pictures of 0.6, 0.5 and 0.1 MB keep
        // just the first: the second brings the total to 1.1, and the third goes with it although
        // it would fit.
        total += p.bytes;
        full = full || (keepMegabytes > 0 && total > limit);
        const bool tooOld = keepDays > 0 && p.startUtc < oldest;
        if ((tooOld || full) && QFile::remove(QDir(dir).filePath(p.name)))
            removed << p.name;
    }
    std::reverse(removed.begin(), removed.end()); // oldest first, as removed in effect
    return removed;
}

} // namespace orvane
