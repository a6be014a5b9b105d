#include "WorldMapView.h"

#include "CommandIds.h"
#include "DisplayPalette.h"
#include "MapMenuImages.h"
#include "MapPalette.h"
#include "MapRender.h"
#include "PositionReadout.h"
#include "RegionTable.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QToolTip>
#include <QTouchEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace orvane {
namespace {

constexpr int MinZoomRectangle = 10; // pixels, each way

// The key codes the pane knows: the keys of a zoom or scroll, and main '+' and '-'.
int keyCode(const QKeyEvent *event)
{
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_Left:
        return MapViewport::KeyLeft;
    case Qt::Key_Up:
        return MapViewport::KeyUp;
    case Qt::Key_Right:
        return MapViewport::KeyRight;
    case Qt::Key_Down:
        return MapViewport::KeyDown;
    case Qt::Key_Plus:
        return keypad ? MapViewport::KeypadPlus : MapViewport::KeyPlus;
    case Qt::Key_Minus:
        return keypad ? MapViewport::KeypadMinus : MapViewport::KeyMinus;
    default:
        return 0;
    }
}

// The code each command passes to ChangeView: the four quarter scrolls and the two x 2 zooms
// pass the key code of their key, the others their own number. 0 for other commands.
int commandCode(int id)
{
    switch (id) {
    case CmdScrollLeft:
        return MapViewport::KeyLeft;
    case CmdScrollRight:
        return MapViewport::KeyRight;
    case CmdScrollUp:
        return MapViewport::KeyUp;
    case CmdScrollDown:
        return MapViewport::KeyDown;
    case CmdZoomIn2:
        return MapViewport::KeypadPlus;
    case CmdZoomOut2:
        return MapViewport::KeypadMinus;
    case CmdZoomIn12:
    case CmdZoomOut12:
    case CmdScrollHalfLeft:
    case CmdScrollHalfRight:
    case CmdScrollHalfUp:
    case CmdScrollHalfDown:
    case CmdWholeWorld:
        return id;
    default:
        return 0;
    }
}

// The requests that end a paint between layers: those a user repeats quickly. The half-pane
// scrolls, the 1.2 zooms and the whole-world command never do.
bool abortsPaint(bool isKey, int code)
{
    if (isKey)
        return code == 33 || code == 34 || (code >= 37 && code <= 40) || code == 107 || code == 109;
    return code == CmdScrollLeft || code == CmdScrollRight || code == CmdScrollUp || code == CmdScrollDown
           || code == CmdZoomIn2 || code == CmdZoomOut2;
}

// The image of a map menu item.
int menuImageOf(int id)
{
    switch (id) {
    case CmdScrollLeft:
        return 205;
    case CmdScrollRight:
        return 206;
    case CmdScrollUp:
        return 207;
    case CmdScrollDown:
        return 208;
    case CmdZoomIn2:
        return 209;
    case CmdZoomOut2:
        return 210;
    case CmdWholeWorld:
        return 211;
    default:
        return 0;
    }
}

// The dotted focus frame drawn by inverting: a second drawing would remove it again.
void drawFocusFrame(QPainter &painter, const QRect &frame)
{
    if (frame.width() < 1 || frame.height() < 1)
        return;
    painter.save();
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    QPen pen(QColor(255, 255, 255), 1, Qt::DotLine, Qt::FlatCap);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.restore();
}

// The ship: an orange disc with its course as a line ahead; with the fix lost a hollow grey ring
// at the last position, marked "no fix".
void drawShip(QPainter &painter, QPointF at, const WorldMapView::ShipMark &ship)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (ship.lost) {
        painter.setPen(QPen(QColor(200, 200, 200), 2, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 8, 8);
        QFont f = painter.font();
        f.setBold(true);
        painter.setFont(f);
        painter.setPen(QColor(255, 255, 255));
        painter.drawText(at + QPointF(11, 4), QStringLiteral("no fix"));
    } else {
        if (std::isfinite(ship.courseDegrees)) {
            // Latitude grows downward: north is up.
            const double r = ship.courseDegrees * M_PI / 180;
            painter.setPen(QPen(QColor(255, 140, 0), 2));
            painter.drawLine(at, at + QPointF(std::sin(r) * 28, -std::cos(r) * 28));
        }
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(QColor(255, 140, 0));
        painter.drawEllipse(at, 6, 6);
    }
    painter.restore();
}

} // namespace

// One paint in progress, with everything it reads copied in, so that a change made while it
// runs cannot mix two views in one picture.
struct WorldMapView::PaintJob {
    PaintJob(const MapViewport &v, std::shared_ptr<const MapGeometry> g, const QByteArray &regionBytes,
             const OverlayState &o, double r)
        : viewport(v)
        , geometry(std::move(g))
        , regions(regionBytes)
        , overlay(o)
        , ratio(r)
    {
    }

    MapViewport viewport;
    std::shared_ptr<const MapGeometry> geometry; // shared: a new setMapData cannot change it
    RegionTable regions;
    OverlayState overlay;
    double ratio; // device pixels per pane pixel of the screen the pane is on
    MapDrawing drawing{viewport, geometry, ratio};
    MapOverlays overlays{viewport, regions, overlay, ratio};
    QImage image;
    int layer = -1; // the next layer to draw, -1 when the layers are done
};

WorldMapView::WorldMapView(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers every pixel: nothing to erase
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_stepTimer.setSingleShot(true);
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &WorldMapView::paintStep);
}

WorldMapView::~WorldMapView()
{
    if (g_worldMap == static_cast<WorldMapPane *>(this))
        g_worldMap = nullptr; // nothing may invalidate a pane that is gone
}

void WorldMapView::setMapData(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin)
{
    m_hdr = hdr;
    m_win = win;
    m_lin = lin;
    m_geometry.reset();
    repaintMap();
}

std::shared_ptr<const MapGeometry> WorldMapView::geometry()
{
    if (!m_geometry)
        m_geometry = std::make_shared<const MapGeometry>(WorldMapData(m_hdr, m_win, m_lin));
    return m_geometry;
}

void WorldMapView::zoomToArea(double west, double north, double east, double south)
{
    const MapViewport &v = m_viewport;
    if (v.width() <= 0 || v.height() <= 0)
        return;
    double left = (west + v.offsetX()) / v.scale() + v.centerX(),
           right = (east + v.offsetX()) / v.scale() + v.centerX();
    double top = (north + v.offsetY()) / v.scaleY() + v.centerY(),
           bottom = (south + v.offsetY()) / v.scaleY() + v.centerY();
    // The zoom takes its scale from the width alone: widen the rectangle for a tall area.
    const double needWidth = std::max(right - left, (bottom - top) * v.width() / v.height());
    const double mid = (left + right) / 2;
    left = mid - needWidth / 2, right = mid + needWidth / 2;
    const PixelRect r{int(std::floor(left)), int(std::floor(top)), int(std::ceil(right)), int(std::ceil(bottom))};
    if (r.right - r.left < 1)
        return;
    request({Request::Kind::Rectangle, 0, r, {}});
}

void WorldMapView::setShip(const std::optional<ShipMark> &ship)
{
    m_ship = ship;
    update();
}

QPointF WorldMapView::shipPixel() const
{
    if (!m_ship)
        return {};
    const MapViewport &v = m_viewport;
    return {(m_ship->lonMinutes + v.offsetX()) / v.scale() + v.centerX(),
            (m_ship->latMinutes + v.offsetY()) / v.scaleY() + v.centerY()};
}

void WorldMapView::setChartLayer(MapLayerHook layer)
{
    m_chartLayer = std::move(layer);
    repaintMap();
}

void WorldMapView::setRegionTable(const QByteArray &table)
{
    m_regionTable = table;
    repaintMap();
}

void WorldMapView::OnInitialUpdate()
{
    g_worldMap = this;
    m_tipText = QStringLiteral("OrvaneMap - not activ");
    m_tipHidden = false;
    m_dragState = 0;
    m_viewport.InitialUpdate(width(), height());
    buildMenu();
    repaintMap();
}

void WorldMapView::buildMenu()
{
    if (m_menu)
        return;
    m_menu = new QMenu(QStringLiteral("Maping"), this);
    const struct {
        const char *text; // nullptr: separator
        int id;
    } items[] = {
        {"Scroll left\t(Cursor left)", CmdScrollLeft},
        {"Scrol right\t(Cursor right)", CmdScrollRight},
        {"Scroll up\t(Cursor up)", CmdScrollUp},
        {"Scroll down\t(Cursor down)", CmdScrollDown},
        {nullptr, 0},
        {"Zoom in x 2 \t(+) ", CmdZoomIn2},
        {"Zoom out /2 \t(-)", CmdZoomOut2},
        {nullptr, 0},
        {"Show the whole world \t(CTRL+HOME)", CmdWholeWorld},
        {nullptr, 0},
        {"Go to the chosen &station\tCtrl+G", CmdGoToStation},
        {"Go to the &chart area\tCtrl+Shift+G", CmdGoToChartArea},
    };
    for (const auto &item : items) {
        if (!item.text) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(QLatin1String(item.text));
        // At 1x and 2x, so that the menu is sharp on a high-density screen too.
        const QImage image = MapMenuImage(menuImageOf(item.id));
        if (!image.isNull()) {
            QIcon icon(QPixmap::fromImage(image));
            icon.addPixmap(QPixmap::fromImage(MapMenuImage(menuImageOf(item.id), 2.0)));
            action->setIcon(icon);
        }
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { emit commandRequested(id); });
    }
}

void WorldMapView::invalidateMap()
{
    repaintMap();
}

bool WorldMapView::handlesCommand(int id) const
{
    return commandCode(id) != 0;
}

void WorldMapView::runCommand(int id)
{
    if (commandCode(id) != 0)
        request({Request::Kind::Command, id, {}, {}});
}

// --- requests and the stepped paint ---

void WorldMapView::request(const Request &r)
{
    if (m_job)
        m_pending.append(r); // looked at between layers; applied once the paint has ended
    else
        apply(r);
}

void WorldMapView::apply(const Request &r)
{
    switch (r.kind) {
    case Request::Kind::Resize:
        publishMapArea(m_viewport.Resize(r.size.width(), r.size.height()));
        break;
    case Request::Kind::Key:
    case Request::Kind::Command:
    case Request::Kind::Rectangle: {
        const int code = r.kind == Request::Kind::Command ? commandCode(r.code)
                         : r.kind == Request::Kind::Key   ? r.code
                                                          : int(MapViewport::ZoomRectangle);
        if (!m_viewport.ChangeView(code, r.rect))
            return; // an unknown code changes nothing and draws nothing
        publishMapArea(m_viewport.area());
        break;
    }
    case Request::Kind::ZoomAbout:
    case Request::Kind::Pan:
    case Request::Kind::Center: {
        const bool changed = r.kind == Request::Kind::ZoomAbout ? m_viewport.ZoomAbout(r.a, r.b, r.c)
                             : r.kind == Request::Kind::Pan     ? m_viewport.Pan(r.a, r.b)
                                                                : m_viewport.CenterOn(r.a, r.b);
        if (!changed)
            return;
        publishMapArea(m_viewport.area());
        break;
    }
    }
    repaintMap();
}

bool WorldMapView::InputPending() const
{
    if (m_pending.isEmpty())
        return false;
    const Request &oldest = m_pending.first();
    // The wheel, a drag and a pinch come many a second, as the repeated keys do.
    if (oldest.kind == Request::Kind::ZoomAbout || oldest.kind == Request::Kind::Pan)
        return true;
    if (oldest.kind != Request::Kind::Key && oldest.kind != Request::Kind::Command)
        return false;
    return abortsPaint(oldest.kind == Request::Kind::Key, oldest.code);
}

void WorldMapView::repaintMap()
{
    m_dirty = true;
    if (!m_stepTimer.isActive())
        m_stepTimer.start();
}

bool WorldMapView::paintInProgress() const
{
    return m_job || m_dirty;
}

OverlayState WorldMapView::currentOverlay() const
{
    OverlayState overlay;
    overlay.stationRegion = g_currentStation.region();
    overlay.stationLon = g_currentStation.longitude();
    overlay.stationLat = g_currentStation.latitude();
    overlay.chartSelected = g_entryRow != -1;
    overlay.chart = g_currentEntry;
    return overlay;
}

void WorldMapView::paintStep()
{
    if (!m_job) {
        if (!m_dirty)
            return;
        m_dirty = false;
        m_drawDirect = false;
        // Drawn at the screen's own pixels: on a high-density screen lines and labels are
        // drawn finer, not enlarged.
        const double ratio = devicePixelRatioF();
        const QImage image = newMapImage(m_viewport, ratio);
        if (image.isNull()) {
            // An empty pane has nothing to draw; otherwise paint straight onto the pane.
            m_drawDirect = m_viewport.width() > 0 && m_viewport.height() > 0;
            m_shown = QImage();
            update();
            return;
        }
        m_job = std::make_unique<PaintJob>(m_viewport, geometry(), m_regionTable, currentOverlay(), ratio);
        m_job->image = image;
        QPainter painter(&m_job->image);
        m_job->drawing.FillSea(painter, m_job->image.rect());
        m_job->drawing.DrawBaseLayer(painter);
        m_job->layer = m_job->drawing.nextLayer(-1);
        m_stepTimer.start();
        return;
    }
    if (m_job->layer >= 0) {
        if (InputPending()) {
            finishPaint(true);
            return;
        }
        QPainter painter(&m_job->image);
        m_job->drawing.DrawLayer(painter, m_job->layer);
        m_job->layer = m_job->drawing.nextLayer(m_job->layer);
        m_stepTimer.start();
        return;
    }
    finishPaint(false);
}

void WorldMapView::finishPaint(bool aborted)
{
    {
        // The overlays also after a stop; the picture is then not shown.
        QPainter painter(&m_job->image);
        if (!aborted && m_chartLayer)
            m_chartLayer(painter, m_job->viewport.deviceViewport(m_job->ratio));
        m_job->overlays.DrawOverlays(painter);
    }
    if (aborted) {
        ++m_aborted;
        // The view still wants its picture: the request that stopped this paint may change
        // nothing (Page Up and Down reach the pane but move no view), and then none would follow.
        m_dirty = true;
    } else {
        ++m_completed;
        m_shown = m_job->image;
        m_shown.setDevicePixelRatio(m_job->ratio);
        update();
    }
    m_job.reset();
    const QList<Request> held = std::exchange(m_pending, {});
    for (const Request &r : held)
        apply(r);
    if (m_dirty && !m_stepTimer.isActive())
        m_stepTimer.start();
}

// --- window events ---

bool WorldMapView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        return touch(static_cast<QTouchEvent *>(event));
    case QEvent::NativeGesture: {
        // A touchpad's pinch where the platform reports it as a gesture.
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture && gesture->value() > -1) {
            const QPointF at = gesture->position();
            request({Request::Kind::ZoomAbout, 0, {}, {}, 1.0 / (1.0 + gesture->value()), at.x(), at.y()});
            return true;
        }
        break;
    }
    default:
        break;
    }
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        if (m_dragState == 0 && !m_tipHidden && !m_tipText.isEmpty())
            QToolTip::showText(help->globalPos(), m_tipText, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void WorldMapView::paintEvent(QPaintEvent *)
{
    // No picture yet (the pane's first showing): there is none to keep, so the first one is
    // drawn here in one go and the pane never shows an empty sea first.
    while (m_shown.isNull() && !m_drawDirect && paintInProgress())
        paintStep();
    // Moved to a screen of another pixel ratio: a new picture at that ratio (the old one is
    // shown scaled until it is ready).
    const double ratio = devicePixelRatioF();
    if (!m_shown.isNull() && m_shown.devicePixelRatio() != ratio && !(m_job && m_job->ratio == ratio) && !m_dirty)
        repaintMap();
    QPainter painter(this);
    if (m_drawDirect) {
        const RegionTable regions(m_regionTable);
        const OverlayState overlay = currentOverlay();
        MapDrawing drawing(m_viewport, geometry());
        const MapOverlays overlays(m_viewport, regions, overlay);
        drawing.FillSea(painter, rect());
        DrawMap(painter, drawing, overlays, {}, m_chartLayer, &m_viewport);
    } else {
        painter.drawImage(0, 0, m_shown);
        // Until a picture of the new size is ready, the rest of a grown pane is sea.
        const QColor sea = MapPalette(mapcolour::Sea);
        const QSize shown = m_shown.deviceIndependentSize().toSize();
        if (shown.width() < width())
            painter.fillRect(QRect(shown.width(), 0, width() - shown.width(), height()), sea);
        if (shown.height() < height())
            painter.fillRect(QRect(0, shown.height(), width(), height() - shown.height()), sea);
    }
    if (m_ship)
        drawShip(painter, shipPixel(), *m_ship);
    // Dusk and night dim the finished picture, charts and marks included, as one.
    tintForPalette(painter, rect(), g_displayPalette);
    if (m_dragState == 1)
        drawFocusFrame(painter, frameRect());
}

void WorldMapView::resizeEvent(QResizeEvent *)
{
    request({Request::Kind::Resize, 0, {}, size()});
}

QRect WorldMapView::frameRect() const
{
    return QRect(QPoint(std::min(m_anchor.x(), m_corner.x()), std::min(m_anchor.y(), m_corner.y())),
                 QPoint(std::max(m_anchor.x(), m_corner.x()) - 1, std::max(m_anchor.y(), m_corner.y()) - 1));
}

void WorldMapView::mousePressEvent(QMouseEvent *event)
{
    // The middle button, or the left one with Shift, moves the map; the left alone keeps its zoom rectangle.
    if (m_dragState == 0
        && (event->button() == Qt::MiddleButton
            || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)))) {
        m_panning = true;
        m_panFrom = event->position();
        QToolTip::hideText();
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_anchor = m_corner = event->position().toPoint();
    if (m_dragState != 0) {
        // A drag whose release never arrived: end it without zooming.
        m_dragState = 0;
        update();
        return;
    }
    QToolTip::hideText();
    m_dragState = 1; // the mouse stays with the pane until the release
    update();
}

void WorldMapView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    if (m_panning) {
        const QPointF moved = event->position() - m_panFrom;
        m_panFrom = event->position();
        request({Request::Kind::Pan, 0, {}, {}, moved.x(), moved.y()});
        return;
    }
    if (m_dragState == 1) {
        // The rectangle keeps the pane's proportions: its width follows the pointer, its
        // height only the pointer's side of the anchor.
        const int dx = m_anchor.x() - at.x();
        const int dy = int(std::int64_t(m_viewport.height()) * dx / std::max(m_viewport.width(), 1));
        const int y = at.y() > m_anchor.y() ? m_anchor.y() + std::abs(dy) : m_anchor.y() - std::abs(dy);
        const QRect before = frameRect();
        m_corner = QPoint(at.x(), y);
        update(before.united(frameRect()).adjusted(-1, -1, 1, 1));
        return;
    }
    const QString text = PositionReadout(m_viewport.Unproject(at.x(), at.y()));
    if (text.isEmpty()) {
        m_tipHidden = true;
        QToolTip::hideText();
        return;
    }
    m_tipHidden = false;
    m_tipText = text;
    if (QToolTip::isVisible())
        QToolTip::showText(event->globalPosition().toPoint(), m_tipText, this);
}

void WorldMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_panning && (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton)) {
        m_panning = false;
        unsetCursor();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_dragState != 1) {
        m_dragState = 0;
        return;
    }
    m_dragState = 0;
    update();
    // One pixel up and to the left of the frame drawn.
    const PixelRect r{std::min(m_anchor.x(), m_corner.x()) - 1, std::min(m_anchor.y(), m_corner.y()) - 1,
                      std::max(m_anchor.x(), m_corner.x()) - 1, std::max(m_anchor.y(), m_corner.y()) - 1};
    if (r.right - r.left >= MinZoomRectangle && r.bottom - r.top >= MinZoomRectangle)
        request({Request::Kind::Rectangle, 0, r, {}});
}

void WorldMapView::mouseDoubleClickEvent(QMouseEvent *)
{
    // No action of its own (and no second press).
}

void WorldMapView::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_dragState != 0 || !m_menu)
        return;
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    m_menu->popup(at);
}

void WorldMapView::wheelEvent(QWheelEvent *event)
{
    // One notch zooms by 1.25 about the place under the pointer; a touchpad's part-notches by less.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    const QPointF at = event->position();
    request({Request::Kind::ZoomAbout, 0, {}, {}, std::pow(1.25, -notches), at.x(), at.y()});
    event->accept();
}

bool WorldMapView::touch(QTouchEvent *event)
{
    // One finger moves the map; two pinch it about the point between them and move it with them.
    const QList<QEventPoint> &points = event->points();
    if (event->type() == QEvent::TouchUpdate && !points.isEmpty()) {
        if (points.size() == 1) {
            const QPointF moved = points[0].position() - points[0].lastPosition();
            request({Request::Kind::Pan, 0, {}, {}, moved.x(), moved.y()});
        } else {
            const QPointF a = points[0].position(), b = points[1].position();
            const QPointF la = points[0].lastPosition(), lb = points[1].lastPosition();
            const QPointF centre = (a + b) / 2, lastCentre = (la + lb) / 2;
            const double spread = QLineF(a, b).length(), lastSpread = QLineF(la, lb).length();
            if (centre != lastCentre)
                request({Request::Kind::Pan, 0, {}, {}, centre.x() - lastCentre.x(), centre.y() - lastCentre.y()});
            if (spread > 4 && lastSpread > 4)
                request({Request::Kind::ZoomAbout, 0, {}, {}, lastSpread / spread, centre.x(), centre.y()});
        }
    }
    event->accept();
    return true;
}

bool WorldMapView::stationInView() const
{
    // The published area reaches past the top and bottom edges: test the pixels themselves.
    const PixelPoint p = m_viewport.Project(g_currentStation.longitude(), g_currentStation.latitude());
    return p.x >= 0 && p.y >= 0 && p.x < m_viewport.width() && p.y < m_viewport.height();
}

void WorldMapView::stationChosen()
{
    if (m_viewport.width() > 0 && !stationInView())
        request({Request::Kind::Center,
                 0,
                 {},
                 {},
                 double(g_currentStation.longitude()),
                 double(g_currentStation.latitude())});
}

bool WorldMapView::goToStation()
{
    if (m_viewport.width() <= 0)
        return false;
    // Zoomed out further than a region (about 60 degrees across), the view closes in on it.
    constexpr double regionMinutes = 60 * 60;
    const double lon = g_currentStation.longitude(), lat = g_currentStation.latitude();
    if (m_viewport.scale() * m_viewport.width() > regionMinutes) {
        const double halfW = regionMinutes / 2,
                     halfH = halfW * m_viewport.height() / m_viewport.width() * MapViewport::Aspect;
        zoomToArea(lon - halfW, lat - halfH, lon + halfW, lat + halfH);
    } else {
        request({Request::Kind::Center, 0, {}, {}, lon, lat});
    }
    return true;
}

bool WorldMapView::goToChartArea()
{
    if (g_entryRow == -1 || !g_currentEntry.hasCorners())
        return false;
    const ListRecord &e = g_currentEntry;
    // The eastern corners are carried past the date line as the chart outline does.
    double lons[4] = {double(e.lon(1)), double(e.lon(2)), double(e.lon(3)), double(e.lon(4))};
    if (lons[1] < lons[0])
        lons[1] += 21600;
    if (lons[2] < lons[3])
        lons[2] += 21600;
    double west = lons[0], east = lons[0], north = e.lat(1), south = e.lat(1);
    for (int k = 0; k < 4; ++k) {
        west = std::min(west, lons[k]);
        east = std::max(east, lons[k]);
        north = std::min(north, double(e.lat(k + 1)));
        south = std::max(south, double(e.lat(k + 1)));
    }
    const double margin = 0.05 * std::max(east - west, south - north);
    zoomToArea(west - margin, north - margin, east + margin, south + margin);
    return true;
}

void WorldMapView::keyPressEvent(QKeyEvent *event)
{
    const int code = keyCode(event);
    if (code == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    request({Request::Kind::Key, code, {}, {}});
}

} // namespace orvane
