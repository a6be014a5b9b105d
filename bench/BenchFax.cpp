// Radiofax receiving: the quality table and the speed.
// Quality: a surface analysis with detail in every row (coastlines, grid, isobars, fronts,
// text) and the grey wedge, encoded at 120 RPM / IOC 576 at 11,025 Hz, passed through each
// channel and decoded; PSNR against the source, the horizontal phase error, the residual slant
// (drift of the last rows against the first, and of rows 190..250 against the first: the
// slant over 250 lines), the mistuning's error against the tones as recorded, the clock error
// in use. Targets: clean >= 36 dB; SNR 10 dB >= 19 dB; SNR 5 dB >= 17.5 dB; moderate fading at
// SNR 15 dB >= 17 dB with slant <= 1 px over 250 lines and <= 3 px over 1,200; mistuning within
// 3 Hz at SNR 10 dB. A row with a target says whether it is met, and if not, how far and why.
// Speed: a 20-minute recording at 11,025 Hz and at 48 kHz decoded in 4,096-sample blocks on one
// core, >= 1,500x and >= 1,000x, beside a plain floor on the same blocks.
// The standard channel: see standardTable.
// Run: build/bench/bench_fax [--quick] [--rate HZ] [--only NAME] [--save DIR] [--quality|--speed]
//      [--realisations N] [--runs]  (--runs: each realisation of the standard rows on its own line)
#include "FaxChannel.h"
#include "FaxDsp.h"
#include "FaxEncoder.h"
#include "FaxMeasure.h"
#include "FaxTestCharts.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

using namespace orvane;
using namespace faxtest;

namespace {

struct Target {
    double minPsnr = 0;        // dB; 0 = none
    double maxSlant250 = 0;    // px over 250 lines; 0 = none
    double maxSlant = 0;       // px over the whole chart (1,200 lines); 0 = none
    double maxOffsetErr = 0;   // Hz; 0 = none
    const char *why = nullptr; // when it is not met
};

struct Row {
    const char *name;
    Channel channel;
    Target target = {};
};

std::vector<float> encodeImage(const QImage &img, double rate, int rpm = 120, int ioc = 576)
{
    FaxEncoderSettings s;
    s.sampleRate = rate;
    s.rpm = rpm;
    s.ioc = ioc;
    return FaxEncoder::encode(s, img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()));
}

// "met", or what is missing and why.
std::string verdict(const Target &t, double psnrDb, double slant250, double slant, double offsetErr)
{
    std::string missing;
    char buf[96];
    if (t.minPsnr > 0 && psnrDb < t.minPsnr) {
        std::snprintf(buf, sizeof buf, " %.1f dB short of %.1f;", t.minPsnr - psnrDb, t.minPsnr);
        missing += buf;
    }
    if (t.maxSlant250 > 0 && std::abs(slant250) > t.maxSlant250) {
        std::snprintf(buf, sizeof buf, " slant %.2f px over 250 lines (<= %.0f);", slant250, t.maxSlant250);
        missing += buf;
    }
    if (t.maxSlant > 0 && std::abs(slant) > t.maxSlant) {
        std::snprintf(buf, sizeof buf, " slant %.2f px (<= %.0f);", slant, t.maxSlant);
        missing += buf;
    }
    if (t.maxOffsetErr > 0 && !(std::abs(offsetErr) <= t.maxOffsetErr)) {
        std::snprintf(buf, sizeof buf, " mistuning off by %.1f Hz (<= %.0f);", offsetErr, t.maxOffsetErr);
        missing += buf;
    }
    if (t.minPsnr <= 0 && t.maxSlant250 <= 0 && t.maxSlant <= 0 && t.maxOffsetErr <= 0)
        return "";
    if (missing.empty())
        return "target met";
    return "NOT MET:" + missing + (t.why ? std::string(" ") + t.why : std::string());
}

void qualityTable(double rate, bool quick, const char *only, const char *saveDir)
{
    // Quick: 300 rows from the middle of the full chart, at its density of detail.
    const QImage chart = quick ? drawAnalysisChart(Chart::NorthAtlantic, 1810, 1200).copy(0, 450, 1810, 300)
                               : drawAnalysisChart(Chart::NorthAtlantic, 1810, 1200);
    if (saveDir)
        chart.save(QStringLiteral("%1/source.png").arg(QString::fromLocal8Bit(saveDir)));
    const QImage wedge = drawGreyWedge(1810, 120);
    const std::vector<float> chartSignal = encodeImage(chart, rate);
    const std::vector<float> wedgeSignal = encodeImage(wedge, rate);
    const char *fadingWhy = "(for 1 ms = 3.6 px after each edge the two paths carry different levels, their sum "
                            "beats and the discriminator follows neither: without noise this row is 17.7 dB; the "
                            "filter only trusts beating pixels less. Equalisers of the two paths before the "
                            "discriminator, tried with the channel's true gains (an estimate can only do worse): "
                            "inverse filter 8.7 dB (its noise grows without bound as the paths near equal "
                            "strength), decision feedback 16.6 dB, 3-tap FIR 17.3 dB but SNR 10 down from 12.5 "
                            "to 10.5 dB)";
    const Row rows[] = {
        {"clean", Channel{}, {36}},
        {"SNR 30 dB", Channel{}.snr(30)},
        {"SNR 20 dB", Channel{}.snr(20)},
        {"SNR 10 dB", Channel{}.snr(10), {19, 0, 0, 3}},
        {"SNR 5 dB", Channel{}.snr(5), {17.5}},
        {"offset +80 Hz", Channel{}.offset(80)},
        {"offset -80 Hz", Channel{}.offset(-80)},
        {"clock +500 ppm", Channel{}.clock(500)},
        {"clock -500 ppm", Channel{}.clock(-500)},
        {"clock +1000 ppm", Channel{}.clock(1000)},
        {"clock -1000 ppm", Channel{}.clock(-1000)},
        {"moderate fading", Channel::moderate()},
        {"poor fading", Channel::poor()},
        {"moderate, SNR 15 dB", Channel::moderate().snr(15), {17, 1, 3, 0, fadingWhy}},
        {"moderate, SNR 10 dB", Channel::moderate().snr(10)},
        {"offset +50 Hz, SNR 10 dB", Channel{}.offset(50).snr(10), {0, 0, 0, 3}},
        {"+50 Hz, SNR 10 dB, +500 ppm", Channel{}.offset(50).snr(10).clock(500), {0, 0, 0, 3}},
        {"poor, 10 dB, -80 Hz, +1000 ppm", Channel::poor().snr(10).offset(-80).clock(1000)},
    };
    std::printf("Quality at %.0f Hz, 120 RPM, IOC 576 (chart %dx%d)\n", rate, chart.width(), chart.height());
    std::printf("%-31s %8s %8s %8s %8s %9s %8s %9s %4s\n", "channel", "chart dB", "wedge dB", "phase px", "slant px",
                "slant@250", "off err", "ppm", "IOC");
    FaxDecoderSettings ds;
    ds.sampleRate = rate;
    ds.autoStartSeconds = 10; // as orvane-fax decodes: a start tone lost in the channel is no end
    bool exact = false;
    for (const Row &r : rows)
        exact = exact || (only && !std::strcmp(r.name, only));
    for (const Row &r : rows) {
        if (only && (exact ? std::strcmp(r.name, only) != 0 : !std::strstr(r.name, only)))
            continue;
        const auto got = decodeSignal(applyChannel(chartSignal, rate, r.channel), ds);
        const auto gotWedge = decodeSignal(applyChannel(wedgeSignal, rate, r.channel), ds);
        if (got.empty()) {
            std::printf("%-31s no picture\n", r.name);
            continue;
        }
        const FaxPicture &pic = got.front().picture;
        const Quality q = measure(chart, pic);
        const double slant250 = pic.height >= 250 ? rowShift(chart, pic, 190, 250) - q.phasePx : std::nan("");
        if (saveDir) {
            QImage img(pic.pixels.data(), pic.width, pic.height, pic.width, QImage::Format_Grayscale8);
            img.save(QStringLiteral("%1/%2.png")
                         .arg(QString::fromLocal8Bit(saveDir), QString::fromLatin1(r.name)
                                                                   .replace(QLatin1Char(' '), QLatin1Char('_'))
                                                                   .remove(QLatin1Char(','))));
        }
        const double wq = gotWedge.empty() ? 0 : psnr(wedge, gotWedge.front().picture);
        // The tones as recorded: a fast clock lowers them by its error.
        const double offsetErr = got.front().offsetHz - (r.channel.offsetHz - 1900e-6 * r.channel.clockPpm);
        std::printf("%-31s %8.1f %8.1f %8.2f %8.2f %9.2f %8.1f %9.1f %4d%s  %s\n", r.name, q.psnrDb, wq, q.phasePx,
                    q.slantPx, slant250, offsetErr, got.front().slantPpm, got.front().startIoc,
                    got.size() > 1 ? "  (more pictures)" : "",
                    verdict(r.target, q.psnrDb, slant250, quick ? 0.0 : q.slantPx, offsetErr).c_str());
        std::fflush(stdout);
    }
}

// How many lines early the picture starts (negative: late): the row offset at which the
// picture's rows [20, 220) match the source's best.
int linesEarly(const QImage &source, const FaxPicture &got)
{
    const QImage src = source.convertToFormat(QImage::Format_Grayscale8);
    if (src.width() != got.width)
        return 999;
    int best = 999;
    double bestErr = 0;
    for (int k = -20; k <= 60; ++k) {
        double err = 0;
        int n = 0;
        for (int y = 20; y < 220 && y < src.height() && y + k < got.height; ++y) {
            if (y + k < 0)
                continue;
            const uchar *a = src.constScanLine(y);
            const std::uint8_t *b = got.row(y + k);
            for (int x = 0; x < got.width; x += 2, ++n)
                err += std::abs(int(a[x]) - int(b[x]));
        }
        if (n > 0 && (best == 999 || err / n < bestErr)) {
            bestErr = err / n;
            best = k;
        }
    }
    return best;
}

// The picture without the lines it started early (or with white lines for those it started
// late), so that slant is measured apart from the start.
FaxPicture aligned(const FaxPicture &got, int early)
{
    FaxPicture p;
    p.clear(got.width);
    for (int k = early; k < 0; ++k)
        p.appendLine(std::vector<std::uint8_t>(static_cast<std::size_t>(got.width), 255));
    for (int y = std::max(0, early); y < got.height; ++y)
        p.appendLine(std::vector<std::uint8_t>(got.row(y), got.row(y) + got.width));
    return p;
}

struct Run {
    double psnrDb = 0;
    double slant250 = 0, slant = 0;
    int early = 0;
    bool stopHeard = false;
    double offsetErr = 0;
    double ppm = 0; // the clock error in use at the end (the channel's clock is right)
    int pictures = 0;
};

// The chart through one realisation of the channel, decoded as orvane-fax decodes.
std::vector<Received> receive(const std::vector<float> &signal, double rate, const Channel &channel)
{
    FaxDecoderSettings ds;
    ds.sampleRate = rate;
    ds.autoStartSeconds = 10;
    return decodeSignal(applyChannel(signal, rate, channel), ds);
}

// Measured on the main thread: FFTW's planner is not for several threads at once.
Run measureRun(const QImage &chart, const std::vector<Received> &got, double sentOffset)
{
    Run r;
    r.pictures = static_cast<int>(got.size());
    if (got.empty())
        return r;
    // The longest picture is the chart (a fade may split off a short one).
    const Received &g = *std::max_element(got.begin(), got.end(), [](const Received &a, const Received &b) {
        return a.picture.height < b.picture.height;
    });
    r.psnrDb = psnr(chart, g.picture);
    r.early = linesEarly(chart, g.picture);
    const FaxPicture straight = aligned(g.picture, r.early == 999 ? 0 : r.early);
    const int h = std::min(chart.height(), straight.height);
    const double phase = rowShift(chart, straight, 0, 60);
    r.slant250 = rowShift(chart, straight, 190, 250) - phase;
    r.slant = rowShift(chart, straight, h - 60, h) - phase;
    r.stopHeard = g.end == FaxEndReason::StopTone;
    r.offsetErr = g.offsetHz - sentOffset;
    r.ppm = g.slantPpm;
    return r;
}

// The standard channel: ITU-R F.1487's quiet, moderate and disturbed mid-latitude conditions
// (Watterson, two equal Rayleigh paths) and no fading, at SNR 15, 10 and 5 dB in 3 kHz,
// mistuned +30 Hz, on the body of a real received chart, several realisations each. The peer
// figures are those measured for another decoder on the same conditions and SNRs (the mean
// of three realisations); we did not run it: the targets are those figures + 1.5 dB. Targets
// in every realisation: slant <= 1 px over 250 lines and <= 3 px over the chart, the picture
// starting at most 2 lines early, the stop heard at SNR 10 dB and above; mistuning within
// 1 Hz without fading, 3 Hz in moderate fading. Each column but the mean is the worst
// realisation's.
void standardTable(double rate, bool quick, const char *only, int realisations, const char *saveDir, bool eachRun)
{
    QImage chart = realChartBody(QStringLiteral("dwd-20230827T0717-single.png"));
    const char *what = "the body of a real chart (dwd-20230827T0717-single.png)";
    if (chart.isNull()) {
        std::printf("\nThe real charts (shared/realcharts beside the checkout) are not there: a drawn chart "
                    "stands in for them, and the peer figures do not apply to it.\n");
        chart = drawAnalysisChart(Chart::NorthAtlantic, 1810, 1200);
        what = "a drawn surface analysis";
    }
    if (quick)
        chart = chart.copy(0, 0, chart.width(), std::min(chart.height(), 400));
    const double sentOffset = 30;
    const std::vector<float> signal = encodeImage(chart, rate);
    struct StdRow {
        const char *name;
        bool fading;
        Condition condition;
        double snrDb;
        double peerDb;       // the other decoder's figure, 0 = none
        double maxOffsetErr; // 0 = none
    };
    const StdRow rows[] = {
        {"no fading, SNR 15 dB", false, Condition::Quiet, 15, 0, 1},
        {"no fading, SNR 10 dB", false, Condition::Quiet, 10, 18.9, 1},
        {"no fading, SNR 5 dB", false, Condition::Quiet, 5, 16.6, 1},
        {"quiet, SNR 15 dB", true, Condition::Quiet, 15, 16.6, 0},
        {"quiet, SNR 10 dB", true, Condition::Quiet, 10, 15.0, 0},
        {"quiet, SNR 5 dB", true, Condition::Quiet, 5, 12.4, 0},
        {"moderate, SNR 15 dB", true, Condition::Moderate, 15, 15.6, 3},
        {"moderate, SNR 10 dB", true, Condition::Moderate, 10, 14.0, 3},
        {"moderate, SNR 5 dB", true, Condition::Moderate, 5, 11.4, 3},
        {"disturbed, SNR 15 dB", true, Condition::Disturbed, 15, 13.8, 0},
        {"disturbed, SNR 10 dB", true, Condition::Disturbed, 10, 12.8, 0},
        {"disturbed, SNR 5 dB", true, Condition::Disturbed, 5, 11.0, 0},
    };
    std::printf("\nStandard channel at %.0f Hz, +%.0f Hz mistuned, %d realisations a row, on %s (%dx%d)\n", rate,
                sentOffset, realisations, what, chart.width(), chart.height());
    std::printf("%-22s %7s %7s %7s %9s %8s %6s %5s %8s %7s\n", "channel", "mean dB", "min dB", "peer dB", "slant@250",
                "slant px", "early", "stops", "off err", "ppm");
    for (const StdRow &row : rows) {
        if (only && !std::strstr(row.name, only))
            continue;
        std::vector<std::vector<Received>> received(static_cast<std::size_t>(realisations));
        std::vector<std::thread> workers;
        for (int k = 0; k < realisations; ++k) {
            Channel c = row.fading ? Channel::standard(row.condition) : Channel{};
            c.snr(row.snrDb).offset(sentOffset).realisation(static_cast<std::uint32_t>(k + 1));
            workers.emplace_back([&, c, k]() { received[static_cast<std::size_t>(k)] = receive(signal, rate, c); });
            if (workers.size() == 4 || k + 1 == realisations) {
                for (auto &w : workers)
                    w.join();
                workers.clear();
            }
        }
        std::vector<Run> runs;
        for (const auto &got : received)
            runs.push_back(measureRun(chart, got, sentOffset));
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const Run &r = runs[k];
            if (eachRun)
                std::printf("  %-20s #%zu %7.1f %9.2f %8.2f %6d %5s %8.1f %7.1f %d\n", row.name, k + 1, r.psnrDb,
                            r.slant250, r.slant, r.early, r.stopHeard ? "stop" : "-", r.offsetErr, r.ppm, r.pictures);
            if (saveDir && !received[k].empty()) {
                const FaxPicture &pic =
                    std::max_element(received[k].begin(), received[k].end(), [](const Received &a, const Received &b) {
                        return a.picture.height < b.picture.height;
                    })->picture;
                QImage img(pic.pixels.data(), pic.width, pic.height, pic.width, QImage::Format_Grayscale8);
                img.save(QStringLiteral("%1/%2_%3.png")
                             .arg(QString::fromLocal8Bit(saveDir), QString::fromLatin1(row.name)
                                                                       .replace(QLatin1Char(' '), QLatin1Char('_'))
                                                                       .remove(QLatin1Char(',')))
                             .arg(k + 1));
            }
        }
        double mean = 0, low = 99, slant250 = 0, slant = 0, offErr = 0, ppm = 0;
        int early = -999, stops = 0, lost = 0;
        for (const Run &r : runs) {
            if (r.pictures == 0) {
                ++lost;
                low = 0;
                continue;
            }
            mean += r.psnrDb / realisations;
            low = std::min(low, r.psnrDb);
            slant250 = std::max(slant250, std::abs(r.slant250));
            slant = std::max(slant, std::abs(r.slant));
            early = std::max(early, r.early);
            stops += r.stopHeard;
            offErr = std::abs(r.offsetErr) > std::abs(offErr) ? r.offsetErr : offErr;
            ppm = std::abs(r.ppm) > std::abs(ppm) ? r.ppm : ppm;
        }
        std::string missing;
        char buf[128];
        if (lost > 0) {
            std::snprintf(buf, sizeof buf, " %d without a picture;", lost);
            missing += buf;
        }
        if (row.peerDb > 0 && mean < row.peerDb + 1.5) {
            std::snprintf(buf, sizeof buf, " %.1f dB short of %.1f;", row.peerDb + 1.5 - mean, row.peerDb + 1.5);
            missing += buf;
        }
        if (slant250 > 1) {
            std::snprintf(buf, sizeof buf, " slant %.2f px over 250 lines;", slant250);
            missing += buf;
        }
        if (!quick && slant > 3) {
            std::snprintf(buf, sizeof buf, " slant %.2f px over the chart;", slant);
            missing += buf;
        }
        if (early > 2) {
            std::snprintf(buf, sizeof buf, " started %d lines early;", early);
            missing += buf;
        }
        if (row.snrDb >= 10 && stops < realisations) {
            std::snprintf(buf, sizeof buf, " %d stops missed;", realisations - stops);
            missing += buf;
        }
        if (row.maxOffsetErr > 0 && std::abs(offErr) > row.maxOffsetErr) {
            std::snprintf(buf, sizeof buf, " mistuning off by %.1f Hz;", offErr);
            missing += buf;
        }
        char peer[16] = "-";
        if (row.peerDb > 0)
            std::snprintf(peer, sizeof peer, "%.1f", row.peerDb);
        std::printf("%-22s %7.1f %7.1f %7s %9.2f %8.2f %6d %3d/%d %8.1f %7.1f  %s\n", row.name, mean, low, peer,
                    slant250, slant, early, stops, realisations, offErr, ppm,
                    missing.empty() ? "target met" : ("NOT MET:" + missing).c_str());
        std::fflush(stdout);
    }
}

// CPU time of this thread: the machine may be busy with other work, the figure is per core.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

volatile double g_sink = 0;

// What any decoder of this signal must do at least, written plainly: the mixer (a phasor
// turned each sample), the decoder's own wide low-pass at its decimation (computed at the
// output rate only, not folded), atan2 per output sample.
class PlainFloor {
public:
    explicit PlainFloor(double rate)
        : m_taps(faxWideLowPass(rate))
        , m_decim(faxDecimation(rate))
        , m_re(m_taps.size(), 0.0f)
        , m_im(m_taps.size(), 0.0f)
        , m_step(std::polar(1.0, -2 * 3.141592653589793 * 1900.0 / rate))
    {
    }
    void process(const float *x, std::size_t n)
    {
        const std::size_t len = m_taps.size();
        for (std::size_t k = 0; k < n; ++k) {
            m_rot *= m_step;
            m_re[m_pos] = static_cast<float>(x[k] * m_rot.real());
            m_im[m_pos] = static_cast<float>(x[k] * m_rot.imag());
            m_pos = m_pos + 1 == len ? 0 : m_pos + 1;
            if (++m_phase < m_decim)
                continue;
            m_phase = 0;
            float si = 0, sq = 0;
            for (std::size_t t = 0; t < len; ++t) {
                const std::size_t at = m_pos + t < len ? m_pos + t : m_pos + t - len;
                si += m_taps[t] * m_re[at];
                sq += m_taps[t] * m_im[at];
            }
            m_sink += std::atan2(sq * m_prevRe - si * m_prevIm, si * m_prevRe + sq * m_prevIm);
            m_prevRe = si;
            m_prevIm = sq;
        }
    }
    double sink() const { return m_sink; }

private:
    std::vector<float> m_taps;
    int m_decim;
    std::vector<float> m_re, m_im;
    std::complex<double> m_rot = 1, m_step;
    std::size_t m_pos = 0;
    int m_phase = 0;
    float m_prevRe = 1, m_prevIm = 0;
    double m_sink = 0;
};

// A recording of `seconds` at `rate` decoded in 4,096-sample blocks, and the plain floor on the
// same blocks, both in CPU time of this thread. Returns the decoder's x real time.
double speed(double rate, double seconds, double goal)
{
    const QImage chart = drawTestChart(Chart::NorthAtlantic, 1810, 1200);
    // Lines enough for the whole recording: the chart twice.
    QImage tall(1810, 2 * chart.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < tall.height(); ++y)
        std::memcpy(tall.scanLine(y), chart.constScanLine(y % chart.height()), 1810);
    FaxEncoderSettings es;
    es.sampleRate = rate;
    FaxEncoder enc(es, tall.constBits(), tall.width(), tall.height(), static_cast<int>(tall.bytesPerLine()));
    FaxDecoderSettings ds;
    ds.sampleRate = rate;
    FaxDecoder dec(ds);
    PlainFloor floor(rate);
    std::size_t lines = 0;
    dec.setEventHandler([&lines](const FaxEvent &e) {
        if (e.kind == FaxEvent::Kind::Line)
            ++lines;
    });
    std::vector<float> block(4096);
    const auto total = static_cast<std::int64_t>(seconds * rate);
    std::int64_t fed = 0;
    double busy = 0, plain = 0;
    while (fed < total) {
        std::size_t n = enc.read(block.data(), block.size());
        if (n == 0) {
            std::fill(block.begin(), block.end(), 0.0f);
            n = block.size();
        }
        const double t0 = threadSeconds();
        dec.process(block.data(), n);
        const double t1 = threadSeconds();
        floor.process(block.data(), n);
        busy += t1 - t0;
        plain += threadSeconds() - t1;
        fed += static_cast<std::int64_t>(n);
    }
    dec.finish();
    const double audio = static_cast<double>(fed) / rate;
    const double ratio = audio / busy;
    std::printf("Speed at %5.0f Hz: %.0f s of audio decoded in %.2f s of CPU (%zu lines): %.0fx real time, %.2f %% of "
                "one core live; plain floor %.0fx (decoder %.2f x the floor); target >= %.0fx: %s\n",
                rate, audio, busy, lines, ratio, 100.0 * busy / audio, audio / plain, plain / busy, goal,
                ratio >= goal ? "met" : "NOT MET");
    g_sink = floor.sink(); // the floor's work is kept
    std::fflush(stdout);
    return ratio;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    bool quick = false;
    double rate = 11025;
    const char *only = nullptr;
    const char *saveDir = nullptr;
    bool speedOnly = false, qualityOnly = false;
    int realisations = 5;
    bool eachRun = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--save") && i + 1 < argc)
            saveDir = argv[++i];
        else if (!std::strcmp(argv[i], "--runs"))
            eachRun = true;
        else if (!std::strcmp(argv[i], "--speed"))
            speedOnly = true;
        else if (!std::strcmp(argv[i], "--quality"))
            qualityOnly = true;
        else if (!std::strcmp(argv[i], "--realisations") && i + 1 < argc)
            realisations = std::max(1, std::atoi(argv[++i]));
    }
    if (!speedOnly) {
        qualityTable(rate, quick, only, saveDir);
        standardTable(rate, quick, only, quick ? std::min(realisations, 2) : realisations, saveDir, eachRun);
    }
    if (!qualityOnly) {
        std::printf("\n");
        speed(11025, quick ? 120 : 1200, 1500);
        speed(48000, quick ? 120 : 1200, 1000);
    }
    return 0;
}
