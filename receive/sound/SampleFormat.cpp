#include "SampleFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvane {
namespace {

float sampleAt(const char *at, PcmFormat format)
{
    if (format == PcmFormat::Float32) {
        float v;
        std::memcpy(&v, at, sizeof v);
        return std::isfinite(v) ? v : 0.0f; // no number is no sound: it would spoil every sum after it
    }
    const auto *u = reinterpret_cast<const unsigned char *>(at);
    return float(std::int16_t(std::uint16_t(u[0] | (u[1] << 8)))) / 32768.0f;
}

} // namespace

PcmConverter::PcmConverter(PcmFormat format, int channels)
    : m_format(format)
    , m_channels(std::max(1, channels))
    , m_frameBytes((format == PcmFormat::Float32 ? 4 : 2) * std::max(1, channels))
{
}

std::size_t PcmConverter::convert(const char *bytes, std::size_t size, std::vector<float> *out)
{
    out->clear();
    std::size_t at = 0;
    if (!m_partial.empty()) {
        const std::size_t need = std::min(std::size_t(m_frameBytes) - m_partial.size(), size);
        m_partial.insert(m_partial.end(), bytes, bytes + need);
        at = need;
        if (m_partial.size() < std::size_t(m_frameBytes))
            return 0;
        out->push_back(sampleAt(m_partial.data(), m_format));
        m_partial.clear();
    }
    const std::size_t frames = (size - at) / std::size_t(m_frameBytes);
    out->reserve(out->size() + frames);
    for (std::size_t i = 0; i < frames; ++i, at += std::size_t(m_frameBytes))
        out->push_back(sampleAt(bytes + at, m_format));
    m_partial.assign(bytes + at, bytes + size);
    return out->size();
}

} // namespace orvane
