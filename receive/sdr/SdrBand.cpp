#include "SdrBand.h"

#include "IqChannel.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr double kUsableBand = 0.8; // of the sample rate, centred: the rest is the filters' roll-off

} // namespace

double sdrMinOffsetHz()
{
    return kFaxHalfBandHz + kDcGuardHz;
}

double sdrMaxOffsetHz(double sampleRate)
{
    return kUsableBand * sampleRate / 2 - kFaxHalfBandHz;
}

bool sdrChannelFits(double offsetHz, double sampleRate)
{
    const double a = std::abs(offsetHz);
    return a >= sdrMinOffsetHz() && a <= sdrMaxOffsetHz(sampleRate);
}

std::optional<double> chooseSdrCentre(const std::vector<double> &assignedHz, double sampleRate)
{
    if (assignedHz.empty() || sampleRate <= 0)
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(assignedHz.begin(), assignedHz.end());
    const double half = sdrMaxOffsetHz(sampleRate);
    if (*hi - *lo > 2 * half)
        return std::nullopt;
    const double mid = (*lo + *hi) / 2;
    // Below the channels by an eighth of the rate where that leaves them inside: the DC spike
    // and the tuner's low-frequency noise stay far from every one.
    const double preferred = *hi - std::min(half, (*hi - *lo) / 2 + sampleRate / 8);
    std::vector<double> candidates{preferred, mid, *hi - half, *lo + half};
    for (double f : assignedHz) {
        candidates.push_back(f - sdrMinOffsetHz());
        candidates.push_back(f + sdrMinOffsetHz());
    }
    std::optional<double> best;
    for (double c : candidates) {
        c = std::round(c);
        const bool ok = std::all_of(assignedHz.begin(), assignedHz.end(),
                                    [&](double f) { return sdrChannelFits(f - c, sampleRate); });
        if (ok && (!best || std::abs(c - preferred) < std::abs(*best - preferred)))
            best = c;
    }
    return best;
}

} // namespace orvane
