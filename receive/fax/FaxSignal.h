// The radiofax signal's fixed frequencies, shared by the decoder's parts.
#pragma once

namespace orvane::faxsignal {

constexpr double Pi = 3.141592653589793;
constexpr double CenterHz = 1900.0; // the carrier: mid-grey, and where the mixer takes it to 0
constexpr double BlackHz = 1500.0;
constexpr double DeviationHz = 800.0; // black to white

} // namespace orvane::faxsignal
