// A hand fix in the making: grid points clicked on a received picture with the positions typed
// for them, and the chart's projection letter; the placement they give as they are, and the tags
// that keep them. No widgets: the dialog shows and edits this.
#pragma once

#include "ChartTags.h"

#include <QString>

#include <optional>
#include <vector>

namespace orvane {

class HandFix {
public:
    struct Point {
        double x = 0, y = 0;         // picture pixels from the top-left corner
        QString latitude, longitude; // as typed
    };

    // Starts from the picture's own fix and letter, if it has them.
    HandFix(const geo::TagMap &tags, int width, int height);

    int addPoint(double x, double y);
    void removePoint(int index);
    void setLatitude(int index, const QString &text);
    void setLongitude(int index, const QString &text);
    const std::vector<Point> &points() const { return m_points; }

    // 'M', 'P', 'L'; '\0' for none (taken as Mercator).
    char letter() const { return m_letter; }
    void setLetter(char letter);

    // The points whose latitude and longitude both read, as grid points.
    std::vector<geo::GridPoint> gridPoints() const;
    // Whether a point's typed position reads.
    bool pointComplete(int index) const;

    // How the picture is placed with the fix as it stands (with fewer than two complete points,
    // as it was without a fix).
    geo::Placement placement() const;
    // The tags to write: the grid points (none clears the fix) and the letter.
    geo::TagMap changes() const;

    // Degrees from a typed latitude or longitude: "54.5", "-10.25", "54 30 N", "54°30'N",
    // "10 15.5 W", "10W". None for anything else or out of range.
    static std::optional<double> parseDegrees(const QString &text, bool latitude);

private:
    geo::TagMap m_tags;
    int m_width, m_height;
    std::vector<Point> m_points;
    char m_letter = '\0';
};

} // namespace orvane
