// Decoding a whole signal in fax tests and benchmarks, and measuring the pictures against
// their sources: PSNR, horizontal phase, residual slant.
#pragma once

#include "FaxDecoder.h"
#include "FaxPicture.h"

#include <QImage>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <vector>

namespace faxtest {

struct Received {
    orvane::FaxPicture picture;
    int startIoc = 0; // 0: no start tone heard
    bool phasingLocked = false;
    double phasePixels = 0;
    double offsetHz = 0;
    double slantPpm = 0;
    orvane::FaxEndReason end = orvane::FaxEndReason::EndOfInput;
    std::int64_t stopSample = -1; // StopTone event
};

// Feeds the signal in blocks of `block` samples and collects every picture.
inline std::vector<Received> decodeSignal(const std::vector<float> &signal, const orvane::FaxDecoderSettings &s,
                                          std::size_t block = 4096)
{
    using orvane::FaxEvent;
    orvane::FaxDecoder decoder(s);
    std::vector<Received> out;
    Received cur;
    bool open = false;
    auto ensure = [&]() {
        if (!open) {
            cur = Received{};
            cur.picture.clear(decoder.width());
            open = true;
        }
    };
    decoder.setEventHandler([&](const FaxEvent &e) {
        switch (e.kind) {
        case FaxEvent::Kind::StartTone:
            ensure();
            cur.startIoc = e.ioc;
            cur.picture.clear(orvane::FaxDecoder::widthForIoc(e.ioc));
            break;
        case FaxEvent::Kind::PhasingLocked:
            ensure();
            cur.phasingLocked = true;
            cur.phasePixels = e.phasePixels;
            break;
        case FaxEvent::Kind::Line:
            ensure();
            if (cur.picture.width != static_cast<int>(e.pixels.size()))
                cur.picture.clear(static_cast<int>(e.pixels.size()));
            cur.picture.appendLine(e.pixels);
            break;
        case FaxEvent::Kind::StopTone:
            ensure();
            cur.stopSample = e.sampleIndex;
            break;
        case FaxEvent::Kind::SignalLost:
            break;
        case FaxEvent::Kind::PictureDone:
            ensure();
            cur.end = e.endReason;
            cur.offsetHz = e.offsetHz;
            cur.slantPpm = e.slantPpm;
            out.push_back(cur);
            open = false;
            break;
        }
    });
    for (std::size_t i = 0; i < signal.size(); i += block)
        decoder.process(signal.data() + i, std::min(block, signal.size() - i));
    decoder.finish();
    return out;
}

inline double psnr(const QImage &source, const orvane::FaxPicture &got)
{
    const QImage src = source.convertToFormat(QImage::Format_Grayscale8);
    const int h = std::min(src.height(), got.height);
    if (h <= 0 || src.width() != got.width)
        return 0;
    double se = 0;
    for (int y = 0; y < h; ++y) {
        const uchar *a = src.constScanLine(y);
        const std::uint8_t *b = got.row(y);
        for (int x = 0; x < got.width; ++x) {
            const double d = double(a[x]) - b[x];
            se += d * d;
        }
    }
    const double mse = se / (double(h) * got.width);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// How far the received rows [from, to) sit to the right of the source's, in pixels (circular,
// -width/2..width/2, to a tenth of a pixel), from the summed cross-correlation of the rows.
inline double rowShift(const QImage &source, const orvane::FaxPicture &got, int from, int to)
{
    const QImage src = source.convertToFormat(QImage::Format_Grayscale8);
    const int w = got.width;
    to = std::min({to, got.height, src.height()});
    if (w != src.width() || to <= from)
        return std::nan("");
    const int nc = w / 2 + 1;
    std::vector<float> a(static_cast<std::size_t>(w)), b(static_cast<std::size_t>(w)), c(static_cast<std::size_t>(w));
    std::vector<std::complex<float>> fa(static_cast<std::size_t>(nc)), fb(static_cast<std::size_t>(nc)),
        acc(static_cast<std::size_t>(nc), 0.0f);
    fftwf_plan pa = fftwf_plan_dft_r2c_1d(w, a.data(), reinterpret_cast<fftwf_complex *>(fa.data()), FFTW_ESTIMATE);
    fftwf_plan pb = fftwf_plan_dft_r2c_1d(w, b.data(), reinterpret_cast<fftwf_complex *>(fb.data()), FFTW_ESTIMATE);
    fftwf_plan pc = fftwf_plan_dft_c2r_1d(w, reinterpret_cast<fftwf_complex *>(acc.data()), c.data(), FFTW_ESTIMATE);
    for (int y = from; y < to; ++y) {
        double ma = 0, mb = 0;
        for (int x = 0; x < w; ++x) {
            ma += src.constScanLine(y)[x];
            mb += got.row(y)[x];
        }
        for (int x = 0; x < w; ++x) {
            a[static_cast<std::size_t>(x)] = static_cast<float>(src.constScanLine(y)[x] - ma / w);
            b[static_cast<std::size_t>(x)] = static_cast<float>(got.row(y)[x] - mb / w);
        }
        fftwf_execute(pa);
        fftwf_execute(pb);
        for (int k = 0; k < nc; ++k)
            acc[static_cast<std::size_t>(k)] +=
                std::conj(fa[static_cast<std::size_t>(k)]) * fb[static_cast<std::size_t>(k)];
    }
    fftwf_execute(pc);
    fftwf_destroy_plan(pa);
    fftwf_destroy_plan(pb);
    fftwf_destroy_plan(pc);
    int best = 0;
    for (int i = 1; i < w; ++i)
        if (c[static_cast<std::size_t>(i)] > c[static_cast<std::size_t>(best)])
            best = i;
    const double y0 = c[static_cast<std::size_t>((best + w - 1) % w)], y1 = c[static_cast<std::size_t>(best)],
                 y2 = c[static_cast<std::size_t>((best + 1) % w)];
    double lag = best;
    const double den = y0 - 2 * y1 + y2;
    if (den < 0)
        lag += 0.5 * (y0 - y2) / den;
    if (lag > w / 2.0)
        lag -= w;
    return lag;
}

struct Quality {
    double psnrDb = 0;
    double phasePx = 0; // shift of the first rows
    double slantPx = 0; // shift of the last rows minus the first
};

inline Quality measure(const QImage &source, const orvane::FaxPicture &got)
{
    Quality q;
    q.psnrDb = psnr(source, got);
    const int h = std::min(source.height(), got.height);
    const int band = std::min(60, h / 4);
    q.phasePx = rowShift(source, got, 0, band);
    q.slantPx = rowShift(source, got, h - band, h) - q.phasePx;
    return q;
}

inline orvane::FaxPicture pictureOf(const QImage &image)
{
    const QImage g = image.convertToFormat(QImage::Format_Grayscale8);
    orvane::FaxPicture p;
    p.clear(g.width());
    for (int y = 0; y < g.height(); ++y)
        p.appendLine(std::vector<std::uint8_t>(g.constScanLine(y), g.constScanLine(y) + g.width()));
    return p;
}

} // namespace faxtest
