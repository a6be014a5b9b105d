// Where broadcasts may lie in an SDR's band, and where its centre goes so that they all do:
// the one rule for the tool, the window, the plan of captures and the receiver.
#pragma once

#include <optional>
#include <vector>

namespace orvane {

// The rate an SDR streams at unless told otherwise (or its nearest above): wide enough for
// the broadcasts of a band's neighbours, light on a small computer and a network.
inline constexpr double kSdrDefaultRate = 250000;

// A channel needs its fax band inside 80 % of the stream's band and this far clear of the
// centre, where most devices have a DC spike and their worst noise.
inline constexpr double kDcGuardHz = 5000;
// Where a channel may lie from the centre: |offset| in [min, max].
double sdrMinOffsetHz();
double sdrMaxOffsetHz(double sampleRate);
bool sdrChannelFits(double offsetHz, double sampleRate);
// A centre frequency that puts every one of `assignedHz` inside the band and clear of the DC
// spike (the channels a little above the centre when there is room); nullopt when they do not
// all fit.
std::optional<double> chooseSdrCentre(const std::vector<double> &assignedHz, double sampleRate);

} // namespace orvane
