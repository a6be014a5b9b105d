#include "CMainFrame.h"

#include "AppIcon.h"
#include "CommandIds.h"
#include "Cp1252.h"
#include "DataFiles.h"
#include "DisplayPalette.h"
#include "EntryListCtrl.h"
#include "FrqListCtrl.h"
#include "Maker.h"
#include "NowNextPanel.h"
#include "OrvaneView.h"
#include "PositionDialog.h"
#include "Profile.h"
#include "ReceiveLoader.h"
#include "SchedulForm.h"
#include "ScheduleColumns.h"
#include "ScheduleFiles.h"
#include "StationFilterBar.h"
#include "ViewState.h"
#include "WatchList.h"
#include "WorldMapView.h"

#include <QActionGroup>
#include <QApplication>
#include <QDockWidget>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace orvane {
namespace {

const char *const kLayoutSection = "WINDOW";
constexpr double kFollowMiles = 5; // the watch list's positions follow the boat by this much

QByteArray readResource(const char *path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CommandTarget *targetOf(QWidget *pane)
{
    return dynamic_cast<CommandTarget *>(pane);
}

} // namespace

CMainFrame::CMainFrame(CommandTarget *application, QWidget *parent)
    : QMainWindow(parent)
    , m_application(application)
{
    setWindowTitle(QStringLiteral("Tarvik Radio-Faximile Orvane (from ") + QLatin1String(kMakerWebAddress)
                   + QLatin1Char(')'));
    setWindowIcon(appIcon());

    // Shared fonts by the width a maximised window gets, and the region table.
    const QScreen *screen = QGuiApplication::primaryScreen();
    createSharedFonts(screen ? screen->availableGeometry().width() : 1024, desktopTextScale(QApplication::font()));
    g_regionTable = readResource(":/WMO_REGION.bin");

    buildMenu();
    buildAccelerators();

    m_outer = new QSplitter(Qt::Vertical, this);
    m_inner = new QSplitter(Qt::Horizontal, m_outer);
    m_inner->setFrameShape(QFrame::StyledPanel); // the thin border around the top row
    m_worldMap = new WorldMapView;
    m_worldMap->setRegionTable(g_regionTable);
    m_worldMap->setMapData(readResource(":/WORLD_HDR.bin"), readResource(":/WORLD_WIN.bin"),
                           readResource(":/WORLD_LIN.bin"));
    m_worldMap->setChartLayer([this](QPainter &painter, const MapViewport &viewport) {
        if (m_receive)
            m_receive->drawCharts(painter, viewport);
    });
    m_stationList = new OrvaneView;
    m_schedulePane = new SchedulForm;
    // The station list with its filter box above it, in the list's pane.
    auto *listPane = new QWidget;
    auto *listLayout = new QVBoxLayout(listPane);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    m_filterBar = new StationFilterBar(listPane);
    listLayout->addWidget(m_filterBar);
    listLayout->addWidget(m_stationList, 1);
    listPane->setMinimumHeight(20);
    connect(m_filterBar, &StationFilterBar::changed, this, &CMainFrame::updateStationFilter);
    m_inner->addWidget(listPane);
    m_inner->addWidget(m_worldMap);
    m_outer->addWidget(m_inner);
    m_outer->addWidget(m_schedulePane);
    for (QSplitter *splitter : {m_outer, m_inner})
        splitter->setChildrenCollapsible(false);
    m_inner->setMinimumHeight(20);
    m_schedulePane->setMinimumHeight(20);
    m_stationList->setMinimumHeight(20);
    m_worldMap->setMinimumHeight(20);
    // Ideal widths 483 / 543 and heights 276 / 276: the last column and row take the rest.
    m_inner->setSizes({483, 543});
    m_outer->setSizes({276, 440});
    m_outer->setStretchFactor(0, 0);
    m_outer->setStretchFactor(1, 1);
    m_inner->setStretchFactor(0, 0);
    m_inner->setStretchFactor(1, 1);
    setCentralWidget(m_outer);

    connect(m_stationList, &OrvaneViewEx::commandRequested, this, &CMainFrame::routeCommand);
    connect(m_worldMap, &WorldMapView::commandRequested, this, &CMainFrame::routeCommand);
    qApp->installEventFilter(this);
    // The active pane follows the keyboard focus, however it moves (Tab, click, code), so that
    // the keys act on the pane whose commands the menus offer.
    m_focusFollower = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (QWidget *pane = now ? paneOf(now) : nullptr)
            setActivePane(pane);
    });
    setActivePane(m_schedulePane);
    m_schedulePane->setFocus(Qt::OtherFocusReason);
    buildNowAndNext();

    // A watch list with work captures from the start, as the service does.
    const WatchList watch = loadWatchList(g_settingsPath, false);
    if (std::any_of(watch.items.begin(), watch.items.end(), [](const WatchItem &item) { return item.enabled; }))
        QTimer::singleShot(0, this, [this] { receive(); });
}

CMainFrame::~CMainFrame()
{
    // The panes' sizes come back at the next start.
    if (m_nowNextDock)
        writeProfileInt(kLayoutSection, "nownext", m_nowNextDock->isVisibleTo(this) ? 1 : 0);
    if (m_laidOut) {
        writeProfileInt(kLayoutSection, "toprow", m_outer->sizes().value(0));
        writeProfileInt(kLayoutSection, "listwidth", m_inner->sizes().value(0));
    }
    // The panes go before the QObject part of the window: focus moving while they are deleted
    // must not reach them any more.
    disconnect(m_focusFollower);
    qApp->removeEventFilter(this);
    m_receive.reset(); // its captures end while the window is whole
    // The palette is the program's: the next window starts from the day one.
    if (g_displayPalette != DisplayPalette::Day)
        QApplication::setPalette(m_dayPalette);
}

ReceiveModule *CMainFrame::receive()
{
    if (m_receive || !m_receiveError.isEmpty())
        return m_receive.get();
    m_receive.reset(loadReceiveModule(this, m_receiveMenu, &m_receiveError));
    if (!m_receive) {
        if (m_receiveError.isEmpty())
            m_receiveError = QStringLiteral("unknown error");
        qWarning("Orvane: receiving is not available: %s", qPrintable(m_receiveError));
        QAction *none = m_receiveMenu->addAction(QStringLiteral("Receiving is not available"));
        none->setEnabled(false);
        none->setToolTip(m_receiveError);
        m_receiveMenu->setToolTipsVisible(true);
    }
    return m_receive.get();
}

QString CMainFrame::workDir() const
{
    return g_workDir;
}

QString CMainFrame::settingsPath() const
{
    return g_settingsPath;
}

ReceiveHost::Selection CMainFrame::selection() const
{
    Selection s;
    const FrameSet &stations = m_stationList->stations();
    if (g_stationRow >= 0 && g_stationRow < stations.Count())
        s.station = stations.fileIndex(g_stationRow);
    if (s.station >= 0 && g_entryRow >= 0) {
        s.entry = g_currentStation.firstEntry() + g_entryRow;
        s.area = receiveAreaText(g_currentEntry);
    }
    return s;
}

const Schedule &CMainFrame::schedule() const
{
    // The tables are read once, in the panes' first update, and never change after.
    if (!m_scheduleMade) {
        m_schedule = scheduleFromTables(m_stationList->stations(), m_schedulePane->frequencyList()->frequencies(),
                                        m_schedulePane->entryList()->entries());
        m_scheduleMade = true;
    }
    return m_schedule;
}

void CMainFrame::zoomMapTo(double west, double north, double east, double south)
{
    m_worldMap->zoomToArea(west, north, east, south);
}

void CMainFrame::chartsOnMapChanged()
{
    m_worldMap->invalidateMap();
}

void CMainFrame::buildNowAndNext()
{
    m_clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_nowNext = new NowNextPanel;
    m_nowNextDock = new QDockWidget(QStringLiteral("Now and next"), this);
    m_nowNextDock->setObjectName(QStringLiteral("nownext"));
    m_nowNextDock->setWidget(m_nowNext);
    m_nowNextDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable
                               | QDockWidget::DockWidgetFloatable);
    addDockWidget(Qt::RightDockWidgetArea, m_nowNextDock);
    m_nowNextDock->setVisible(profileInt(kLayoutSection, "nownext", 1) != 0);
    QAction *toggle = m_nowNextDock->toggleViewAction();
    toggle->setText(QStringLiteral("&Now and next"));
    toggle->setShortcut(QKeySequence(Qt::Key_F9));
    m_viewMenu->addAction(toggle);

    // Day, dusk and night, kept for the next start.
    QMenu *palettes = m_viewMenu->addMenu(QStringLiteral("&Palette"));
    auto *group = new QActionGroup(palettes);
    const struct {
        const char *text;
        DisplayPalette palette;
        QKeySequence key;
    } choices[] = {{"&Day", DisplayPalette::Day, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
                   {"D&usk", DisplayPalette::Dusk, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)},
                   {"&Night", DisplayPalette::Night, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)}};
    const DisplayPalette kept = displayPaletteFromName(profileString(kLayoutSection, "palette", QStringLiteral("day")));
    for (const auto &c : choices) {
        QAction *a = palettes->addAction(QLatin1String(c.text));
        a->setCheckable(true);
        a->setChecked(c.palette == kept);
        a->setShortcut(c.key);
        group->addAction(a);
        const DisplayPalette p = c.palette;
        connect(a, &QAction::triggered, this, [this, p] { setDisplayPalette(p); });
        m_paletteActions.insert(int(p), a);
    }
    m_dayPalette = QApplication::palette();
    m_keptPalette = kept; // applied once the panes have set their own colours

    // My position: the source the settings name, started now; fixes to the map, the panel and
    // the filter; its state in the status bar, a lost fix in red.
    m_positionFeed = new PositionFeed(this);
    QAction *where = m_viewMenu->addAction(QStringLiteral("My &position..."));
    where->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(where, &QAction::triggered, this, [this] {
        PositionDialog dialog(m_positionFeed, this);
        dialog.exec();
    });
    m_positionLabel = new QLabel;
    connect(m_positionFeed->position(), &OwnPosition::changed, this, &CMainFrame::positionChanged);
    m_positionFeed->apply(loadPositionSettings(), QDateTime::currentDateTimeUtc());

    m_clockLabel = new QLabel;
    m_watchLabel = new QLabel;
    statusBar()->addWidget(m_clockLabel);
    statusBar()->addWidget(m_positionLabel, 1);
    statusBar()->addPermanentWidget(m_watchLabel);
    connect(m_nowNext, &NowNextPanel::notice, this, [this](const QString &text) {
        statusBar()->showMessage(text, 5 * 60 * 1000);
        QApplication::beep();
        auto *box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Broadcast soon"), text, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);
        box->show();
    });
    m_ticker = new QTimer(this);
    connect(m_ticker, &QTimer::timeout, this, &CMainFrame::tick);
    m_ticker->start(1000);
    // The schedule's facts for the panel, read once the window is up (the lists hold the records).
    QTimer::singleShot(0, this, [this] {
        ScheduleFiles files;
        QString error;
        if (files.load(dataFolder(g_workDir), &error))
            m_nowNext->setSchedule(std::move(files.schedule));
        tick();
    });
}

void CMainFrame::setDisplayPalette(DisplayPalette palette)
{
    // Widgets with colours of their own (the lists, the notes, the form) keep their day colours
    // here, taken the first time, and get them shaded; the rest follow the program's palette.
    if (m_dayWidgetPalettes.isEmpty())
        for (QWidget *w : findChildren<QWidget *>())
            if (w->testAttribute(Qt::WA_SetPalette))
                m_dayWidgetPalettes.append({w, w->palette()});
    g_displayPalette = palette;
    QApplication::setPalette(shadedPalette(m_dayPalette, palette));
    for (const auto &[widget, day] : m_dayWidgetPalettes)
        if (widget)
            widget->setPalette(shadedPalette(day, palette));
    if (QAction *a = m_paletteActions.value(int(palette)))
        a->setChecked(true);
    writeProfileString(kLayoutSection, "palette", QString::fromLatin1(displayPaletteName(palette)));
    m_worldMap->update();
    for (QWidget *w : QApplication::topLevelWidgets())
        w->update();
}

void CMainFrame::updateStationFilter()
{
    StationFilter f = m_filterBar->filter();
    if (f.onAirOnly)
        f.onAir = m_onAirStations;
    f.from = m_ownPosition;
    const int shown = m_stationList->setFilter(f);
    m_filterBar->setShown(shown, m_stationList->stations().Count(), f.withinMiles > 0 && !f.from);
}

void CMainFrame::setOwnPosition(const std::optional<Position> &position)
{
    m_ownPosition = position;
    m_nowNext->setPosition(position);
    if (m_filterBar->filter().withinMiles > 0)
        updateStationFilter();
}

void CMainFrame::positionChanged()
{
    const OwnPosition *p = m_positionFeed->position();
    setOwnPosition(p->current());
    if (const std::optional<Fix> fix = p->last())
        m_worldMap->setShip(
            WorldMapView::ShipMark{fix->position.lonMinutes, fix->position.latMinutes, fix->courseDegrees, p->lost()});
    else
        m_worldMap->setShip(std::nullopt);
    m_positionLabel->setText(p->statusText());
    m_positionLabel->setStyleSheet(p->lost() ? QStringLiteral("color: #d00000; font-weight: bold") : QString());
}

void CMainFrame::followTheBoat(const Position &boat)
{
    WatchList list = loadWatchList(g_settingsPath);
    if (!followBoat(&list, boat, kFollowMiles))
        return;
    QString error;
    // The captures read the file again by themselves when it changes.
    if (!saveWatchList(g_settingsPath, list, &error))
        statusBar()->showMessage(QStringLiteral("The watch list could not follow the boat: %1").arg(error), 60000);
}

void CMainFrame::tick()
{
    const QDateTime now = m_clock().toUTC();
    m_positionFeed->check(now);
    // The watch list's position items follow the boat: looked at once a minute, moved when the
    // boat is 5 nm or more from them.
    if (m_ownPosition && (!m_followedAt.isValid() || m_followedAt.secsTo(now) >= 60 || m_followedAt > now)) {
        m_followedAt = now;
        followTheBoat(*m_ownPosition);
    }
    // The stations on the air, in bold in the list and for the filter: made again as the minutes turn.
    if (now.time().second() == 0 || !m_onAirAt.isValid() || m_onAirAt.secsTo(now) >= 60 || m_onAirAt > now) {
        m_onAirAt = now;
        QSet<QString> names;
        const Schedule &schedule = m_nowNext->schedule();
        for (const NextBroadcast &b : nextBroadcasts(schedule, now, NextScope::All, -1, std::nullopt, 100000))
            if (b.onAir)
                names.insert(schedule.stations[b.station].name);
        m_stationList->setOnAirStations(names); // in bold
        if (names != m_onAirStations) {
            m_onAirStations = names;
            if (m_filterBar->filter().onAirOnly)
                updateStationFilter();
        }
    }
    m_clockLabel->setText(clockText(now, m_nowNext->localTime()));
    m_nowNext->setChosenStation(fromCp1252(g_currentStation.stationName()).trimmed());
    m_nowNext->tick(now);
    const int second = now.time().msecsSinceStartOfDay() / 1000;
    m_schedulePane->entryList()->model()->setOnAirAt(second);
    const QString watch = m_receive ? m_receive->watchState() : QString();
    m_watchLabel->setText(watch);
    m_watchLabel->setVisible(!watch.isEmpty());
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_laidOut)
        return;
    m_laidOut = true;
    // The sizes left at the last exit; without them the first layout follows the window until
    // the user moves a splitter (a window manager maximises the window after it is shown).
    const int list = profileInt(kLayoutSection, "listwidth", -1);
    const int top = profileInt(kLayoutSection, "toprow", -1);
    m_autoLayout = list < 20 || top < 20;
    if (m_autoLayout) {
        firstLayout();
        for (QSplitter *splitter : {m_outer, m_inner})
            connect(splitter, &QSplitter::splitterMoved, this, [this] { m_autoLayout = false; });
        return;
    }
    m_inner->setSizes({list, std::max(20, m_inner->width() - list)});
    m_outer->setSizes({top, std::max(20, m_outer->height() - top)});
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_laidOut && m_autoLayout)
        firstLayout();
}

void CMainFrame::firstLayout()
{
    // A map large enough to show the world's whole width with the poles in reach (about 1.8
    // times as wide as high), the station list beside it.
    const int width = m_inner->width(), height = m_outer->height();
    const int list = std::clamp(width * 2 / 5, std::min(width / 2, 300), 640);
    const int top = std::clamp((width - list) * 10 / 18, 276, std::max(276, height * 3 / 5));
    m_inner->setSizes({list, std::max(20, width - list)});
    m_outer->setSizes({top, std::max(20, height - top)});
}

bool CMainFrame::handlesCommand(int id) const
{
    return id == CmdGoToStation || (id == CmdGoToChartArea && g_entryRow != -1 && g_currentEntry.hasCorners());
}

void CMainFrame::runCommand(int id)
{
    if (id == CmdGoToStation)
        m_worldMap->goToStation();
    else if (id == CmdGoToChartArea)
        m_worldMap->goToChartArea();
}

QWidget *CMainFrame::mapPane() const
{
    return m_worldMap;
}

void CMainFrame::initialUpdate()
{
    m_worldMap->OnInitialUpdate();
    m_stationList->OnInitialUpdate();
    updateStationFilter();
    m_schedulePane->OnInitialUpdate();
    updateCommandStates();
    if (m_keptPalette != DisplayPalette::Day)
        setDisplayPalette(m_keptPalette);
}

void CMainFrame::buildMenu()
{
    struct Item {
        const char *text; // nullptr: separator
        int id;
    };
    const struct {
        const char *title;
        QList<Item> items;
    } popups[] = {
        {"&Schedule",
         {{"SORT for Region", CmdSortByRegionItem},
          {"SORT for Country", CmdSortByCountryItem},
          {"SORT for Stations", CmdSortByStationsItem}}},
        {"&MapArea",
         {{"Scroll left\t(Cursor left)", CmdScrollLeft},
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
          {"Go to the &chart area\tCtrl+Shift+G", CmdGoToChartArea}}},
        {"&? More Info", {{"About This Orvane...", CmdAbout}}},
    };
    for (const auto &popup : popups) {
        if (QLatin1String(popup.title) == QLatin1String("&? More Info")) {
            // Receiving has no command number: its items go to their own handlers, not the route.
            // They are put in when the menu first opens.
            m_receiveMenu = menuBar()->addMenu(QStringLiteral("&Receive"));
            connect(m_receiveMenu, &QMenu::aboutToShow, this, [this] { receive(); });
            // What the navigator sees: the clock and next broadcasts, palettes, position.
            m_viewMenu = menuBar()->addMenu(QStringLiteral("&View"));
        }
        QMenu *menu = menuBar()->addMenu(QLatin1String(popup.title));
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::updateCommandStates);
        for (const Item &item : popup.items) {
            if (!item.text) {
                menu->addSeparator();
                continue;
            }
            QAction *action = menu->addAction(QLatin1String(item.text));
            action->setCheckable(OrvaneView::sortModeOf(item.id) >= 0);
            const int id = item.id;
            connect(action, &QAction::triggered, this, [this, id] { routeCommand(id); });
            m_menuActions.insert(id, action);
        }
    }
}

void CMainFrame::buildAccelerators()
{
    // Bound apart from the menu texts: their hints stay as written even where the key differs.
    const struct {
        QKeySequence key;
        int id;
    } table[] = {
        {QKeySequence(Qt::Key_Up), CmdScrollUp},
        {QKeySequence(Qt::Key_Down), CmdScrollDown},
        {QKeySequence(Qt::Key_Left), CmdScrollLeft},
        {QKeySequence(Qt::Key_Right), CmdScrollRight},
        {QKeySequence(Qt::SHIFT | Qt::Key_Up), CmdScrollHalfUp},
        {QKeySequence(Qt::SHIFT | Qt::Key_Down), CmdScrollHalfDown},
        {QKeySequence(Qt::SHIFT | Qt::Key_Left), CmdScrollHalfLeft},
        {QKeySequence(Qt::SHIFT | Qt::Key_Right), CmdScrollHalfRight},
        {QKeySequence(Qt::Key_PageUp), CmdZoomIn2},
        {QKeySequence(Qt::Key_PageDown), CmdZoomOut2},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), CmdWholeWorld},
        {QKeySequence(Qt::CTRL | Qt::Key_Home), CmdWholeWorld}, // as the menu's hint says
        {QKeySequence(Qt::CTRL | Qt::Key_G), CmdGoToStation},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), CmdGoToChartArea},
        {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)), CmdZoomIn12},
        {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), CmdZoomOut12},
    };
    for (const auto &entry : table) {
        auto *action = new QAction(this);
        action->setShortcut(entry.key);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = entry.id;
        connect(action, &QAction::triggered, this, [this, id] { routeCommand(id); });
        addAction(action);
        if (!m_accelerators.contains(id))
            m_accelerators.insert(id, action);
        m_allAccelerators.append({id, action});
    }
    // F10 opens the menu bar from the keyboard, as on the desktops the viewer runs on.
    auto *menuKey = new QAction(this);
    menuKey->setShortcut(QKeySequence(Qt::Key_F10));
    menuKey->setShortcutContext(Qt::WindowShortcut);
    connect(menuKey, &QAction::triggered, this, [this] {
        if (!menuBar()->actions().isEmpty())
            menuBar()->setActiveAction(menuBar()->actions().constFirst());
    });
    addAction(menuKey);
}

QList<QKeySequence> CMainFrame::acceleratorKeys(int id) const
{
    QList<QKeySequence> keys;
    for (const auto &[command, action] : m_allAccelerators)
        if (command == id)
            keys << action->shortcut();
    return keys;
}

CommandTarget *CMainFrame::handlerFor(int id) const
{
    CommandTarget *const route[] = {targetOf(m_activePane), const_cast<COrvaneDoc *>(&m_document),
                                    const_cast<CMainFrame *>(this), m_application};
    for (CommandTarget *target : route)
        if (target && target->handlesCommand(id))
            return target;
    return nullptr;
}

void CMainFrame::routeCommand(int id)
{
    if (CommandTarget *target = handlerFor(id))
        target->runCommand(id);
    updateCommandStates();
}

void CMainFrame::updateCommandStates()
{
    // A command nobody handles is disabled; a disabled accelerator lets its key through to
    // the focused pane (the arrows move the station list's selection while it is active).
    for (auto it = m_menuActions.cbegin(); it != m_menuActions.cend(); ++it) {
        CommandTarget *target = handlerFor(it.key());
        it.value()->setEnabled(target != nullptr);
        if (it.value()->isCheckable())
            it.value()->setChecked(target && target->commandChecked(it.key()));
    }
    for (const auto &[id, action] : m_allAccelerators)
        action->setEnabled(handlerFor(id) != nullptr);
}

void CMainFrame::setActivePane(QWidget *pane)
{
    if (pane == m_activePane)
        return;
    m_activePane = pane;
    updateCommandStates();
}

QWidget *CMainFrame::paneOf(QObject *object) const
{
    for (QWidget *pane : {static_cast<QWidget *>(m_stationList), static_cast<QWidget *>(m_worldMap),
                          static_cast<QWidget *>(m_schedulePane)})
        if (pane && object->isWidgetType() && (object == pane || pane->isAncestorOf(static_cast<QWidget *>(object))))
            return pane;
    return nullptr;
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    // A click with either button into a pane makes it the active pane.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        if (QWidget *pane = paneOf(watched)) {
            setActivePane(pane);
            if (!pane->hasFocus() && !pane->isAncestorOf(QApplication::focusWidget()))
                pane->setFocus(Qt::MouseFocusReason);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace orvane
