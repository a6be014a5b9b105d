// The text chunks of a PNG file (tEXt, zTXt, iTXt): the one reader and writer of a received
// picture's tags. Writing leaves every other chunk as it is, in its order.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace orvane {

using TagMap = QMap<QString, QString>;

// Every text chunk of the PNG file at `path`, keyed by keyword. False with `error` set when the
// file cannot be read or is not a PNG; damaged text chunks are skipped, and a file cut off after
// its text chunks still gives them. The picture data is skipped, not read.
bool readPngText(const QString &path, TagMap *out, QString *error = nullptr);

// The same, with the picture's size from its header (0 x 0 when the header is damaged).
bool readPngHead(const QString &path, TagMap *out, int *width, int *height, QString *error = nullptr);
// The text chunks and size of a PNG held in memory; false when it is no PNG.
bool pngHeadOf(const QByteArray &png, TagMap *out, int *width, int *height);

// The PNG `png` with the given keys set (an empty value removes the key); new chunks go before
// the picture data, so that a reader finds them without reading the picture. False with `error`
// for a damaged PNG or a key that is not 1 to 79 Latin-1 characters.
bool setPngText(QByteArray *png, const TagMap &changes, QString *error = nullptr);

// setPngText on the file at `path`, replaced in one step: the old or the whole new file, never
// half of one; never written through a link.
bool writePngText(const QString &path, const TagMap &changes, QString *error = nullptr);

} // namespace orvane
