// Case-blind look-up of paths below a folder: the install archive spells the data folder
// "DATA" while the viewer asks for "data", and the original platform never told them apart.
#pragma once

#include <QString>

namespace orvane {

// Joins `base` and the '/'-separated `relative` path. Each component that does not exist as
// spelt is replaced by an existing entry whose name differs only in case (the first one in
// name order when several do). Components that have no match at all are kept as spelt, so
// the result is always a usable path, existing or not.
QString resolveNoCase(const QString &base, const QString &relative);

} // namespace orvane
