// The world map pane: shows the map drawn by the map renderer, zooms to a dragged rectangle,
// zooms and scrolls by keys, commands and its own menu, reads out the position under the
// pointer, and publishes the visible area to the station list.
//
// Painting runs in steps through the event loop, one layer per step, into an image that is
// shown only when it is complete. A zoom or scroll request that arrives meanwhile (the keys
// and commands that repeat quickly) ends the paint before its next layer; the pane keeps its
// previous picture and always starts again, for the new view if the request changed it. Every
// other request waits until the paint is complete.
#pragma once

#include "CommandTarget.h"
#include "MapGeometry.h"
#include "MapOverlays.h"
#include "MapRender.h"
#include "MapViewport.h"
#include "ViewState.h"
#include "WorldMapData.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <optional>

class QMenu;
class QTouchEvent;

namespace orvane {

class WorldMapView : public QWidget, public WorldMapPane, public CommandTarget {
    Q_OBJECT

public:
    explicit WorldMapView(QWidget *parent = nullptr);
    ~WorldMapView() override;

    // The three map resources; shared, not copied. Empty arrays give the sea and overlays only.
    void setMapData(const QByteArray &hdr, const QByteArray &win, const QByteArray &lin);

    // Zooms so that the area (whole minutes, east and SOUTH positive; east may pass 10800 for
    // an area across the date line) fills the pane, as a dragged zoom rectangle would.
    void zoomToArea(double westMinutes, double northMinutes, double eastMinutes, double southMinutes);

    // The ship: where the boat is (minutes, east and SOUTH positive), its course over the ground
    // (degrees true, NaN: not known), and whether the fix is lost (drawn hollow, "no fix", at the
    // last position). None: no ship drawn. Drawn over the map picture, without painting it again.
    struct ShipMark {
        double lonMinutes = 0;
        double latMinutes = 0;
        double courseDegrees = NAN;
        bool lost = false;
    };
    void setShip(const std::optional<ShipMark> &ship);
    const std::optional<ShipMark> &ship() const { return m_ship; }
    // Where the ship is drawn in the pane's pixels.
    QPointF shipPixel() const;

    // A layer drawn after the land layers and before the overlays (received charts); empty for none.
    void setChartLayer(MapLayerHook layer);

    // The WMO region table (7,840 bytes) the region overlays are drawn from; shared, not copied.
    // Empty until set: no region overlays.
    void setRegionTable(const QByteArray &table);
    const QByteArray &regionTable() const { return m_regionTable; }

    // First update: registers the pane, sets up the tooltip, the viewport and the map menu.
    void OnInitialUpdate();

    // WorldMapPane: the station or the schedule entry changed.
    void invalidateMap() override;
    // A station chosen outside the view is brought into it, the zoom kept.
    void stationChosen() override;

    // The map for hands: centred on the chosen station (zoomed in to a region when zoomed out
    // further), and zoomed to the selected entry's chart area. False when there is none.
    bool goToStation();
    bool goToChartArea();
    // Whether the chosen station lies inside what the pane shows.
    bool stationInView() const;

    // CommandTarget: the thirteen zoom and scroll commands.
    bool handlesCommand(int id) const override;
    void runCommand(int id) override;

    const MapViewport &viewport() const { return m_viewport; }
    QMenu *mapMenu() const { return m_menu; }

    // The tooltip's text, and whether the pointer is beyond the world (tooltip hidden).
    QString toolTipText() const { return m_tipText; }
    bool toolTipHidden() const { return m_tipHidden; }

    // The zoom rectangle drag: anchor and free corner in pixels while dragging.
    bool dragging() const { return m_dragState != 0; }
    QPoint dragAnchor() const { return m_anchor; }
    QPoint dragCorner() const { return m_corner; }

    // Painting: whether a paint is running or wanted, one step of it (what the event loop
    // runs next), the picture on show, and how many paints ended each way.
    bool paintInProgress() const;
    void paintStep();
    QImage shownImage() const { return m_shown; }
    int paintsCompleted() const { return m_completed; }
    int paintsAborted() const { return m_aborted; }

Q_SIGNALS:
    // A command chosen from the map menu; the main window routes it like its own menu's.
    void commandRequested(int id);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct Request {
        enum class Kind {
            Key,       // a key code
            Command,   // a command number
            Rectangle, // the zoom rectangle
            Resize,    // the pane's new size
            ZoomAbout, // a: factor, about the pixel (b, c): the wheel, a pinch
            Pan,       // a, b: pixels the picture moves, as dragged
            Center,    // a, b: the place to centre on, minutes (south positive)
        };
        Kind kind;
        int code = 0;
        PixelRect rect;
        QSize size;
        double a = 0, b = 0, c = 0;
    };
    struct PaintJob;

    void request(const Request &r);
    void apply(const Request &r);
    // The oldest waiting request is one of the listed zoom and scroll requests.
    bool InputPending() const;
    void repaintMap();
    bool touch(QTouchEvent *event);
    void finishPaint(bool aborted);
    void buildMenu();
    QRect frameRect() const;
    // The map data decoded once, on first use after setMapData.
    std::shared_ptr<const MapGeometry> geometry();
    OverlayState currentOverlay() const;

    MapViewport m_viewport;
    QByteArray m_hdr;
    QByteArray m_win;
    QByteArray m_lin;
    std::shared_ptr<const MapGeometry> m_geometry;
    MapLayerHook m_chartLayer;
    QByteArray m_regionTable;

    std::unique_ptr<PaintJob> m_job;
    bool m_dirty = false;      // a new picture is wanted
    bool m_drawDirect = false; // no off-screen image could be made: paint onto the pane
    QList<Request> m_pending;  // requests that came during a paint, oldest first
    QTimer m_stepTimer;
    QImage m_shown;
    int m_completed = 0;
    int m_aborted = 0;

    QMenu *m_menu = nullptr;
    QString m_tipText;
    bool m_tipHidden = false;
    int m_dragState = 0; // 0: no drag, 1: dragging a zoom rectangle
    QPoint m_anchor;
    QPoint m_corner;
    std::optional<ShipMark> m_ship;
    bool m_panning = false; // a drag with the middle button or with Shift moves the map
    QPointF m_panFrom;
};

} // namespace orvane
