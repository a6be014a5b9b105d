// Picture lines from the frequency store: each pixel the angle of the lag-one products summed
// over its exact interval (fractional working samples: no line is rounded to whole samples),
// less the pull of the noise's own lag-one product, from both branches, with each pixel's
// signal to noise from the envelope round it.
#pragma once

#include "FaxDsp.h"
#include "FaxFrequencyStore.h"

#include <complex>
#include <cstdint>
#include <vector>

namespace orvane {

class FaxLineMaker {
public:
    // The front end's noise lag-one products (FaxFrontEnd::wideNoiseLag1, narrowNoiseLag1).
    void reset(double wideLag1, double narrowLag1);
    // The raw line of `width` pixels from working time t0 over `period` working samples, with
    // the mistuning `offsetHz` taken out.
    FaxRawLine process(const FaxFrequencyStore &store, double t0, double period, int width, double offsetHz) const;

    // The line as 8-bit grey from the branch its noise calls for, unfiltered: for measuring
    // slant and phase from the picture.
    static std::vector<std::uint8_t> plainLine(const FaxRawLine &raw);
    // n plain lines from `start`, each measured against the one before it.
    std::vector<std::vector<std::uint8_t>> plainLines(const FaxFrequencyStore &store, double start, double period,
                                                      int n, int width, double offsetHz) const;

private:
    double m_wideLag1 = 0;
    double m_narrowLag1 = 0;
    mutable std::vector<std::complex<double>> m_wideEdges, m_narrowEdges; // scratch: the sums at pixel edges
};

} // namespace orvane
