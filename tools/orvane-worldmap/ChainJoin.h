// Joining the pieces GMT writes per bin into whole chains and rings, by exactly equal end points.
#pragma once

#include "GeoChain.h"

namespace orvane::mapgen {

// Drops pieces that repeat an earlier piece (in either direction) and pieces whose points are
// all the same point: GMT writes a few boundary pieces along bin edges twice.
std::vector<GeoChain> removeDuplicatePieces(const std::vector<GeoChain> &pieces);

// Joins pieces through every point where exactly two piece ends meet. A chain that comes back
// to its start is closed: its last point repeats its first. Other chains end where one or
// three or more ends meet.
std::vector<GeoChain> joinPieces(const std::vector<GeoChain> &pieces);

// Where two or more open chains end at one point, joins the two longest of them; repeats,
// longest pairs first, until no point joins two chains. Rivers come out as main streams with
// their tributaries ending on them.
std::vector<GeoChain> joinAtJunctions(const std::vector<GeoChain> &chains);

// A shoreline chain as a ring without a repeated last point. Closed chains just drop the
// repeat. GMT cuts shorelines at the date line: a chain with both ends on the same meridian
// +-180 closes along it; one from one side to the other (Antarctica) closes round the pole.
// False for a chain that is open elsewhere.
bool closeShoreline(const GeoChain &chain, GeoChain &ring);

bool isClosed(const GeoChain &chain);

} // namespace orvane::mapgen
