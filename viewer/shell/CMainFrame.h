// The main window: menu, accelerators, the three panes in two splitters, and the routing of
// commands to the active pane, the document, the window and the application.
#pragma once

#include "COrvaneDoc.h"
#include "CommandTarget.h"
#include "MapChartLayer.h"

#include <QHash>
#include <QMainWindow>

class QSplitter;

namespace orvane {

class OrvaneView;
class ReceiveMenu;
class SchedulForm;
class WorldMapView;

class CMainFrame : public QMainWindow, public CommandTarget {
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

    // Received charts placed on the map, drawn between its land and its overlays. After a change
    // (a chart added, shown, hidden, fixed; the switch or the opacity) call chartsOnMapChanged().
    geo::MapChartLayer &chartsOnMap() { return m_chartsOnMap; }
    void chartsOnMapChanged();
    // Places a saved picture on the map from its tags and shows it, zooming the map to it when
    // `zoomTo`; the note says how it was placed, or why it cannot be. `*worthTelling` is set when
    // the user should read it: not placed, corners that do not fit, or no projection given.
    QString showChartOnMap(const QString &picturePath, bool zoomTo = true, bool *worthTelling = nullptr);
    QSplitter *outerSplitter() const { return m_outer; }
    QSplitter *innerSplitter() const { return m_inner; }

    // The "Receive" menu, between "MapArea" and "? More Info"; items are added through it.
    ReceiveMenu *receiveMenu() const { return m_receiveMenu; }

    // The menu item or the accelerator of a command (nullptr when it has none).
    QAction *menuAction(int id) const { return m_menuActions.value(id); }
    QAction *acceleratorAction(int id) const { return m_accelerators.value(id); }

    // The window itself handles no command.
    bool handlesCommand(int) const override { return false; }
    void runCommand(int) override {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The Receive menu's items that reach beyond the receive window: the watch list, received
    // charts on the map, and the gallery's buttons for placing and exporting a chart.
    void addReceiveItems();
    void buildMenu();
    void buildAccelerators();
    QWidget *paneOf(QObject *object) const;

    CommandTarget *m_application;
    COrvaneDoc m_document;
    QSplitter *m_outer = nullptr;
    QSplitter *m_inner = nullptr;
    OrvaneView *m_stationList = nullptr;
    WorldMapView *m_worldMap = nullptr;
    SchedulForm *m_schedulePane = nullptr;
    geo::MapChartLayer m_chartsOnMap;
    QWidget *m_activePane = nullptr;
    ReceiveMenu *m_receiveMenu = nullptr;
    QHash<int, QAction *> m_menuActions;
    QHash<int, QAction *> m_accelerators;
    QMetaObject::Connection m_focusFollower;
};

} // namespace orvane
