/*
 * Shows a greyscale picture that grows line by line, fitted to the view's width. The view owns the
 * image buffer, of which only the first m_lines rows hold received data, and the canvas reads the
 * view's members directly when it paints. Inverting and turning are applied to copies, so
 * picture() gives the rows as received and shownPicture() as displayed. Whatever changes the line
 * count, the turn or the viewport must call updateCanvasSize, since the scale follows from the
 * canvas width.
 */
#include "PictureView.h"

#include "DisplayPalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane {

// Paints the picture scaled to its own width; the view sizes it.
class PictureCanvas : public QWidget {
public:
    explicit PictureCanvas(PictureView *view)
        : QWidget(view)
        , m_view(view)
    {
        // Qt then leaves the background alone, so paintEvent has to fill the whole exposed area
        // itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

    double scale() const
    {
        const int w = m_view->m_image.width();
        // Without an image there is no width to divide by, and callers can still divide by 1.
        return w > 0 ? double(width()) / w : 1.0;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().color(QPalette::Dark));
        const QImage &image = m_view->m_image;
        const int lines = m_view->m_lines;
        if (image.isNull())
            return;
        const double s = scale();
        // Marks the lines still to come. A turned canvas is only as high as the lines received, so
        // it has no such area.
        if (m_view->m_expected > lines && !m_view->m_rotated)
            painter.fillRect(QRectF(0, lines * s, width(), (m_view->m_expected - lines) * s), QColor(215, 215, 210));
        if (lines == 0)
            return;
        // Only the rows under the exposed area are scaled.
        const int y0 = std::max(0, int(event->rect().top() / s) - 1);
        const int y1 = std::min(lines, int(event->rect().bottom() / s) + 2);
        if (y1 <= y0)
            return;
        // A copy, so that inverting it leaves the stored picture as received.
        QImage rows = image.copy(0, y0, image.width(), y1 - y0);
        if (m_view->m_inverted)
            rows.invertPixels();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (m_view->m_rotated) {
            // Turned: picture row y is drawn at (lines - 1 - y), mirrored left to right.
            rows = rows.mirrored(true, true);
            const QRectF target(0, (lines - y1) * s, width(), (y1 - y0) * s);
            painter.drawImage(target, rows);
        } else {
            painter.drawImage(QRectF(0, y0 * s, width(), (y1 - y0) * s), rows);
        }
        tintForPalette(painter, event->rect(), g_displayPalette); // the white chart dimmed at dusk and night
        for (const QPointF &p : m_view->m_clicks) {
            painter.setPen(QPen(Qt::red, 2));
            painter.drawEllipse(QPointF(p.x() * s, p.y() * s), 6, 6);
        }
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // The division turns widget pixels into picture pixels, the unit canvasClicked expects.
        if (event->button() == Qt::LeftButton && m_view->m_align)
            m_view->canvasClicked(event->position() / scale());
    }

private:
    PictureView *m_view;
};

PictureView::PictureView(QWidget *parent)
    : QScrollArea(parent)
    , m_canvas(new PictureCanvas(this))
{
    setWidget(m_canvas);
    setWidgetResizable(false);
    // The canvas is always as wide as the viewport, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackgroundRole(QPalette::Dark);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Scrolling up to look at the picture stops following; back at the newest line follows again.
        const double s = m_canvas->scale();
        // Four pixels of slack absorb rounding: with lines down to 1000 and a viewport 300 high,
        // following holds from value 696.
        m_follow = value + viewport()->height() >= int(m_lines * s) - 4;
    });
    updateCanvasSize();
}

void PictureView::startPicture(int width, int expectedLines)
{
    // At least 64 rows are set aside even when no length is known; appendLines enlarges the buffer
    // as needed.
    m_image = QImage(width, std::max(64, expectedLines), QImage::Format_Grayscale8);
    m_image.fill(255);
    m_lines = 0;
    m_expected = expectedLines;
    m_clicks.clear();
    m_follow = true;
    updateCanvasSize();
    m_canvas->update();
}

void PictureView::clear()
{
    // A null image makes the next appendLines start a new picture.
    m_image = QImage();
    m_lines = 0;
    m_expected = 0;
    m_clicks.clear();
    updateCanvasSize();
}

void PictureView::appendLines(const QByteArray &pixels, int width, int count)
{
    // Lines of another width cannot join the picture, so they begin a new one and the old lines
    // are dropped. The data must hold width * count bytes.
    if (m_image.isNull() || m_image.width() != width)
        startPicture(width, count);
    if (m_lines + count > m_image.height()) {
        // Grow by half again: a picture longer than expected keeps coming.
        QImage bigger(width, std::max(m_lines + count, m_image.height() * 3 / 2), QImage::Format_Grayscale8);
        bigger.fill(255);
        // Row by row, because QImage pads its lines to four bytes and they need not lie end to
        // end.
        for (int y = 0; y < m_lines; ++y)
            std::memcpy(bigger.scanLine(y), m_image.constScanLine(y), size_t(width));
        m_image = bigger;
    }
    for (int i = 0; i < count; ++i)
        std::memcpy(m_image.scanLine(m_lines + i), pixels.constData() + qsizetype(i) * width, size_t(width));
    const int first = m_lines;
    m_lines += count;
    // Taken before the resize, which can move the scroll bar; its handler would then judge by the
    // new line count and stop following.
    const bool follow = m_follow;
    updateCanvasSize();
    const double s = m_canvas->scale();
    // Turned, new lines enter at the top and shift all the others, so a strip is not enough.
    if (m_rotated)
        m_canvas->update();
    else
        m_canvas->update(QRect(0, int(first * s) - 1, m_canvas->width(), int(count * s) + 3));
    if (follow && !m_rotated)
        ensureVisible(0, int(m_lines * s), 0, viewport()->height() / 3);
}

QImage PictureView::picture() const
{
    return m_lines > 0 ? m_image.copy(0, 0, m_image.width(), m_lines) : QImage();
}

void PictureView::replaceRows(const QImage &rows)
{
    // Rows that do not fit the lines received so far are ignored. They must have one byte per
    // pixel, as the copy below assumes.
    if (rows.width() != m_image.width() || rows.height() != m_lines)
        return;
    for (int y = 0; y < m_lines; ++y)
        std::memcpy(m_image.scanLine(y), rows.constScanLine(y), size_t(rows.width()));
    m_canvas->update();
}

void PictureView::replaceLines(int firstLine, const QByteArray &pixels, int width, int count)
{
    // Only lines already received can be replaced; a bad range or too little data changes nothing.
    if (width != m_image.width() || firstLine < 0 || count <= 0 || firstLine + count > m_lines
        || pixels.size() < qsizetype(width) * count)
        return;
    for (int i = 0; i < count; ++i)
        std::memcpy(m_image.scanLine(firstLine + i), pixels.constData() + qsizetype(i) * width, size_t(width));
    m_canvas->update();
}

QImage PictureView::shownPicture() const
{
    QImage image = picture();
    if (image.isNull())
        return image;
    if (m_inverted)
        image.invertPixels();
    if (m_rotated)
        image = image.mirrored(true, true);
    return image;
}

void PictureView::setInverted(bool on)
{
    m_inverted = on;
    m_canvas->update();
}

void PictureView::setRotated(bool on)
{
    m_rotated = on;
    // The height differs by direction: upright keeps room for the expected lines, turned does not.
    updateCanvasSize();
    m_canvas->update();
}

void PictureView::setAlignMode(bool on)
{
    m_align = on;
    // Entering and leaving both drop a first click left without its second.
    m_clicks.clear();
    viewport()->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    m_canvas->setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    m_canvas->update();
}

void PictureView::canvasClicked(QPointF at)
{
    if (m_rotated) // clicks are taken on the picture as received
        at = QPointF(m_image.width() - at.x(), m_lines - at.y());
    m_clicks << at;
    m_canvas->update();
    if (m_clicks.size() == 2) {
        // Copied first, because setAlignMode clears the clicks. The mode is already off when the
        // signal goes out, so a receiver may turn it on again.
        const QPointF a = m_clicks[0], b = m_clicks[1];
        setAlignMode(false);
        emit alignPoints(a, b);
    }
}

void PictureView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    // Also runs when the vertical scroll bar appears and narrows the viewport, which changes the
    // scale.
    updateCanvasSize();
}

void PictureView::updateCanvasSize()
{
    const int w = viewport()->width();
    const int rows = m_rotated ? m_lines : std::max(m_lines, m_expected);
    // Rounded up to keep the last line whole: 1001 rows of a picture 1600 wide in a viewport of
    // 800 need 501 pixels.
    const int h = m_image.isNull() ? 0 : int(std::ceil(rows * double(w) / m_image.width()));
    m_canvas->resize(w, std::max(h, 1));
}

} // namespace orvane
