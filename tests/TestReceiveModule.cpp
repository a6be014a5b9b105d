// The receive side as a module: the viewer program does not carry its libraries, the module
// file loads and fills the Receive menu, a file that cannot serve is refused with a reason, and
// the main window loads it on first use or at start when the watch list has work; and the viewer
// ends on a stop signal as on a close. Offscreen.
#include "CMainFrame.h"
#include "DataFiles.h"
#include "LinkedReceiveModule.h"
#include "PictureFolder.h"
#include "ReceiveLoader.h"
#include "ReceiveMenu.h"
#include "StandInHost.h"
#include "ViewerFixture.h"
#include "ViewerWatch.h"
#include "WatchList.h"

#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>

#include <csignal>

using namespace orvane;

namespace {

using fixture::StandInHost;

// Flattens a menu into one list, with "-" for a separator, so a single comparison checks texts,
// order and grouping together.
QStringList menuTexts(const QMenu &menu)
{
    QStringList texts;
    for (QAction *a : menu.actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

const QStringList kReceiveItems{"&Receive from sound input...",
                                "&Decode a recording...",
                                "Received &charts...",
                                "&Watch list...",
                                "Show received charts on the &map",
                                "Charts &on the map...",
                                "-",
                                "Sound &input"};

} // namespace

class TestReceiveModule : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row. The linked factory
    // outlives a test, so without the reset the one set in watchListLoadsAtStart would still serve
    // the tests after it.
    void init() { setLinkedReceiveModule(nullptr); }

    // Sound, radio, projection and sound file libraries stay out of the viewer's start.
    void viewerCarriesNoReceiveLibrary()
    {
        QProcess readelf;
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(ORVANE_VIEWER)});
        QVERIFY(readelf.waitForFinished() && readelf.exitCode() == 0);
        const QString needed = QString::fromLocal8Bit(readelf.readAllStandardOutput());
        QVERIFY(needed.contains(QLatin1String("libQt6Widgets")));
        for (const char *library :
             {"libproj", "libhamlib", "libsndfile", "libQt6Multimedia", "libfftw3", "libgeotiff", "libtiff"})
            QVERIFY2(!needed.contains(QLatin1String(library)), library);
    }

    void moduleFileFillsTheMenu()
    {
        QTemporaryDir dir;
        StandInHost host(dir.path());
        QMenu menu;
        QString error;
        std::unique_ptr<ReceiveModule> module(
            loadReceiveModule(&host, &menu, &error, QStringLiteral(ORVANE_RECEIVE_MODULE)));
        QVERIFY2(module, qPrintable(error));
        QCOMPARE(menuTexts(menu), kReceiveItems);
        QVERIFY(module->receiveMenu());
        // A module of another build is refused before it touches anything.
        QMenu other;
        QVERIFY(!createReceiveModule(ReceiveModuleVersion + 1, &host, &other));
        QVERIFY(other.actions().isEmpty());
    }

    void unusableFileIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/OrvaneReceive.so")
                                 << QStringLiteral("/nonexistent/OrvaneReceive.so is missing");
        QTest::newRow("not a library") << QStringLiteral("text") << QStringLiteral("text.so");
        QTest::newRow("another library") << QLibraryInfo::path(QLibraryInfo::LibrariesPath)
                                                + QStringLiteral("/libQt6Core.so.6")
                                         << QStringLiteral("is not a receive module");
    }

    void unusableFileIsRefused()
    {
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        if (path == QLatin1String("text")) {
            path = dir.filePath(QStringLiteral("text.so"));
            // The file object ends with this block, which closes it and flushes the text to disk
            // before the loader opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a module\n") > 0);
        }
        StandInHost host(dir.path());
        QMenu menu;
        QString error;
        QVERIFY(!loadReceiveModule(&host, &menu, &error, path));
        QVERIFY2(error.contains(reason), qPrintable(error));
        // A refusal must also leave the menu untouched, not half filled.
        QVERIFY(menu.actions().isEmpty());
    }

    // Beside the program first (the build tree, the per-user install), then the installation's
    // private folder; a missing file is named where the installation would keep it.
    void moduleFileIsFound_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("installedDir");
        QTest::addColumn<QString>("found");
        QTest::newRow("beside the program") << QStringList{"bin/OrvaneReceive.so"} << "../lib/orvane"
                                            << "bin/OrvaneReceive.so";
        QTest::newRow("beside wins") << QStringList{"bin/OrvaneReceive.so", "lib/orvane/OrvaneReceive.so"}
                                     << "../lib/orvane"
                                     << "bin/OrvaneReceive.so";
        QTest::newRow("installed") << QStringList{"lib/orvane/OrvaneReceive.so"} << "../lib/orvane"
                                   << "lib/orvane/OrvaneReceive.so";
        QTest::newRow("missing") << QStringList{} << "../lib/orvane"
                                 << "lib/orvane/OrvaneReceive.so";
        QTest::newRow("no installed folder") << QStringList{"lib/orvane/OrvaneReceive.so"} << ""
                                             << "bin/OrvaneReceive.so";
    }

    void moduleFileIsFound()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, installedDir);
        QFETCH(QString, found);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
        for (const QString &file : present) {
            QVERIFY(QDir(dir.path()).mkpath(QFileInfo(file).path()));
            QFile f(dir.filePath(file));
            // Opening for writing creates an empty file, which is enough: the search goes by
            // existence and does not load what it finds.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(findReceiveModule(dir.filePath(QStringLiteral("bin")), installedDir), dir.filePath(found));
    }

    // The test program has no module file beside it: the menu says so once, and nothing breaks.
    void windowWithoutTheModule()
    {
        QTemporaryDir dir;
        fixture::Viewer viewer(dir.path());
        CMainFrame *frame = viewer.frame();
        // Emitting the signal by hand stands for opening the menu. The second round shows that a
        // repeated failure does not add a second line.
        for (int open = 0; open < 2; ++open)
            emit frame->receiveMenu()->aboutToShow();
        QVERIFY(!frame->receive());
        const QList<QAction *> items = frame->receiveMenu()->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->text(), QStringLiteral("Receiving is not available"));
        QVERIFY(!items[0]->isEnabled() && items[0]->toolTip().endsWith(QLatin1String("/OrvaneReceive.so is missing")));
        // Index 2 is the third menu of the bar; it keeps its place although the module is absent.
        QCOMPARE(frame->menuBar()->actions().value(2)->text(), QStringLiteral("&Receive"));
    }

    // A watch list with an item switched on needs the captures from the start.
    void watchListLoadsAtStart_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("item on") << true;
        QTest::newRow("item off") << false;
    }

    void watchListLoadsAtStart()
    {
        QFETCH(bool, enabled);
        // Has to come before the window is built, as the decision to load falls at its start. The
        // factory stands in for a module file.
        setLinkedReceiveModule(&createReceiveModule);
        QTemporaryDir dir;
        WatchList list;
        WatchItem item;
        item.kind = WatchKind::Contents;
        item.station = QStringLiteral("NO SUCH STATION");
        item.enabled = enabled;
        list.items << item;
        // Written to the folder the viewer is then started in, so the window finds the list there.
        QVERIFY(saveWatchList(dir.filePath(QStringLiteral("ORVANE.INI")), list));
        fixture::Viewer viewer(dir.path());
        CMainFrame *frame = viewer.frame();
        // Runs the event loop briefly, so that work the window has put off until after its
        // construction can happen.
        QTest::qWait(20);
        // Checks both directions: loaded with the item on, still absent with it off. The menu is
        // not opened here, so opening it cannot be the cause.
        QCOMPARE(frame->receiveIfLoaded() != nullptr, enabled);
        if (enabled)
            QCOMPARE(menuTexts(*frame->receiveMenu()), kReceiveItems);
    }

    // The viewer's captures record from the sound input chosen for the receive window and save
    // where its pictures go, unless the watch list names a folder; a new choice restarts them.
    void watchFollowsTheReceiveChoices()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
        for (const char *name : {kStationFileName, kFrequencyFileName, kScheduleFileName})
            QVERIFY(QFile::copy(QStringLiteral(ORVANE_BINARY_DIR "/data/") + QLatin1String(name),
                                dir.filePath(QStringLiteral("data/")) + QLatin1String(name)));
        const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
        WatchList list;
        WatchItem item;
        item.kind = WatchKind::Contents;
        item.station = QStringLiteral("NO SUCH STATION");
        list.items << item;
        QVERIFY(saveWatchList(ini, list));

        ViewerWatch watch(dir.path(), ini);
        QString input = QStringLiteral("faxin");
        const QString pictures = dir.filePath(QStringLiteral("pictures"));
        watch.soundInput = [&] { return input; };
        setReceivedPictureFolder(ini, pictures); // as the receive window's Folder... sets it
        const auto started = [&] {
            for (const QString &line : watch.log())
                if (line.contains(QLatin1String("pictures in ")))
                    return line;
            return QString();
        };
        watch.update();
        QVERIFY2(watch.running(), qPrintable(watch.log().join(QLatin1Char('\n'))));
        QVERIFY2(started().contains(QLatin1String("faxin"))
                     && started().contains(QLatin1String("pictures in ") + pictures),
                 qPrintable(started()));

        input = QStringLiteral("other");
        watch.update();
        QVERIFY(watch.running() && watch.log().last().contains(QLatin1String("other")));

        list.settings.pictureDir = dir.filePath(QStringLiteral("own"));
        QVERIFY(saveWatchList(ini, list));
        watch.update();
        QVERIFY(watch.log().last().contains(QLatin1String("pictures in ") + list.settings.pictureDir));
    }

    // A stop from the system, Ctrl-C or the terminal closing end the viewer as closing its
    // window does: the settings are written, and a capture of the watch list in progress would
    // be saved as stopped, not lost with the process.
    void stopSignalsCloseTheViewer_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void stopSignalsCloseTheViewer()
    {
        QFETCH(int, signal);
        QTemporaryDir dir;
        QProcess viewer;
        viewer.setWorkingDirectory(dir.path());
        viewer.start(QStringLiteral(ORVANE_VIEWER), QStringList());
        QVERIFY(viewer.waitForStarted());
        // Running, with its handlers in place (the signals it catches, as the kernel lists them).
        const quint64 wanted = (1ull << (SIGHUP - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
        const QString status = QStringLiteral("/proc/%1/status").arg(viewer.processId());
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile f(status);
                if (!f.open(QIODevice::ReadOnly))
                    return false;
                for (const QByteArray &line : f.readAll().split('\n'))
                    if (line.startsWith("SigCgt:"))
                        return (line.mid(7).trimmed().toULongLong(nullptr, 16) & wanted) == wanted;
                return false;
            },
            30000));
        ::kill(pid_t(viewer.processId()), signal);
        QVERIFY(viewer.waitForFinished(30000));
        QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
        QCOMPARE(viewer.exitCode(), 0);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("ORVANE.INI"))));
    }
};

// Unlike a test without a GUI, this one builds widgets and a main window, which need the
// QApplication this macro creates.
QTEST_MAIN(TestReceiveModule)
#include "TestReceiveModule.moc"
