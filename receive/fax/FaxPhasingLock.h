// The phasing lock: after the start tone, finds the pulse of each phasing line, fits where
// the lines start and how long they are (the sound card's clock error), and says where the
// picture begins: at the first line that is plainly no phasing line.
#pragma once

#include "FaxFrequencyStore.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace orvane {

// Pulse starts p_j = a + b j (+ d under two paths), in working samples.
struct FaxLineFit {
    double a = 0; // pulse start of line 0, samples from the phasing's origin
    double b = 0; // extra samples per line against the nominal period
    double d = 0; // under two-path fading: the later path's delay, samples (0: one path)
    int used = 0;
};

// The fit through (line, pulse start) points: robust first, then least squares, and, when
// maxDelay (samples) is above 0, two parallel lines up to maxDelay apart when the residuals
// fall into two clear groups (two paths).
FaxLineFit fitPulseLine(const std::vector<std::pair<double, double>> &points, double maxDelay);

class FaxPhasingLock {
public:
    static constexpr double AnalyseSeconds = 8.0;
    static constexpr double MaxSeconds = 60.0;
    static constexpr int ConfirmLines =
        10; // lines after the picture's first that must be no phasing: a slow fade lasts seconds

    enum class Outcome {
        Waiting,   // more samples needed
        Picture,   // the picture begins: pictureStart(), picturePeriod()
        NoPhasing, // no phasing after the start tone: receive with the picture's own phase
    };

    // Phasing from working index `origin` on.
    void reset(std::int64_t origin);
    // Called as samples come: `nominalPeriod` is the line in working samples, `offsetHz` the
    // mistuning in use, measured here from the phasing's levels when `offsetKnown` is false.
    Outcome process(const FaxFrequencyStore &store, double nominalPeriod, double &offsetHz, bool offsetKnown);

    double pictureStart() const { return m_pictureStart; }
    double picturePeriod() const { return m_picturePeriod; }
    std::int64_t origin() const { return m_origin; }
    const FaxLineFit &fit() const { return m_fit; }
    // Whether the phasing's lines came at levels that vary as a fading path's do.
    bool fading() const;
    // The scatter of the pulses about their line, as a period error in samples per line (one
    // standard deviation); negative without a fit of at least three pulses.
    double periodUncertainty() const;

    // Where the pulse starts in [t0, t0 + period): samples from t0, and how clear it is (0..1).
    static std::pair<double, double> findPulse(const FaxFrequencyStore &store, double t0, double period,
                                               bool whitePulse, double offsetHz);

private:
    enum class Look {
        Phasing,
        Picture,
        Unclear,
    };
    Look classify(const FaxFrequencyStore &store, double start, double period, double offsetHz) const;
    Outcome analyse(const FaxFrequencyStore &store, double nominalPeriod, double &offsetHz, bool offsetKnown);
    void candidate(double start);
    Outcome picture(double start, double period);
    void notePower(double power);
    double pathDelayLimit(double workRate) const;

    std::int64_t m_origin = 0;
    bool m_locked = false;
    bool m_whitePulse = true;
    std::vector<std::pair<double, double>> m_pulses; // (line index, pulse start in samples)
    FaxLineFit m_fit;
    int m_nextLine = 0;
    int m_unclearLines = 0;
    std::vector<double> m_unclearPowers;  // signal power of each line of the run of unclear lines
    double m_phasingPower = 0;            // of the phasing lines, a running mean
    double m_pending = -1;                // where a line that looked like picture began, -1 none
    int m_pendingLines = 0;               // lines since that were neither
    double m_candidate = -1;              // where the picture seems to begin, -1 none
    int m_candidateLines = 0;             // lines since that were no phasing
    double m_powerSum = 0, m_powerSq = 0; // of the phasing lines: whether the signal fades
    int m_powerCount = 0;
    double m_pictureStart = 0;
    double m_picturePeriod = 0;
};

} // namespace orvane
