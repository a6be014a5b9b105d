// Program icons drawn in code rather than shipped: one picture at the usual icon sizes.
#pragma once

#include <QIcon>
#include <QPainter>

#include <functional>

namespace orvane {

// Calls `draw` for a transparent, antialiased square of each size (16, 32, 48 pixels, and 24,
// 64 and 96 for screens at 1.5 or 2 device pixels per pixel, so that the icon is drawn at the
// screen's own pixels rather than enlarged).
QIcon drawnIcon(const std::function<void(QPainter &, qreal size)> &draw);

} // namespace orvane
