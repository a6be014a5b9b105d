#include "SpectrumMeter.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace orvane {
namespace {

// FFTW's planner is not thread-safe; meters are made in worker threads.
std::mutex &plannerLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

class SpectrumMeter::Impl {
public:
    Impl(double rate, double framesPerSecond)
        : sampleRate(rate)
    {
        size = 256;
        while (size < rate / 8)
            size *= 2;
        hop = std::max<std::size_t>(1, std::size_t(rate / std::max(1.0, framesPerSecond)));
        history.assign(size, 0.f);
        window.resize(size);
        double sum = 0;
        for (std::size_t i = 0; i < size; ++i) {
            window[i] = float(0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(size)));
            sum += window[i];
        }
        // A full-scale sine gives amplitude sum/2 in its bin: that is 0 dB.
        reference = sum / 2;
        input = fftwf_alloc_real(size);
        output = fftwf_alloc_complex(size / 2 + 1);
        {
            std::lock_guard<std::mutex> guard(plannerLock());
            plan = fftwf_plan_dft_r2c_1d(int(size), input, output, FFTW_ESTIMATE);
        }
        bins = std::min<std::size_t>(size / 2, std::size_t(std::ceil(SpectrumMeter::kTopHz / binHz())) + 1);
        frame.assign(bins, -120.f);
    }
    ~Impl()
    {
        {
            std::lock_guard<std::mutex> guard(plannerLock());
            fftwf_destroy_plan(plan);
        }
        fftwf_free(input);
        fftwf_free(output);
    }
    double binHz() const { return sampleRate / double(size); }

    void compute()
    {
        // The last `size` samples, oldest first, from the ring.
        for (std::size_t i = 0; i < size; ++i)
            input[i] = history[(write + i) % size] * window[i];
        fftwf_execute(plan);
        for (std::size_t k = 0; k < bins; ++k) {
            const double re = output[k][0], im = output[k][1];
            const double amplitude = std::sqrt(re * re + im * im) / reference;
            frame[k] = float(20 * std::log10(std::max(amplitude, 1e-6)));
        }
        level.rmsDbfs = sumSquares > 0 ? 10 * std::log10(sumSquares / double(counted)) + 3.0103 : -100;
        level.peak = peak;
        level.clipped = clipped;
        sumSquares = 0;
        counted = 0;
        peak = 0;
        clipped = false;
        fresh = true;
    }

    double sampleRate;
    std::size_t size = 0;
    std::size_t hop = 0;
    std::size_t bins = 0;
    std::vector<float> history;
    std::vector<float> window;
    std::vector<float> frame;
    std::size_t write = 0;
    std::size_t sinceFrame = 0;
    double reference = 1;
    double sumSquares = 0;
    std::size_t counted = 0;
    double peak = 0;
    bool clipped = false;
    bool fresh = false;
    bool any = false;
    InputLevel level;
    float *input = nullptr;
    fftwf_complex *output = nullptr;
    fftwf_plan plan = nullptr;
};

SpectrumMeter::SpectrumMeter(double sampleRate, double framesPerSecond)
    : m_impl(std::make_unique<Impl>(sampleRate, framesPerSecond))
{
}

SpectrumMeter::~SpectrumMeter() = default;

void SpectrumMeter::process(const float *samples, std::size_t count)
{
    Impl &d = *m_impl;
    for (std::size_t i = 0; i < count; ++i) {
        const float s = samples[i];
        d.history[d.write] = s;
        d.write = (d.write + 1) % d.size;
        const double a = std::fabs(double(s));
        d.sumSquares += double(s) * s;
        ++d.counted;
        d.peak = std::max(d.peak, a);
        // Integer sound cards top out one step below 1.0.
        d.clipped = d.clipped || a >= 0.999;
        if (++d.sinceFrame >= d.hop) {
            d.sinceFrame = 0;
            d.compute();
            d.any = true;
        }
    }
}

bool SpectrumMeter::takeFrame(std::vector<float> *binsDb, InputLevel *level)
{
    if (!m_impl->fresh)
        return false;
    m_impl->fresh = false;
    *binsDb = m_impl->frame;
    *level = m_impl->level;
    return true;
}

double SpectrumMeter::binHz() const
{
    return m_impl->binHz();
}

double SpectrumMeter::peakHz(double fromHz, double toHz) const
{
    const Impl &d = *m_impl;
    if (!d.any)
        return -1;
    const std::size_t a = std::size_t(std::max(0.0, fromHz / d.binHz()));
    const std::size_t b = std::min(d.bins - 1, std::size_t(toHz / d.binHz()));
    std::size_t best = a;
    for (std::size_t k = a; k <= b; ++k)
        if (d.frame[k] > d.frame[best])
            best = k;
    return double(best) * d.binHz();
}

} // namespace orvane
