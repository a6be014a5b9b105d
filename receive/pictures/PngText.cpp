#include "PngText.h"

#include "OutputFile.h"
#include "PictureCatalogue.h"

#include <QFile>
#include <QFileInfo>
#include <QList>

#include <zlib.h>

namespace orvane {
namespace {

const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
constexpr qint64 kMaxText = 1 << 20;         // a tag longer than this is no tag of ours
constexpr qint64 kMaxFile = qint64(1) << 31; // a picture we rewrite is read whole

quint32 be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | u[3];
}

void putBe32(QByteArray &out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

struct Chunk {
    QByteArray type;
    QByteArray data;
};

bool isText(const QByteArray &type)
{
    return type == "tEXt" || type == "zTXt" || type == "iTXt";
}

bool splitChunks(const QByteArray &file, QList<Chunk> *chunks, QString *error)
{
    if (!file.startsWith(kSignature)) {
        if (error)
            *error = QStringLiteral("not a PNG picture");
        return false;
    }
    qint64 at = kSignature.size();
    while (at + 12 <= file.size()) {
        const quint32 length = be32(file.constData() + at);
        if (length > 0x7fffffffu || at + 12 + qint64(length) > file.size())
            break; // cut off: keep what came before
        chunks->append({file.mid(at + 4, 4), file.mid(at + 8, length)});
        at += 12 + length;
        if (chunks->last().type == "IEND")
            return true;
    }
    if (error)
        *error = QStringLiteral("the PNG picture is cut off");
    return false;
}

bool inflateText(const QByteArray &in, QByteArray *out)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    char buf[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        out->append(buf, int(sizeof buf - z.avail_out));
        if (out->size() > kMaxText || (rc == Z_BUF_ERROR && z.avail_in == 0))
            break;
    }
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

// Keyword and text of one text chunk; false for a damaged one.
bool parseText(const Chunk &c, QString *key, QString *text)
{
    const int nul = c.data.indexOf('\0');
    if (nul <= 0 || nul > 79)
        return false;
    *key = QString::fromLatin1(c.data.left(nul));
    if (c.type == "tEXt") {
        *text = QString::fromLatin1(c.data.mid(nul + 1));
        return true;
    }
    if (c.type == "zTXt") {
        QByteArray raw;
        if (c.data.size() < nul + 2 || c.data[nul + 1] != 0 || !inflateText(c.data.mid(nul + 2), &raw))
            return false;
        *text = QString::fromLatin1(raw);
        return true;
    }
    // iTXt: compression flag, method, language tag\0, translated keyword\0, text (UTF-8).
    if (c.data.size() < nul + 3)
        return false;
    const bool compressed = c.data[nul + 1] != 0;
    const int lang = c.data.indexOf('\0', nul + 3);
    const int translated = lang < 0 ? -1 : c.data.indexOf('\0', lang + 1);
    if (translated < 0)
        return false;
    QByteArray raw = c.data.mid(translated + 1);
    if (compressed) {
        QByteArray plain;
        if (!inflateText(raw, &plain))
            return false;
        raw = plain;
    }
    *text = QString::fromUtf8(raw);
    return true;
}

// Width and height from an IHDR chunk's data; left as they are when it is damaged.
void headerSize(const QByteArray &ihdr, int *width, int *height)
{
    if (ihdr.size() != 13)
        return;
    const quint32 w = be32(ihdr.constData()), h = be32(ihdr.constData() + 4);
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
        return;
    *width = int(w);
    *height = int(h);
}

QByteArray textChunk(const QString &key, const QString &value, QByteArray *type)
{
    QByteArray data = key.toLatin1();
    data.append('\0');
    const QByteArray latin = value.toLatin1();
    if (QString::fromLatin1(latin) == value) {
        *type = "tEXt";
        data.append(latin);
    } else {
        *type = "iTXt";
        data.append('\0').append('\0').append('\0').append('\0');
        data.append(value.toUtf8());
    }
    return data;
}

} // namespace

bool readPngText(const QString &path, TagMap *out, QString *error)
{
    int width = 0, height = 0;
    return readPngHead(path, out, &width, &height, error);
}

bool readPngHead(const QString &path, TagMap *out, int *width, int *height, QString *error)
{
    *width = *height = 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    if (file.read(kSignature.size()) != kSignature) {
        if (error)
            *error = QStringLiteral("%1 is not a PNG picture").arg(path);
        return false;
    }
    // Chunk by chunk: only the header and the text chunks are read, the picture data is skipped.
    for (;;) {
        const QByteArray head = file.read(8);
        if (head.size() < 8)
            break;
        const quint32 length = be32(head.constData());
        const QByteArray type = head.mid(4);
        if (length > 0x7fffffffu || type == "IEND")
            break;
        if ((isText(type) && length <= kMaxText) || (type == "IHDR" && length == 13)) {
            Chunk c{type, file.read(length)};
            if (c.data.size() != qint64(length))
                break;
            QString key, text;
            if (type == "IHDR")
                headerSize(c.data, width, height);
            else if (parseText(c, &key, &text))
                out->insert(key, text);
            if (!file.seek(file.pos() + 4))
                break;
        } else if (!file.seek(file.pos() + qint64(length) + 4) || file.pos() > file.size()) {
            break;
        }
    }
    return true;
}

bool pngHeadOf(const QByteArray &png, TagMap *out, int *width, int *height)
{
    *width = *height = 0;
    QList<Chunk> chunks;
    if (!png.startsWith(kSignature))
        return false;
    splitChunks(png, &chunks, nullptr); // a cut-off file still gives what came before
    for (const Chunk &c : chunks) {
        QString key, text;
        if (c.type == "IHDR")
            headerSize(c.data, width, height);
        else if (isText(c.type) && parseText(c, &key, &text))
            out->insert(key, text);
    }
    return true;
}

bool setPngText(QByteArray *png, const TagMap &changes, QString *error)
{
    QList<Chunk> chunks;
    if (!splitChunks(*png, &chunks, error))
        return false; // a damaged picture is left as it is
    for (auto it = changes.begin(); it != changes.end(); ++it)
        if (it.key().isEmpty() || it.key().size() > 79 || it.key().toLatin1() != it.key().toUtf8()) {
            if (error)
                *error = QStringLiteral("bad tag name: %1").arg(it.key());
            return false;
        }
    QByteArray outBytes = kSignature;
    auto append = [&outBytes](const QByteArray &type, const QByteArray &data) {
        putBe32(outBytes, quint32(data.size()));
        const QByteArray body = type + data;
        outBytes.append(body);
        putBe32(outBytes, quint32(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(body.constData()),
                                        uInt(body.size()))));
    };
    bool written = false;
    for (const Chunk &c : chunks) {
        QString key, text;
        if (isText(c.type) && parseText(c, &key, &text) && changes.contains(key))
            continue; // replaced below
        if (!written && (c.type == "IDAT" || c.type == "IEND")) {
            written = true;
            for (auto it = changes.begin(); it != changes.end(); ++it) {
                if (it.value().isEmpty())
                    continue;
                QByteArray type;
                const QByteArray data = textChunk(it.key(), it.value(), &type);
                append(type, data);
            }
        }
        append(c.type, c.data);
    }
    *png = outBytes;
    return true;
}

bool writePngText(const QString &path, const TagMap &changes, QString *error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, in.errorString());
        return false;
    }
    if (in.size() > kMaxFile) {
        if (error)
            *error = QStringLiteral("%1 is too large to be one of our pictures").arg(path);
        return false;
    }
    QByteArray bytes = in.readAll();
    in.close();
    if (!setPngText(&bytes, changes, error))
        return false;
    const qint64 stamp = PictureCatalogue::folderStamp(QFileInfo(path).absolutePath());
    if (!writeWholeFile(path, bytes, OutputFile::Place::Replace, error))
        return false;
    // The folder's catalogue, where it has one, takes the new tags at once; the picture is the same.
    TagMap tags;
    int width = 0, height = 0;
    pngHeadOf(bytes, &tags, &width, &height);
    catalogueNoteWritten(path, tags, width, height, QByteArray(), true, stamp, false);
    return true;
}

} // namespace orvane
