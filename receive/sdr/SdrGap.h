// An SDR's dropout in a reception: from the last samples it gave, the picture's rows are the
// gap's until it is back, and the time it was away is given to the decoder as silence, so that
// the lines after it keep their place and phase.
#pragma once

#include "Reception.h"

#include <cmath>

namespace orvane {

inline void sdrInputLost(Reception &reception)
{
    reception.openGap(reception.samplesProcessed());
}

inline void sdrInputBack(Reception &reception, double secondsAway)
{
    reception.fillGap(std::llround(std::max(0.0, secondsAway) * reception.decoder().sampleRate()));
    reception.closeGap();
}

} // namespace orvane
