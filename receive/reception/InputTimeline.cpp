#include "InputTimeline.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// The estimate forgets what is 2-4 s old: a device clock 200 ppm off moves it by 0.8 ms then.
constexpr std::int64_t kWindowNs = 2'000'000'000;
constexpr double kSettleSeconds = 1.0; // a new stream's start is known after this
constexpr int kSettleReads = 8;        // ... and this many reads

} // namespace

InputTimeline::InputTimeline(double sampleRate)
    : m_rate(sampleRate > 0 ? sampleRate : 48000)
{
}

double InputTimeline::samplesToNs(double samples, double ppm) const
{
    return samples * 1e9 / (m_rate * (1.0 + ppm * 1e-6));
}

void InputTimeline::streamStarted()
{
    if (m_open)
        streamEnded();
    m_open = true;
    m_joined = false;
    m_frames = 0;
    m_reads = 0;
    m_haveNow = m_haveBefore = false;
}

void InputTimeline::read(std::int64_t nowNs, std::int64_t frames)
{
    if (!m_open || frames <= 0)
        return;
    m_frames += frames;
    ++m_reads;
    if (!m_haveNow && !m_haveBefore)
        m_windowStartNs = nowNs;
    if (nowNs - m_windowStartNs >= kWindowNs) {
        m_minBefore = m_minNow;
        m_haveBefore = m_haveNow;
        m_haveNow = false;
        m_windowStartNs = nowNs;
    }
    const double start = double(nowNs) - samplesToNs(double(m_frames), 0);
    m_minNow = m_haveNow ? std::min(m_minNow, start) : start;
    m_haveNow = true;
}

bool InputTimeline::settled() const
{
    return m_open && m_reads >= kSettleReads && double(m_frames) >= kSettleSeconds * m_rate;
}

double InputTimeline::streamStartNs() const
{
    if (m_haveNow && m_haveBefore)
        return std::min(m_minNow, m_minBefore);
    return m_haveNow ? m_minNow : m_minBefore;
}

std::int64_t InputTimeline::join(double clockPpm)
{
    if (!m_open || m_joined || (!m_haveNow && !m_haveBefore))
        return 0;
    const double gapNs = streamStartNs() - m_endNs;
    m_joined = true;
    return std::llround(gapNs * 1e-9 * m_rate * (1.0 + clockPpm * 1e-6));
}

double InputTimeline::endNs() const
{
    if (m_open && m_joined && (m_haveNow || m_haveBefore))
        return streamStartNs() + samplesToNs(double(m_frames), 0);
    return m_endNs;
}

void InputTimeline::streamEnded()
{
    if (!m_open)
        return;
    // A stream that never joined gave nothing: the timeline ends where it did.
    m_endNs = endNs();
    m_open = false;
    m_joined = false;
}

std::int64_t InputTimeline::catchUp(std::int64_t nowNs, double clockPpm)
{
    if (m_open)
        return 0; // the open stream's start decides
    const double gapNs = double(nowNs) - m_endNs;
    if (gapNs <= 0)
        return 0;
    const auto samples = std::int64_t(std::floor(gapNs * 1e-9 * m_rate * (1.0 + clockPpm * 1e-6)));
    m_endNs += samplesToNs(double(samples), clockPpm);
    return samples;
}

} // namespace orvane
