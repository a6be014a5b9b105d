// Received charts leaving the picture folder: moved to the desktop's trash, and out of the
// folder's catalogue in the same step.
#pragma once

#include <QString>

namespace orvane {

// Moves the picture to the trash; false with *error when it cannot (nothing is deleted then).
bool moveChartToTrash(const QString &path, QString *error);

} // namespace orvane
