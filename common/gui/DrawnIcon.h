// Program icons drawn in code rather than shipped: one picture at the usual icon sizes.
#pragma once

#include <QIcon>
#include <QPainter>

#include <functional>

namespace orvane {

// Calls `draw` for a transparent, antialiased square of each size (16, 32, 48 pixels).
QIcon drawnIcon(const std::function<void(QPainter &, qreal size)> &draw);

} // namespace orvane
