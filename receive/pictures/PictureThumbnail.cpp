#include "PictureThumbnail.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <vector>

namespace orvane {
namespace {

// Averages k x k blocks of a grey picture (the last partial blocks too): one pass, no float.
QImage boxShrink(const QImage &grey, int k)
{
    const int w = (grey.width() + k - 1) / k, h = (grey.height() + k - 1) / k;
    QImage out(w, h, QImage::Format_Grayscale8);
    if (out.isNull())
        return out;
    std::vector<quint32> sums(static_cast<size_t>(w)), counts(static_cast<size_t>(w));
    for (int by = 0; by < h; ++by) {
        std::fill(sums.begin(), sums.end(), 0u);
        std::fill(counts.begin(), counts.end(), 0u);
        const int y1 = std::min(grey.height(), (by + 1) * k);
        for (int y = by * k; y < y1; ++y) {
            const uchar *row = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x) {
                sums[size_t(x / k)] += row[x];
                ++counts[size_t(x / k)];
            }
        }
        uchar *o = out.scanLine(by);
        for (int x = 0; x < w; ++x)
            o[x] = uchar((sums[size_t(x)] + counts[size_t(x)] / 2) / std::max(1u, counts[size_t(x)]));
    }
    return out;
}

} // namespace

QImage thumbnailOf(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const QImage grey =
        picture.format() == QImage::Format_Grayscale8 ? picture : picture.convertToFormat(QImage::Format_Grayscale8);
    const int longer = std::max(grey.width(), grey.height());
    if (longer <= kThumbnailPixels)
        return grey;
    // Whole blocks first, the last step smoothly: the same look as a smooth scale at a tenth of its cost.
    const int k = longer / kThumbnailPixels;
    const QImage shrunk = k >= 2 ? boxShrink(grey, k) : grey;
    return shrunk.scaled(QSize(kThumbnailPixels, kThumbnailPixels), Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Grayscale8);
}

QByteArray thumbnailPng(const QImage &picture)
{
    const QImage thumb = thumbnailOf(picture);
    if (thumb.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(thumb))
        return {};
    return png;
}

QImage thumbnailOfFile(const QString &path)
{
    QImageReader reader(path);
    return thumbnailOf(reader.read());
}

} // namespace orvane
