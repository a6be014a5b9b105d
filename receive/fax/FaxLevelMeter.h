// The input's level as a meter shows it: RMS in dB full scale and the peak, per block.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace orvane {

class FaxLevelMeter {
public:
    void reset(std::int64_t blockSamples)
    {
        m_block = std::max<std::int64_t>(1, blockSamples);
        m_sumSq = 0;
        m_peakNow = 0;
        m_fill = 0;
        m_db = -100;
        m_peak = 0;
    }
    void process(const float *in, std::size_t n)
    {
        std::size_t k = 0;
        while (k < n) {
            // Up to the block's end, in eight lanes: no sum waits for the one before.
            const std::size_t take = std::min<std::size_t>(n - k, static_cast<std::size_t>(m_block - m_fill));
            constexpr std::size_t Lanes = 8;
            float sq[Lanes] = {}, pk[Lanes] = {};
            std::size_t j = 0;
            for (; j + Lanes <= take; j += Lanes)
                for (std::size_t l = 0; l < Lanes; ++l) {
                    const float v = in[k + j + l];
                    const float x = std::isfinite(v) ? v : 0.0f;
                    sq[l] += x * x;
                    pk[l] = std::max(pk[l], std::abs(x));
                }
            double sum = 0;
            for (; j < take; ++j) {
                const float x = std::isfinite(in[k + j]) ? in[k + j] : 0.0f;
                sum += static_cast<double>(x) * x;
                m_peakNow = std::max(m_peakNow, std::abs(x));
            }
            for (std::size_t l = 0; l < Lanes; ++l) {
                sum += sq[l];
                m_peakNow = std::max(m_peakNow, pk[l]);
            }
            m_sumSq += sum;
            m_fill += static_cast<std::int64_t>(take);
            k += take;
            if (m_fill >= m_block) {
                m_db = 10.0 * std::log10(m_sumSq / static_cast<double>(m_fill) + 1e-10);
                m_peak = m_peakNow;
                m_sumSq = 0;
                m_peakNow = 0;
                m_fill = 0;
            }
        }
    }
    double levelDbfs() const { return m_db; } // about -100 for silence
    double peak() const { return m_peak; }    // 1.0 = full scale

private:
    std::int64_t m_block = 1;
    double m_sumSq = 0;
    float m_peakNow = 0;
    std::int64_t m_fill = 0;
    double m_db = -100;
    double m_peak = 0;
};

} // namespace orvane
