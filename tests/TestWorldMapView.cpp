// The map pane: the zoom rectangle drag, the position read-out, the map menu, paints that
// stop for a waiting zoom or scroll, and the pane inside a running viewer (commands, keys,
// the published area, station and chart changes).
#include "CMainFrame.h"
#include "CommandIds.h"
#include "LinkedReceiveModule.h"
#include "MapChartLayer.h"
#include "MapFixtures.h"
#include "MapMenuImages.h"
#include "MapRender.h"
#include "OrvaneView.h"
#include "ReceiveLoader.h"
#include "StationListModel.h"
#include "ViewState.h"
#include "ViewerFixture.h"
#include "WorldMapView.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QWheelEvent>

using namespace orvane;

namespace {

// Land, an inland water, a river and a boundary: four layers, so a paint has four checks.
fixture::CraftedMap fourLayers()
{
    fixture::CraftedMap map;
    map.add(4, fixture::minuteRect(-3010, -1300, 3010, 1300), 0x04, 0xA0);
    map.add(5, fixture::minuteRect(-1010, -500, 1010, 500), 0x05, 0xA0);
    map.add(7, {{-6010000, 2000000}, {6010000, 2000000}}, 0x06, 0x00);
    map.add(9, {{-6010000, -2000000}, {6010000, 2500000}}, 0x1F, 0x00);
    return map;
}

// A map pane of its own, 543 x 276 like the viewer's at start, showing the four layers. A pane
// that never appears or never finishes its first paint fails the test.
struct Pane {
    explicit Pane(QSize size = QSize(543, 276))
    {
        resetViewState();
        view.setMapData(map.hdr(), map.win(), map.lin());
        view.resize(size);
        view.OnInitialUpdate();
        view.show();
        QObject::connect(&view, &WorldMapView::commandRequested, &view, &WorldMapView::runCommand);
        QVERIFY2(QTest::qWaitForWindowExposed(&view), "map pane not exposed");
        QVERIFY2(waitIdle(), "map pane still painting");
    }

    bool waitIdle()
    {
        return QTest::qWaitFor([this] { return !view.paintInProgress(); });
    }

    // What the pane should show for its view now.
    QImage expected() const
    {
        const QByteArray hdr = map.hdr(), win = map.win(), lin = map.lin();
        const WorldMapData data(hdr, win, lin);
        const RegionTable regions(view.regionTable());
        return Draw(view.viewport(), data, regions, OverlayState()).image;
    }

    fixture::CraftedMap map = fourLayers();
    WorldMapView view;
};

bool sameViewport(const MapViewport &a, const MapViewport &b)
{
    return a.scale() == b.scale() && a.offsetX() == b.offsetX() && a.offsetY() == b.offsetY();
}

// Pixels of a row where the pane on screen differs from its picture (the drawn frame).
int framePixels(WorldMapView &view, int y, int x1, int x2)
{
    const QImage screen = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = view.shownImage();
    int n = 0;
    for (int x = x1; x <= x2; ++x)
        n += screen.pixel(x, y) != picture.pixel(x, y);
    return n;
}

} // namespace

class TestWorldMapView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/schframeset.dat")),
                                   fixture::stationFile(fixture::twelveStations())));
    }

    void firstUpdateRegistersAndShowsTheWorld()
    {
        Pane pane;
        QCOMPARE(g_worldMap, static_cast<WorldMapPane *>(&pane.view));
        QCOMPARE(pane.view.viewport().scale(), 21600.0 / 543);
        QCOMPARE(g_mapArea, pane.view.viewport().area());
        QCOMPARE(g_mapArea.lonMin, -10800);
        QCOMPARE(pane.view.shownImage(), pane.expected());
        QCOMPARE(pane.view.paintsAborted(), 0);
    }

    void dragZoomsToTheRectangle_data()
    {
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<bool>("zooms");

        // dx = -60, dy = trunc(276 x -60 / 543) = -30, pointer above the anchor.
        QTest::addRow("up and right") << QPoint(160, 80) << QPoint(160, 70) << true;
        QTest::addRow("down and left") << QPoint(30, 101) << QPoint(30, 135) << true;
        QTest::addRow("9 pixels wide") << QPoint(109, 120) << QPoint(109, 104) << false;
        QTest::addRow("19 wide but 9 high") << QPoint(119, 120) << QPoint(119, 109) << false;
    }

    void dragZoomsToTheRectangle()
    {
        QFETCH(QPoint, to);
        QFETCH(QPoint, corner);
        QFETCH(bool, zooms);

        Pane pane;
        WorldMapView &view = pane.view;
        const double home = view.viewport().scale();
        QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 100));
        QVERIFY(view.dragging());
        QTest::mouseMove(&view, to);
        QCOMPARE(view.dragCorner(), corner);
        // The dotted frame is drawn by inverting the picture along its edges.
        const int top = std::min(100, corner.y());
        const int left = std::min(100, corner.x()), right = std::max(100, corner.x()) - 1;
        QVERIFY(framePixels(view, top, left, right) > (right - left) / 4);
        QCOMPARE(framePixels(view, top - 1, left, right), 0);

        // A right click while dragging shows no menu.
        QContextMenuEvent menuRequest(QContextMenuEvent::Mouse, QPoint(120, 90), view.mapToGlobal(QPoint(120, 90)));
        QApplication::sendEvent(&view, &menuRequest);
        QVERIFY(!view.mapMenu()->isVisible());

        QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
        QVERIFY(!view.dragging());
        QCOMPARE(framePixels(view, top, left, right), 0); // the frame is gone
        const int width = std::abs(corner.x() - 100);
        QCOMPARE(view.viewport().scale(), zooms ? home * width / 543 : home);
        if (zooms) {
            // The rectangle one pixel up and left, its centre now the pane's centre.
            const QPoint centre((std::min(100, corner.x()) + std::max(100, corner.x())) / 2 - 1,
                                (std::min(100, corner.y()) + std::max(100, corner.y())) / 2 - 1);
            QCOMPARE(view.viewport().offsetX(), (271 - centre.x()) * home);
            QCOMPARE(g_mapArea, view.viewport().area());
            QVERIFY(pane.waitIdle());
            QCOMPARE(view.shownImage(), pane.expected());
        }
    }

    void readout()
    {
        Pane pane(QSize(543, 800)); // taller than the world at the whole-world scale
        WorldMapView &view = pane.view;
        QCOMPARE(view.toolTipText(), QStringLiteral("OrvaneMap - not activ"));
        QTest::mouseMove(&view, QPoint(271, 400));
        QCOMPARE(view.toolTipText(), QString::fromUtf8("  0°00N /   0°00W"));
        QVERIFY(!view.toolTipHidden());
        // 15 pixels right and 93 up: trunc(15 x 39.78) = 596 minutes east,
        // trunc(93 x 0.86 x 39.78) = 3181 minutes north.
        QTest::mouseMove(&view, QPoint(271 + 15, 400 - 93));
        QCOMPARE(view.toolTipText(), QString::fromUtf8(" 53°01N /   9°56E"));
        QTest::mouseMove(&view, QPoint(271, 5)); // beyond 90 degrees north
        QVERIFY(view.toolTipHidden());
        QTest::mouseMove(&view, QPoint(0, 400));
        QVERIFY(!view.toolTipHidden());
        QCOMPARE(view.toolTipText(), QString::fromUtf8("  0°00N / 179°40W"));
    }

    void mapMenu()
    {
        Pane pane;
        WorldMapView &view = pane.view;
        QMenu *menu = view.mapMenu();
        QCOMPARE(menu->title(), QStringLiteral("Maping"));
        QStringList texts;
        for (QAction *action : menu->actions()) {
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
            QCOMPARE(action->icon().isNull(),
                     action->isSeparator() || action->text().startsWith(QLatin1String("Go to")));
        }
        QCOMPARE(texts, (QStringList{"Scroll left\t(Cursor left)", "Scrol right\t(Cursor right)",
                                     "Scroll up\t(Cursor up)", "Scroll down\t(Cursor down)", "-", "Zoom in x 2 \t(+) ",
                                     "Zoom out /2 \t(-)", "-", "Show the whole world \t(CTRL+HOME)", "-",
                                     "Go to the chosen &station\tCtrl+G", "Go to the &chart area\tCtrl+Shift+G"}));
        // Seven different 13 x 13 images on light grey.
        QList<QImage> images;
        for (int id = 205; id <= 211; ++id) {
            const QImage image = MapMenuImage(id);
            QCOMPARE(image.size(), QSize(13, 13));
            QCOMPARE(QColor(image.pixel(0, 12)), QColor(192, 192, 192));
            QVERIFY(!images.contains(image));
            images << image;
        }
        QCOMPARE(MapMenuImage(206), MapMenuImage(205).mirrored(true, false));

        // From the keyboard's menu key: 5 pixels into the pane.
        QContextMenuEvent fromKey(QContextMenuEvent::Keyboard, QPoint(0, 0), view.mapToGlobal(QPoint(0, 0)));
        QApplication::sendEvent(&view, &fromKey);
        QVERIFY(menu->isVisible());
        menu->hide();

        // A chosen item goes out as a command.
        QSignalSpy chosen(&view, &WorldMapView::commandRequested);
        menu->actions().at(5)->trigger();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().first().toInt(), int(CmdZoomIn2));
        QVERIFY(view.viewport().scale() < view.viewport().homeScale());
    }

    // A request that arrives while a paint runs: the listed zoom and scroll requests end it
    // before its next layer (the old picture stays), the others wait until it is done.
    void requestsDuringAPaint_data()
    {
        QTest::addColumn<int>("command"); // 0: use the key
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("aborts");
        QTest::addColumn<bool>("changesView");

        QTest::addRow("scroll right command") << int(CmdScrollRight) << 0 << 0 << true << true;
        QTest::addRow("zoom out x 2 command") << int(CmdZoomOut2) << 0 << 0 << true << true;
        QTest::addRow("keypad minus key") << 0 << int(Qt::Key_Minus) << int(Qt::KeypadModifier) << true << true;
        // Stops the paint but moves no view: the stopped paint must still be done again.
        QTest::addRow("page down key") << 0 << int(Qt::Key_PageDown) << 0 << true << false;
        QTest::addRow("half-pane scroll waits") << int(CmdScrollHalfRight) << 0 << 0 << false << true;
        QTest::addRow("1.2 zoom waits") << int(CmdZoomOut12) << 0 << 0 << false << true;
        QTest::addRow("whole world waits") << int(CmdWholeWorld) << 0 << 0 << false << true;
        QTest::addRow("main keyboard minus waits") << 0 << int(Qt::Key_Minus) << 0 << false << true;
    }

    void requestsDuringAPaint()
    {
        QFETCH(int, command);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, aborts);
        QFETCH(bool, changesView);

        Pane pane;
        WorldMapView &view = pane.view;
        view.runCommand(CmdZoomIn2);
        view.runCommand(CmdZoomIn2); // the view has room to scroll
        QVERIFY(pane.waitIdle());
        const QImage before = view.shownImage();
        const int completed = view.paintsCompleted();

        // No paint runs: the zoom is applied at once and a paint is wanted.
        view.runCommand(CmdZoomIn2);
        const MapViewport zoomed = view.viewport();
        const QImage zoomedPicture = pane.expected();
        view.paintStep(); // sea and base layer
        view.paintStep(); // land
        // The request arrives while the paint runs: it waits.
        if (command)
            view.runCommand(command);
        else
            QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(sameViewport(view.viewport(), zoomed));

        if (aborts) {
            view.paintStep(); // the check before inland waters ends the paint
            QCOMPARE(view.paintsAborted(), 1);
            QCOMPARE(view.paintsCompleted(), completed);
            QCOMPARE(view.shownImage(), before);
        } else {
            for (int steps = 0; view.paintsCompleted() == completed && steps < 10; ++steps)
                view.paintStep();
            QCOMPARE(view.paintsAborted(), 0);
            QCOMPARE(view.shownImage(), zoomedPicture); // the paint went to its end
        }
        // Either way the request has now been applied, and the next paint shows it.
        QCOMPARE(!sameViewport(view.viewport(), zoomed), changesView);
        QCOMPARE(view.paintInProgress(), aborts || changesView);
        QVERIFY(pane.waitIdle());
        QCOMPARE(view.shownImage(), pane.expected());
    }

    // Only the oldest waiting request is looked at: a waiting one that does not stop a paint
    // keeps a later stopping one from stopping it.
    void onlyTheOldestWaitingRequestCounts()
    {
        Pane pane;
        WorldMapView &view = pane.view;
        view.runCommand(CmdZoomIn2);
        QVERIFY(pane.waitIdle());
        const int completed = view.paintsCompleted();
        view.runCommand(CmdZoomIn2);
        view.paintStep();                    // sea and base layer
        view.paintStep();                    // land
        view.runCommand(CmdScrollHalfRight); // waits
        view.runCommand(CmdScrollRight);     // would stop the paint if it were the oldest
        for (int steps = 0; view.paintsCompleted() == completed && steps < 10; ++steps)
            view.paintStep();
        QCOMPARE(view.paintsAborted(), 0);
        QCOMPARE(view.paintsCompleted(), completed + 1);
        QVERIFY(pane.waitIdle());
        QCOMPARE(view.shownImage(), pane.expected());
    }

    void unknownKeysChangeNothing()
    {
        Pane pane;
        WorldMapView &view = pane.view;
        const MapViewport before = view.viewport();
        const MapArea area = g_mapArea;
        g_mapArea = MapArea();
        QTest::keyClick(&view, Qt::Key_Insert);
        QTest::keyClick(&view, Qt::Key_PageDown); // its code zooms nothing (the accelerator does)
        QVERIFY(sameViewport(view.viewport(), before));
        QCOMPARE(g_mapArea, MapArea()); // nothing published
        QVERIFY(!view.paintInProgress());
        g_mapArea = area;
        QTest::keyClick(&view, Qt::Key_Plus, Qt::KeypadModifier);
        QCOMPARE(view.viewport().scale(), before.scale() / 2);
        QTest::keyClick(&view, Qt::Key_Plus);
        QCOMPARE(view.viewport().scale(), before.scale() / 4);
    }

    // --- in a running viewer ---

    void commandsAndKeysWhileTheMapIsActive()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        WorldMapView *map = frame->worldMap();
        QCOMPARE(g_worldMap, static_cast<WorldMapPane *>(map));
        QTRY_VERIFY(!map->paintInProgress());
        const double home = map->viewport().homeScale();
        QCOMPARE(map->viewport().scale(), home);
        QCOMPARE(map->width(), map->viewport().width());

        // A click without a drag makes the map active and zooms nothing.
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(frame->activePane(), frame->mapPane());
        QCOMPARE(map->viewport().scale(), home);
        frame->updateCommandStates();
        for (int id :
             {CmdScrollLeft, CmdScrollRight, CmdScrollUp, CmdScrollDown, CmdZoomIn2, CmdZoomOut2, CmdWholeWorld})
            QVERIFY(frame->menuAction(id)->isEnabled());

        frame->menuAction(CmdZoomIn2)->trigger();
        QCOMPARE(map->viewport().scale(), home / 2);
        QTest::keyClick(map, Qt::Key_PageUp); // the accelerator of the same command
        QCOMPARE(map->viewport().scale(), home / 4);
        QTest::keyClick(map, Qt::Key_Left);
        QCOMPARE(map->viewport().offsetX(), map->width() * 0.25 * map->viewport().scale());
        QTest::keyClick(map, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(map->viewport().offsetX(), -map->width() * 0.25 * map->viewport().scale());
        QTest::keyClick(map, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(map->viewport().scale(), home / 4 / 1.2);

        // Every change is published, and the station list colours by it.
        QCOMPARE(g_mapArea, map->viewport().area());
        const QAbstractItemModel *stations = frame->stationList()->model();
        int inside = 0;
        for (int row = 0; row < stations->rowCount(); ++row)
            inside += stations->index(row, 0).data(StationListModel::InsideAreaRole).toBool();
        QVERIFY(inside < stations->rowCount());

        QTest::keyClick(map, Qt::Key_PageUp, Qt::ControlModifier); // the whole world
        QCOMPARE(map->viewport().scale(), home);
        QCOMPARE(map->viewport().offsetX(), 0.0);
        for (int row = 0; row < stations->rowCount(); ++row)
            QVERIFY(stations->index(row, 0).data(StationListModel::InsideAreaRole).toBool());
        QTRY_VERIFY(!map->paintInProgress());
    }

    // Every accelerator while the map is active: its key, its command, and how the visible area
    // moves (fractions of the area's width and height; east and north positive) or scales.
    void keyBindings_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("command");
        QTest::addColumn<double>("east");
        QTest::addColumn<double>("north");
        QTest::addColumn<double>("scale"); // the new scale over the old; 0: the whole world
        const int shift = int(Qt::ShiftModifier), ctrl = int(Qt::ControlModifier);
        const int ctrlKeypad = int(Qt::ControlModifier | Qt::KeypadModifier);
        QTest::addRow("up") << int(Qt::Key_Up) << 0 << int(CmdScrollUp) << 0.0 << 0.25 << 1.0;
        QTest::addRow("down") << int(Qt::Key_Down) << 0 << int(CmdScrollDown) << 0.0 << -0.25 << 1.0;
        QTest::addRow("left") << int(Qt::Key_Left) << 0 << int(CmdScrollLeft) << -0.25 << 0.0 << 1.0;
        QTest::addRow("right") << int(Qt::Key_Right) << 0 << int(CmdScrollRight) << 0.25 << 0.0 << 1.0;
        QTest::addRow("shift+up") << int(Qt::Key_Up) << shift << int(CmdScrollHalfUp) << 0.0 << 0.5 << 1.0;
        QTest::addRow("shift+down") << int(Qt::Key_Down) << shift << int(CmdScrollHalfDown) << 0.0 << -0.5 << 1.0;
        QTest::addRow("shift+left") << int(Qt::Key_Left) << shift << int(CmdScrollHalfLeft) << -0.5 << 0.0 << 1.0;
        QTest::addRow("shift+right") << int(Qt::Key_Right) << shift << int(CmdScrollHalfRight) << 0.5 << 0.0 << 1.0;
        QTest::addRow("page up") << int(Qt::Key_PageUp) << 0 << int(CmdZoomIn2) << 0.0 << 0.0 << 0.5;
        QTest::addRow("page down") << int(Qt::Key_PageDown) << 0 << int(CmdZoomOut2) << 0.0 << 0.0 << 2.0;
        QTest::addRow("ctrl+page up") << int(Qt::Key_PageUp) << ctrl << int(CmdWholeWorld) << 0.0 << 0.0 << 0.0;
        QTest::addRow("ctrl+home, as the menu says")
            << int(Qt::Key_Home) << ctrl << int(CmdWholeWorld) << 0.0 << 0.0 << 0.0;
        QTest::addRow("ctrl+keypad plus")
            << int(Qt::Key_Plus) << ctrlKeypad << int(CmdZoomIn12) << 0.0 << 0.0 << 1 / 1.2;
        QTest::addRow("ctrl+keypad minus")
            << int(Qt::Key_Minus) << ctrlKeypad << int(CmdZoomOut12) << 0.0 << 0.0 << 1.2;
    }
    void keyBindings()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, command);
        QFETCH(double, east);
        QFETCH(double, north);
        QFETCH(double, scale);
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        WorldMapView *map = frame->worldMap();
        QVERIFY(frame->acceleratorKeys(command).contains(
            QKeySequence(QKeyCombination(Qt::KeyboardModifiers(modifiers), Qt::Key(key)))));
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(frame->activePane(), frame->mapPane());
        // Zoomed in, so that every scroll has room.
        frame->routeCommand(CmdZoomIn2);
        frame->routeCommand(CmdZoomIn2);
        const MapArea before = g_mapArea;
        const double homeScale = map->viewport().homeScale();
        const double oldScale = map->viewport().scale();

        QTest::keyClick(map, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        const MapArea after = g_mapArea;
        QCOMPARE(after, map->viewport().area()); // published
        const double width = before.lonMax - before.lonMin;
        const double height = before.latMax - before.latMin;
        if (scale == 0) {
            QCOMPARE(map->viewport().scale(), homeScale);
            return;
        }
        QVERIFY(qAbs(map->viewport().scale() / oldScale - scale) < 1e-9);
        // Latitude grows southwards, so north is a smaller value.
        const double movedEast = ((after.lonMin + after.lonMax) - (before.lonMin + before.lonMax)) / 2.0;
        const double movedNorth = -((after.latMin + after.latMax) - (before.latMin + before.latMax)) / 2.0;
        QVERIFY2(qAbs(movedEast - east * width) <= 2, qPrintable(QString::number(movedEast)));
        QVERIFY2(qAbs(movedNorth - north * height) <= 2, qPrintable(QString::number(movedNorth)));
    }

    // The map for hands: the wheel and a pinch zoom about the place under the pointer or the
    // fingers, a drag with the middle button, with Shift, or with one or two fingers moves the map
    // with them. (The place: pixel -> minutes by the viewport, before and after.)
    void handsMoveTheMap_data()
    {
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<double>("zoom");  // new scale over old
        QTest::addColumn<QPoint>("moved"); // where the place under (200, 100) goes
        QTest::addRow("wheel up a notch") << "wheel+" << 1 / 1.25 << QPoint(200, 100);
        QTest::addRow("wheel down two notches") << "wheel-" << 1.5625 << QPoint(200, 100);
        QTest::addRow("middle drag") << "middle" << 1.0 << QPoint(240, 130);
        QTest::addRow("shift and left drag") << "shift" << 1.0 << QPoint(240, 130);
        QTest::addRow("one finger") << "finger" << 1.0 << QPoint(240, 130);
        QTest::addRow("two fingers spread to twice") << "pinch" << 0.5 << QPoint(200, 100);
    }
    void handsMoveTheMap()
    {
        QFETCH(QString, gesture);
        QFETCH(double, zoom);
        QFETCH(QPoint, moved);
        Pane pane;
        WorldMapView &view = pane.view;
        view.runCommand(CmdZoomIn2);
        view.runCommand(CmdZoomIn2);
        view.runCommand(CmdZoomIn2);
        QVERIFY(pane.waitIdle());
        const MapViewport before = view.viewport();
        const auto placeAt = [](const MapViewport &v, QPointF p) {
            return QPointF((p.x() - v.centerX()) * v.scale() - v.offsetX(),
                           (p.y() - v.centerY()) * v.scaleY() - v.offsetY());
        };
        const QPointF place = placeAt(before, QPointF(200, 100));
        static QPointingDevice *touchScreen = QTest::createTouchDevice();
        if (gesture.startsWith(QLatin1String("wheel"))) {
            const int delta = gesture.endsWith(QLatin1Char('+')) ? 120 : -240;
            QWheelEvent wheel(QPointF(200, 100), view.mapToGlobal(QPointF(200, 100)), {}, QPoint(0, delta),
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &wheel);
        } else if (gesture == QLatin1String("middle") || gesture == QLatin1String("shift")) {
            const Qt::MouseButton button = gesture == QLatin1String("middle") ? Qt::MiddleButton : Qt::LeftButton;
            const Qt::KeyboardModifiers mods = gesture == QLatin1String("shift") ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::mousePress(&view, button, mods, QPoint(100, 100));
            QMouseEvent move(QEvent::MouseMove, QPointF(120, 115), view.mapToGlobal(QPointF(120, 115)), Qt::NoButton,
                             button, mods);
            QApplication::sendEvent(&view, &move);
            QMouseEvent move2(QEvent::MouseMove, QPointF(140, 130), view.mapToGlobal(QPointF(140, 130)), Qt::NoButton,
                              button, mods);
            QApplication::sendEvent(&view, &move2);
            QTest::mouseRelease(&view, button, mods, QPoint(140, 130));
            QVERIFY(!view.dragging()); // no zoom rectangle on the way
        } else if (gesture == QLatin1String("finger")) {
            QTest::touchEvent(&view, touchScreen).press(0, QPoint(100, 100));
            QTest::touchEvent(&view, touchScreen).move(0, QPoint(120, 115));
            QTest::touchEvent(&view, touchScreen).move(0, QPoint(140, 130));
            QTest::touchEvent(&view, touchScreen).release(0, QPoint(140, 130));
        } else {
            QTest::touchEvent(&view, touchScreen).press(0, QPoint(180, 100)).press(1, QPoint(220, 100));
            QTest::touchEvent(&view, touchScreen).move(0, QPoint(170, 100)).move(1, QPoint(230, 100));
            QTest::touchEvent(&view, touchScreen).move(0, QPoint(160, 100)).move(1, QPoint(240, 100));
            QTest::touchEvent(&view, touchScreen).release(0, QPoint(160, 100)).release(1, QPoint(240, 100));
        }
        QVERIFY(pane.waitIdle());
        const MapViewport &after = view.viewport();
        QVERIFY2(std::fabs(after.scale() / before.scale() - zoom) < 1e-9,
                 qPrintable(QString::number(after.scale() / before.scale())));
        const QPointF there = placeAt(after, QPointF(moved));
        QVERIFY2(
            std::hypot(there.x() - place.x(), there.y() - place.y()) <= after.scale(),
            qPrintable(
                QStringLiteral("%1 %2 against %3 %4").arg(there.x()).arg(there.y()).arg(place.x()).arg(place.y())));
        QCOMPARE(g_mapArea, after.area()); // published
    }

    // Choosing a station outside the view brings it into view; the go-to commands centre on it
    // and zoom to the selected chart area.
    void stationAndChartAreaComeIntoView()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        WorldMapView *map = frame->worldMap();
        QTRY_VERIFY(!map->paintInProgress());
        map->zoomToArea(-600, -600, 600, 600); // 10 degrees about 0/0
        QTRY_VERIFY(!map->paintInProgress());
        frame->stationList()->ChooseStation(5);
        QTRY_VERIFY(!map->paintInProgress());
        QVERIFY2(map->stationInView(), g_currentStation.stationName().constData());
        map->runCommand(CmdWholeWorld);
        QTRY_VERIFY(!map->paintInProgress());
        QCOMPARE(map->viewport().scale(), map->viewport().homeScale());
        frame->routeCommand(CmdGoToStation); // from any pane: the window's command
        QTRY_VERIFY(!map->paintInProgress());
        QVERIFY(map->stationInView());
        QVERIFY(map->viewport().scale() < map->viewport().homeScale() / 4);

        QVERIFY(!frame->handlerFor(CmdGoToChartArea)); // no entry selected
        ListRecord entry;
        entry.setCorner(1, -3000, -2000);
        entry.setCorner(2, 3000, -2000);
        entry.setCorner(3, 3000, 2000);
        entry.setCorner(4, -3000, 2000);
        publishEntry(0, entry);
        frame->routeCommand(CmdGoToChartArea);
        QTRY_VERIFY(!map->paintInProgress());
        const MapArea area = map->viewport().area();
        QVERIFY2(area.lonMin <= -3000 && area.lonMax >= 3000 && area.lonMax - area.lonMin < 10800,
                 qPrintable(QStringLiteral("%1 %2").arg(area.lonMin).arg(area.lonMax)));
        frame->stationList()->ChooseStation(0); // the next viewer starts where the others expect
    }

    void stationAndChartShowOnTheMap()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        WorldMapView *map = frame->worldMap();
        QTRY_VERIFY(!map->paintInProgress());
        const QRgb cyan = qRgb(128, 255, 255);

        // The first station (ATHENS) is current: its marker is drawn.
        const PixelPoint athens = map->viewport().Project(g_currentStation.longitude(), g_currentStation.latitude());
        QCOMPARE(g_currentStation.stationName(), QByteArray("ATHENS"));
        QCOMPARE(map->shownImage().pixel(athens.x, athens.y) | 0xFF000000u, cyan);

        // An entry with a chart area: the map outlines it (here a rectangle around 0/0).
        ListRecord entry;
        entry.setCorner(1, -3000, -2000);
        entry.setCorner(2, 3000, -2000);
        entry.setCorner(3, 3000, 2000);
        entry.setCorner(4, -3000, 2000);
        publishEntry(0, entry);
        QVERIFY(map->paintInProgress());
        QTRY_VERIFY(!map->paintInProgress());
        const PixelPoint north = map->viewport().Project(0, -2000);
        QCOMPARE(map->shownImage().pixel(north.x, north.y) | 0xFF000000u, cyan);

        // Choosing another station clears the entry: the outline goes.
        frame->stationList()->ChooseStation(5);
        QTRY_VERIFY(!map->paintInProgress());
        QCOMPARE(g_entryRow, -1);
        QVERIFY((map->shownImage().pixel(north.x, north.y) | 0xFF000000u) != cyan);
    }

    // A received chart fills its area between the land and the overlays; the pane zooms to it.
    void receivedChartOnTheMap()
    {
        setLinkedReceiveModule(&createReceiveModule);
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        WorldMapView *map = frame->worldMap();
        QTRY_VERIFY(!map->paintInProgress());
        QVERIFY(frame->receive());
        const PixelPoint centre = map->viewport().Project(0, 0);

        // A black Mercator chart from 60 W to 60 E, 40 S to 40 N.
        const geo::ChartGeoref unit =
            geo::ChartGeoref::fromProjection(905, 600, geo::ChartProjection::Mercator, false, 0, 1, 1, 0, 0);
        double e = 0, n = 0;
        QVERIFY(unit.project({60, 40}, &e, &n));
        const geo::ChartGeoref g = geo::ChartGeoref::fromProjection(905, 600, geo::ChartProjection::Mercator, false, 0,
                                                                    452.5 / e, 300 / n, 452.5, 300);
        QImage black(905, 600, QImage::Format_Grayscale8);
        black.fill(0);
        frame->receive()->chartsOnMap().setOpacity(1.0);
        frame->receive()->chartsOnMap().addChart(QStringLiteral("chart"), black, g);
        frame->chartsOnMapChanged();
        // Warped off the interface thread: the map is drawn again when the chart's picture is made.
        QTRY_COMPARE(map->shownImage().pixel(centre.x, centre.y) | 0xFF000000u, qRgb(0, 0, 0));
        QTRY_VERIFY(!map->paintInProgress());
        // The station's marker (an overlay) stays on top of it.
        const PixelPoint athens = map->viewport().Project(g_currentStation.longitude(), g_currentStation.latitude());
        QCOMPARE(map->shownImage().pixel(athens.x, athens.y) | 0xFF000000u, qRgb(128, 255, 255));

        // 30 by 15 degrees around 0/0: a twelfth of the world's width, wider for its height.
        map->zoomToArea(-900, -450, 900, 450);
        QTRY_VERIFY(!map->paintInProgress());
        QVERIFY(map->viewport().scale() < map->viewport().homeScale() / 6);
        QVERIFY(std::abs(map->viewport().offsetX()) < 60 && std::abs(map->viewport().offsetY()) < 60);

        frame->receive()->chartsOnMap().setEnabled(false);
        frame->chartsOnMapChanged();
        QTRY_VERIFY(!map->paintInProgress());
        const PixelPoint middle = map->viewport().Project(0, 0);
        QVERIFY((map->shownImage().pixel(middle.x, middle.y) | 0xFF000000u) != qRgb(0, 0, 0));

        // A picture without corners is not placed, and the note says so.
        const QString bare = m_dir.filePath(QStringLiteral("bare.png"));
        QVERIFY(black.save(bare));
        QVERIFY(frame->receive()->showChartOnMap(bare).contains(QLatin1String("cannot be placed")));
        QCOMPARE(frame->receive()->chartsOnMap().charts().size(), 1);
    }
};

QTEST_MAIN(TestWorldMapView)
#include "TestWorldMapView.moc"
