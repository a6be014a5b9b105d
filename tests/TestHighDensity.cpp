// The pictures we draw ourselves on a screen of two device pixels per pixel (QT_SCALE_FACTOR=2):
// the map pane's picture at the screen's pixels, the map menu images and the banners.
#include "Artwork.h"
#include "MapFixtures.h"
#include "MapMenuImages.h"
#include "MapRender.h"
#include "ViewState.h"
#include "WorldMapView.h"

#include <QApplication>
#include <QtTest>

using namespace orvane;

class TestHighDensity : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void mapPaneDrawsAtTheScreensPixels()
    {
        resetViewState();
        fixture::CraftedMap map;
        map.add(4, {{-3010000, -1300000}, {3010000, 1300000}, {-3010000, 1300000}}, 0x04, 0xA0);
        map.add(7, {{-6010000, 2000000}, {6010000, 2000000}}, 0x06, 0x00);
        WorldMapView view;
        view.setMapData(map.hdr(), map.win(), map.lin());
        view.resize(543, 276);
        view.OnInitialUpdate();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.devicePixelRatioF(), 2.0);
        QVERIFY(QTest::qWaitFor([&] { return !view.paintInProgress(); }));

        const QImage shown = view.shownImage();
        QCOMPARE(shown.size(), QSize(1086, 552));
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        const QByteArray hdr = map.hdr(), win = map.win(), lin = map.lin();
        const MapPicture expected =
            Draw(view.viewport(), std::make_shared<const MapGeometry>(WorldMapData(hdr, win, lin)),
                 RegionTable(view.regionTable()), OverlayState(), {}, nullptr, 2.0);
        QCOMPARE(shown, expected.image);
        // What reaches the screen is that picture, not an enlarged one.
        QCOMPARE(view.grab().toImage().convertToFormat(QImage::Format_RGB32), shown);
    }

    void drawnPicturesAtTheRatio()
    {
        const QImage menu = MapMenuImage(205, 2.0);
        QCOMPARE(menu.size(), QSize(26, 26));
        QCOMPARE(menu.devicePixelRatio(), 2.0);
        // Drawn finer, not the 13 x 13 image enlarged.
        QVERIFY(menu != MapMenuImage(205).scaled(26, 26));
        QCOMPARE(InstallBanner(2.0).size(), QSize(944, 288));
        QCOMPARE(UninstallBanner(2.0).deviceIndependentSize(), QSizeF(413, 46));
        QCOMPARE(InstallBanner().size(), QSize(472, 144));
    }
};

int main(int argc, char **argv)
{
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    TestHighDensity test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestHighDensity.moc"
