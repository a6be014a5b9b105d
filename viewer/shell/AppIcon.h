// The program's icon, drawn rather than shipped: a globe with a fax chart's grid.
#pragma once

#include <QIcon>

namespace orvane {

QIcon appIcon();

} // namespace orvane
