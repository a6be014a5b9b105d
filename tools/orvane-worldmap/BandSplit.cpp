#include "BandSplit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace orvane::mapgen {

namespace {

void dropRepeats(MapChain &ring)
{
    MapChain out;
    out.reserve(ring.size());
    for (const MapPoint &p : ring)
        if (out.empty() || !samePoint(out.back(), p))
            out.push_back(p);
    while (out.size() > 1 && samePoint(out.front(), out.back()))
        out.pop_back();
    ring.swap(out);
}

} // namespace

void splitAtLatitude(const MapChain &ring, std::int32_t cutLat, std::vector<MapChain> &north,
                     std::vector<MapChain> &south)
{
    const int n = int(ring.size());
    auto southOf = [&](int i) { return ring[size_t(i % n)].lat > cutLat; };

    struct Crossing {
        MapPoint at;
        int edge; // from vertex edge to vertex edge + 1
    };
    std::vector<Crossing> crossings;
    for (int i = 0; i < n; ++i) {
        if (southOf(i) == southOf(i + 1))
            continue;
        const MapPoint &a = ring[size_t(i)];
        const MapPoint &b = ring[size_t((i + 1) % n)];
        const double t = double(cutLat - a.lat) / double(b.lat - a.lat);
        const auto lon = std::int32_t(std::llround(a.lon + t * (double(b.lon) - double(a.lon))));
        crossings.push_back({{cutLat, lon}, i});
    }
    if (crossings.empty()) {
        (southOf(0) ? south : north).push_back(ring);
        return;
    }

    // Stretch k runs from crossing k to crossing k + 1 and lies wholly on one side.
    const int m = int(crossings.size());
    auto stretchSouth = [&](int k) { return southOf(crossings[size_t(k)].edge + 1); };
    auto appendStretch = [&](MapChain &out, int k, bool backward) {
        const Crossing &from = crossings[size_t(k)];
        const Crossing &to = crossings[size_t((k + 1) % m)];
        MapChain s{from.at};
        for (int v = from.edge + 1;; ++v) {
            s.push_back(ring[size_t(v % n)]);
            if (v % n == to.edge)
                break;
        }
        s.push_back(to.at);
        if (backward)
            std::reverse(s.begin(), s.end());
        out.insert(out.end(), s.begin(), s.end());
    };

    // Inside the figure (even-odd) the cut line runs between crossings 0-1, 2-3, ... by longitude.
    std::vector<int> order(static_cast<size_t>(m));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const auto la = crossings[size_t(a)].at.lon;
        const auto lb = crossings[size_t(b)].at.lon;
        return la != lb ? la < lb : a < b;
    });
    std::vector<int> partner(static_cast<size_t>(m));
    for (int j = 0; j + 1 < m; j += 2) {
        partner[size_t(order[size_t(j)])] = order[size_t(j + 1)];
        partner[size_t(order[size_t(j + 1)])] = order[size_t(j)];
    }

    std::vector<bool> used(static_cast<size_t>(m), false);
    for (int first = 0; first < m; ++first) {
        if (used[size_t(first)])
            continue;
        const bool side = stretchSouth(first);
        MapChain part;
        int k = first;
        bool backward = false;
        for (;;) {
            used[size_t(k)] = true;
            appendStretch(part, k, backward);
            const int arrived = backward ? k : (k + 1) % m;
            const int next = partner[size_t(arrived)];
            if (next == first)
                break;
            // Of the two stretches meeting at a crossing, one lies on each side.
            if (stretchSouth(next) == side) {
                k = next;
                backward = false;
            } else {
                k = (next + m - 1) % m;
                backward = true;
            }
            if (used[size_t(k)])
                break; // cannot happen with an even number of crossings; never loop forever
        }
        dropRepeats(part);
        if (part.size() >= 3)
            (side ? south : north).push_back(std::move(part));
    }
}

bool splitIntoBands(const MapChain &ring, int maxPoints, std::vector<MapChain> &parts)
{
    if (int(ring.size()) <= maxPoints) {
        parts.push_back(ring);
        return true;
    }
    const std::int32_t unit = worldmap::UnitsPerMinute;
    std::vector<std::int32_t> lats;
    lats.reserve(ring.size());
    for (const MapPoint &p : ring)
        lats.push_back(p.lat);
    std::sort(lats.begin(), lats.end());

    // Candidate cuts: the half-minute lines between the 20% and 80% quantiles of the vertex
    // latitudes, so that both sides keep a fair share. spanning[] becomes, after a running
    // sum, the number of edges crossing each line.
    const double window = 0.2;
    const std::int32_t low = lats[size_t(double(lats.size() - 1) * window)];
    const std::int32_t high = lats[size_t(double(lats.size() - 1) * (1.0 - window))];
    const std::int32_t median = lats[lats.size() / 2];
    auto floorDiv = [](std::int64_t a, std::int64_t b) { return std::int64_t(std::floor(double(a) / double(b))); };
    const std::int64_t first = floorDiv(low - unit / 2, unit);
    const std::int64_t last = floorDiv(high - unit / 2, unit) + 1;
    auto cutAt = [&](std::int64_t i) { return std::int32_t(i * unit + unit / 2); };
    const size_t lines = size_t(last - first + 1);
    std::vector<int> spanning(lines + 1, 0);
    std::vector<bool> onVertex(lines, false);
    for (size_t k = 0, n = ring.size(); k < n; ++k) {
        std::int32_t lo = ring[k].lat;
        std::int32_t hi = ring[(k + 1) % n].lat;
        if (lo > hi)
            std::swap(lo, hi);
        // Lines strictly between lo and hi.
        const std::int64_t from = std::max<std::int64_t>(first, floorDiv(lo - unit / 2, unit) + 1);
        const std::int64_t to = std::min<std::int64_t>(last, -floorDiv(-(hi - unit / 2), unit) - 1);
        if (from <= to) {
            ++spanning[size_t(from - first)];
            --spanning[size_t(to - first + 1)];
        }
        if ((ring[k].lat - unit / 2) % unit == 0) {
            const std::int64_t i = floorDiv(ring[k].lat, unit) - first;
            if (i >= 0 && i < std::int64_t(lines))
                onVertex[size_t(i)] = true;
        }
    }
    // The line with fewest crossings, the nearest to the median among equals: every pair of
    // crossings can make a separate part, so few crossings make few records. Lines through a
    // vertex (an earlier cut's points) are not candidates.
    bool found = false;
    std::int64_t best = 0;
    int bestCrossings = 0;
    int running = 0;
    for (size_t i = 0; i < lines; ++i) {
        running += spanning[i];
        const std::int32_t cut = cutAt(first + std::int64_t(i));
        if (onVertex[i] || cut <= lats.front() || cut >= lats.back() || running == 0)
            continue;
        const bool better = !found || running < bestCrossings
                            || (running == bestCrossings
                                && std::abs(std::int64_t(cut) - median) < std::abs(std::int64_t(cutAt(best)) - median));
        if (better) {
            found = true;
            best = first + std::int64_t(i);
            bestCrossings = running;
        }
    }
    if (!found)
        return false;
    std::vector<MapChain> north;
    std::vector<MapChain> south;
    splitAtLatitude(ring, cutAt(best), north, south);
    for (const auto *side : {&north, &south})
        for (const MapChain &part : *side)
            if (part.size() >= ring.size() || !splitIntoBands(part, maxPoints, parts))
                return false;
    return true;
}

} // namespace orvane::mapgen
