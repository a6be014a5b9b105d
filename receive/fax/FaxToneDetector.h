// Per 0.1 s block of working-rate samples: which of the fax tones is heard (start 300/675 Hz,
// stop 450 Hz, as an alternation or a plain audio tone), and whether a fax carrier is there.
#pragma once

#include "FaxDsp.h"

#include <cmath>
#include <cstdint>

namespace orvane {

struct FaxToneBlock {
    std::int64_t start = 0; // working index of the block's first sample
    ToneBank::Result tones;
    int startIoc = 0;        // a start tone's IOC: 576 (300 Hz), 288 (675 Hz), 0 none
    bool startAudio = false; // ... heard as a plain audio tone, not as an alternation
    int startWeakIoc = 0;    // no start tone heard clearly, but a trace of one
    bool stop = false;       // the stop tone
    bool stopWeak = false;   // ... or a trace of it, far above what a picture gives
};

class FaxToneDetector {
public:
    static constexpr double BlockSeconds = 0.1;

    void reset(double workRate, double centerHz);
    // One working-rate sample (frequency in Hz, wide baseband), with the mistuning in use.
    // True when it completes a block: block() holds it.
    bool process(float freqHz, float re, float im, double offsetHz)
    {
        m_bank.add(freqHz, re, im);
        ++m_count;
        if (std::abs(freqHz - m_center - offsetHz) < 550.0)
            m_inBand += 1.0;
        if (++m_fill < m_len)
            return false;
        completeBlock();
        return true;
    }
    const FaxToneBlock &block() const { return m_block; }
    int blockLength() const { return m_len; }
    // The mistuning in Hz that a start tone's summed period products stand for.
    double offsetHz(int tone, const PeriodProducts &periodSum) const { return m_bank.offsetHz(tone, periodSum); }
    std::int64_t samples() const { return m_count; }

    bool carrier() const { return m_carrier; }
    // Working index of the block where the carrier came (lost), -1 while there is none (it is there).
    std::int64_t carrierSince() const { return m_since; }
    std::int64_t carrierLostAt() const { return m_lostAt; }
    void forgetCarrierLoss() { m_lostAt = -1; }

private:
    void completeBlock();

    ToneBank m_bank;
    FaxToneBlock m_block;
    double m_center = 0;
    int m_len = 800;
    int m_fill = 0;
    double m_inBand = 0;
    double m_score = 0;
    bool m_carrier = false;
    std::int64_t m_since = -1;
    std::int64_t m_lostAt = -1;
    std::int64_t m_count = 0;
};

} // namespace orvane
