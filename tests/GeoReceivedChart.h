// A test chart sent as radiofax through the simulated HF channel and decoded, for the tests and
// the benchmark of received charts on the map.
#pragma once

#include "ChartGeoref.h"
#include "FaxChannel.h"
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "FaxMeasure.h"

#include <QImage>

#include <cmath>
#include <cstring>
#include <vector>

namespace geofixture {

// The chart sent as radiofax (120 RPM, IOC 576, 11,025 Hz), passed through `channel` and
// decoded: the first picture received, or a null image.
inline QImage throughTheAir(const QImage &chart, const faxtest::Channel &channel)
{
    const QImage grey = chart.convertToFormat(QImage::Format_Grayscale8);
    orvane::FaxEncoderSettings es;
    const std::vector<float> signal =
        orvane::FaxEncoder::encode(es, grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()));
    orvane::FaxDecoderSettings ds;
    ds.sampleRate = es.sampleRate;
    const auto got = faxtest::decodeSignal(faxtest::applyChannel(signal, es.sampleRate, channel), ds);
    if (got.empty() || got.front().picture.height == 0)
        return QImage();
    return orvane::faxPictureImage(got.front().picture);
}

// Where the received picture's pixels lie, from where the sent one's did. The decoder gives a
// line back at its own width, starts it where it found the phasing, may leave a little slant and
// may begin a line early or late: patches of the sent picture (at the received width) are found
// in the received one within a few pixels of their place after the shift of the middle rows,
// and a map x' = a x + b y + c, y' = y + f fitted to them by least squares.
inline orvane::geo::ChartGeoref receivedTruth(const QImage &sent, const QImage &got,
                                              const orvane::geo::ChartGeoref &sentTruth)
{
    const QImage src = sent.convertToFormat(QImage::Format_Grayscale8)
                           .scaled(got.width(), sent.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage rec = got.convertToFormat(QImage::Format_Grayscale8);
    const double across = double(got.width()) / sent.width();
    const int h = std::min(src.height(), rec.height()), w = rec.width();
    const double middle = faxtest::rowShift(src, faxtest::pictureOf(rec), h / 3, 2 * h / 3);
    // Sums for x' - x = b y + c' (x scale taken as the width ratio) and y' - y = f.
    double sy = 0, syy = 0, sd = 0, syd = 0, sf = 0;
    int n = 0;
    constexpr int PW = 96, PH = 48, Reach = 6;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 6; ++i) {
            const int px = 60 + i * (w - 120 - PW) / 5, py = 30 + j * (h - 60 - PH) / 4;
            auto ssd = [&](int dx, int dy) {
                double e = 0;
                for (int y = 0; y < PH; y += 2)
                    for (int x = 0; x < PW; x += 2) {
                        const int rx = px + x + dx, ry = py + y + dy;
                        if (rx < 0 || ry < 0 || rx >= w || ry >= rec.height())
                            return 1e300;
                        const int d = int(rec.constScanLine(ry)[rx]) - int(src.constScanLine(py + y)[px + x]);
                        e += d * d;
                    }
                return e;
            };
            const int cx = int(std::lround(middle));
            double best = 1e300;
            int bx = 0, by = 0;
            for (int dy = -Reach; dy <= Reach; ++dy)
                for (int dx = cx - Reach; dx <= cx + Reach; ++dx) {
                    const double e = ssd(dx, dy);
                    if (e < best)
                        best = e, bx = dx, by = dy;
                }
            if (best >= 1e300)
                continue;
            // A patch of blank paper tells nothing.
            double var = 0, mean = 0;
            for (int y = 0; y < PH; ++y)
                for (int x = 0; x < PW; ++x)
                    mean += src.constScanLine(py + y)[px + x];
            mean /= PW * PH;
            for (int y = 0; y < PH; ++y)
                for (int x = 0; x < PW; ++x)
                    var += std::pow(src.constScanLine(py + y)[px + x] - mean, 2);
            if (var / (PW * PH) < 200)
                continue;
            // Parabolic refinement across.
            const double e0 = ssd(bx - 1, by), e1 = best, e2 = ssd(bx + 1, by);
            const double den = e0 - 2 * e1 + e2;
            const double dx = bx + (den > 0 ? 0.5 * (e0 - e2) / den : 0.0);
            const double yc = py + PH / 2.0;
            sy += yc, syy += yc * yc, sd += dx, syd += yc * dx, sf += by;
            ++n;
        }
    double b = 0, c = middle, f = 0;
    if (n >= 4) {
        const double det = n * syy - sy * sy;
        if (det > 0) {
            b = (n * syd - sy * sd) / det;
            c = (sd - b * sy) / n;
        }
        f = std::round(sf / n);
    }
    // Received (x', y') of sent (x, y): x' = x + b y + c (sent x at the received width),
    // y' = y + f.
    orvane::geo::GeorefParams t = sentTruth.params();
    const double shear = across * t.shear + b;
    t.scaleX *= across;
    t.offsetX = across * t.offsetX + c - shear * f; // in the received rows y' = y + f
    t.shear = shear;
    t.offsetY += f;
    return orvane::geo::ChartGeoref::fromParams(got.width(), got.height(), t);
}

} // namespace geofixture
