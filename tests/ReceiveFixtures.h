// What the receive window tests share: a chart sent as a sound file, and the picture received
// compared with the one sent.
#pragma once

#include "FaxEncoder.h"
#include "FaxMeasure.h"
#include "FaxTestCharts.h"

#include <QImage>
#include <QString>
#include <QtTest>

#include <sndfile.h>

namespace rxtest {

// A clean signal decodes to the picture sent within this (the decoder's clean-channel measure).
inline constexpr double kCleanPsnrDb = 25;

// The signal of `chart`, start tone to black tail, at `rate` and `rpm`.
inline std::vector<float> chartSignal(const QImage &chart, double rate, int rpm)
{
    orvane::FaxEncoderSettings s;
    s.sampleRate = rate;
    s.rpm = rpm;
    s.ioc = 576;
    s.startSeconds = 4;
    s.phasingLines = 20;
    s.blackSeconds = 2;
    const QImage g = chart.convertToFormat(QImage::Format_Grayscale8);
    return orvane::FaxEncoder::encode(s, g.constBits(), g.width(), g.height(), int(g.bytesPerLine()));
}

// 16-bit mono WAV; false when it cannot be written.
inline bool writeWav(const QString &path, const std::vector<float> &signal, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f)
        return false;
    const sf_count_t n = sf_writef_float(f, signal.data(), sf_count_t(signal.size()));
    sf_close(f);
    return n == sf_count_t(signal.size());
}

// The chart sent in these tests: the North Atlantic line-art chart, shortened so a test stays
// short (`lines` lines).
inline QImage sentChart(int lines)
{
    return faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, lines);
}

} // namespace rxtest
