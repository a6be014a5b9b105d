#include "AppIcon.h"

#include "DrawnIcon.h"

namespace orvane {

QIcon appIcon()
{
    return drawnIcon([](QPainter &p, qreal s) {
        const QRectF globe(s * 0.06, s * 0.06, s * 0.88, s * 0.88);
        p.setPen(QPen(QColor(8, 8, 88), qMax(1.0, s / 24)));
        p.setBrush(QColor(24, 24, 168));
        p.drawEllipse(globe);
        p.setBrush(QColor(144, 96, 0));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(s * 0.22, s * 0.25, s * 0.30, s * 0.36));
        p.drawEllipse(QRectF(s * 0.55, s * 0.45, s * 0.22, s * 0.30));
        p.setPen(QPen(QColor(240, 240, 0), qMax(1.0, s / 32)));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(globe.left(), s / 2), QPointF(globe.right(), s / 2));
        p.drawEllipse(QRectF(s * 0.30, globe.top(), s * 0.40, globe.height()));
    });
}

} // namespace orvane
