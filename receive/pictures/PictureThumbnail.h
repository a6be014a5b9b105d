// The small picture the catalogue keeps of each received picture, for lists that show many:
// made once, from the picture in hand when it is saved, or read from the file when it is not.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace orvane {

// The longer side of a thumbnail, pixels.
inline constexpr int kThumbnailPixels = 160;

// The picture shrunk to fit kThumbnailPixels (every pixel of it averaged in, so that a chart's
// thin lines stay as grey), grey.
QImage thumbnailOf(const QImage &picture);
// The same as PNG bytes, as the catalogue stores them; empty for a null picture.
QByteArray thumbnailPng(const QImage &picture);
// The thumbnail of the picture file at `path` (null when it cannot be read).
QImage thumbnailOfFile(const QString &path);

} // namespace orvane
