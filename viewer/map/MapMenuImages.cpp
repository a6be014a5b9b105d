#include "MapMenuImages.h"

#include <QPainter>
#include <QPolygon>
#include <QTransform>

#include <cmath>

namespace orvane {
namespace {

constexpr int Side = 13;
const QColor Grey(192, 192, 192);
const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);

// The painter works in the 13 x 13 grid whatever the ratio.
QImage blank(double ratio)
{
    const int side = int(std::lround(Side * ratio));
    QImage image(side, side, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Grey);
    return image;
}

// An arrow pointing left: a head of five rows and a shaft of three.
QImage leftArrow(double ratio)
{
    QImage image = blank(ratio);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Blue);
    painter.drawPolygon(QPolygon({QPoint(1, 6), QPoint(7, 0), QPoint(7, 13)}));
    painter.fillRect(QRect(6, 4, 6, 5), Blue);
    return image;
}

QImage magnifier(bool plus, double ratio)
{
    QImage image = blank(ratio);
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

QImage wholeWorld(double ratio)
{
    QImage image = blank(ratio);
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

namespace {

QImage drawn(int imageId, double ratio)
{
    switch (imageId) {
    case 205:
        return leftArrow(ratio);
    case 206:
        return leftArrow(ratio).mirrored(true, false);
    case 207:
        return leftArrow(ratio).transformed(QTransform().rotate(90));
    case 208:
        return leftArrow(ratio).transformed(QTransform().rotate(-90));
    case 209:
        return magnifier(true, ratio);
    case 210:
        return magnifier(false, ratio);
    case 211:
        return wholeWorld(ratio);
    default:
        return QImage();
    }
}

} // namespace

QImage MapMenuImage(int imageId, double ratio)
{
    if (!(ratio > 0.0))
        ratio = 1.0;
    QImage image = drawn(imageId, ratio);
    if (!image.isNull())
        image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace orvane
