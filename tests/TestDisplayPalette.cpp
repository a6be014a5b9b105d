// Day, dusk and night: day keeps the program's colours; dusk and night turn the lists dark with
// light text (night red and dim) and dim the map; the choice comes back at the next start.
#include "CMainFrame.h"
#include "DisplayPalette.h"
#include "OrvaneView.h"
#include "ViewerFixture.h"
#include "WorldMapView.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

using namespace orvane;

namespace {

// Colours are judged by relations, such as darker, redder or below a limit, instead of fixed
// shades. One test feeds single colours to shadeUiColour; the other starts the viewer twice on the
// same temporary folder and samples pixels from the map and the station list. The chosen palette
// lives in the global g_displayPalette, which outlasts a viewer, so the second test resets it
// between the two starts.
double lightness(const QColor &c)
{
    return c.lightnessF();
}

} // namespace

class TestDisplayPalette : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // The station file has to be in place before a Viewer is started on the folder.
        QVERIFY(fixture::writeFile(m_dir.filePath(QStringLiteral("data/schframeset.dat")),
                                   fixture::stationFile(fixture::twelveStations())));
    }

    void shades_data()
    {
        QTest::addColumn<QColor>("day");
        // The palette travels as an int and is cast back in the test, so the enum needs no
        // metatype.
        QTest::addColumn<int>("palette");
        QTest::addColumn<bool>("darker");
        QTest::addColumn<bool>("red");
        QTest::addRow("day keeps the band") << QColor(224, 232, 240) << int(DisplayPalette::Day) << false << false;
        QTest::addRow("dusk: light band goes dark")
            << QColor(224, 232, 240) << int(DisplayPalette::Dusk) << true << false;
        QTest::addRow("dusk: dark text goes light")
            << QColor(36, 42, 48) << int(DisplayPalette::Dusk) << false << false;
        QTest::addRow("night: band dark and red")
            << QColor(240, 248, 255) << int(DisplayPalette::Night) << true << true;
        QTest::addRow("night: text lighter, red") << QColor(36, 42, 48) << int(DisplayPalette::Night) << false << true;
    }
    void shades()
    {
        QFETCH(QColor, day);
        QFETCH(int, palette);
        QFETCH(bool, darker);
        QFETCH(bool, red);
        const QColor c = shadeUiColour(day, DisplayPalette(palette));
        // Day must return the very same colour, so the comparisons below do not apply to it.
        if (DisplayPalette(palette) == DisplayPalette::Day) {
            QCOMPARE(c, day);
            return;
        }
        // Checked in both directions: the band (224, 232, 240) has lightness 0.91 and must fall,
        // while the text (36, 42, 48) has 0.16 and must not.
        QCOMPARE(lightness(c) < lightness(day), darker);
        if (red)
            QVERIFY2(c.red() > 2 * c.green() && c.red() > 2 * c.blue() && c.red() < 215, qPrintable(c.name()));
        // Nothing on a night bridge is bright.
        if (DisplayPalette(palette) == DisplayPalette::Night)
            QVERIFY(lightness(c) < 0.5);
    }

    void nightComesBackAtTheNextStart()
    {
        // Without a settings file the first viewer starts from the defaults, so daySea is taken in
        // day colours.
        QFile::remove(m_dir.filePath(QStringLiteral("ORVANE.INI")));
        QColor daySea;
        {
            // The inner block ends this viewer before the second one starts, so the choice has to
            // be stored by then.
            fixture::Viewer viewer(m_dir.path());
            CMainFrame *frame = viewer.frame();
            WorldMapView *map = frame->worldMap();
            // A grab during painting could catch an unfinished map.
            QTRY_VERIFY(!map->paintInProgress());
            daySea = map->grab().toImage().pixelColor(2, 2);
            frame->setDisplayPalette(DisplayPalette::Night);
        }
        QCOMPARE(g_displayPalette, DisplayPalette::Night);
        // The global still says Night from the first viewer. Set back to Day, it can become Night
        // again just through what was saved in the folder.
        g_displayPalette = DisplayPalette::Day;
        fixture::Viewer viewer(m_dir.path());
        CMainFrame *frame = viewer.frame();
        QCOMPARE(g_displayPalette, DisplayPalette::Night);
        WorldMapView *map = frame->worldMap();
        QTRY_VERIFY(!map->paintInProgress());
        const QColor sea = map->grab().toImage().pixelColor(2, 2);
        // Both samples come from pixel (2, 2), so they compare the same spot. Night has to take
        // away more than two thirds of the blue, not merely dim it.
        QVERIFY2(lightness(sea) < lightness(daySea) && sea.blue() < daySea.blue() / 3,
                 qPrintable(sea.name() + daySea.name()));
        // The station list's rows and background are dark.
        OrvaneView *list = frame->stationList();
        list->viewport()->update();
        const QImage rows = list->viewport()->grab().toImage();
        // Three pixels from the right edge, at mid-height of the fourth row.
        const QColor band =
            rows.pixelColor(rows.width() - 3, list->visualRect(list->model()->index(3, 0)).center().y());
        QVERIFY2(lightness(band) < 0.3 && band.red() >= band.blue(), qPrintable(band.name()));
        const QColor window = QApplication::palette().color(QPalette::Window);
        QVERIFY2(lightness(window) < 0.3, qPrintable(window.name()));
        // Switching back must reach the application's palette at once, without a restart.
        frame->setDisplayPalette(DisplayPalette::Day);
        QVERIFY(lightness(QApplication::palette().color(QPalette::Window)) > 0.5);
    }
};

// Widgets and QApplication::palette() need a full QApplication.
QTEST_MAIN(TestDisplayPalette)
#include "TestDisplayPalette.moc"
