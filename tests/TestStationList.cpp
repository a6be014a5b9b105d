// The station list in a running main window: sorting, selection, colours, menus, settings.
#include "AboutBox.h"
#include "CMainFrame.h"
#include "CommandIds.h"
#include "EntryListCtrl.h"
#include "OrvaneView.h"
#include "SchedulForm.h"
#include "StationFilterBar.h"
#include "ViewState.h"
#include "ViewerFixture.h"
#include "WorldMapView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>

using namespace orvane;

namespace {

class FakeForm : public ScheduleFormPane {
public:
    void Refresh() override { ++refreshes; }
    int refreshes = 0;
};

class FakeMap : public WorldMapPane {
public:
    void invalidateMap() override { ++invalidations; }
    int invalidations = 0;
};

QString nameAtRow(OrvaneView *list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

int rowOf(OrvaneView *list, const QString &name)
{
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (nameAtRow(list, row) == name)
            return row;
    return -1;
}

// The pane of the main window that holds the keyboard focus, or nullptr.
QWidget *focusedPane(CMainFrame *frame)
{
    QWidget *focus = QApplication::focusWidget();
    for (QWidget *pane : {static_cast<QWidget *>(frame->stationList()), frame->mapPane(),
                          static_cast<QWidget *>(frame->schedulePane())})
        if (focus && (focus == pane || pane->isAncestorOf(focus)))
            return pane;
    return nullptr;
}

void clickRow(OrvaneView *list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class TestStationList : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("ORVANE.INI")));
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/schframeset.dat")),
                                   fixture::stationFile(fixture::twelveStations())));
        setUrlOpener(nullptr);
    }

    void startsInNameOrderWithTheFirstRowCurrent()
    {
        fixture::Viewer viewer(m_dir.path());
        OrvaneView *list = viewer.frame()->stationList();
        QCOMPARE(g_stationSort, 0);
        QCOMPARE(list->model()->rowCount(), 12);
        QCOMPARE(nameAtRow(list, 0), QStringLiteral("ATHENS"));
        QCOMPARE(g_stationRow, 0);
        QCOMPARE(g_currentStation.stationName(), QByteArray("ATHENS"));
        QVERIFY(list->selectionModel()->isRowSelected(0, QModelIndex()));
        QCOMPARE(list->header()->sectionSize(5), 389);
    }

    void menuStatesFollowTheActivePane()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        auto enabled = [frame](int id) {
            frame->updateCommandStates();
            return frame->menuAction(id)->isEnabled();
        };
        // At start the schedule form is active: only the About item works.
        QCOMPARE(frame->activePane(), static_cast<QWidget *>(frame->schedulePane()));
        QVERIFY(!enabled(CmdSortByRegionItem));
        QVERIFY(!enabled(CmdScrollLeft));
        QVERIFY(enabled(CmdAbout));

        clickRow(frame->stationList(), 2);
        QCOMPARE(frame->activePane(), static_cast<QWidget *>(frame->stationList()));
        QVERIFY(enabled(CmdSortByRegionItem) && enabled(CmdSortByCountryItem) && enabled(CmdSortByStationsItem));
        QVERIFY(frame->menuAction(CmdSortByRegionItem)->isChecked()); // mode 0
        QVERIFY(!frame->menuAction(CmdSortByStationsItem)->isChecked());
        QVERIFY(!enabled(CmdWholeWorld));
        QVERIFY(enabled(CmdAbout));

        QTest::mouseClick(frame->mapPane(), Qt::RightButton, {}, QPoint(10, 10));
        QCOMPARE(frame->activePane(), frame->mapPane());
        QVERIFY(!enabled(CmdSortByCountryItem));
        QVERIFY(enabled(CmdScrollLeft) && enabled(CmdZoomOut2) && enabled(CmdWholeWorld));
        QVERIFY(frame->acceleratorAction(CmdZoomIn12)->isEnabled());
        QVERIFY(enabled(CmdAbout));
    }

    // The active pane (whose commands the menus and accelerators offer) is the pane holding the
    // focus, however the focus got there; so the arrows act on the pane the menus name.
    void activePaneFollowsTheFocus()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        QVERIFY(QTest::qWaitForWindowActive(frame));
        OrvaneView *list = frame->stationList();
        WorldMapView *map = frame->worldMap();

        // At start the form has the focus as well as the activity: Down leaves the station.
        QCOMPARE(focusedPane(frame), static_cast<QWidget *>(frame->schedulePane()));
        QCOMPARE(frame->activePane(), static_cast<QWidget *>(frame->schedulePane()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(g_stationRow, 0);

        // A click into the map, then Tab until the list has the focus: each step agrees.
        QTest::mouseClick(map, Qt::LeftButton, {}, QPoint(50, 50));
        QCOMPARE(frame->activePane(), frame->mapPane());
        QCOMPARE(focusedPane(frame), frame->mapPane());
        for (int tabs = 0; tabs < 20 && focusedPane(frame) != list; ++tabs) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // Outside the panes (the status bar, a panel beside them) the active pane stays.
            if (QWidget *pane = focusedPane(frame))
                QCOMPARE(frame->activePane(), pane);
        }
        QCOMPARE(focusedPane(frame), static_cast<QWidget *>(list));
        frame->updateCommandStates();
        QVERIFY(frame->menuAction(CmdSortByRegionItem)->isEnabled());
        QVERIFY(!frame->acceleratorAction(CmdScrollDown)->isEnabled());
        const double mapOffsetY = map->viewport().offsetY();
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(g_stationRow, 1);
        QCOMPARE(map->viewport().offsetY(), mapOffsetY);

        // Shift+Tab back out of the list, and focus set by code.
        QTest::keyClick(list, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(focusedPane(frame) != list);
        // The filter box above the list belongs to no pane: the list stays the active one.
        QCOMPARE(frame->activePane(), focusedPane(frame) ? focusedPane(frame) : static_cast<QWidget *>(list));
        list->setFocus(Qt::OtherFocusReason);
        QCOMPARE(frame->activePane(), static_cast<QWidget *>(list));
        frame->schedulePane()->entryList()->setFocus(Qt::OtherFocusReason);
        QCOMPARE(frame->activePane(), static_cast<QWidget *>(frame->schedulePane()));
    }

    void arrowKeysMoveTheSelectionWhileTheListIsActive()
    {
        fixture::Viewer viewer(m_dir.path());
        OrvaneView *list = viewer.frame()->stationList();
        clickRow(list, 3);
        QCOMPARE(g_stationRow, 3);
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(g_stationRow, 4);
        QCOMPARE(QString::fromLatin1(g_currentStation.stationName()), nameAtRow(list, 4));
    }

    void sortKeepsTheSelectedStation()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        OrvaneView *list = frame->stationList();
        clickRow(list, rowOf(list, QStringLiteral("METEO TOKYO")));

        frame->menuAction(CmdSortByCountryItem)->trigger();
        QCOMPARE(g_stationSort, 1);
        QCOMPARE(nameAtRow(list, 0), QStringLiteral("CHARLEVILLE")); // AUSTRALIA
        QCOMPARE(nameAtRow(list, g_stationRow), QStringLiteral("METEO TOKYO"));
        QCOMPARE(list->currentIndex().row(), g_stationRow);
        QCOMPARE(g_currentStation.stationName(), QByteArray("METEO TOKYO"));

        // Header clicks: "Region" sorts by region, "Position" does nothing.
        const auto clickHeader = [list](int column) {
            QHeaderView *h = list->header();
            QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                              QPoint(h->sectionViewportPosition(column) + 10, h->height() / 2));
        };
        clickHeader(2);
        QCOMPARE(g_stationSort, 2);
        QCOMPARE(nameAtRow(list, 0), QStringLiteral("METEO NAIROBI"));
        QCOMPARE(nameAtRow(list, g_stationRow), QStringLiteral("METEO TOKYO"));
        clickHeader(3);
        QCOMPARE(g_stationSort, 2);
        QCOMPARE(nameAtRow(list, 0), QStringLiteral("METEO NAIROBI"));

        // The sort menu of a right-click routes through the main window like the menu bar.
        const int before = g_stationRow;
        frame->routeCommand(CmdSortByStationsItem); // the mode already checked: nothing moves
        QCOMPARE(g_stationRow, before);
    }

    void choosingAStationTellsTheOtherPanes()
    {
        fixture::Viewer viewer(m_dir.path());
        OrvaneView *list = viewer.frame()->stationList();
        FakeForm form;
        FakeMap map;
        g_scheduleForm = &form;
        g_worldMap = &map;
        g_entryRow = 5;
        clickRow(list, 6);
        QCOMPARE(g_stationRow, 6);
        QCOMPARE(g_entryRow, -1);
        QCOMPARE(form.refreshes, 1);
        QCOMPARE(map.invalidations, 1);
        // The same row again is not passed on; Enter chooses it again all the same.
        clickRow(list, 6);
        QCOMPARE(form.refreshes, 1);
        QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(form.refreshes, 2);
        g_scheduleForm = nullptr;
        g_worldMap = nullptr;
    }

    void rowColoursFollowTheMapArea()
    {
        fixture::Viewer viewer(m_dir.path());
        OrvaneView *list = viewer.frame()->stationList();
        // Japan and Korea inside; the border counts as inside.
        publishMapArea(MapArea{7620, -2254, 8386, -1800});
        list->clearFocus();
        QTest::qWait(10);
        const QImage image = list->viewport()->grab().toImage();
        const int x = list->header()->sectionViewportPosition(3) - 6; // past the short region texts: band only
        auto bandAt = [&](int row) {
            return image.pixelColor(x * image.devicePixelRatio(),
                                    list->visualRect(list->model()->index(row, 0)).center().y()
                                        * image.devicePixelRatio());
        };
        auto hasRedText = [&](int row) {
            const QRect r = list->visualRect(list->model()->index(row, 0));
            for (int px = r.left(); px < r.left() + 150; ++px)
                for (int py = r.top(); py <= r.bottom(); ++py) {
                    const QColor c = image.pixelColor(px, py);
                    if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                        return true;
                }
            return false;
        };
        const int tokyo = rowOf(list, QStringLiteral("METEO TOKYO"));
        const int seoul = rowOf(list, QStringLiteral("SEOUL"));
        const int athens = rowOf(list, QStringLiteral("ATHENS")); // selected, outside
        const int boston = rowOf(list, QStringLiteral("BOSTON, MASSACHUSETTS"));
        QCOMPARE(athens, 0);
        QCOMPARE(bandAt(athens), list->palette().color(QPalette::Active, QPalette::Highlight));
        QCOMPARE(bandAt(boston), boston % 2 ? QColor(240, 248, 255) : QColor(224, 232, 240));
        QCOMPARE(bandAt(tokyo), tokyo % 2 ? QColor(252, 248, 255) : QColor(236, 232, 240));
        QCOMPARE(bandAt(seoul), seoul % 2 ? QColor(252, 248, 255) : QColor(236, 232, 240));
        QVERIFY(hasRedText(tokyo));
        QVERIFY(!hasRedText(boston));
        // Below the rows: the pane background.
        QCOMPARE(image.pixelColor(x, image.height() - 20), QColor(248, 255, 248));

        clickRow(list, tokyo); // selected inside the area: the dark orange-red band
        QCOMPARE(list->viewport()->grab().toImage().pixelColor(
                     x, list->visualRect(list->model()->index(tokyo, 0)).center().y()),
                 QColor(192, 30, 0));
    }

    void settingsSurviveARestart()
    {
        {
            fixture::Viewer viewer(m_dir.path());
            OrvaneView *list = viewer.frame()->stationList();
            clickRow(list, 0);
            viewer.frame()->menuAction(CmdSortByCountryItem)->trigger();
            clickRow(list, 7);
            list->header()->resizeSection(0, 250);
        }
        QSettings ini(m_dir.filePath(QStringLiteral("ORVANE.INI")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("SCHFRAMELIST/schframesort")).toInt(), 1);
        QCOMPARE(ini.value(QStringLiteral("SCHFRAMELIST/schframesel")).toInt(), 7);
        QCOMPARE(ini.value(QStringLiteral("SCHFRAMECOL/C00")).toInt(), 250);
        QCOMPARE(ini.value(QStringLiteral("SCHFRAMECOL/C06")).toInt(), 315);

        fixture::Viewer viewer(m_dir.path());
        OrvaneView *list = viewer.frame()->stationList();
        QCOMPARE(g_stationSort, 1);
        QCOMPARE(g_stationRow, 7);
        QCOMPARE(list->currentIndex().row(), 7);
        QCOMPARE(QString::fromLatin1(g_currentStation.stationName()), nameAtRow(list, 7));
        QCOMPARE(list->header()->sectionSize(0), 250);
    }

    void settingsOutOfRangeAreCorrected_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("expectedSort");
        QTest::addColumn<int>("expectedRow");
        QTest::addRow("sort mode 7, row beyond the end") << "7"
                                                         << "40" << 2 << 11;
        QTest::addRow("negative mode and row") << "-1"
                                               << "-3" << 2 << 0;
        QTest::addRow("mode 3 orders like names") << "3"
                                                  << "1" << 3 << 1;
        QTest::addRow("garbage reads as the defaults") << "x1"
                                                       << "" << 0 << 0;
    }
    void settingsOutOfRangeAreCorrected()
    {
        QFETCH(QString, sort);
        QFETCH(QString, row);
        QFETCH(int, expectedSort);
        QFETCH(int, expectedRow);
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("ORVANE.INI")),
                                   ("[SCHFRAMELIST]\nschframesort=" + sort + "\nschframesel=" + row
                                    + "\n[SCHFRAMECOL]\nC01=-40\n")
                                       .toLatin1()));
        fixture::Viewer viewer(m_dir.path());
        QCOMPARE(g_stationSort, expectedSort);
        QCOMPARE(g_stationRow, expectedRow);
        QCOMPARE(viewer.frame()->stationList()->header()->sectionSize(1), 0);
    }

    // The right-click menu: the three sort items with their commands, the check mark at the
    // current sort, opened 5 pixels into the pane from the keyboard, the choice routed through
    // the main window like the menu bar's.
    void sortMenuOfTheList_data()
    {
        QTest::addColumn<int>("startMode");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("expectedMode");
        QTest::addRow("region item sorts by name") << 2 << 0 << 0;
        QTest::addRow("country item") << 0 << 1 << 1;
        QTest::addRow("stations item sorts by region") << 1 << 2 << 2;
    }
    void sortMenuOfTheList()
    {
        QFETCH(int, startMode);
        QFETCH(int, item);
        QFETCH(int, expectedMode);
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        OrvaneView *list = frame->stationList();
        list->setFocus();
        list->ApplySort(startMode, g_stationRow);

        QStringList texts;
        QList<int> ids;
        QList<bool> checked;
        QPoint shownAt;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            shownAt = menu->pos();
            for (QAction *action : menu->actions()) {
                texts << action->text();
                ids << action->data().toInt();
                checked << action->isChecked();
            }
            menu->setActiveAction(menu->actions().value(item));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint(200, 200)));
        QApplication::sendEvent(list, &request);

        QCOMPARE(texts, (QStringList{QStringLiteral("SORT for Region"), QStringLiteral("SORT for Country"),
                                     QStringLiteral("SORT for Stations")}));
        QCOMPARE(ids, (QList<int>{CmdSortByRegionItem, CmdSortByCountryItem, CmdSortByStationsItem}));
        QList<bool> expectedChecks{false, false, false};
        expectedChecks[startMode == 2 ? 2 : startMode] = true;
        QCOMPARE(checked, expectedChecks);
        QCOMPARE(shownAt, list->mapToGlobal(QPoint(5, 5)));
        QCOMPARE(g_stationSort, expectedMode);
        // Routed through the main window: its menu shows the new check mark.
        frame->updateCommandStates();
        QVERIFY(frame->menuAction(ids.value(item))->isChecked());
    }

    // Stored column widths: negative gives 0, beyond the header's limit the default.
    void storedColumnWidths_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("width");
        QTest::addRow("negative") << "-40" << 0;
        QTest::addRow("at the header's limit") << "1048575" << 1048575;
        QTest::addRow("one beyond the limit") << "1048576" << 140;
        QTest::addRow("beyond the int range") << "99999999999" << 140;
    }
    void storedColumnWidths()
    {
        QFETCH(QString, stored);
        QFETCH(int, width);
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("ORVANE.INI")),
                                   ("[SCHFRAMECOL]\nC01=" + stored + "\n").toLatin1()));
        fixture::Viewer viewer(m_dir.path());
        QCOMPARE(viewer.frame()->stationList()->header()->sectionSize(1), width);
    }

    // A sort that moves the chosen station chooses it again (the form refills, the entry is
    // cleared); choosing the sort already in force touches nothing.
    void sortTellsTheFormOnlyWhenTheStationMoves_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("refreshes");
        QTest::addColumn<int>("entryRow");
        QTest::addRow("country sort moves it") << int(CmdSortByCountryItem) << 1 << -1;
        QTest::addRow("the sort in force") << int(CmdSortByRegionItem) << 0 << 5;
    }
    void sortTellsTheFormOnlyWhenTheStationMoves()
    {
        QFETCH(int, command);
        QFETCH(int, refreshes);
        QFETCH(int, entryRow);
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        OrvaneView *list = frame->stationList();
        clickRow(list, rowOf(list, QStringLiteral("METEO TOKYO")));
        FakeForm form;
        g_scheduleForm = &form;
        g_entryRow = 5;
        frame->routeCommand(command); // mode 0 (names) is in force
        g_scheduleForm = nullptr;
        QCOMPARE(form.refreshes, refreshes);
        QCOMPARE(g_entryRow, entryRow);
        QCOMPARE(nameAtRow(list, g_stationRow), QStringLiteral("METEO TOKYO"));
    }

    // With more stations than the page shows, a sort keeps the chosen station at the distance
    // from the top of the page it had.
    void sortKeepsTheDistanceFromTheTopOfThePage()
    {
        QList<fixture::StationSpec> specs;
        QList<QByteArray> texts; // the specs point into these
        for (int i = 0; i < 60; ++i)
            texts << "S" + QByteArray::number(i).rightJustified(2, '0')
                  << "C" + QByteArray::number(59 - i).rightJustified(2, '0');
        for (int i = 0; i < 60; ++i)
            specs.append({texts[2 * i].constData(), texts[2 * i + 1].constData(), 1, 0, 0});
        QVERIFY(
            fixture::writeFile(m_dir.filePath(QStringLiteral("data/schframeset.dat")), fixture::stationFile(specs)));
        fixture::Viewer viewer(m_dir.path());
        OrvaneView *list = viewer.frame()->stationList();
        const int rowHeight = list->sizeHintForRow(0);
        QVERIFY2(list->viewport()->height() / rowHeight < 40, "the page must show fewer rows than the list has");
        list->scrollTo(list->model()->index(25, 0), QAbstractItemView::PositionAtTop);
        clickRow(list, 30); // S30, five rows below the top of the page
        QCOMPARE(nameAtRow(list, g_stationRow), QStringLiteral("S30"));

        viewer.frame()->routeCommand(CmdSortByCountryItem); // reverses the order: S30 to row 29
        QCOMPARE(g_stationRow, 29);
        QCOMPARE(nameAtRow(list, 29), QStringLiteral("S30"));
        QCOMPARE(list->visualRect(list->currentIndex()).top(), 5 * rowHeight);
    }

    // The shared fonts and header height by the width of a maximised window.
    void sharedFonts_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<double>("desktopPoints"); // the desktop's text size
        QTest::addColumn<QList<int>>("pixels");    // title, notes, header font heights; header height
        QTest::addRow("999 pixels: small screen") << 999 << 9.0 << QList<int>{28, 10, 12, 45};
        QTest::addRow("1000 pixels") << 1000 << 10.0 << QList<int>{38, 12, 14, 60};
        QTest::addRow("large desktop text: 15 points") << 1000 << 15.0 << QList<int>{57, 18, 21, 90};
    }
    void sharedFonts()
    {
        QFETCH(int, width);
        QFETCH(double, desktopPoints);
        QFETCH(QList<int>, pixels);
        QFont desktop;
        desktop.setPointSizeF(desktopPoints);
        createSharedFonts(width, desktopTextScale(desktop));
        QCOMPARE(g_titleFont.pixelSize(), pixels[0]);
        QCOMPARE(g_notesFont.pixelSize(), pixels[1]);
        QCOMPARE(g_headerFont.pixelSize(), pixels[2]);
        QCOMPARE(g_headerHeight, pixels[3]);
        // The named families, or the installed face each of them stands for.
        const auto sameFace = [](const QFont &font, const char *family) {
            QFont named = font;
            named.setFamily(QLatin1String(family));
            return (font.family() == QLatin1String(family)
                    || QFont::substitutes(QLatin1String(family)).contains(font.family()))
                   && QFontInfo(font).family() == QFontInfo(named).family()
                   && QFontInfo(font).styleName() == QFontInfo(named).styleName();
        };
        QVERIFY(sameFace(g_titleFont, "Arial"));
        QVERIFY(sameFace(g_notesFont, "Courier"));
        QVERIFY(sameFace(g_headerFont, "MS Sans Serif"));
        QCOMPARE(g_titleFont.weight(), QFont::Black);
        QCOMPARE(g_notesFont.weight(), QFont::Normal);
        QCOMPARE(g_headerFont.weight(), QFont::Bold);
    }

    // Menu titles and items in order (empty text: a separator), with their commands.
    void menusAsWritten()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        const QList<QPair<QString, QList<QPair<QString, int>>>> expected{
            {QStringLiteral("&Schedule"),
             {{QStringLiteral("SORT for Region"), CmdSortByRegionItem},
              {QStringLiteral("SORT for Country"), CmdSortByCountryItem},
              {QStringLiteral("SORT for Stations"), CmdSortByStationsItem}}},
            {QStringLiteral("&MapArea"),
             {{QStringLiteral("Scroll left\t(Cursor left)"), CmdScrollLeft},
              {QStringLiteral("Scrol right\t(Cursor right)"), CmdScrollRight},
              {QStringLiteral("Scroll up\t(Cursor up)"), CmdScrollUp},
              {QStringLiteral("Scroll down\t(Cursor down)"), CmdScrollDown},
              {QString(), 0},
              {QStringLiteral("Zoom in x 2 \t(+) "), CmdZoomIn2},
              {QStringLiteral("Zoom out /2 \t(-)"), CmdZoomOut2},
              {QString(), 0},
              {QStringLiteral("Show the whole world \t(CTRL+HOME)"), CmdWholeWorld},
              {QString(), 0},
              {QStringLiteral("Go to the chosen &station\tCtrl+G"), CmdGoToStation},
              {QStringLiteral("Go to the &chart area\tCtrl+Shift+G"), CmdGoToChartArea}}},
            {QStringLiteral("&? More Info"), {{QStringLiteral("About This Orvane..."), CmdAbout}}},
        };
        QList<QAction *> menus = frame->menuBar()->actions();
        // "Receive" stands between "MapArea" and "? More Info" (its items: TestReceiveWindow).
        QVERIFY(menus.size() > 2);
        QCOMPARE(menus[2]->text(), QStringLiteral("&Receive")); // Alt+R
        QCOMPARE(menus[3]->text(), QStringLiteral("&View"));
        menus.removeAt(3);
        menus.removeAt(2);
        QCOMPARE(menus.size(), expected.size());
        for (int m = 0; m < menus.size(); ++m) {
            QCOMPARE(menus[m]->text(), expected[m].first);
            const QList<QAction *> items = menus[m]->menu()->actions();
            QCOMPARE(items.size(), expected[m].second.size());
            for (int i = 0; i < items.size(); ++i) {
                const auto &[text, id] = expected[m].second[i];
                QCOMPARE(items[i]->isSeparator(), text.isEmpty());
                if (!text.isEmpty()) {
                    QCOMPARE(items[i]->text(), text);
                    QCOMPARE(frame->menuAction(id), items[i]);
                }
            }
        }
    }

    void aboutBoxTexts()
    {
        AboutBox box;
        QCOMPARE(box.windowTitle(), QStringLiteral("About Tarvik Orvane"));
        QStringList labels;
        for (const QLabel *label : box.findChildren<QLabel *>())
            if (!label->text().isEmpty())
                labels << label->text();
        QVERIFY(labels.contains(QStringLiteral("Utility for Marivox '98")));
        QVERIFY(labels.contains(QStringLiteral("the Schedule Data LastUpdate: 3.2001")));
        QCOMPARE(box.findChild<QPushButton *>(QStringLiteral("button1"))->text(), QStringLiteral("OK"));
        QVERIFY(box.findChild<QPushButton *>(QStringLiteral("button1"))->isDefault());
        QCOMPARE(box.findChild<QPushButton *>(QStringLiteral("button101"))->text(),
                 QStringLiteral("for more Info and UpdateService :     www.tarvik.example"));
    }

    void aboutOpensTheAddressOnlyFromButton101_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("opens");
        QTest::addRow("OK") << "button1" << false;
        QTest::addRow("Escape") << "" << false;
        QTest::addRow("more info") << "button101" << true;
    }
    void aboutOpensTheAddressOnlyFromButton101()
    {
        QFETCH(QString, button);
        QFETCH(bool, opens);
        fixture::Viewer viewer(m_dir.path());
        QList<QUrl> opened;
        setUrlOpener([&opened](const QUrl &url) { opened << url; });
        bool sawBox = false;
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<AboutBox *>(w);
                if (!box || !box->isVisible())
                    continue;
                sawBox = box->windowTitle() == QStringLiteral("About Tarvik Orvane");
                if (button.isEmpty())
                    QTest::keyClick(box, Qt::Key_Escape);
                else
                    box->findChild<QPushButton *>(button)->click();
            }
        });
        viewer.frame()->menuAction(CmdAbout)->trigger();
        QVERIFY(sawBox);
        QCOMPARE(opened.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened[0].host(), QStringLiteral("www.tarvik.example"));
    }

    // The box over the list hides the stations it does not find; the order, the current station
    // and a later sort are kept with it.
    void filterBoxFindsStations()
    {
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        OrvaneView *list = frame->stationList();
        const QByteArray current = g_currentStation.stationName();
        const auto shown = [&] {
            QStringList names;
            for (int row = 0; row < list->model()->rowCount(); ++row)
                if (!list->isRowHidden(row, QModelIndex()))
                    names << list->model()->index(row, 0).data().toString();
            return names;
        };
        QTest::keyClicks(frame->filterBar()->textBox(), QStringLiteral("japan"));
        QCOMPARE(shown(), (QStringList{"KAGOSHIMA", "METEO TOKYO"}));
        QVERIFY2(frame->filterBar()->countLabel()->text() == QLatin1String("2 of 12 stations"),
                 qPrintable(frame->filterBar()->countLabel()->text()));
        QCOMPARE(g_currentStation.stationName(), current); // still current, hidden or not
        list->ApplySort(SortByCountry, g_stationRow);
        QCOMPARE(shown().size(), 2); // the filter outlives the sort
        // A distance without a position says so and hides nothing more.
        frame->filterBar()->textBox()->clear();
        frame->filterBar()->distanceBox()->setValue(600);
        QCOMPARE(shown().size(), 12);
        QVERIFY(frame->filterBar()->countLabel()->text().contains(QLatin1String("no position")));
        frame->setOwnPosition(Position{140 * 60, -35 * 60});
        QStringList near = shown();
        near.sort();
        QCOMPARE(near, (QStringList{"KAGOSHIMA", "METEO TOKYO"}));
        frame->filterBar()->distanceBox()->setValue(0);
        list->ApplySort(SortByName, g_stationRow);
    }

    // The first size gives the map room for the world's width with the poles in reach (the old
    // 276-pixel row cut the world off near 40N in a wide pane); sizes left at exit come back.
    void layoutOfThePanes()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("ORVANE.INI")));
        {
            fixture::Viewer viewer(m_dir.path());
            CMainFrame *frame = viewer.frame();
            const int mapWidth = frame->worldMap()->width(), mapHeight = frame->worldMap()->height();
            QVERIFY2(mapHeight >= 276 && mapWidth > frame->stationList()->width(),
                     qPrintable(QStringLiteral("%1 x %2").arg(mapWidth).arg(mapHeight)));
            QVERIFY2(mapWidth <= 2 * mapHeight || mapHeight >= frame->outerSplitter()->height() * 3 / 5 - 1,
                     qPrintable(QStringLiteral("%1 x %2").arg(mapWidth).arg(mapHeight)));
            frame->innerSplitter()->setSizes({450, frame->innerSplitter()->width() - 450});
            frame->outerSplitter()->setSizes({300, frame->outerSplitter()->height() - 300});
        }
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        QCOMPARE(frame->innerSplitter()->sizes().value(0), 450);
        QCOMPARE(frame->outerSplitter()->sizes().value(0), 300);
        QCOMPARE(frame->windowTitle(), QStringLiteral("Tarvik Radio-Faximile Orvane (from www.tarvik.example)"));
        QCOMPARE(frame->menuAction(CmdZoomIn2)->text(), QStringLiteral("Zoom in x 2 \t(+) "));
        QCOMPARE(frame->acceleratorAction(CmdWholeWorld)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_PageUp));
    }
};

QTEST_MAIN(TestStationList)
#include "TestStationList.moc"
