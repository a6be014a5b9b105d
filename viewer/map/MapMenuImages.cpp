#include "MapMenuImages.h"

#include <QPainter>
#include <QPolygon>
#include <QTransform>

namespace orvane {
namespace {

constexpr int Side = 13;
const QColor Grey(192, 192, 192);
const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);

QImage blank()
{
    QImage image(Side, Side, QImage::Format_RGB32);
    image.fill(Grey);
    return image;
}

// An arrow pointing left: a head of five rows and a shaft of three.
QImage leftArrow()
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Blue);
    painter.drawPolygon(QPolygon({QPoint(1, 6), QPoint(7, 0), QPoint(7, 13)}));
    painter.fillRect(QRect(6, 4, 6, 5), Blue);
    return image;
}

QImage magnifier(bool plus)
{
    QImage image = blank();
    QPainter painter(&image);
    QPen handle(Black, 3, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(handle);
    painter.drawLine(8, 8, 11, 11);
    painter.setPen(QPen(Black, 1));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRect(0, 0, 9, 9));
    painter.fillRect(QRect(2, 4, 6, 2), Black); // the bar of the sign
    if (plus)
        painter.fillRect(QRect(4, 2, 2, 6), Black);
    return image;
}

QImage wholeWorld()
{
    QImage image = blank();
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Black);
    painter.drawPolygon(QPolygon({QPoint(6, 4), QPoint(9, 7), QPoint(6, 10), QPoint(3, 7)}).translated(0, -1));
    painter.setBrush(Blue);
    // Four small arrowheads on the edges, pointing outward.
    painter.drawPolygon(QPolygon({QPoint(6, 0), QPoint(9, 3), QPoint(3, 3)}));
    painter.drawPolygon(QPolygon({QPoint(6, 12), QPoint(9, 9), QPoint(3, 9)}).translated(0, 1));
    painter.drawPolygon(QPolygon({QPoint(0, 6), QPoint(3, 3), QPoint(3, 9)}));
    painter.drawPolygon(QPolygon({QPoint(12, 6), QPoint(9, 3), QPoint(9, 9)}).translated(1, 0));
    return image;
}

} // namespace

QImage MapMenuImage(int imageId)
{
    switch (imageId) {
    case 205:
        return leftArrow();
    case 206:
        return leftArrow().mirrored(true, false);
    case 207:
        return leftArrow().transformed(QTransform().rotate(90));
    case 208:
        return leftArrow().transformed(QTransform().rotate(-90));
    case 209:
        return magnifier(true);
    case 210:
        return magnifier(false);
    case 211:
        return wholeWorld();
    default:
        return QImage();
    }
}

} // namespace orvane
