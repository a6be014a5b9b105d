// The signal is generated sample by sample from its time, so line starts stay exact in
// fractional samples at every rate; the carrier's phase advances by the frequency's integral
// over each sample, so tones keep their exact mean frequency.
#include "FaxEncoder.h"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
constexpr double BlackHz = 1500.0;
constexpr double WhiteHz = 2300.0;
constexpr double TwoPi = 6.283185307179586;
} // namespace

double faxFrequencyForGrey(double grey)
{
    return BlackHz + (WhiteHz - BlackHz) * std::clamp(grey, 0.0, 255.0) / 255.0;
}

class FaxEncoder::Impl {
public:
    FaxEncoderSettings s;
    int srcWidth = 0;
    int srcHeight = 0;
    std::vector<std::uint8_t> picture;
    double lineSeconds = 0.5;
    double phasingStart = 0, pictureStart = 0, stopStart = 0, blackStart = 0, end = 0;
    std::int64_t total = 0;
    std::int64_t pos = 0;
    double phase = 0;     // FM carrier phase, radians
    double tonePhase = 0; // plain audio tone phase

    double startToneHz() const { return s.ioc == 288 ? 675.0 : 300.0; }

    // Grey of the picture at a fraction 0..1 of line `row`, linear between pixel centres.
    double pictureGrey(int row, double x) const
    {
        if (srcWidth <= 0 || srcHeight <= 0)
            return 255.0;
        const std::uint8_t *line = picture.data() + static_cast<std::size_t>(row) * srcWidth;
        const double c = x * srcWidth - 0.5;
        const int i = static_cast<int>(std::floor(c));
        const double f = c - i;
        const int a = std::clamp(i, 0, srcWidth - 1);
        const int b = std::clamp(i + 1, 0, srcWidth - 1);
        return line[a] * (1.0 - f) + line[b] * f;
    }

    // Time spent in the first half of a square wave of `hz` from 0 to t: the white halves of an
    // alternation.
    static double firstHalfTime(double t, double hz)
    {
        const double u = t * hz;
        const double whole = std::floor(u);
        return (0.5 * whole + std::min(u - whole, 0.5)) / hz;
    }

    // Time spent in phasing pulses from the start of the phasing to t.
    double pulseTime(double t) const
    {
        const double x = (t - phasingStart) / lineSeconds;
        const double whole = std::floor(x);
        return lineSeconds * (0.05 * whole + std::min(x - whole, 0.05));
    }

    double pictureHz(double t) const
    {
        const double lines = (t - pictureStart) / lineSeconds;
        const int row = std::clamp(static_cast<int>(lines), 0, std::max(0, srcHeight - 1));
        return faxFrequencyForGrey(pictureGrey(row, std::clamp(lines - row, 0.0, 1.0)));
    }

    // Carrier cycles over [a, b] within one section of the signal: exact for the alternations
    // and the phasing, so their mean frequency is exact at every sample rate; Simpson's rule
    // over the picture.
    double cyclesWithin(double a, double b) const
    {
        const double span = b - a;
        if (a < phasingStart)
            return BlackHz * span
                   + (WhiteHz - BlackHz) * (firstHalfTime(b, startToneHz()) - firstHalfTime(a, startToneHz()));
        if (a < pictureStart) {
            const double pulse = pulseTime(b) - pulseTime(a);
            return BlackHz * span + (WhiteHz - BlackHz) * (s.phasingPulseWhite ? pulse : span - pulse);
        }
        if (a < stopStart)
            return span * (pictureHz(a) + 4 * pictureHz(0.5 * (a + b)) + pictureHz(b)) / 6;
        if (a < blackStart)
            return BlackHz * span + (WhiteHz - BlackHz) * (firstHalfTime(b, 450.0) - firstHalfTime(a, 450.0));
        return BlackHz * span;
    }

    double cycles(double a, double b) const
    {
        double total = 0;
        while (a < b) {
            double next = b;
            for (double bound : {phasingStart, pictureStart, stopStart, blackStart})
                if (bound > a && bound < next)
                    next = bound;
            total += cyclesWithin(a, next);
            a = next;
        }
        return total;
    }

    // One output sample at time t (seconds from the start); `previous` is the last sample's.
    float sample(double previous, double t)
    {
        const bool startTone = t < phasingStart;
        const bool stopTone = t >= stopStart && t < blackStart;
        if (s.startAsAudioTone && (startTone || stopTone)) {
            tonePhase += TwoPi * (startTone ? startToneHz() : 450.0) / s.sampleRate;
            if (tonePhase > TwoPi)
                tonePhase -= TwoPi;
            return static_cast<float>(s.amplitude * std::sin(tonePhase));
        }
        phase += TwoPi * cycles(std::max(0.0, previous), t);
        phase = std::fmod(phase, TwoPi);
        return static_cast<float>(s.amplitude * std::sin(phase));
    }
};

FaxEncoder::FaxEncoder(const FaxEncoderSettings &settings, const std::uint8_t *grey, int width, int height,
                       int bytesPerLine)
    : m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    d.s = settings;
    if (d.s.rpm <= 0)
        d.s.rpm = 120;
    if (d.s.ioc <= 0)
        d.s.ioc = 576;
    d.srcWidth = grey ? std::max(0, width) : 0;
    d.srcHeight = grey ? std::max(0, height) : 0;
    d.picture.resize(static_cast<std::size_t>(d.srcWidth) * d.srcHeight);
    for (int y = 0; y < d.srcHeight; ++y)
        std::copy_n(grey + static_cast<std::size_t>(y) * bytesPerLine, d.srcWidth,
                    d.picture.begin() + static_cast<std::ptrdiff_t>(y) * d.srcWidth);
    d.lineSeconds = 60.0 / d.s.rpm;
    d.phasingStart = std::max(0.0, d.s.startSeconds);
    d.pictureStart = d.phasingStart + std::max(0, d.s.phasingLines) * d.lineSeconds;
    d.stopStart = d.pictureStart + d.srcHeight * d.lineSeconds;
    d.blackStart = d.stopStart + std::max(0.0, d.s.stopSeconds);
    d.end = d.blackStart + std::max(0.0, d.s.blackSeconds);
    d.total = static_cast<std::int64_t>(std::ceil(d.end * d.s.sampleRate));
}

FaxEncoder::~FaxEncoder() = default;

std::size_t FaxEncoder::read(float *out, std::size_t maxCount)
{
    Impl &d = *m_impl;
    std::size_t n = 0;
    while (n < maxCount && d.pos < d.total) {
        // A hair after the sample instant: boundaries that fall on a sample go the same way
        // on every line instead of by rounding.
        out[n++] = d.sample((static_cast<double>(d.pos) - 1 + 1e-6) / d.s.sampleRate,
                            (static_cast<double>(d.pos) + 1e-6) / d.s.sampleRate);
        ++d.pos;
    }
    return n;
}

bool FaxEncoder::atEnd() const
{
    return m_impl->pos >= m_impl->total;
}
std::int64_t FaxEncoder::totalSamples() const
{
    return m_impl->total;
}
std::int64_t FaxEncoder::position() const
{
    return m_impl->pos;
}

std::int64_t FaxEncoder::pictureStartSample() const
{
    return static_cast<std::int64_t>(std::llround(m_impl->pictureStart * m_impl->s.sampleRate));
}

std::vector<float> FaxEncoder::encode(const FaxEncoderSettings &settings, const std::uint8_t *grey, int width,
                                      int height, int bytesPerLine)
{
    FaxEncoder encoder(settings, grey, width, height, bytesPerLine);
    std::vector<float> out(static_cast<std::size_t>(encoder.totalSamples()));
    out.resize(encoder.read(out.data(), out.size()));
    return out;
}

} // namespace orvane
