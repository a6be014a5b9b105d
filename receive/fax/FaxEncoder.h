// Radiofax encoder: an 8-bit grey picture to the standard signal, start tone to black tail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvane {

struct FaxEncoderSettings {
    double sampleRate = 11025.0; // Hz
    int rpm = 120;
    int ioc = 576;
    double amplitude = 0.5;        // peak, full scale 1
    double startSeconds = 5;       // black/white alternation at 300 Hz (IOC 576) or 675 Hz (288)
    int phasingLines = 60;         // lines of phasing (30 s at 120 RPM)
    bool phasingPulseWhite = true; // black lines with a white pulse, or the reverse
    double stopSeconds = 5;        // alternation at 450 Hz
    double blackSeconds = 10;      // black after the stop tone
    bool startAsAudioTone = false; // send start/stop as a plain audio tone instead of alternation
};

// Frequency of a grey level: 0 black 1500 Hz .. 255 white 2300 Hz.
double faxFrequencyForGrey(double grey);

class FaxEncoder {
public:
    // The picture is copied; each row is stretched to one line (IOC x pi elements).
    FaxEncoder(const FaxEncoderSettings &settings, const std::uint8_t *grey, int width, int height, int bytesPerLine);
    ~FaxEncoder();
    FaxEncoder(const FaxEncoder &) = delete;
    FaxEncoder &operator=(const FaxEncoder &) = delete;

    // Writes up to maxCount samples; returns how many (0 at the end).
    std::size_t read(float *out, std::size_t maxCount);
    bool atEnd() const;
    std::int64_t totalSamples() const;
    std::int64_t position() const;
    // Sample index where the first picture line starts (after start tone and phasing).
    std::int64_t pictureStartSample() const;

    // The whole signal at once.
    static std::vector<float> encode(const FaxEncoderSettings &settings, const std::uint8_t *grey, int width,
                                     int height, int bytesPerLine);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane
