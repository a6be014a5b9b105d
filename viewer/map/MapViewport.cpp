#include "MapViewport.h"

#include <limits>

namespace orvane {
namespace {

// Truncation toward zero, saturated to the int range (a pane taller than the world is high
// can give an area beyond it, but never an overflowing conversion).
std::int32_t truncMinutes(double v)
{
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return std::int32_t(std::clamp(std::trunc(v), lo, hi));
}

// A pane 0 pixels wide computes its home scale and its rectangle zoom as if it were 1 pixel
// wide: no division by zero, and the zoom factor survives until the pane is widened again.
double divisorWidth(int width)
{
    return double(std::max(width, 1));
}

} // namespace

void MapViewport::takeSize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_widthD = m_width;
    m_heightD = m_height;
    m_limit = 9 * std::max(m_width, m_height);
    m_centerX = m_width / 2;
    m_centerY = m_height / 2;
}

void MapViewport::InitialUpdate(int width, int height)
{
    m_offsetX = 0.0;
    m_offsetY = 0.0;
    m_minScale = MinScale;
    m_homeScale = WorldMinutes / divisorWidth(width);
    m_scale = m_homeScale;
    m_scaleY = Aspect * m_scale;
    // The first two steps of a resize: with scale == homeScale they keep the whole world.
    takeSize(width, height);
    const double zoom = m_homeScale / m_scale;
    m_homeScale = WorldMinutes / divisorWidth(m_width);
    m_scale = m_homeScale / zoom;
}

MapArea MapViewport::Resize(int width, int height)
{
    takeSize(width, height);
    // Before the first size change there is no zoom factor (homeScale 0): the whole world.
    const double zoom = m_homeScale / m_scale;
    m_homeScale = WorldMinutes / divisorWidth(m_width);
    m_scale = zoom > 0.0 ? m_homeScale / zoom : m_homeScale;
    m_scaleY = Aspect * m_scale;
    return ClampView();
}

bool MapViewport::ChangeView(int code, const PixelRect &rect)
{
    switch (code) {
    case KeyLeft:
        m_offsetX += m_widthD * 0.25 * m_scale;
        break;
    case KeyUp:
        m_offsetY += m_heightD * 0.25 * m_scale;
        break;
    case KeyRight:
        m_offsetX -= m_widthD * 0.25 * m_scale;
        break;
    case KeyDown:
        m_offsetY -= m_heightD * 0.25 * m_scale;
        break;
    case KeypadPlus:
    case KeyPlus:
        m_scale *= 0.5;
        break;
    case KeypadMinus:
    case KeyMinus:
        m_scale *= 2.0;
        break;
    case ZoomIn12:
        m_scale *= 0.8333333333333334;
        break;
    case ZoomOut12:
        m_scale *= 1.2;
        break;
    case HalfLeft:
        m_offsetX += m_widthD * 0.5 * m_scale;
        break;
    case HalfRight:
        m_offsetX -= m_widthD * 0.5 * m_scale;
        break;
    case HalfUp:
        m_offsetY += m_heightD * 0.5 * m_scale;
        break;
    case HalfDown:
        m_offsetY -= m_heightD * 0.5 * m_scale;
        break;
    case WholeWorld:
        m_scale = m_homeScale;
        break;
    case ZoomRectangle:
        // The rectangle's centre becomes the view's centre; its width alone sets the scale.
        m_offsetX += (m_centerX - (rect.left + (rect.right - rect.left) * 0.5)) * m_scale;
        m_offsetY += (m_centerY - (rect.top + (rect.bottom - rect.top) * 0.5)) * m_scaleY;
        m_scale = m_scale * (rect.right - rect.left) / divisorWidth(m_width);
        break;
    default:
        return false;
    }
    m_scaleY = Aspect * m_scale;
    ClampView();
    return true;
}

bool MapViewport::ZoomAbout(double factor, double x, double y)
{
    if (!(factor > 0) || !std::isfinite(factor) || factor == 1.0 || m_width <= 0)
        return false;
    // The place under (x, y) is -offset + (pixel - centre) x scale before and after.
    const double scale = m_scale * factor;
    m_offsetX += (x - m_centerX) * (scale - m_scale);
    m_offsetY += (y - m_centerY) * (Aspect * scale - m_scaleY);
    m_scale = scale;
    m_scaleY = Aspect * m_scale;
    ClampView();
    return true;
}

bool MapViewport::Pan(double dx, double dy)
{
    if ((dx == 0 && dy == 0) || !std::isfinite(dx) || !std::isfinite(dy))
        return false;
    m_offsetX += dx * m_scale;
    m_offsetY += dy * m_scaleY;
    ClampView();
    return true;
}

bool MapViewport::CenterOn(double lonMinutes, double latMinutes)
{
    if (!std::isfinite(lonMinutes) || !std::isfinite(latMinutes))
        return false;
    m_offsetX = -lonMinutes;
    m_offsetY = -latMinutes;
    ClampView();
    return true;
}

MapArea MapViewport::ClampView()
{
    double halfW;
    double halfH;
    if (m_scale >= m_homeScale) {
        // Zooming out past the whole world always recentres on 0/0.
        m_scale = m_homeScale;
        m_offsetX = 0.0;
        m_offsetY = 0.0;
        halfW = m_widthD * 0.5 * m_homeScale;
        halfH = m_heightD * 0.5 * m_homeScale;
    } else {
        if (m_scale < m_minScale)
            m_scale = m_minScale;
        halfW = m_widthD * 0.5 * m_scale;
        // The horizontal scale on purpose: the published area reaches past the drawn rows.
        halfH = m_heightD * 0.5 * m_scale;
        if (m_offsetX - halfW < -10800.0)
            m_offsetX = halfW - 10800.0;
        if (m_offsetX + halfW > 10800.0)
            m_offsetX = 10800.0 - halfW;
        if (m_offsetY - halfH < -5400.0)
            m_offsetY = halfH - 5400.0;
        // Last, so that a view taller than the world ends at 90 degrees north.
        if (m_offsetY + halfH > 5400.0)
            m_offsetY = 5400.0 - halfH;
    }
    m_area.lonMin = truncMinutes(-m_offsetX - halfW);
    m_area.latMin = truncMinutes(-m_offsetY - halfH);
    m_area.lonMax = truncMinutes(halfW - m_offsetX);
    m_area.latMax = truncMinutes(halfH - m_offsetY);
    m_scaleY = Aspect * m_scale;
    return m_area;
}

PixelPoint MapViewport::Project(std::int32_t lonMinutes, std::int32_t latMinutes) const
{
    return {clampPixel(std::trunc((lonMinutes + m_offsetX) / m_scale) + m_centerX),
            clampPixel(std::trunc((latMinutes + m_offsetY) / m_scaleY) + m_centerY)};
}

// Four points at a time where the processor has AVX2, two elsewhere: the same operations in
// the same order either way (no fused multiply-add in either), so the same pixels.
__attribute__((target_clones("avx2", "default"))) void MapViewport::projectUnits(const std::int32_t *lon,
                                                                                 const std::int32_t *lat, int count,
                                                                                 QPoint *out) const
{
    // clamp(trunc(p) + c, -limit, limit) equals trunc(clamp(p, -limit - c, limit - c)) + c,
    // as both bounds are whole numbers; the conversion to int truncates. The sums and products
    // are the ones of projectUnitsX/Y in the same order (no fused multiply-add: the build turns
    // contraction off), so every pixel is the same.
    const double inverseX = 1.0 / m_scale;
    const double inverseY = 1.0 / m_scaleY;
    const double loX = -double(m_limit) - m_centerX, hiX = double(m_limit) - m_centerX;
    const double loY = -double(m_limit) - m_centerY, hiY = double(m_limit) - m_centerY;
    const double offsetX = m_offsetX, offsetY = m_offsetY;
    const int centerX = m_centerX, centerY = m_centerY;
    for (int i = 0; i < count; ++i) {
        double x = inverseX * (lon[i] * 0.001 + offsetX);
        double y = inverseY * (lat[i] * 0.001 + offsetY);
        x = x < loX ? loX : (x > hiX ? hiX : x);
        y = y < loY ? loY : (y > hiY ? hiY : y);
        out[i] = QPoint(int(x) + centerX, int(y) + centerY);
    }
}

MapViewport MapViewport::deviceViewport(double ratio) const
{
    MapViewport v = *this;
    if (ratio == 1.0 || !(ratio > 0.0))
        return v;
    v.takeSize(int(std::lround(m_width * ratio)), int(std::lround(m_height * ratio)));
    v.m_scale = m_scale / ratio;
    v.m_scaleY = m_scaleY / ratio;
    v.m_homeScale = m_homeScale / ratio;
    v.m_minScale = m_minScale / ratio;
    return v;
}

ReadoutPosition MapViewport::Unproject(int x, int y) const
{
    return {truncMinutes((m_centerX - x) * m_scale + m_offsetX), truncMinutes((m_centerY - y) * m_scaleY + m_offsetY)};
}

void MapViewport::setView(double scale, double offsetX, double offsetY)
{
    m_scale = scale;
    m_scaleY = Aspect * scale;
    m_offsetX = offsetX;
    m_offsetY = offsetY;
}

} // namespace orvane
