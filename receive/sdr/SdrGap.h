// An SDR's dropout told to what takes a timed input's samples, as a sound input's dropout is
// (TimedInput): from the last sample it gave, the picture's rows are the gap's until it is back,
// and the time it was away is given as silence, so that the lines after it keep their place and
// phase.
#pragma once

#include "TimedInput.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orvane {

// `given`: the samples the sink has had so far, silence included.
inline void sdrInputLost(TimedInputSink &sink, std::int64_t given)
{
    sink.gapOpened(given);
}

inline void sdrInputBack(TimedInputSink &sink, double sampleRate, double secondsAway)
{
    sink.silence(std::llround(std::max(0.0, secondsAway) * sampleRate));
    sink.gapClosed();
}

} // namespace orvane
