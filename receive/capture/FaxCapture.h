// The real decoder of unattended captures: what the viewer and the service plug into the
// scheduler.
#pragma once

#include "CaptureParts.h"

namespace orvane {

// Decoders that wait for the start tone (silence or noise give no picture) and end at the
// stop tone or when the signal is lost.
DecoderFactory faxDecoderFactory();

} // namespace orvane
