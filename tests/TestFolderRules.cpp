// One picture folder and one data folder for every program: a table of settings across the
// receive window and the gallery, the viewer's watch list and the service; what the service
// captures shown by a viewer started with the same settings; and an installed viewer (the
// installer's DATA folder) placing a received chart by its station from the schedule.
#include "ChartGallery.h"
#include "DataFiles.h"
#include "FaxImage.h"
#include "GalleryModel.h"
#include "InstallFixtures.h"
#include "InstallFolders.h"
#include "InstallSequence.h"
#include "LinkedReceiveModule.h"
#include "MapChartLayer.h"
#include "PictureFolder.h"
#include "PlacementCases.h"
#include "ReceiveMenu.h"
#include "ReportFixture.h"
#include "ServiceFixture.h"
#include "SoundInputs.h"
#include "StandInHost.h"
#include "ViewState.h"
#include "ViewerWatch.h"
#include "WorldCoastlines.h"

#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace orvane;

namespace {

// The built data files in `dir`/`name`, as the installer, the package or a hand spells the folder.
bool copyData(const QString &dir, const QString &name)
{
    if (!QDir(dir).mkpath(name))
        return false;
    for (const char *file : {kStationFileName, kFrequencyFileName, kScheduleFileName})
        if (!QFile::copy(QStringLiteral(ORVANE_BINARY_DIR "/data/") + QLatin1String(file),
                         dir + QLatin1Char('/') + name + QLatin1Char('/') + QLatin1String(file)))
            return false;
    return true;
}

// One of our pictures in `folder`, so that a listing of that folder shows it.
QString pictureIn(const QString &folder, const QString &contents)
{
    QImage image(64, 48, QImage::Format_Grayscale8);
    image.fill(200);
    FaxPictureInfo info;
    info.startUtc = QDateTime(QDate(2026, 12, 14), QTime(2, 33), Qt::UTC);
    info.station = QStringLiteral("BOSTON, MASSACHUSETTS");
    info.contents = contents;
    QString path, error;
    return saveNewFaxPicture(folder, image, info, &path, &error) ? path : QString();
}

// The service's first line says where its pictures go; it is stopped again at once.
QString serviceFolder(const QString &ini, const QStringList &more, QString *log)
{
    servicetest::Service service;
    service.startWith(ini, QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--clock"),
                                       QStringLiteral("2026-12-15T02:31:50Z")}
                               + more);
    const QString line = service.waitForLine(QStringLiteral(" started .*, pictures in .*, sound "));
    service.signal(SIGTERM);
    service.finish();
    *log = service.output + QString::fromLocal8Bit(service.process.readAllStandardError());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("pictures in (.*), sound ")).match(line);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

class TestFolderRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void onePictureFolderOneDataFolder_data();
    void onePictureFolderOneDataFolder();
    void serviceCapturesShowInTheViewer();
    void installedViewerPlacesBySchedule();

private:
    std::unique_ptr<fixture::ScratchHome> m_home;
};

void TestFolderRules::initTestCase()
{
    // A home of the test's own: the pictures folder when nothing is set, the watch list's lock.
    m_home = std::make_unique<fixture::ScratchHome>();
}

void TestFolderRules::onePictureFolderOneDataFolder_data()
{
    QTest::addColumn<QString>("dataName");   // the data folder's name beside the settings file
    QTest::addColumn<bool>("receiveFolder"); // RECEIVE/folder set, by the receive window's Folder...
    QTest::addColumn<bool>("watchFolder");   // WATCH/folder set, by the watch list dialog
    QTest::addColumn<bool>("out");           // the service started with --out
    QTest::addColumn<QString>("viewer"); // where the window, the gallery and the watch list go: default, receive, watch
    QTest::addColumn<QString>("service"); // and the service: the same, or out
    QTest::addRow("nothing set") << "data" << false << false << false << "default"
                                 << "default";
    QTest::addRow("the window's folder, installer's DATA") << "DATA" << true << false << false << "receive"
                                                           << "receive";
    QTest::addRow("the watch list's folder, Data") << "Data" << false << true << false << "watch"
                                                   << "watch";
    QTest::addRow("both: the watch list's") << "data" << true << true << false << "watch"
                                            << "watch";
    QTest::addRow("--out for the service's run only") << "DATA" << true << false << true << "receive"
                                                      << "out";
}

void TestFolderRules::onePictureFolderOneDataFolder()
{
    QFETCH(QString, dataName);
    QFETCH(bool, receiveFolder);
    QFETCH(bool, watchFolder);
    QFETCH(bool, out);
    QTemporaryDir dir;
    QVERIFY(copyData(dir.path(), dataName));
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    servicetest::writeWatchList(ini);
    const QMap<QString, QString> folders{{QStringLiteral("default"), defaultPictureFolder()},
                                         {QStringLiteral("receive"), dir.filePath(QStringLiteral("received"))},
                                         {QStringLiteral("watch"), dir.filePath(QStringLiteral("watched"))},
                                         {QStringLiteral("out"), dir.filePath(QStringLiteral("out"))}};
    {
        QSettings settings(ini, QSettings::IniFormat);
        if (receiveFolder)
            settings.setValue(QStringLiteral("RECEIVE/folder"), folders[QStringLiteral("receive")]);
        if (watchFolder)
            settings.setValue(QStringLiteral("WATCH/folder"), folders[QStringLiteral("watch")]);
    }
    QFETCH(QString, viewer);
    QFETCH(QString, service);
    const QString expected = folders[viewer];
    // One picture in each folder: the gallery shows the one of the folder it lists.
    QMap<QString, QString> pictures;
    for (auto it = folders.cbegin(); it != folders.cend(); ++it)
        pictures[it.key()] = pictureIn(it.value(), it.key().toUpper());
    const auto cleanup = qScopeGuard([&] { QDir(folders[QStringLiteral("default")]).removeRecursively(); });

    // The receive window and the gallery of a viewer on these settings.
    g_workDir = dir.path();
    g_settingsPath = ini;
    QCOMPARE(pictureFolder(), expected);
    {
        ChartGallery gallery;
        gallery.refresh();
        QTRY_VERIFY(gallery.model()->loaded()); // read off the interface thread
        QCOMPARE(gallery.model()->rowCount(), 1);
        QCOMPARE(gallery.model()->index(0).data(GalleryModel::PathRole).toString(), pictures[viewer]);
    }
    // Its watch list, which must find the schedule in the data folder to capture at all.
    {
        ViewerWatch watch(dir.path(), ini);
        watch.soundInput = [] { return QStringLiteral("-"); };
        watch.update();
        QVERIFY2(watch.running(), qPrintable(watch.log().join(QLatin1Char('\n'))));
        QCOMPARE(watch.pictureDir(), QDir(expected).canonicalPath());
    }
    // The service, reading the data folder beside its settings.
    QString log;
    const QString got =
        serviceFolder(ini, out ? QStringList{QStringLiteral("--out"), folders[QStringLiteral("out")]} : QStringList{},
                      &log);
    QVERIFY2(!got.isEmpty(), qPrintable(log));
    QCOMPARE(got, QDir(folders[service]).canonicalPath());
}

void TestFolderRules::serviceCapturesShowInTheViewer()
{
    // The receive window's folder set, and nothing else: the service used to save elsewhere.
    QTemporaryDir dir;
    QVERIFY(copyData(dir.path(), QStringLiteral("data")));
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    servicetest::writeWatchList(ini);
    const QString folder = dir.filePath(QStringLiteral("received"));
    setReceivedPictureFolder(ini, folder);

    servicetest::Service service;
    // A second before Boston's 0233 capture is armed, a minute before the broadcast.
    service.startWith(ini, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--clock"),
                            QStringLiteral("2026-12-15T02:31:59Z")});
    QVERIFY2(!service.waitForLine(QStringLiteral("armed BOSTON, MASSACHUSETTS 0233"), 30000).isEmpty(),
             qPrintable(service.output));
    service.process.write(servicetest::chartPcm(20));
    QVERIFY2(!service.waitForLine(QStringLiteral("receiving BOSTON"), 30000).isEmpty(), qPrintable(service.output));
    while (service.process.bytesToWrite() > 0 && service.process.waitForBytesWritten(5000)) { }
    QTest::qWait(1000); // the service decodes what it was given
    service.signal(SIGTERM);
    QCOMPARE(service.finish(), 0);
    const QRegularExpressionMatch saved =
        QRegularExpression(QStringLiteral(" saved .* -> (\\S+)$"), QRegularExpression::MultilineOption)
            .match(service.output);
    QVERIFY2(saved.hasMatch(), qPrintable(service.output));
    QCOMPARE(QFileInfo(saved.captured(1)).absolutePath(), QDir(folder).canonicalPath());
    QSettings(ini, QSettings::IniFormat).setValue(QStringLiteral("WATCHLIST/1/enabled"), 0); // the viewer only looks

    // A viewer started with the same settings: its gallery lists the chart, its map shows it.
    fixture::StandInHost host(dir.path());
    QMenu menu;
    std::unique_ptr<ReceiveModule> module(createReceiveModule(ReceiveModuleVersion, &host, &menu));
    QVERIFY(module);
    ChartGallery *gallery = module->receiveMenu()->showGallery();
    QTRY_VERIFY(gallery->model()->loaded());
    QCOMPARE(gallery->model()->rowCount(), 1);
    const QString listed = gallery->model()->index(0).data(GalleryModel::PathRole).toString();
    QCOMPARE(QFileInfo(listed).canonicalFilePath(), QFileInfo(saved.captured(1)).canonicalFilePath());
    module->chartsOnMap().setEnabled(true);
    module->showChartOnMap(listed, false);
    QCOMPARE(module->chartsOnMap().charts().size(), 1); // by the corners the schedule gave it
    gallery->close();
}

void TestFolderRules::installedViewerPlacesBySchedule()
{
    // Installed as a user installs it: the data folder is the installer's DATA.
    {
        fixture::RecordingLog log;
        fixture::RecordingBoxes boxes;
        fixture::RecordingReport report;
        QVERIFY(RunInstall(ResolveFolders(), fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes));
    }
    const QString installed = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/TARVIK");
    QVERIFY(QFileInfo(installed + QStringLiteral("/DATA")).isDir());
    QVERIFY(!QFileInfo::exists(installed + QStringLiteral("/data")));

    // A chart received from Hamburg, no corners in its tags: only the station's position, from
    // the schedule, lets it be placed as it is saved.
    const geo::Coastlines coast = programWorldCoastlines();
    const placementtest::Case c = placementtest::sentWhole("PN Europe and Atlantic", 620);
    const placementtest::TestChart chart = placementtest::drawTestChart(c.drawing, coast);
    FaxPictureInfo info;
    info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(4, 30), Qt::UTC);
    info.station = QStringLiteral("HAMBURG/PINNEBERG");
    info.contents = QStringLiteral("SURFACE ANALYSIS");
    info.rpm = 120;
    info.ioc = 576;
    QString path, error;
    QVERIFY2(saveNewFaxPicture(defaultPictureFolder(), chart.picture, info, &path, &error), qPrintable(error));
    const auto cleanup = qScopeGuard([&] { QFile::remove(path); });

    fixture::StandInHost host(installed);
    QMenu menu;
    std::unique_ptr<ReceiveModule> module(createReceiveModule(ReceiveModuleVersion, &host, &menu));
    QVERIFY(module);
    module->receiveMenu()->afterSave(path); // as the receive window hands over each chart it saves
    const auto placement = [&] {
        TagMap tags;
        readPngText(path, &tags);
        return tags.value(tag::Placement);
    };
    // A search near the station takes a second or two (longer under the sanitizers); without the
    // schedule the placer says at once that it has nothing to start from, and writes nothing.
    (void)QTest::qWaitFor([&] { return !placement().isEmpty(); }, 240000);
    QCOMPARE(placement(), QStringLiteral("auto"));
}

QTEST_MAIN(TestFolderRules)
#include "TestFolderRules.moc"
