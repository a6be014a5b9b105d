/*
 * Gives a grey picture its PNG file name, writes it with its metadata as text tags, and reads
 * those tags back. Writing and reading meet in the FaxTag keys: a key the reader doesn't know
 * lands in the extra map, which the writer puts out again, so foreign tags survive a round trip.
 * The functions share no state. An empty picture becomes a null QImage, which the writer refuses
 * with an error.
 */
#include "FaxImage.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>

namespace orvane {

namespace {

// Leaves letters, digits, dots and single hyphens: "N. Sea / 24h" becomes "N.-Sea---24h", then
// "N.-Sea-24h". An underscore turns into a hyphen too, which keeps '_' free as the separator
// between the parts of the name.
QString fileNamePart(const QString &text)
{
    QString out;
    for (const QChar c : text.simplified()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.'))
            out += c;
        else if (c == QLatin1Char(' '))
            out += QLatin1Char('-');
        else
            out += QLatin1Char('-');
    }
    // One pass only halves a run, "----" to "--", so it repeats until no pair is left.
    while (out.contains(QLatin1String("--")))
        out.replace(QLatin1String("--"), QLatin1String("-"));
    // Text made of punctuation alone ends up empty here, and the caller then leaves the part out.
    while (out.startsWith(QLatin1Char('-')) || out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('-')) || out.endsWith(QLatin1Char('.')))
        out.chop(1);
    // With a 14-character time stamp, two parts of 60, their underscores and ".png", a name has at
    // most 140 characters before a counter is added.
    return out.left(60);
}

} // namespace

QImage faxPictureImage(const FaxPicture &picture)
{
    if (picture.width <= 0 || picture.height <= 0)
        return {};
    // QImage pads its scan lines to multiples of four bytes, while the picture's rows are packed:
    // 1810 pixels take 1812 bytes here. Hence the copy row by row.
    QImage img(picture.width, picture.height, QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.row(y), picture.width, img.scanLine(y));
    return img;
}

QString faxPictureFileName(const FaxPictureInfo &info)
{
    // The stamp has minute resolution, so two pictures of one minute can get the same name;
    // uniqueFaxPicturePath tells them apart.
    const QDateTime t = info.startUtc.isValid() ? info.startUtc.toUTC() : QDateTime::currentDateTimeUtc();
    QString name = t.toString(QStringLiteral("yyyyMMdd'T'HHmm'Z'"));
    const QString station = fileNamePart(info.station);
    const QString contents = fileNamePart(info.contents);
    if (!station.isEmpty())
        name += QLatin1Char('_') + station;
    if (!contents.isEmpty())
        name += QLatin1Char('_') + contents;
    return name + QLatin1String(".png");
}

QString uniqueFaxPicturePath(const QString &dir, const FaxPictureInfo &info)
{
    const QString name = faxPictureFileName(info);
    const QString base = name.left(name.size() - 4);
    QString path = QDir(dir).filePath(name);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(dir).filePath(base + QStringLiteral("_%1.png").arg(n));
    return path;
}

bool writeFaxPicture(const QString &path, const QImage &picture, const FaxPictureInfo &info, QString *error)
{
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("no picture to write");
        return false;
    }
    // QImage shares its data until written to, so setting tags on this copy leaves the caller's
    // picture untouched.
    QImage img = picture;
    if (info.startUtc.isValid())
        img.setText(QString::fromLatin1(FaxTag::StartTime),
                    info.startUtc.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")));
    // An empty value gets no tag at all, and reading then leaves the field at its default, which
    // is empty again.
    const auto set = [&img](const char *key, const QString &value) {
        if (!value.isEmpty())
            img.setText(QString::fromLatin1(key), value);
    };
    set(FaxTag::Station, info.station);
    set(FaxTag::Frequency, info.frequency);
    // Zero stands for unknown: it is not written and comes back as 0. The offset and slant are
    // written even when 0, with one decimal, so 12.34 comes back as 12.3.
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
    // These come last, so an extra key equal to one of the fixed keys replaces that tag's value.
    // The temporary Latin-1 bytes live until the call returns, which is as long as set needs the
    // pointer.
    for (auto it = info.extra.cbegin(); it != info.extra.cend(); ++it)
        set(it.key().toLatin1().constData(), it.value());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    // The format is named because the writer gets a device and not a path whose suffix could tell
    // it.
    QImageWriter writer(&file, "png");
    if (!writer.write(img)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, writer.errorString());
        // Drops the temporary file; a picture already at this path stays as it was.
        file.cancelWriting();
        return false;
    }
    // Buffered data is flushed and the file renamed only here, so a full disk may first show up
    // now.
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool readFaxPictureInfo(const QString &path, FaxPictureInfo *info, QString *error)
{
    QImageReader reader(path, "png");
    if (!reader.canRead()) {
        if (error)
            *error = QStringLiteral("%1 is no readable PNG picture").arg(path);
        return false;
    }
    FaxPictureInfo out;
    const QStringList keys = reader.textKeys();
    for (const QString &key : keys) {
        const QString v = reader.text(key);
        // A time that can't be parsed gives an invalid QDateTime, the same as a missing tag.
        // Likewise a malformed number reads as 0.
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
            out.incomplete = v == QLatin1String("yes");
        else
            out.extra.insert(key, v);
    }
    // Set only on success and as a whole, so no values from an earlier picture linger. A null info
    // just tests whether the file is readable.
    if (info)
        *info = out;
    return true;
}

} // namespace orvane
