#include "TimedInput.h"

#include <algorithm>

namespace orvane {

TimedInput::TimedInput(double sampleRate, TimedInputSink &sink, bool timeFirstStream)
    : m_sink(sink)
    , m_timeline(sampleRate)
    , m_timeNext(timeFirstStream)
{
}

void TimedInput::give(const float *samples, std::size_t count)
{
    if (count == 0)
        return;
    m_sink.samples(samples, count);
    m_given += std::int64_t(count);
}

void TimedInput::streamOpened()
{
    m_timeline.streamStarted();
    m_held.clear();
    m_holding = m_timeNext;
}

bool TimedInput::read(std::int64_t nowNs, const float *samples, std::size_t count, double clockPpm)
{
    m_timeline.read(nowNs, std::int64_t(count));
    if (!m_holding) {
        // A first stream not timed: it joins as it begins.
        if (!m_timeline.joined() && m_timeline.settled())
            m_timeline.join(clockPpm);
        give(samples, count);
        return false;
    }
    // Its samples wait until its start is known, so that the time before it (since the input
    // began, or since the last stream's end) is given first.
    m_held.insert(m_held.end(), samples, samples + count);
    if (!m_timeline.settled())
        return false;
    const std::int64_t silence = m_timeline.join(clockPpm);
    if (silence > 0) {
        m_sink.silence(silence);
        m_given += silence;
    }
    if (m_gapOpen) {
        m_sink.gapClosed();
        m_gapOpen = false;
    }
    // Time given already (the last stream's end estimated late): its first samples go.
    const std::size_t skip = silence < 0 ? std::min<std::size_t>(m_held.size(), std::size_t(-silence)) : 0;
    give(m_held.data() + skip, m_held.size() - skip);
    m_held.clear();
    m_holding = false;
    const bool back = m_lost;
    m_lost = false;
    return back;
}

void TimedInput::lost(std::int64_t blankFrom)
{
    m_timeline.streamEnded();
    m_held.clear();
    m_holding = false;
    m_timeNext = true; // every stream after a loss is timed
    m_lost = true;
    if (!m_gapOpen) {
        m_sink.gapOpened(std::clamp<std::int64_t>(blankFrom, 0, m_given));
        m_gapOpen = true;
    }
}

void TimedInput::away(std::int64_t nowNs, double clockPpm)
{
    if (!m_lost || m_holding)
        return; // a stream open: its start decides
    const std::int64_t silence = m_timeline.catchUp(nowNs, clockPpm);
    if (silence > 0) {
        m_sink.silence(silence);
        m_given += silence;
    }
}

} // namespace orvane
