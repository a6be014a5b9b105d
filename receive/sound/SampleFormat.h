// Sound samples as they come from inputs and pipes, made into the decoder's floats: one
// conversion for every input. Only the first channel is kept; a float sample that is no number
// (NaN, infinite) reads as silence.
#pragma once

#include <cstddef>
#include <vector>

namespace orvane {

enum class PcmFormat {
    Int16,   // signed 16-bit little-endian (parec, arecord, piped PCM)
    Float32, // 32-bit float in machine order (the sound server's float format)
};

// Bytes of PCM in blocks of any size: a frame split between two blocks is kept for the next.
class PcmConverter {
public:
    explicit PcmConverter(PcmFormat format = PcmFormat::Int16, int channels = 1);

    // The first channel of every whole frame of `bytes` (after the part kept from the last
    // call) into *out as -1..1 floats; *out is replaced. Returns the number of samples.
    std::size_t convert(const char *bytes, std::size_t size, std::vector<float> *out);
    // Drops a kept partial frame (a new stream).
    void reset() { m_partial.clear(); }

    int frameBytes() const { return m_frameBytes; }

private:
    PcmFormat m_format;
    int m_channels;
    int m_frameBytes;
    std::vector<char> m_partial;
};

} // namespace orvane
