// Where a live input's samples sit in time, so that the time an input was gone is given back
// to the reception as silence and the lines after a dropout keep their place and phase.
//
// A stream's samples are taken one after the other at its rate, so for each read
// (time of the read - samples so far / rate) is the time its first sample was taken plus that
// read's delivery delay (the device's buffering, the server's fragments, a late thread). The
// least of it over the last seconds is the stream's start to within the shortest delay, and
// the next stream through the same device shares that delay, so it cancels out of the gap.
#pragma once

#include <cstdint>

namespace orvane {

class InputTimeline {
public:
    // `sampleRate` in Hz. Time 0 is when the reception began: the silence before the first
    // stream's first sample is given too, so sample indexes keep telling the time.
    explicit InputTimeline(double sampleRate);

    // A stream was opened; its samples are held back until it has settled.
    void streamStarted();
    // A read at `nowNs` (a monotonic clock, ns since the reception began) gave `frames`.
    void read(std::int64_t nowNs, std::int64_t frames);
    // The stream has been read long enough for its start to be known.
    bool settled() const;
    // Whether the stream's samples go to the reception as they come.
    bool joined() const { return m_joined; }
    // For a settled stream: the samples of silence to give before its first sample, or, when
    // negative, how many of its first samples to drop (the time is given already). It joins.
    // `clockPpm`: how fast the device's clock runs (its samples per second are rate x (1 + ppm)).
    std::int64_t join(double clockPpm);
    // The stream is gone: the timeline ends where its last sample does.
    void streamEnded();
    // While no stream runs: the samples of silence that bring the timeline up to `nowNs`.
    std::int64_t catchUp(std::int64_t nowNs, double clockPpm);

    // The time the samples given so far reach, ns.
    double endNs() const;

private:
    double streamStartNs() const;
    double samplesToNs(double samples, double ppm) const;

    double m_rate;
    double m_endNs = 0;  // the timeline's end while no joined stream runs
    bool m_open = false; // a stream is open
    bool m_joined = false;
    std::int64_t m_frames = 0; // the stream's samples so far
    int m_reads = 0;
    // The least (read time - samples / rate) in this window and the one before, so that a
    // device clock off by some ppm moves the estimate by milliseconds, not by hours' worth.
    double m_minNow = 0;
    double m_minBefore = 0;
    bool m_haveNow = false;
    bool m_haveBefore = false;
    std::int64_t m_windowStartNs = 0;
};

} // namespace orvane
