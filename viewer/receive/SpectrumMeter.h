// The tuning strip's measurements: a spectrum of 0..3 kHz about ten times a second, the input
// level and clipping. Fed the same sample blocks as the decoder; no allocation per block.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace orvane {

struct InputLevel {
    double rmsDbfs = -100; // RMS of the last frame, dB full scale
    double peak = 0;       // largest |sample| of the last frame, 1 = full scale
    bool clipped = false;  // a sample at or beyond full scale in the last frame
};

class SpectrumMeter {
public:
    static constexpr double kTopHz = 3000;

    // Frames of at least 1/8 s (bins of at most 8 Hz), one every `framesPerSecond`-th second.
    explicit SpectrumMeter(double sampleRate, double framesPerSecond = 10);
    ~SpectrumMeter();
    SpectrumMeter(const SpectrumMeter &) = delete;
    SpectrumMeter &operator=(const SpectrumMeter &) = delete;

    void process(const float *samples, std::size_t count);

    // True once per new frame, with the power of each bin from 0 to kTopHz in dB (0 dB: a full
    // scale sine) and the level of the frame.
    bool takeFrame(std::vector<float> *binsDb, InputLevel *level);

    double binHz() const;
    // The strongest bin between fromHz and toHz of the last frame, in Hz (-1 without a frame).
    double peakHz(double fromHz, double toHz) const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane
