// Radiofax receiving: the quality table and the speed.
// Quality: the North Atlantic test chart (line art) and the grey wedge, encoded at 120 RPM /
// IOC 576 at 11,025 Hz, passed through each channel and decoded; PSNR against the source, the
// horizontal phase error and the residual slant (drift from the first to the last rows), in
// pixels of the 1,810-pixel line. Targets: clean PSNR >= 35 dB, slant <= 1 px over 1,200
// lines up to +-1,000 ppm, phase within 2 px, moderate fading at SNR 10 dB >= 18 dB.
// Speed: a 20-minute recording at 48 kHz decoded in 4,096-sample blocks on one core.
// Run: build/bench/bench_fax [--quick] [--rate HZ] [--only NAME]
#include "FaxChannel.h"
#include "FaxEncoder.h"
#include "FaxMeasure.h"
#include "FaxTestCharts.h"

#include <QGuiApplication>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

using namespace orvane;
using namespace faxtest;

namespace {

struct Row {
    const char *name;
    Channel channel;
};

std::vector<float> encodeImage(const QImage &img, double rate, int rpm = 120, int ioc = 576)
{
    FaxEncoderSettings s;
    s.sampleRate = rate;
    s.rpm = rpm;
    s.ioc = ioc;
    return FaxEncoder::encode(s, img.constBits(), img.width(), img.height(), static_cast<int>(img.bytesPerLine()));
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
    const Row rows[] = {
        {"clean", Channel{}},
        {"SNR 30 dB", Channel{}.snr(30)},
        {"SNR 20 dB", Channel{}.snr(20)},
        {"SNR 10 dB", Channel{}.snr(10)},
        {"SNR 5 dB", Channel{}.snr(5)},
        {"offset +80 Hz", Channel{}.offset(80)},
        {"offset -80 Hz", Channel{}.offset(-80)},
        {"clock +500 ppm", Channel{}.clock(500)},
        {"clock -500 ppm", Channel{}.clock(-500)},
        {"clock +1000 ppm", Channel{}.clock(1000)},
        {"clock -1000 ppm", Channel{}.clock(-1000)},
        {"moderate fading", Channel::moderate()},
        {"poor fading", Channel::poor()},
        {"moderate, SNR 15 dB", Channel::moderate().snr(15)},
        {"moderate, SNR 10 dB", Channel::moderate().snr(10)},
        {"offset +50 Hz, SNR 10 dB", Channel{}.offset(50).snr(10)},
        {"+50 Hz, SNR 10 dB, +500 ppm", Channel{}.offset(50).snr(10).clock(500)},
        {"poor, 10 dB, -80 Hz, +1000 ppm", Channel::poor().snr(10).offset(-80).clock(1000)},
    };
    std::printf("Quality at %.0f Hz, 120 RPM, IOC 576 (chart %dx%d)\n", rate, chart.width(), chart.height());
    std::printf("%-32s %9s %9s %9s %9s %8s %8s %6s\n", "channel", "chart dB", "wedge dB", "phase px", "slant px",
                "off Hz", "ppm", "IOC");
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
            std::printf("%-32s no picture\n", r.name);
            continue;
        }
        const Quality q = measure(chart, got.front().picture);
        if (saveDir) {
            const FaxPicture &pic = got.front().picture;
            QImage img(pic.pixels.data(), pic.width, pic.height, pic.width, QImage::Format_Grayscale8);
            img.save(QStringLiteral("%1/%2.png").arg(QString::fromLocal8Bit(saveDir), QString::fromLatin1(r.name).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','))));
        }
        const double wq = gotWedge.empty() ? 0 : psnr(wedge, gotWedge.front().picture);
        std::printf("%-32s %9.1f %9.1f %9.2f %9.2f %8.1f %8.1f %6d%s\n", r.name, q.psnrDb, wq, q.phasePx, q.slantPx,
                    got.front().offsetHz, got.front().slantPpm, got.front().startIoc,
                    got.size() > 1 ? "  (more pictures)" : "");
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

void speed(double seconds)
{
    const double rate = 48000;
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
    std::size_t lines = 0;
    dec.setEventHandler([&lines](const FaxEvent &e) {
        if (e.kind == FaxEvent::Kind::Line)
            ++lines;
    });
    std::vector<float> block(4096);
    const auto total = static_cast<std::int64_t>(seconds * rate);
    std::int64_t fed = 0;
    double busy = 0;
    while (fed < total) {
        std::size_t n = enc.read(block.data(), block.size());
        if (n == 0) {
            std::fill(block.begin(), block.end(), 0.0f);
            n = block.size();
        }
        const double t0 = threadSeconds();
        dec.process(block.data(), n);
        busy += threadSeconds() - t0;
        fed += static_cast<std::int64_t>(n);
    }
    dec.finish();
    const double audio = static_cast<double>(fed) / rate;
    std::printf("\nSpeed: %.0f s of 48 kHz audio decoded in %.2f s of CPU (%zu lines): %.0fx real time, "
                "%.2f %% of one core live (targets: >= 200x, <= 3 %%)\n",
                audio, busy, lines, audio / busy, 100.0 * busy / audio);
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
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--quick"))
            quick = true;
        else if (!std::strcmp(argv[i], "--rate") && i + 1 < argc)
            rate = std::atof(argv[++i]);
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--save") && i + 1 < argc)
            saveDir = argv[++i];
        else if (!std::strcmp(argv[i], "--speed"))
            speedOnly = true;
        else if (!std::strcmp(argv[i], "--quality"))
            qualityOnly = true;
    }
    if (!speedOnly)
        qualityTable(rate, quick, only, saveDir);
    if (!qualityOnly)
        speed(quick ? 120 : 1200);
    return 0;
}
