#include "Artwork.h"

#include "DrawnIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace orvane {

namespace {

const QColor kNight(16, 34, 82);
const QColor kSea(38, 92, 150);
const QColor kPaper(246, 242, 226);
const QColor kSignal(240, 40, 0);

// A radio mast sending arcs to the right, `h` pixels tall with its foot at `base`.
void drawMast(QPainter &p, QPointF base, double h)
{
    p.setPen(QPen(kPaper, std::max(1.0, h / 40), Qt::SolidLine, Qt::RoundCap));
    const QPointF top(base.x(), base.y() - h);
    p.drawLine(QPointF(base.x() - h / 6, base.y()), top);
    p.drawLine(QPointF(base.x() + h / 6, base.y()), top);
    for (int i = 1; i < 4; ++i) {
        const double y = base.y() - h * i / 4.0;
        const double w = h / 6 * (1 - i / 4.0);
        p.drawLine(QPointF(base.x() - w, y), QPointF(base.x() + w, y));
    }
    p.setBrush(kSignal);
    p.setPen(Qt::NoPen);
    p.drawEllipse(top, h / 22, h / 22);
    p.setBrush(Qt::NoBrush);
    for (int i = 1; i <= 3; ++i) {
        const double r = h * 0.18 * i;
        p.setPen(QPen(QColor(246, 242, 226, 230 - 60 * i), std::max(1.0, h / 45)));
        p.drawArc(QRectF(top.x() - r, top.y() - r, 2 * r, 2 * r), -45 * 16, 90 * 16);
    }
}

// A weather chart as it comes off the fax drum: a sheet with isobars.
void drawChart(QPainter &p, const QRectF &sheet)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRect(sheet.translated(3, 3));
    p.setBrush(kPaper);
    p.drawRect(sheet);
    p.setClipRect(sheet.adjusted(2, 2, -2, -2));
    p.setBrush(Qt::NoBrush);
    const QPointF low = sheet.center() + QPointF(-sheet.width() * 0.12, sheet.height() * 0.05);
    for (int i = 1; i <= 6; ++i) {
        const double r = sheet.height() * 0.11 * i;
        p.setPen(QPen(QColor(40, 40, 60), 1.2));
        p.drawEllipse(low, r * 1.35, r);
    }
    p.setPen(QPen(kSignal, 2));
    p.drawText(QRectF(low.x() - 8, low.y() - 9, 16, 18), Qt::AlignCenter, QStringLiteral("L"));
    p.setClipping(false);
}

QLinearGradient skyGradient(const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, kNight);
    g.setColorAt(1, kSea);
    return g;
}

// A picture of `size` pixels at `ratio` device pixels per pixel; the painter on it works in
// its pixels whatever the ratio.
QImage canvas(QSize size, double ratio)
{
    if (!(ratio > 0.0))
        ratio = 1.0;
    QImage image(int(std::lround(size.width() * ratio)), int(std::lround(size.height() * ratio)), QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

QImage InstallBanner(double ratio)
{
    const QRect area(0, 0, 472, 144);
    QImage image = canvas(area.size(), ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, skyGradient(area));
    // The sea's swell along the bottom.
    p.setPen(QPen(QColor(120, 170, 210), 1.5));
    for (int row = 0; row < 3; ++row) {
        QPainterPath wave;
        const double y = 118 + row * 9;
        wave.moveTo(0, y);
        for (int x = 0; x <= 472; x += 4)
            wave.lineTo(x, y + 3 * std::sin((x + row * 20) / 14.0));
        p.drawPath(wave);
    }
    drawMast(p, QPointF(46, 128), 104);
    drawChart(p, QRectF(352, 16, 100, 96));

    p.setPen(kPaper);
    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(34);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(100, 14, 250, 44), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TARVIK"));
    QFont sub = title;
    sub.setPixelSize(18);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRectF(102, 56, 250, 26), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VevedOri Orvane"));
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(QColor(200, 214, 236));
    p.drawText(QRectF(102, 82, 250, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Radiofax schedules of the world"));
    return image;
}

QImage UninstallBanner(double ratio)
{
    const QRect area(0, 0, 413, 46);
    QImage image = canvas(area.size(), ratio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(area, skyGradient(area));
    drawMast(p, QPointF(22, 42), 36);
    p.setPen(kPaper);
    QFont title(QStringLiteral("Liberation Sans"));
    title.setPixelSize(20);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRectF(52, 0, 200, 46), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TARVIK"));
    QFont sub = title;
    sub.setPixelSize(13);
    sub.setBold(false);
    p.setFont(sub);
    p.drawText(QRectF(150, 0, 250, 46), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Radiofax Orvane - Uninstall"));
    return image;
}

void drawProgramIcon(QPainter &p, qreal size)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kNight);
    p.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    drawMast(p, QPointF(size * 0.35, size * 0.92), size * 0.8);
}

QIcon ProgramIcon()
{
    return drawnIcon(drawProgramIcon);
}

} // namespace orvane
