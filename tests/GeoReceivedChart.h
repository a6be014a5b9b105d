// A test chart sent as radiofax through the simulated HF channel and decoded, for the tests and
// the benchmark of received charts on the map.
#pragma once

#include "FaxChannel.h"
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "FaxMeasure.h"

#include <QImage>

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

} // namespace geofixture
