#include "CMainFrame.h"

#include "AppIcon.h"
#include "CommandIds.h"
#include "Cp1252.h"
#include "Maker.h"
#include "EntryListCtrl.h"
#include "FrqListCtrl.h"
#include "OrvaneView.h"
#include "ReceiveMenu.h"
#include "SchedulForm.h"
#include "ViewerWatch.h"
#include "ViewState.h"
#include "WorldMapView.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QFile>
#include <QKeySequence>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QSplitter>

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
    m_worldMap->setMapData(readResource(":/WORLD_HDR.bin"), readResource(":/WORLD_WIN.bin"),
                           readResource(":/WORLD_LIN.bin"));
    m_worldMap->setChartLayer([this](QPainter &painter, const MapViewport &viewport) { m_chartsOnMap.draw(painter, viewport); });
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
}

CMainFrame::~CMainFrame()
{
    // The panes go before the QObject part of the window: focus moving while they are deleted
    // must not reach them any more.
    disconnect(m_focusFollower);
    qApp->removeEventFilter(this);
}

void CMainFrame::addReceiveItems()
{
    // Captures from the watch list while the viewer runs.
    auto *watch = new ViewerWatch(g_workDir, g_settingsPath, this);
    watch->update();
    connect(m_receiveMenu->addItem(QStringLiteral("Watch list...")), &QAction::triggered, this, [this, watch] {
        const bool entry = g_entryRow >= 0;
        watch->openDialog(this, entry ? fromCp1252(g_currentStation.stationName()).trimmed() : QString(),
                          entry ? &g_currentEntry : nullptr);
    });

    QAction *onMap = m_receiveMenu->addItem(QStringLiteral("Show received charts on the map"));
    onMap->setCheckable(true);
    onMap->setChecked(m_chartsOnMap.enabled());
    connect(onMap, &QAction::toggled, this, [this](bool on) {
        m_chartsOnMap.setEnabled(on);
        chartsOnMapChanged();
    });

    m_receiveMenu->addGalleryButton(QStringLiteral("Show on map"), [this, onMap](QWidget *gallery, const QString &path) {
        onMap->setChecked(true);
        bool worthTelling = false;
        const QString note = showChartOnMap(path, true, &worthTelling);
        if (worthTelling)
            QMessageBox::information(gallery, QStringLiteral("Show on map"), note);
    });
    m_receiveMenu->addGalleryButton(QStringLiteral("Export..."), [](QWidget *gallery, const QString &path) {
        const QFileInfo picture(path);
        const QString tif = QFileDialog::getSaveFileName(
            gallery, QStringLiteral("Export as GeoTIFF"),
            picture.absoluteDir().filePath(picture.completeBaseName() + QStringLiteral(".tif")),
            QStringLiteral("GeoTIFF (*.tif *.tiff)"));
        if (tif.isEmpty())
            return;
        // A Mercator chart also goes out as a PNG with its world file, beside the GeoTIFF.
        const QFileInfo out(tif);
        const QString png = out.absoluteDir().filePath(out.completeBaseName() + QStringLiteral("_world.png"));
        QString error;
        if (!geo::exportChart(path, tif, png, &error))
            QMessageBox::warning(gallery, QStringLiteral("Export"), error);
    });
}

void CMainFrame::chartsOnMapChanged()
{
    m_worldMap->invalidateMap();
}

QString CMainFrame::showChartOnMap(const QString &picturePath, bool zoomTo, bool *worthTelling)
{
    const geo::Placement placed = m_chartsOnMap.addPicture(picturePath);
    if (worthTelling)
        *worthTelling = !placed.georef.fits() || placed.projectionAssumed;
    if (!placed.georef.isValid())
        return placed.note;
    chartsOnMapChanged();
    geo::GeoExtent e;
    if (zoomTo && geo::chartExtent(placed.georef, &e)) {
        // A little sea around the chart; minutes, latitude south positive.
        const double margin = 0.05 * std::max(e.east - e.west, e.north - e.south);
        m_worldMap->zoomToArea((e.west - margin) * 60, -(e.north + margin) * 60, (e.east + margin) * 60,
                               -(e.south - margin) * 60);
    }
    return placed.note;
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
            QMenu *receive = menuBar()->addMenu(QStringLiteral("Receive"));
            m_receiveMenu = new ReceiveMenu(receive, this, [this] {
                const int entry = g_entryRow >= 0 ? g_currentStation.firstEntry() + g_entryRow : -1;
                return receiveParameters(g_currentStation, m_schedulePane->entryList()->entries(), entry,
                                         m_schedulePane->frequencyList()->frequencies());
            });
            addReceiveItems();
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
