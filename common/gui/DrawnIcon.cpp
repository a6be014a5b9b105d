#include "DrawnIcon.h"

#include <QPixmap>

namespace orvane {

QIcon drawnIcon(const std::function<void(QPainter &, qreal size)> &draw)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 96}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p, size);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace orvane
