#include "FaxImage.h"

#include "OutputFile.h"
#include "PictureName.h"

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
    const auto set = [&tags](const char *key, const QString &value) {
        if (!value.isEmpty())
            tags.insert(QString::fromLatin1(key), value);
    };
    if (info.startUtc.isValid())
        set(FaxTag::StartTime, info.startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    set(FaxTag::Station, info.station);
    set(FaxTag::Frequency, info.frequency);
    if (info.rpm > 0)
        set(FaxTag::Rpm, QString::number(info.rpm));
    if (info.ioc > 0)
        set(FaxTag::Ioc, QString::number(info.ioc));
    set(FaxTag::Contents, info.contents);
    set(FaxTag::Corners, info.corners);
    set(FaxTag::Projection, info.projection);
    set(FaxTag::OffsetHz, QString::number(info.offsetHz, 'f', 1));
    set(FaxTag::SlantPpm, QString::number(info.slantPpm, 'f', 1));
    if (info.incomplete)
        set(FaxTag::Incomplete, QStringLiteral("yes"));
    set(FaxTag::Ended, info.ended);
    for (auto it = info.extra.cbegin(); it != info.extra.cend(); ++it)
        if (!tags.contains(it.key()))
            set(it.key().toLatin1().constData(), it.value());
    return tags;
}

FaxPictureInfo faxPictureInfo(const TagMap &tags)
{
    FaxPictureInfo out;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        const QString &key = it.key();
        const QString &v = it.value();
        if (key == QLatin1String(FaxTag::StartTime))
            out.startUtc = QDateTime::fromString(v, Qt::ISODate).toUTC();
        else if (key == QLatin1String(FaxTag::Station))
            out.station = v;
        else if (key == QLatin1String(FaxTag::Frequency))
            out.frequency = v;
        else if (key == QLatin1String(FaxTag::Rpm))
            out.rpm = v.toInt();
        else if (key == QLatin1String(FaxTag::Ioc))
            out.ioc = v.toInt();
        else if (key == QLatin1String(FaxTag::Contents))
            out.contents = v;
        else if (key == QLatin1String(FaxTag::Corners))
            out.corners = v;
        else if (key == QLatin1String(FaxTag::Projection))
            out.projection = v;
        else if (key == QLatin1String(FaxTag::OffsetHz))
            out.offsetHz = v.toDouble();
        else if (key == QLatin1String(FaxTag::SlantPpm))
            out.slantPpm = v.toDouble();
        else if (key == QLatin1String(FaxTag::Incomplete))
            out.incomplete = !v.isEmpty() && v != QLatin1String("no");
        else if (key == QLatin1String(FaxTag::Ended))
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

// A new picture of these bytes in `dir`, under its name or the first free one after it.
bool saveNewBytes(const QString &dir, const QByteArray &png, const FaxPictureInfo &info, QString *path, QString *error)
{
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("cannot make the folder %1").arg(dir);
        return false;
    }
    const QDateTime start = info.startUtc.isValid() ? info.startUtc : QDateTime::currentDateTimeUtc();
    for (int n = 1; n <= 1000; ++n) {
        const QString candidate = QDir(dir).filePath(pictureFileName(start, info.station, info.contents, n));
        if (pathTaken(candidate))
            continue;
        int code = 0;
        if (writeWholeFile(candidate, png, OutputFile::Place::New, error, &code)) {
            *path = candidate;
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

bool saveNewFaxPicture(const QString &dir, const QImage &picture, const FaxPictureInfo &info, QString *path, QString *error)
{
    QByteArray png;
    return encodePicture(picture, info, &png, error) && saveNewBytes(dir, png, info, path, error);
}

bool writeFaxPicture(const QString &path, const QImage &picture, const FaxPictureInfo &info, QString *error)
{
    QByteArray png;
    return encodePicture(picture, info, &png, error) && writeWholeFile(path, png, OutputFile::Place::Replace, error);
}

bool saveReceivedPicture(const ReceivedPictureSave &where, const QImage &picture, const FaxPictureInfo &info, PictureSaved *saved,
                         QString *error)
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
        ok = where.earlier.isEmpty() ? saveNewBytes(where.dir, png, info, &saved->path, &why)
                                     : writeWholeFile(where.earlier, png, OutputFile::Place::Replace, &why);
        if (ok && !where.earlier.isEmpty())
            saved->path = where.earlier;
    }
    if (ok)
        return true;
    // The folder cannot take it (a file in its place, no permission, no room): the picture goes
    // whole into another, named in the notice, never nowhere.
    for (const QString &fallback : where.fallbacks) {
        if (fallback.isEmpty() || QFileInfo(fallback).absoluteFilePath() == QFileInfo(where.dir).absoluteFilePath())
            continue;
        QString other;
        if (saveNewBytes(fallback, png, info, &saved->path, &other)) {
            // The new file holds all the earlier one did, and more.
            if (!where.earlier.isEmpty())
                QFile::remove(where.earlier);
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
