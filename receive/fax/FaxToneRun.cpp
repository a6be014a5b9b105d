// Runs of tone blocks.
#include "FaxToneRun.h"

#include <algorithm>

namespace orvane {

void FaxToneRun::reset()
{
    m_run = 0;
    m_clear = 0;
    m_heard = false;
    m_miss = 0;
}

FaxToneRun::Outcome FaxToneRun::process(int kind, const PeriodProducts *period, std::int64_t blockStart,
                                        int blockLength, bool missEndsAtOnce, bool weak)
{
    if (kind != 0) {
        if (m_run == 0 || kind != m_kind) {
            m_begin = m_run == 0 ? blockStart : m_begin;
            m_period = {};
            m_periodCount = 0;
        }
        if (m_run == 0) {
            m_clear = 0;
            m_heard = false;
        }
        ++m_run;
        m_clear += !weak;
        m_miss = 0;
        m_kind = kind;
        if (period && !weak) {
            m_period += *period;
            ++m_periodCount;
        }
        if (m_heard)
            return Outcome::Continuing;
        if (m_run >= HeardBlocks && m_clear >= std::min(HeardBlocks, std::max(ClearBlocks, m_run - HeardBlocks))) {
            m_heard = true;
            return Outcome::Heard;
        }
        return Outcome::None;
    }
    if (m_run == 0)
        return Outcome::None;
    if (++m_miss > 2 || missEndsAtOnce) {
        m_overAt = blockStart - static_cast<std::int64_t>(m_miss - 1) * blockLength;
        m_run = 0;
        m_clear = 0;
        m_heard = false;
        m_miss = 0;
        return Outcome::Over;
    }
    return Outcome::None;
}

} // namespace orvane
