#include "CMainFrame.h"

#include "AppIcon.h"
#include "CommandIds.h"
#include "Cp1252.h"
#include "Maker.h"
#include "EntryListCtrl.h"
#include "FrqListCtrl.h"
#include "OrvaneView.h"
#include "ReceiveLoader.h"
#include "SchedulForm.h"
#include "ViewState.h"
#include "WatchList.h"
#include "WorldMapView.h"

#include <QApplication>
#include <QFile>
#include <QKeySequence>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>
#include <QTimer>

#include <algorithm>

namespace orvane {
namespace {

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
    setWindowTitle(QStringLiteral("Tarvik Radio-Faximile Orvane (from ") + QLatin1String(kMakerWebAddress) + QLatin1Char(')'));
    setWindowIcon(appIcon());

    // Shared fonts by the width a maximised window gets, and the region table.
    const QScreen *screen = QGuiApplication::primaryScreen();
    createSharedFonts(screen ? screen->availableGeometry().width() : 1024);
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
    m_inner->addWidget(m_stationList);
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

    // A watch list with work captures from the start, as the service does.
    const WatchList watch = loadWatchList(g_settingsPath, false);
    if (std::any_of(watch.items.begin(), watch.items.end(), [](const WatchItem &item) { return item.enabled; }))
        QTimer::singleShot(0, this, [this] { receive(); });
}

CMainFrame::~CMainFrame()
{
    // The panes go before the QObject part of the window: focus moving while they are deleted
    // must not reach them any more.
    disconnect(m_focusFollower);
    qApp->removeEventFilter(this);
    m_receive.reset(); // its captures end while the window is whole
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
    s.station = &g_currentStation;
    s.entries = &m_schedulePane->entryList()->entries();
    s.entryNumber = g_entryRow >= 0 ? g_currentStation.firstEntry() + g_entryRow : -1;
    s.frequencies = &m_schedulePane->frequencyList()->frequencies();
    s.entry = g_entryRow >= 0 ? &g_currentEntry : nullptr;
    return s;
}

void CMainFrame::zoomMapTo(double west, double north, double east, double south)
{
    m_worldMap->zoomToArea(west, north, east, south);
}

void CMainFrame::chartsOnMapChanged()
{
    m_worldMap->invalidateMap();
}

QWidget *CMainFrame::mapPane() const
{
    return m_worldMap;
}

void CMainFrame::initialUpdate()
{
    m_worldMap->OnInitialUpdate();
    m_stationList->OnInitialUpdate();
    m_schedulePane->OnInitialUpdate();
    updateCommandStates();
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
        {"Schedule",
         {{"SORT for Region", CmdSortByRegionItem},
          {"SORT for Country", CmdSortByCountryItem},
          {"SORT for Stations", CmdSortByStationsItem}}},
        {"MapArea",
         {{"Scroll left\t(Cursor left)", CmdScrollLeft},
          {"Scrol right\t(Cursor right)", CmdScrollRight},
          {"Scroll up\t(Cursor up)", CmdScrollUp},
          {"Scroll down\t(Cursor down)", CmdScrollDown},
          {nullptr, 0},
          {"Zoom in x 2 \t(+) ", CmdZoomIn2},
          {"Zoom out /2 \t(-)", CmdZoomOut2},
          {nullptr, 0},
          {"Show the whole world \t(CTRL+HOME)", CmdWholeWorld}}},
        {"&? More Info", {{"About This Orvane...", CmdAbout}}},
    };
    for (const auto &popup : popups) {
        if (QLatin1String(popup.title) == QLatin1String("&? More Info")) {
            // Receiving has no command number: its items go to their own handlers, not the route.
            // They are put in when the menu first opens.
            m_receiveMenu = menuBar()->addMenu(QStringLiteral("&Receive"));
            connect(m_receiveMenu, &QMenu::aboutToShow, this, [this] { receive(); });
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
        m_accelerators.insert(id, action);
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
    for (auto it = m_accelerators.cbegin(); it != m_accelerators.cend(); ++it)
        it.value()->setEnabled(handlerFor(it.key()) != nullptr);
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
    for (QWidget *pane : {static_cast<QWidget *>(m_stationList), static_cast<QWidget *>(m_worldMap), static_cast<QWidget *>(m_schedulePane)})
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
