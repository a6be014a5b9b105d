// Two-path fading: the discriminator follows the stronger path, so the picture jumps by the
// path delay when the paths change places. Which one leads shows in the envelope: the paths
// beat wherever they carry different levels, that is where the picture differs from itself
// one delay along, and whether that is one delay to the left or to the right of the
// demodulated line says which path the line came from. The picture is kept on the earlier.
#pragma once

#include "FaxDsp.h"
#include "FaxFrequencyStore.h"
#include "FaxLineMaker.h"

#include <utility>
#include <vector>

namespace orvane {

class FaxTwoPaths {
public:
    // phasingDelay: the later path's delay as the phasing measured it, working samples; 0 for
    // one path (nothing to do).
    void reset(double phasingDelay);
    bool active() const { return m_delay > 0; }
    double delay() const { return m_delay; }
    bool onLatePath() const { return m_onLate; }

    // The line made at `start`: judged by its beat, remade one delay later when the later path
    // leads, its beating pixels trusted less and single wild pixels taken out. `above` is the
    // line above it (nullptr: none).
    void process(FaxRawLine &line, FaxRawLine *above, double start, double period, int width, double offsetHz,
                 const FaxFrequencyStore &store, const FaxLineMaker &maker);

private:
    std::vector<float> beatOf(const FaxFrequencyStore &store, double start, double period, int width) const;
    static std::pair<double, double> pathEvidence(const std::vector<float> &beat, const std::vector<float> &d,
                                                  double delay, double period);

    double m_delay = 0; // working samples (0: one path)
    double m_phasingDelay = 0;
    bool m_onLate = false;            // the line being made follows the later path
    std::vector<double> m_delayScore; // evidence for each of the delay factors
};

} // namespace orvane
