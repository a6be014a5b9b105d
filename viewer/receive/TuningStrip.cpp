#include "TuningStrip.h"

#include "DisplayPalette.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane {
namespace {

constexpr double kTopHz = 3000;
constexpr double kFloorDb = -90; // bottom of the colour scale and the spectrum line
constexpr int kMeterWidth = 70;
constexpr int kClipHoldFrames = 20; // two seconds at ten frames a second

QRgb heat(double t)
{
    // Dark blue through cyan and yellow to white.
    t = std::clamp(t, 0.0, 1.0);
    const int r = int(255 * std::clamp(3 * t - 1.2, 0.0, 1.0));
    const int g = int(255 * std::clamp(2 * t - 0.3, 0.0, 1.0));
    const int b = int(255 * std::clamp(0.25 + 1.5 * t - std::max(0.0, 3 * t - 2.2), 0.0, 1.0));
    return qRgb(r, g, b);
}

} // namespace

TuningStrip::TuningStrip(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(80);
}

QRect TuningStrip::spectrumRect() const
{
    return QRect(0, 14, width() - kMeterWidth - 6, height() - 14);
}

QRect TuningStrip::meterRect() const
{
    return QRect(width() - kMeterWidth, 14, kMeterWidth, height() - 14);
}

double TuningStrip::xOfHz(double hz) const
{
    const QRect r = spectrumRect();
    return r.left() + hz / kTopHz * r.width();
}

void TuningStrip::clear()
{
    m_waterfall = QImage();
    m_last.clear();
    m_rmsDbfs = -100;
    m_peak = 0;
    m_clipHold = 0;
    m_carrier = false;
    update();
}

void TuningStrip::resizeEvent(QResizeEvent *)
{
    m_waterfall = QImage(); // remade at the new width by the next frame
}

void TuningStrip::addFrame(const QVector<float> &binsDb, double binHz, double rmsDbfs, double peak, bool clipped,
                           double offsetHz, bool carrier)
{
    m_last = binsDb;
    m_binHz = binHz;
    m_rmsDbfs = rmsDbfs;
    m_peak = peak;
    m_offsetHz = offsetHz;
    m_carrier = carrier;
    m_clipHold = clipped ? kClipHoldFrames : std::max(0, m_clipHold - 1);

    const QRect r = spectrumRect();
    if (r.width() <= 0 || r.height() <= 0 || binHz <= 0)
        return;
    if (m_waterfall.size() != r.size()) {
        m_waterfall = QImage(r.size(), QImage::Format_RGB32);
        m_waterfall.fill(heat(0));
    }
    // Scroll down one row, the new frame on top.
    const int stride = int(m_waterfall.bytesPerLine());
    uchar *bits = m_waterfall.bits();
    std::memmove(bits + stride, bits, size_t(stride) * size_t(m_waterfall.height() - 1));
    auto *row = reinterpret_cast<QRgb *>(m_waterfall.scanLine(0));
    for (int x = 0; x < m_waterfall.width(); ++x) {
        const double hz = (x + 0.5) / m_waterfall.width() * kTopHz;
        const int bin = std::min(int(binsDb.size()) - 1, int(hz / binHz));
        const double db = bin >= 0 ? binsDb[bin] : kFloorDb;
        row[x] = heat((db - kFloorDb) / -kFloorDb);
    }
    update();
}

QString TuningStrip::offsetText() const
{
    if (!m_carrier)
        return QStringLiteral("no fax signal");
    const int hz = int(std::lround(m_offsetHz));
    return QStringLiteral("offset %1%2 Hz").arg(hz > 0 ? QStringLiteral("+") : QString()).arg(hz);
}

QString TuningStrip::levelText() const
{
    QString text = QStringLiteral("%1 dBFS").arg(int(std::lround(std::max(-99.0, m_rmsDbfs))));
    if (m_clipHold > 0)
        text += QStringLiteral(" CLIPPING");
    return text;
}

void TuningStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect r = spectrumRect();
    if (!m_waterfall.isNull())
        p.drawImage(r.topLeft(), m_waterfall);
    else
        p.fillRect(r, QColor::fromRgb(heat(0)));

    // The spectrum line over the top half.
    if (!m_last.isEmpty() && m_binHz > 0) {
        QPainterPath path;
        const double h = r.height() * 0.6;
        for (int x = 0; x < r.width(); ++x) {
            const double hz = (x + 0.5) / r.width() * kTopHz;
            const int bin = std::min(int(m_last.size()) - 1, int(hz / m_binHz));
            const double t = std::clamp((m_last[bin] - kFloorDb) / -kFloorDb, 0.0, 1.0);
            const QPointF pt(r.left() + x, r.top() + h * (1 - t));
            if (x == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        p.setPen(QPen(QColor(255, 255, 255, 200), 1));
        p.drawPath(path);
    }

    // Tone marks with their labels above the strip.
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    p.setFont(small);
    const struct {
        double hz;
        const char *label;
    } marks[] = {{1500, "1500 black"}, {1900, "1900"}, {2300, "white 2300"}};
    for (const auto &m : marks) {
        const double x = xOfHz(m.hz);
        p.setPen(QPen(QColor(255, 255, 255), 1, Qt::DashLine));
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        p.setPen(palette().color(QPalette::WindowText));
        const QString label = QLatin1String(m.label);
        const int w = p.fontMetrics().horizontalAdvance(label);
        p.drawText(QPointF(x - w / 2.0, 11), label);
    }
    // Where the centre is heard: the radio is off by the offset.
    if (m_carrier) {
        const double x = xOfHz(1900 + m_offsetHz);
        p.setPen(QPen(QColor(255, 60, 60), 2));
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        p.drawText(QPointF(xOfHz(2450), 11), offsetText());
    } else {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QPointF(xOfHz(2450), 11), offsetText());
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QPointF(r.left() + 2, 11), QStringLiteral("0-3 kHz"));

    // Level meter: RMS bar, peak tick, -60..0 dBFS; red when clipping.
    const QRect m = meterRect();
    p.fillRect(m, QColor(30, 30, 30));
    const auto yOf = [&](double db) { return m.bottom() - (std::clamp(db, -60.0, 0.0) + 60) / 60 * m.height(); };
    const double rmsY = yOf(m_rmsDbfs);
    const QColor bar =
        m_clipHold > 0 ? QColor(230, 40, 40) : (m_rmsDbfs > -6 ? QColor(230, 180, 40) : QColor(60, 200, 90));
    p.fillRect(QRectF(m.left() + 4, rmsY, 18, m.bottom() - rmsY), bar);
    const double peakDb = m_peak > 0 ? 20 * std::log10(m_peak) : -100;
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(m.left() + 2, yOf(peakDb)), QPointF(m.left() + 24, yOf(peakDb)));
    p.setPen(QColor(200, 200, 200));
    for (int db : {0, -20, -40}) {
        p.drawText(QPointF(m.left() + 28, yOf(db) + 10), QString::number(db));
    }
    p.setPen(m_clipHold > 0 ? QColor(255, 80, 80) : palette().color(QPalette::WindowText));
    p.drawText(QPointF(m.left(), 11), m_clipHold > 0 ? QStringLiteral("CLIP") : QStringLiteral("level"));
    tintForPalette(p, rect(), g_displayPalette);
}

} // namespace orvane
