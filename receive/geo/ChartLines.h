// The long straight lines of a chart picture: the meridians of a printed graticule (and a
// Mercator chart's parallels), frames and panel borders. Found by a Hough transform in which each
// thin-line pixel votes only near its own direction, so that text, wind arrows and isobars, whose
// pixels point every way, add little to any one line; faint grey graticules count as well as
// black ones, since a pixel is ink by how much darker it is than the paper around it.
#pragma once

#include "GeoExport.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::geo {

struct StraightLine {
    // x cos(theta) + y sin(theta) = rho, in picture pixels (continuous, (0, 0) the top-left corner);
    // theta the normal's direction in [0, pi).
    double theta = 0;
    double rho = 0;
    double strength = 0;     // ink along the line above the background, pixels
    double from = 0, to = 0; // its ink's extent along the line, t = -x sin(theta) + y cos(theta)
    int pixels = 0;          // ink pixels within a pixel and a half of it

    double distance(double x, double y) const { return x * std::cos(theta) + y * std::sin(theta) - rho; }
    void pointAt(double t, double *x, double *y) const
    {
        *x = rho * std::cos(theta) - t * std::sin(theta);
        *y = rho * std::sin(theta) + t * std::cos(theta);
    }
    double length() const { return to - from; }
};

// Thin dark lines of the picture with the direction each runs in.
class LinePixels {
public:
    LinePixels() = default;
    explicit LinePixels(const GreyPicture &picture);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool on(int x, int y) const { return m_on[std::size_t(y) * m_width + x] != 0; }
    // The line's normal at the pixel, radians in [0, pi); meaningful where on().
    float normal(int x, int y) const { return m_normal[std::size_t(y) * m_width + x]; }
    // A line pixel within two pixels (either way on both axes).
    bool near(int x, int y) const { return m_near[std::size_t(y) * m_width + x] != 0; }
    std::size_t count() const { return m_count; }

private:
    int m_width = 0, m_height = 0;
    std::size_t m_count = 0;
    std::vector<std::uint8_t> m_on, m_near;
    std::vector<float> m_normal;
};

// How much better a placement's round meridians and parallels lie on the chart's lines than
// lines half a step between them: (on - between) / (1 - between) for the graticule every 10 and
// every 5 degrees, the better of the two; 0 when the placement leaves too little of it in the
// picture to tell.
struct GraticuleAgreement {
    double lift = 0;
    int samples = 0; // points of the round lines tested
    double stepDegrees = 0;
};
GraticuleAgreement graticuleAgreement(const LinePixels &pixels, const ChartGeoref &georef);
// The same with any test of "a line within two pixels" over a picture of width x height.
GraticuleAgreement graticuleAgreement(const std::function<bool(int x, int y)> &nearLine, int width, int height,
                                      const ChartGeoref &georef);

// The strongest lines, strongest first, at most `maxLines`, each at least `minLength` pixels of
// ink long; none within `skipRows` radians of the picture's rows, where noise streaks, text and
// table rules lie (0: every direction).
std::vector<StraightLine> findStraightLines(const LinePixels &pixels, int maxLines, double minLength,
                                            double skipRows = 0);

} // namespace orvane::geo
