// The fax tones and the carrier, block by block.
#include "FaxToneDetector.h"

#include <cmath>

namespace orvane {

void FaxToneDetector::reset(double workRate, double centerHz)
{
    m_center = centerHz;
    m_len = static_cast<int>(std::lround(workRate * BlockSeconds));
    m_bank.configure(workRate, m_len, centerHz);
    m_block = {};
    m_fill = 0;
    m_inBand = 0;
    m_score = 0;
    m_carrier = false;
    m_since = -1;
    m_lostAt = -1;
    m_count = 0;
}

void FaxToneDetector::completeBlock()
{
    FaxToneBlock &b = m_block;
    b.tones = m_bank.take();
    b.start = m_count - m_len;
    // Digital silence discriminates to the centre frequency: it is no carrier.
    const double inBand = b.tones.power > 1e-9 ? m_inBand / m_len : 0.0;
    m_fill = 0;
    m_inBand = 0;
    m_score = 0.7 * m_score + 0.3 * inBand;
    const bool was = m_carrier;
    // White noise through the front filter scores about 0.5, a fax signal at SNR 0 dB 0.6.
    m_carrier = m_score > (m_carrier ? 0.55 : 0.58);
    if (was && !m_carrier)
        m_lostAt = b.start;
    if (m_carrier)
        m_lostAt = -1;
    if (!m_carrier)
        m_since = -1;
    else if (m_since < 0)
        m_since = b.start;

    const ToneBank::Result &r = b.tones;
    b.startIoc = 0;
    b.startAudio = false;
    if (r.fm[0] > 0.15 || r.audio[0] > 0.3) {
        b.startIoc = 576;
        b.startAudio = r.audio[0] > 0.3 && r.fm[0] <= 0.15;
    } else if (r.fm[1] > 0.15 || r.audio[1] > 0.3) {
        b.startIoc = 288;
        b.startAudio = r.audio[1] > 0.3 && r.fm[1] <= 0.15;
    }
    b.startWeakIoc = 0;
    if (b.startIoc == 0 && (r.fm[0] > 0.04 || r.audio[0] > 0.1))
        b.startWeakIoc = 576;
    else if (b.startIoc == 0 && (r.fm[1] > 0.04 || r.audio[1] > 0.1))
        b.startWeakIoc = 288;
    b.stop = r.fm[2] > 0.15 || r.audio[2] > 0.3;
    // A picture's lines score below 0.03; the stop tone in a fade, or half of a block, above.
    b.stopWeak = !b.stop && (r.fm[2] > 0.04 || r.audio[2] > 0.1);
}

} // namespace orvane
