#include "ChainJoin.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

namespace orvane::mapgen {

namespace {

using PointKey = std::pair<double, double>;

PointKey keyOf(const GeoPoint &p)
{
    return {p.lon, p.lat};
}

struct End {
    int chain;
    bool atBack; // the chain's last point lies here, else its first
};

// Chain ends grouped by the exact point where they lie, in a fixed order.
using EndMap = std::map<PointKey, std::vector<End>>;

EndMap endsOf(const std::vector<GeoChain> &chains, const std::vector<bool> &skip)
{
    EndMap ends;
    for (int i = 0; i < int(chains.size()); ++i) {
        if (skip[size_t(i)])
            continue;
        ends[keyOf(chains[size_t(i)].front())].push_back({i, false});
        ends[keyOf(chains[size_t(i)].back())].push_back({i, true});
    }
    return ends;
}

// Appends `piece` to `chain`, oriented to start at chain's last point.
void appendOriented(GeoChain &chain, const GeoChain &piece, bool reversed)
{
    if (reversed)
        chain.insert(chain.end(), piece.rbegin() + 1, piece.rend());
    else
        chain.insert(chain.end(), piece.begin() + 1, piece.end());
}

double lengthOf(const GeoChain &chain)
{
    double sum = 0.0;
    for (size_t i = 1; i < chain.size(); ++i)
        sum += std::hypot(chain[i].lon - chain[i - 1].lon, chain[i].lat - chain[i - 1].lat);
    return sum;
}

} // namespace

bool isClosed(const GeoChain &chain)
{
    return chain.size() > 2 && chain.front() == chain.back();
}

std::vector<GeoChain> removeDuplicatePieces(const std::vector<GeoChain> &pieces)
{
    std::set<std::vector<PointKey>> seen;
    std::vector<GeoChain> kept;
    for (const GeoChain &piece : pieces) {
        if (std::all_of(piece.begin(), piece.end(), [&](const GeoPoint &p) { return p == piece.front(); }))
            continue;
        std::vector<PointKey> forward;
        for (const GeoPoint &p : piece)
            forward.push_back(keyOf(p));
        std::vector<PointKey> backward(forward.rbegin(), forward.rend());
        if (seen.insert(std::min(forward, backward)).second)
            kept.push_back(piece);
    }
    return kept;
}

std::vector<GeoChain> joinPieces(const std::vector<GeoChain> &pieces)
{
    const EndMap ends = endsOf(pieces, std::vector<bool>(pieces.size(), false));
    std::vector<bool> used(pieces.size(), false);
    std::vector<GeoChain> chains;

    auto walkFrom = [&](int first, bool reversed) {
        GeoChain chain;
        const GeoChain &start = pieces[size_t(first)];
        if (reversed)
            chain.assign(start.rbegin(), start.rend());
        else
            chain = start;
        used[size_t(first)] = true;
        int current = first;
        bool currentReversed = reversed;
        for (;;) {
            const auto &here = ends.at(keyOf(chain.back()));
            if (here.size() != 2)
                break;
            const bool farAtBack = !currentReversed; // the end of `current` we stand on
            const End &other = (here[0].chain == current && here[0].atBack == farAtBack) ? here[1] : here[0];
            if (used[size_t(other.chain)])
                break;
            used[size_t(other.chain)] = true;
            appendOriented(chain, pieces[size_t(other.chain)], other.atBack);
            current = other.chain;
            currentReversed = other.atBack;
        }
        chains.push_back(std::move(chain));
    };

    // Open chains first, from their free ends; whatever is left forms rings.
    for (const auto &[point, here] : ends) {
        if (here.size() == 2)
            continue;
        for (const End &e : here)
            if (!used[size_t(e.chain)])
                walkFrom(e.chain, e.atBack);
    }
    for (int i = 0; i < int(pieces.size()); ++i)
        if (!used[size_t(i)])
            walkFrom(i, false);
    return chains;
}

std::vector<GeoChain> joinAtJunctions(const std::vector<GeoChain> &input)
{
    std::vector<GeoChain> chains = input;
    std::vector<double> lengths;
    std::vector<bool> rings;
    for (const GeoChain &c : chains) {
        lengths.push_back(lengthOf(c));
        rings.push_back(isClosed(c)); // rings take no part
    }
    std::vector<bool> dead(chains.size(), false);
    EndMap ends = endsOf(chains, rings);

    for (;;) {
        // The junction whose two longest arms are longest together.
        const std::vector<End> *bestEnds = nullptr;
        End bestA{-1, false};
        End bestB{-1, false};
        double bestScore = -1.0;
        for (const auto &[point, here] : ends) {
            std::vector<End> arms = here;
            std::stable_sort(arms.begin(), arms.end(), [&](const End &x, const End &y) {
                return lengths[size_t(x.chain)] > lengths[size_t(y.chain)];
            });
            for (size_t j = 1; j < arms.size(); ++j) {
                if (arms[j].chain == arms[0].chain)
                    continue;
                const double score = lengths[size_t(arms[0].chain)] + lengths[size_t(arms[j].chain)];
                if (score > bestScore) {
                    bestScore = score;
                    bestEnds = &here;
                    bestA = arms[0];
                    bestB = arms[j];
                }
                break;
            }
        }
        if (!bestEnds)
            break;

        // a runs into the junction, b runs out of it.
        GeoChain joined;
        const GeoChain &a = chains[size_t(bestA.chain)];
        if (bestA.atBack)
            joined = a;
        else
            joined.assign(a.rbegin(), a.rend());
        appendOriented(joined, chains[size_t(bestB.chain)], bestB.atBack);

        for (int joinedChain : {bestA.chain, bestB.chain}) {
            dead[size_t(joinedChain)] = true;
            for (auto it = ends.begin(); it != ends.end();) {
                auto &list = it->second;
                list.erase(std::remove_if(list.begin(), list.end(),
                                          [&](const End &e) { return e.chain == joinedChain; }),
                           list.end());
                it = list.empty() ? ends.erase(it) : std::next(it);
            }
        }
        const int id = int(chains.size());
        lengths.push_back(lengthOf(joined));
        dead.push_back(false);
        if (!isClosed(joined)) {
            ends[keyOf(joined.front())].push_back({id, false});
            ends[keyOf(joined.back())].push_back({id, true});
        }
        chains.push_back(std::move(joined));
    }

    std::vector<GeoChain> result;
    for (size_t i = 0; i < chains.size(); ++i)
        if (!dead[i])
            result.push_back(std::move(chains[i]));
    return result;
}

bool closeShoreline(const GeoChain &chain, GeoChain &ring)
{
    if (isClosed(chain)) {
        ring.assign(chain.begin(), chain.end() - 1);
        return true;
    }
    const GeoPoint &first = chain.front();
    const GeoPoint &last = chain.back();
    if (std::fabs(first.lon) != 180.0 || std::fabs(last.lon) != 180.0)
        return false;
    ring = chain;
    if (first.lon != last.lon) {
        // Round the pole on the chain's side of the equator.
        const double pole = first.lat < 0 ? -90.0 : 90.0;
        ring.push_back({last.lon, pole});
        ring.push_back({first.lon, pole});
    }
    return true;
}

} // namespace orvane::mapgen
