// The HF channel for fax tests and benchmarks: sample clock error, two-path fading with
// Doppler spread, frequency offset and white noise at an SNR measured in 3 kHz. Two fading
// models: the Watterson model as ITU-R F.1487 defines it (two independently fading Rayleigh
// paths of equal mean power, each with a Gaussian Doppler spectrum whose spread is twice its
// standard deviation, the later path delayed by the differential delay), and the older,
// gentler sum of sixteen sinusoids per path that the first fading rows were measured on.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace faxtest {

enum class Fading {
    Sines,     // sixteen sinusoids per path, the delay in whole samples
    Watterson, // Gaussian-filtered complex noise per path, the delay exact
};

// The mid-latitude conditions of ITU-R F.1487: differential delay and frequency spread.
enum class Condition {
    Quiet,     // 0.5 ms, 0.1 Hz
    Moderate,  // 1 ms, 0.5 Hz
    Disturbed, // 2 ms, 1 Hz
};

struct Channel {
    double snrDb = 200;   // signal to noise in 3 kHz of bandwidth; 200 = no noise
    double offsetHz = 0;  // mistuning: every tone this much higher
    double clockPpm = 0;  // the recording's clock fast by this much: lines get longer
    double delayMs = 0;   // second path; 0 = no fading
    double dopplerHz = 0; // spread of each path's fading (Watterson: two standard deviations)
    std::uint32_t seed = 1;
    Fading fading = Fading::Sines;

    static Channel moderate() { return Channel{200, 0, 0, 1.0, 0.5, 1}; }
    static Channel poor() { return Channel{200, 0, 0, 2.0, 1.0, 1}; }
    static Channel standard(Condition c)
    {
        Channel ch;
        ch.fading = Fading::Watterson;
        ch.delayMs = c == Condition::Quiet ? 0.5 : c == Condition::Moderate ? 1.0 : 2.0;
        ch.dopplerHz = c == Condition::Quiet ? 0.1 : c == Condition::Moderate ? 0.5 : 1.0;
        return ch;
    }
    Channel &snr(double db)
    {
        snrDb = db;
        return *this;
    }
    Channel &offset(double hz)
    {
        offsetHz = hz;
        return *this;
    }
    Channel &clock(double ppm)
    {
        clockPpm = ppm;
        return *this;
    }
    Channel &realisation(std::uint32_t s)
    {
        seed = s;
        return *this;
    }
};

namespace detail {

constexpr double Pi = 3.141592653589793;

// Gain of one fading path: a sum of sinusoids with Gaussian Doppler spread, mean power 1.
class FadingPath {
public:
    FadingPath(double spreadHz, double rate, std::mt19937 &rng)
    {
        std::normal_distribution<double> f(0.0, spreadHz / 2.0);
        std::uniform_real_distribution<double> ph(0.0, 2 * Pi);
        for (int i = 0; i < Count; ++i) {
            m_w[i] = 2 * Pi * f(rng) / rate;
            m_phase[i] = ph(rng);
        }
    }
    std::complex<double> at(std::int64_t n) const
    {
        std::complex<double> g = 0;
        for (int i = 0; i < Count; ++i)
            g += std::polar(1.0, m_w[i] * static_cast<double>(n) + m_phase[i]);
        return g / std::sqrt(static_cast<double>(Count));
    }

private:
    static constexpr int Count = 16;
    double m_w[Count];
    double m_phase[Count];
};

// One Watterson path's tap gain: complex white Gaussian noise through a Gaussian filter, so
// its amplitude is Rayleigh-distributed and its power spectrum Gaussian with standard
// deviation spreadHz / 2; mean power 1. Made at GainRate and interpolated linearly between:
// the spectrum lies within a few hertz, its images at GainRate are 55 dB down.
class WattersonPath {
public:
    static constexpr double GainRate = 100.0; // Hz

    WattersonPath(double spreadHz, double seconds, std::mt19937 &rng)
    {
        const auto n = static_cast<std::size_t>(std::ceil(seconds * GainRate)) + 2;
        if (spreadHz <= 0) {
            m_gain.assign(n, 1.0);
            return;
        }
        // |H(f)|^2 = exp(-f^2 / (2 sigma^2)): a Gaussian impulse response of tau seconds.
        const double sigma = spreadHz / 2.0;
        const double tau = 1.0 / (2 * Pi * std::sqrt(2.0) * sigma);
        const auto half = static_cast<int>(std::ceil(4 * tau * GainRate));
        std::vector<double> h(static_cast<std::size_t>(2 * half + 1));
        double energy = 0;
        for (int k = -half; k <= half; ++k) {
            const double t = k / GainRate;
            h[static_cast<std::size_t>(k + half)] = std::exp(-t * t / (2 * tau * tau));
            energy += h[static_cast<std::size_t>(k + half)] * h[static_cast<std::size_t>(k + half)];
        }
        for (double &v : h)
            v /= std::sqrt(energy);
        std::normal_distribution<double> white(0.0, std::sqrt(0.5));
        std::vector<std::complex<double>> w(n + h.size());
        for (auto &v : w)
            v = {white(rng), white(rng)};
        m_gain.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::complex<double> g = 0;
            for (std::size_t k = 0; k < h.size(); ++k)
                g += h[k] * w[i + k];
            m_gain[i] = g;
        }
    }
    // The gain at t seconds from the start.
    std::complex<double> at(double t) const
    {
        const double x = std::clamp(t * GainRate, 0.0, static_cast<double>(m_gain.size()) - 1.000001);
        const auto i = static_cast<std::size_t>(x);
        return m_gain[i] + (x - static_cast<double>(i)) * (m_gain[i + 1] - m_gain[i]);
    }
    const std::vector<std::complex<double>> &gains() const { return m_gain; }

private:
    std::vector<std::complex<double>> m_gain;
};

// The analytic signal of a real one, by a windowed Hilbert filter of 201 taps.
inline std::vector<std::complex<float>> analytic(const std::vector<float> &x)
{
    constexpr int Half = 100;
    std::vector<double> h(2 * Half + 1, 0.0);
    for (int i = -Half; i <= Half; ++i)
        if (i % 2 != 0)
            h[static_cast<std::size_t>(i + Half)] = 2.0 / (Pi * i) * (0.54 + 0.46 * std::cos(Pi * i / Half));
    const std::int64_t n = static_cast<std::int64_t>(x.size());
    std::vector<std::complex<float>> a(x.size());
    for (std::int64_t m = 0; m < n; ++m) {
        double q = 0;
        for (int i = -Half + 1; i < Half; i += 2) {
            const std::int64_t k = m - i;
            if (k >= 0 && k < n)
                q += h[static_cast<std::size_t>(i + Half)] * x[static_cast<std::size_t>(k)];
        }
        a[static_cast<std::size_t>(m)] = {x[static_cast<std::size_t>(m)], static_cast<float>(q)};
    }
    return a;
}

// The analytic signal delayed by a fractional number of samples: a Kaiser-windowed sinc of 32
// taps, flat to well above the fax band at the rates we use.
inline std::vector<std::complex<float>> delayed(const std::vector<std::complex<float>> &a, double samples)
{
    constexpr int Half = 16;
    constexpr double Beta = 8.0;
    const auto whole = static_cast<std::int64_t>(std::floor(samples));
    const double frac = samples - static_cast<double>(whole);
    const auto besselI0 = [](double v) {
        double sum = 1, term = 1;
        for (int j = 1; j < 40; ++j) {
            term *= (v / (2 * j)) * (v / (2 * j));
            sum += term;
        }
        return sum;
    };
    float taps[2 * Half];
    for (int k = -Half + 1; k <= Half; ++k) {
        const double u = k - frac; // the input sample whole + k sits u after the wanted instant
        const double r = u / Half;
        const double window = std::abs(r) < 1 ? besselI0(Beta * std::sqrt(1 - r * r)) / besselI0(Beta) : 0.0;
        taps[k + Half - 1] = static_cast<float>((u == 0 ? 1.0 : std::sin(Pi * u) / (Pi * u)) * window);
    }
    const auto n = static_cast<std::int64_t>(a.size());
    std::vector<std::complex<float>> out(a.size());
    for (std::int64_t m = 0; m < n; ++m) {
        std::complex<float> sum = 0;
        for (int k = -Half + 1; k <= Half; ++k) {
            const std::int64_t j = m - whole - k;
            if (j >= 0 && j < n)
                sum += taps[k + Half - 1] * a[static_cast<std::size_t>(j)];
        }
        out[static_cast<std::size_t>(m)] = sum;
    }
    return out;
}

} // namespace detail

// The whole signal through the channel.
inline std::vector<float> applyChannel(const std::vector<float> &in, double rate, const Channel &c)
{
    // Clock: the sound card takes (1 + e) samples where the sender made one. Resampled with a
    // Kaiser-windowed sinc of 48 taps: a sound card's clock adds no noise, and a cubic
    // interpolation of tones near a quarter of the rate would add some at -40 dB.
    std::vector<float> x;
    if (c.clockPpm != 0) {
        const double k = 1.0 + c.clockPpm * 1e-6;
        const auto n = static_cast<std::size_t>(static_cast<double>(in.size()) * k);
        x.resize(n);
        constexpr int Half = 24;
        constexpr double Beta = 8.0;
        const auto besselI0 = [](double v) {
            double sum = 1, term = 1;
            for (int j = 1; j < 40; ++j) {
                term *= (v / (2 * j)) * (v / (2 * j));
                sum += term;
            }
            return sum;
        };
        const double i0Beta = besselI0(Beta);
        // A table of the kernel at 1/256 sample steps, read with linear interpolation.
        constexpr int Steps = 256;
        std::vector<double> table(2 * Half * Steps + 2);
        for (std::size_t j = 0; j < table.size(); ++j) {
            const double u = static_cast<double>(j) / Steps - Half;
            const double r = u / Half;
            const double window = std::abs(r) < 1 ? besselI0(Beta * std::sqrt(1 - r * r)) / i0Beta : 0.0;
            table[j] = (u == 0 ? 1.0 : std::sin(detail::Pi * u) / (detail::Pi * u)) * window;
        }
        const auto kernel = [&](double u) {
            const double pos = (u + Half) * Steps;
            const auto j = static_cast<std::size_t>(pos);
            return j + 1 < table.size() ? table[j] + (pos - static_cast<double>(j)) * (table[j + 1] - table[j]) : 0.0;
        };
        const auto last = static_cast<std::int64_t>(in.size()) - 1;
        for (std::size_t m = 0; m < n; ++m) {
            const double t = static_cast<double>(m) / k;
            const auto i = static_cast<std::int64_t>(std::floor(t));
            double sum = 0;
            for (std::int64_t j = std::max<std::int64_t>(0, i - Half + 1); j <= std::min(last, i + Half); ++j)
                sum += in[static_cast<std::size_t>(j)] * kernel(t - static_cast<double>(j));
            x[m] = static_cast<float>(sum);
        }
    } else {
        x = in;
    }
    const bool fading = c.delayMs > 0;
    std::mt19937 rng(c.seed);
    if (fading && c.fading == Fading::Watterson) {
        const std::vector<std::complex<float>> a = detail::analytic(x);
        const std::vector<std::complex<float>> late = detail::delayed(a, c.delayMs * 1e-3 * rate);
        const double seconds = static_cast<double>(x.size()) / rate;
        const detail::WattersonPath p1(c.dopplerHz, seconds, rng), p2(c.dopplerHz, seconds, rng);
        const double w = 2 * detail::Pi * c.offsetHz / rate;
        for (std::size_t m = 0; m < x.size(); ++m) {
            const double t = static_cast<double>(m) / rate;
            // Equal mean power on each path, 1 in all.
            std::complex<double> y =
                (p1.at(t) * std::complex<double>(a[m]) + p2.at(t) * std::complex<double>(late[m])) / std::sqrt(2.0);
            if (c.offsetHz != 0)
                y *= std::polar(1.0, w * static_cast<double>(m));
            x[m] = static_cast<float>(y.real());
        }
    } else if (fading || c.offsetHz != 0) {
        // Analytic signal by a windowed Hilbert filter, then offset and the two paths.
        constexpr int Half = 100;
        std::vector<double> h(2 * Half + 1, 0.0);
        for (int i = -Half; i <= Half; ++i)
            if (i % 2 != 0)
                h[static_cast<std::size_t>(i + Half)] =
                    2.0 / (detail::Pi * i) * (0.54 + 0.46 * std::cos(detail::Pi * i / Half));
        const std::int64_t n = static_cast<std::int64_t>(x.size());
        std::vector<std::complex<float>> a(x.size());
        for (std::int64_t m = 0; m < n; ++m)
            a[static_cast<std::size_t>(m)] = {x[static_cast<std::size_t>(m)], 0.0f};
        for (std::int64_t m = 0; m < n; ++m) {
            double q = 0;
            for (int i = -Half + 1; i < Half; i += 2) {
                const std::int64_t k = m - i;
                if (k >= 0 && k < n)
                    q += h[static_cast<std::size_t>(i + Half)] * x[static_cast<std::size_t>(k)];
            }
            a[static_cast<std::size_t>(m)].imag(static_cast<float>(q));
        }
        const detail::FadingPath p1(c.dopplerHz, rate, rng), p2(c.dopplerHz, rate, rng);
        const auto delay = static_cast<std::int64_t>(std::lround(c.delayMs * 1e-3 * rate));
        const double w = 2 * detail::Pi * c.offsetHz / rate;
        std::complex<double> g1 = 1, g2 = 0;
        for (std::int64_t m = 0; m < n; ++m) {
            std::complex<double> y = std::complex<double>(a[static_cast<std::size_t>(m)]);
            if (fading) {
                if (m % 32 == 0) { // the gains change at most a few times a second
                    g1 = p1.at(m);
                    g2 = p2.at(m);
                }
                const std::complex<double> late =
                    m >= delay ? std::complex<double>(a[static_cast<std::size_t>(m - delay)]) : 0.0;
                y = (g1 * y + g2 * late) / std::sqrt(2.0);
            }
            if (c.offsetHz != 0)
                y *= std::polar(1.0, w * static_cast<double>(m));
            x[static_cast<std::size_t>(m)] = static_cast<float>(y.real());
        }
    }
    if (c.snrDb < 150) {
        double power = 0;
        for (float v : x)
            power += double(v) * v;
        power /= std::max<std::size_t>(1, x.size());
        // Noise density from the SNR in 3 kHz, spread over the whole band up to rate / 2.
        const double sigma = std::sqrt(power / std::pow(10.0, c.snrDb / 10.0) * (rate / 2.0) / 3000.0);
        std::normal_distribution<float> noise(0.0f, static_cast<float>(sigma));
        for (float &v : x)
            v += noise(rng);
    }
    return x;
}

} // namespace faxtest
