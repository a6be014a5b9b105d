#include "Simplify.h"

#include <cmath>
#include <utility>

namespace orvane::mapgen {

namespace {

double distanceToSegment(const GeoPoint &p, const GeoPoint &a, const GeoPoint &b)
{
    const double dx = b.lon - a.lon;
    const double dy = b.lat - a.lat;
    const double lengthSquared = dx * dx + dy * dy;
    double t = 0.0;
    if (lengthSquared > 0.0)
        t = std::fmax(0.0, std::fmin(1.0, ((p.lon - a.lon) * dx + (p.lat - a.lat) * dy) / lengthSquared));
    return std::hypot(p.lon - (a.lon + t * dx), p.lat - (a.lat + t * dy));
}

// Marks the points of line[first..last] to keep; iterative, as coastlines run to 35,000 points.
void markKept(const GeoChain &line, size_t first, size_t last, double tolerance, std::vector<bool> &keep)
{
    std::vector<std::pair<size_t, size_t>> todo{{first, last}};
    keep[first] = keep[last] = true;
    while (!todo.empty()) {
        const auto [from, to] = todo.back();
        todo.pop_back();
        double farthest = -1.0;
        size_t at = from;
        for (size_t i = from + 1; i < to; ++i) {
            const double d = distanceToSegment(line[i], line[from], line[to]);
            if (d > farthest) {
                farthest = d;
                at = i;
            }
        }
        if (farthest > tolerance) {
            keep[at] = true;
            todo.push_back({from, at});
            todo.push_back({at, to});
        }
    }
}

GeoChain kept(const GeoChain &line, const std::vector<bool> &keep)
{
    GeoChain out;
    for (size_t i = 0; i < line.size(); ++i)
        if (keep[i])
            out.push_back(line[i]);
    return out;
}

} // namespace

GeoChain simplifyLine(const GeoChain &line, double toleranceDeg)
{
    if (line.size() < 3)
        return line;
    std::vector<bool> keep(line.size(), false);
    markKept(line, 0, line.size() - 1, toleranceDeg, keep);
    return kept(line, keep);
}

GeoChain simplifyRing(const GeoChain &ring, double toleranceDeg)
{
    if (ring.size() < 4)
        return ring;
    size_t far = 0;
    double farthest = -1.0;
    for (size_t i = 1; i < ring.size(); ++i) {
        const double d = std::hypot(ring[i].lon - ring[0].lon, ring[i].lat - ring[0].lat);
        if (d > farthest) {
            farthest = d;
            far = i;
        }
    }
    GeoChain closed = ring;
    closed.push_back(ring.front());
    std::vector<bool> keep(closed.size(), false);
    markKept(closed, 0, far, toleranceDeg, keep);
    markKept(closed, far, closed.size() - 1, toleranceDeg, keep);
    GeoChain out = kept(closed, keep);
    out.pop_back(); // the repeated first point
    return out;
}

} // namespace orvane::mapgen
