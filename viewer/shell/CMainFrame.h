// The main window: menu, accelerators, the three panes in two splitters, and the routing of
// commands to the active pane, the document, the window and the application.
#pragma once

#include "COrvaneDoc.h"
#include "CommandTarget.h"
#include "DisplayPalette.h"
#include "Position.h"
#include "ReceiveModule.h"

#include <QDateTime>
#include <QHash>
#include <QMainWindow>
#include <QPalette>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

class QDockWidget;
class QLabel;
class QSplitter;

namespace orvane {

class NowNextPanel;
class PositionFeed;
class StationFilterBar;
class OrvaneView;
class SchedulForm;
class WorldMapView;

class CMainFrame : public QMainWindow, public CommandTarget, private ReceiveHost {
    Q_OBJECT

public:
    // `application` receives the commands nobody before it handles (the About command).
    explicit CMainFrame(CommandTarget *application, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // The panes' first updates, in the order map, station list, schedule form.
    void initialUpdate();

    // Offers the command along the route; the first handler runs it.
    void routeCommand(int id);
    CommandTarget *handlerFor(int id) const;
    void updateCommandStates();

    void setActivePane(QWidget *pane);
    QWidget *activePane() const { return m_activePane; }

    OrvaneView *stationList() const { return m_stationList; }
    QWidget *mapPane() const;
    WorldMapView *worldMap() const { return m_worldMap; }
    SchedulForm *schedulePane() const { return m_schedulePane; }

    // The receive side (its commands, captures and the charts on the map), loaded on first use:
    // when the "Receive" menu first opens, or at start when the watch list has work. nullptr when
    // it cannot be loaded; the menu then says so.
    ReceiveModule *receive();
    ReceiveModule *receiveIfLoaded() const { return m_receive.get(); }
    // After a change to the charts on the map (a chart added, shown, hidden, fixed; the switch
    // or the opacity).
    void chartsOnMapChanged();
    // The clock and next broadcasts, the status bar's parts.
    NowNextPanel *nowNext() const { return m_nowNext; }
    QDockWidget *nowNextDock() const { return m_nowNextDock; }
    QLabel *clockLabel() const { return m_clockLabel; }
    QLabel *watchLabel() const { return m_watchLabel; }
    // The time the window goes by (tests set one); the system's UTC by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    // What the once-a-second timer does: clock, countdowns, the lists' on-air rows, the watch line.
    void tick();
    QMenu *viewMenu() const { return m_viewMenu; }
    StationFilterBar *filterBar() const { return m_filterBar; }
    // The station filter again from its box, the stations on the air and my position.
    void updateStationFilter();
    // My position (none: no fix): the ship on the map, the filter's distance, "covering my position".
    void setOwnPosition(const std::optional<Position> &position);
    const std::optional<Position> &ownPosition() const { return m_ownPosition; }
    PositionFeed *positionFeed() const { return m_positionFeed; }
    QLabel *positionLabel() const { return m_positionLabel; }
    // Day, dusk or night for the map, the lists and the windows; kept in the settings.
    void setDisplayPalette(DisplayPalette palette);

    QSplitter *outerSplitter() const { return m_outer; }
    QSplitter *innerSplitter() const { return m_inner; }

    // The "Receive" menu, between "MapArea" and "? More Info", empty until receive() fills it.
    QMenu *receiveMenu() const { return m_receiveMenu; }

    // The menu item or the accelerator of a command (nullptr when it has none).
    QAction *menuAction(int id) const { return m_menuActions.value(id); }
    QAction *acceleratorAction(int id) const { return m_accelerators.value(id); }
    // Every key bound to a command.
    QList<QKeySequence> acceleratorKeys(int id) const;

    // The window's own commands, whichever pane is active: the map's "go to" commands.
    bool handlesCommand(int id) const override;
    void runCommand(int id) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the receive side asks of the window.
    QWidget *mainWindow() const override { return const_cast<CMainFrame *>(this); }
    QString workDir() const override;
    QString settingsPath() const override;
    Selection selection() const override;
    const Schedule &schedule() const override;
    void chartsChanged() override { chartsOnMapChanged(); }
    void zoomMapTo(double west, double north, double east, double south) override;

    void buildMenu();
    void buildAccelerators();
    void buildNowAndNext();
    void firstLayout();
    void positionChanged();
    void followTheBoat(const Position &boat);
    QWidget *paneOf(QObject *object) const;

    CommandTarget *m_application;
    COrvaneDoc m_document;
    QSplitter *m_outer = nullptr;
    QSplitter *m_inner = nullptr;
    OrvaneView *m_stationList = nullptr;
    WorldMapView *m_worldMap = nullptr;
    SchedulForm *m_schedulePane = nullptr;
    QWidget *m_activePane = nullptr;
    QMenu *m_receiveMenu = nullptr;
    std::unique_ptr<ReceiveModule> m_receive;
    QString m_receiveError; // why the receive side could not be loaded
    QHash<int, QAction *> m_menuActions;
    QHash<int, QAction *> m_accelerators;           // the first key of each command
    QList<QPair<int, QAction *>> m_allAccelerators; // every key, a command may have two
    QMetaObject::Connection m_focusFollower;
    bool m_laidOut = false;    // the panes' first sizes given
    bool m_autoLayout = false; // the first layout follows the window until a splitter is moved
    NowNextPanel *m_nowNext = nullptr;
    QDockWidget *m_nowNextDock = nullptr;
    QLabel *m_clockLabel = nullptr;
    QLabel *m_watchLabel = nullptr;
    QMenu *m_viewMenu = nullptr;
    QTimer *m_ticker = nullptr;
    std::function<QDateTime()> m_clock;
    QPalette m_dayPalette;
    DisplayPalette m_keptPalette = DisplayPalette::Day;
    StationFilterBar *m_filterBar = nullptr;
    QSet<QString> m_onAirStations;
    QDateTime m_onAirAt;
    std::optional<Position> m_ownPosition; // my position while there is a fix
    PositionFeed *m_positionFeed = nullptr;
    QLabel *m_positionLabel = nullptr;
    QDateTime m_followedAt;
    QList<QPair<QPointer<QWidget>, QPalette>> m_dayWidgetPalettes;
    QHash<int, QAction *> m_paletteActions;
    // The facts of the tables the panes show, made when the receive side first asks.
    mutable Schedule m_schedule;
    mutable bool m_scheduleMade = false;
};

} // namespace orvane
