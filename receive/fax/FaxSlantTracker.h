// Keeps the picture straight by the vertical lines in it (frame, meridians). The column profile
// of each chunk of lines is compared with a reference (the first chunk, then a running mean of
// the chunks moved back onto it), which gives the chunk's position. The positions the picture
// would have had without corrections lie on a line whose slope is what the phasing's clock
// left over; its least-squares slope over all chunks so far, drawn towards zero as far as the
// phasing was sure of itself, becomes the line period's correction, and the picture is moved
// back onto the line, so it stays where it began. One chunk's content moves its profile a
// little; over many chunks that averages out, so a clean picture does not wander. The
// correction is bounded: slanted content must not bend the picture far.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

class FaxSlantTracker {
public:
    static constexpr int ChunkLines = 32;

    struct Correction {
        double periodPixels = 0; // add to the line period, pixels per line
        double shiftPixels = 0;  // move the next line's start, pixels
    };

    // boundPixelsPerLine: the largest correction; priorPixelsPerLine: how far off the phasing's
    // period may be (one standard deviation).
    void reset(int width, double boundPixelsPerLine, double priorPixelsPerLine);
    // One picture line as received (unfiltered grey); a correction once a chunk is complete.
    Correction process(const std::vector<std::uint8_t> &row);

private:
    std::vector<double> narrowFeatures() const;
    void startReference(const std::vector<double> &p, double norm, double t, double appliedThen);
    bool measure(const std::vector<double> &p, double norm, double &error, double &quality) const;

    int m_width = 0;
    double m_bound = 0;
    double m_prior = 1e-3;
    std::vector<double> m_profile;
    std::vector<double> m_reference;
    double m_refNorm = 1;
    long m_lines = 0;
    int m_unlike = 0;     // chunks in a row unlike the reference
    double m_rate = 0;    // the period's correction in force, pixels per line
    double m_base = 0;    // ... when the reference began
    double m_applied = 0; // all corrections so far as a position, pixels
    double m_t0 = 0;      // the reference's middle line
    double m_appliedAtT0 = 0;
    struct Point {
        double x;      // lines since t0
        double y;      // position without corrections, pixels
        double weight; // how clearly the chunk matched
    };
    std::vector<Point> m_points;
    int m_averaged = 1; // chunks in the reference before any matched
};

} // namespace orvane
