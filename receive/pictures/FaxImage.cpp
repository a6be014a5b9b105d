#include "FaxImage.h"

#include "OutputFile.h"
#include "PictureCatalogue.h"
#include "PictureName.h"
#include "PictureThumbnail.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>

namespace orvane {

QImage faxPictureImage(const FaxPicture &picture)
{
    if (picture.width <= 0 || picture.height <= 0)
        return {};
    QImage img(picture.width, picture.height, QImage::Format_Grayscale8);
    if (img.isNull())
        return {};
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.row(y), picture.width, img.scanLine(y));
    return img;
}

QString faxPictureFileName(const FaxPictureInfo &info)
{
    const QDateTime t = info.startUtc.isValid() ? info.startUtc : QDateTime::currentDateTimeUtc();
    return pictureFileName(t, info.station, info.contents);
}

QString uniqueFaxPicturePath(const QString &dir, const FaxPictureInfo &info)
{
    const QDateTime t = info.startUtc.isValid() ? info.startUtc : QDateTime::currentDateTimeUtc();
    QString path = QDir(dir).filePath(pictureFileName(t, info.station, info.contents));
    for (int n = 2; pathTaken(path); ++n)
        path = QDir(dir).filePath(pictureFileName(t, info.station, info.contents, n));
    return path;
}

TagMap faxPictureTags(const FaxPictureInfo &info)
{
    TagMap tags;
    const auto set = [&tags](const QString &key, const QString &value) {
        if (!value.isEmpty())
            tags.insert(key, value);
    };
    if (info.startUtc.isValid())
        set(tag::StartTime, info.startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    set(tag::Station, info.station);
    set(tag::Frequency, info.frequency);
    if (info.rpm > 0)
        set(tag::Rpm, QString::number(info.rpm));
    if (info.ioc > 0)
        set(tag::Ioc, QString::number(info.ioc));
    set(tag::Contents, info.contents);
    set(tag::Corners, info.corners);
    set(tag::Projection, info.projection);
    set(tag::OffsetHz, QString::number(info.offsetHz, 'f', 1));
    set(tag::SlantPpm, QString::number(info.slantPpm, 'f', 1));
    if (info.incomplete)
        set(tag::Incomplete, QStringLiteral("yes"));
    set(tag::Ended, info.ended);
    for (auto it = info.extra.cbegin(); it != info.extra.cend(); ++it)
        if (!tags.contains(it.key()))
            set(it.key(), it.value());
    return tags;
}

FaxPictureInfo faxPictureInfo(const TagMap &tags)
{
    FaxPictureInfo out;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        const QString &key = it.key();
        const QString &v = it.value();
        if (key == tag::StartTime)
            out.startUtc = QDateTime::fromString(v, Qt::ISODate).toUTC();
        else if (key == tag::Station)
            out.station = v;
        else if (key == tag::Frequency)
            out.frequency = v;
        else if (key == tag::Rpm)
            out.rpm = v.toInt();
        else if (key == tag::Ioc)
            out.ioc = v.toInt();
        else if (key == tag::Contents)
            out.contents = v;
        else if (key == tag::Corners)
            out.corners = v;
        else if (key == tag::Projection)
            out.projection = v;
        else if (key == tag::OffsetHz)
            out.offsetHz = v.toDouble();
        else if (key == tag::SlantPpm)
            out.slantPpm = v.toDouble();
        else if (key == tag::Incomplete)
            out.incomplete = !v.isEmpty() && v != QLatin1String("no");
        else if (key == tag::Ended)
            out.ended = v;
        else
            out.extra.insert(key, v);
    }
    return out;
}

namespace {

bool encodePicture(const QImage &picture, const FaxPictureInfo &info, QByteArray *png, QString *error)
{
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("no picture to write");
        return false;
    }
    QBuffer buffer(png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture)) {
        if (error)
            *error = QStringLiteral("cannot make the picture: %1").arg(writer.errorString());
        return false;
    }
    buffer.close();
    return setPngText(png, faxPictureTags(info), error);
}

// The catalogue of the picture's folder takes it in the same step, with a thumbnail of the
// picture in hand. `stampBefore`: the folder's stamp before the write.
void noteSaved(const QString &path, const QImage &picture, const FaxPictureInfo &info, qint64 stampBefore)
{
    catalogueNoteWritten(path, faxPictureTags(info), picture.width(), picture.height(), thumbnailPng(picture), false,
                         stampBefore, true);
}

// A new picture of these bytes (made of `picture`) in `dir`, under its name or the first free
// one after it.
bool saveNewBytes(const QString &dir, const QByteArray &png, const QImage &picture, const FaxPictureInfo &info,
                  QString *path, QString *error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(dir);
        return false;
    }
    const QDateTime start = info.startUtc.isValid() ? info.startUtc : QDateTime::currentDateTimeUtc();
    const qint64 stamp = PictureCatalogue::folderStamp(dir);
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = QDir(dir).filePath(pictureFileName(start, info.station, info.contents, n));
        if (pathTaken(candidate))
            continue;
        int code = 0;
        if (writeWholeFile(candidate, png, OutputFile::Place::New, error, &code)) {
            *path = candidate;
            noteSaved(candidate, picture, info, stamp);
            return true;
        }
        if (code != EEXIST) // taken meanwhile: try the next name
            return false;
    }
    if (error)
        *error = QStringLiteral("no free name for %1 in %2").arg(faxPictureFileName(info), dir);
    return false;
}

} // namespace

bool saveNewFaxPicture(const QString &dir, const QImage &picture, const FaxPictureInfo &info, QString *path,
                       QString *error)
{
    QByteArray png;
    return encodePicture(picture, info, &png, error) && saveNewBytes(dir, png, picture, info, path, error);
}

bool writeFaxPicture(const QString &path, const QImage &picture, const FaxPictureInfo &info, QString *error)
{
    QByteArray png;
    if (!encodePicture(picture, info, &png, error))
        return false;
    const qint64 stamp = PictureCatalogue::folderStamp(QFileInfo(path).absolutePath());
    if (!writeWholeFile(path, png, OutputFile::Place::Replace, error))
        return false;
    noteSaved(path, picture, info, stamp);
    return true;
}

bool saveReceivedPicture(const ReceivedPictureSave &where, const QImage &picture, const FaxPictureInfo &info,
                         PictureSaved *saved, QString *error)
{
    *saved = PictureSaved();
    QByteArray png;
    if (!encodePicture(picture, info, &png, error))
        return false;
    // A folder removed while the picture came (by hand, by a clean-up) is made again: the
    // picture's later saves would otherwise all fail, and the whole chart be lost.
    const bool gone = !where.dir.isEmpty() && !pathTaken(where.dir);
    QString why;
    bool ok = false;
    if (gone && !QDir().mkpath(where.dir)) {
        why = QStringLiteral("the folder %1 has gone and cannot be made again").arg(where.dir);
    } else {
        if (gone)
            saved->notice = QStringLiteral("the folder %1 had gone: made again").arg(where.dir);
        // Its earlier save is replaced, or, gone with its folder, written again under its name.
        const qint64 stamp =
            where.earlier.isEmpty() ? 0 : PictureCatalogue::folderStamp(QFileInfo(where.earlier).absolutePath());
        ok = where.earlier.isEmpty() ? saveNewBytes(where.dir, png, picture, info, &saved->path, &why)
                                     : writeWholeFile(where.earlier, png, OutputFile::Place::Replace, &why);
        if (ok && !where.earlier.isEmpty()) {
            saved->path = where.earlier;
            noteSaved(where.earlier, picture, info, stamp);
        }
    }
    if (ok)
        return true;
    // The folder cannot take it (a file in its place, no permission, no room): the picture goes
    // whole into another, named in the notice, never nowhere.
    for (const QString &fallback : where.fallbacks) {
        if (fallback.isEmpty() || QFileInfo(fallback).absoluteFilePath() == QFileInfo(where.dir).absoluteFilePath())
            continue;
        QString other;
        if (saveNewBytes(fallback, png, picture, info, &saved->path, &other)) {
            // The new file holds all the earlier one did, and more.
            if (!where.earlier.isEmpty()) {
                const qint64 stamp = PictureCatalogue::folderStamp(QFileInfo(where.earlier).absolutePath());
                if (QFile::remove(where.earlier))
                    catalogueNoteRemoved(where.earlier, stamp);
            }
            saved->notice = QStringLiteral("%1; the picture is saved in %2 instead").arg(why, fallback);
            return true;
        }
        why += QStringLiteral("; and in %1: %2").arg(fallback, other);
    }
    saved->notice.clear();
    if (error)
        *error = why;
    return false;
}

bool readFaxPictureInfo(const QString &path, FaxPictureInfo *info, QString *error)
{
    TagMap tags;
    if (!readPngText(path, &tags, error))
        return false;
    if (info)
        *info = faxPictureInfo(tags);
    return true;
}

} // namespace orvane
