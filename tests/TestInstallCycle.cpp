// The whole cycle in a scratch home: install, start the installed viewer from its desktop
// entry as a launcher would and see it load its three tables, uninstall, and find nothing of
// the installation left while what belongs to others stays.
#include "Fixtures.h"
#include "InstallFixtures.h"
#include "InstallSequence.h"
#include "KnownFolders.h"
#include "Registry.h"
#include "RegistryKeys.h"
#include "ReportFixture.h"
#include "UninstallFixtures.h"
#include "UninstallSequence.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtTest>

using namespace orvane;

class TestInstallCycle : public QObject {
    Q_OBJECT
private slots:
    void installRunUninstall();
    void lowerCaseInstallFolder();
};

void TestInstallCycle::installRunUninstall()
{
    fixture::ScratchHome home;
    const QString group = home.applications() + QStringLiteral("/Tarvik");
    QVERIFY(fixture::writeFile(group + QStringLiteral("/Wetter.desktop"), "another product's shortcut\n"));

    // Install, with the folders found as the installer finds them.
    {
        fixture::RecordingLog log;
        fixture::RecordingBoxes boxes;
        fixture::RecordingReport report;
        QVERIFY(RunInstall(ResolveFolders(), fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes));
    }
    const QString tarvik = home.dataHome() + QStringLiteral("/TARVIK");

    // Start the viewer the way a launcher reads its entry: program from Exec, folder from Path.
    const auto keys = fixture::desktopEntryKeys(group + QStringLiteral("/Orvane.desktop"));
    const QString program = fixture::desktopExecProgram(keys.value(QStringLiteral("Exec")));
    const QString folder = fixture::unescapeDesktopString(keys.value(QStringLiteral("Path")));
    QCOMPARE(folder, tarvik);
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVANE_STARTUP_PROBE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    viewer.setProcessEnvironment(env);
    viewer.setWorkingDirectory(folder);
    viewer.start(program, {});
    QVERIFY2(viewer.waitForStarted(), qPrintable(viewer.errorString()));
    const bool ended = viewer.waitForFinished(120000);
    if (!ended)
        viewer.kill();
    QVERIFY2(ended, "the viewer did not end after its first paint");
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 0);
    const QString out = QString::fromLocal8Bit(viewer.readAllStandardOutput());
    const auto records = [](const char *name, int size) {
        return int(QFileInfo(QStringLiteral(ORVANE_DATA_OUT "/") + QLatin1String(name)).size() / size);
    };
    const QString expected = QStringLiteral("orvane-probe stations=%1 frequencies=%2 entries=%3")
                                 .arg(records("schframeset.dat", 4608))
                                 .arg(records("schfrqset.dat", 94))
                                 .arg(records("orvaneset.dat", 264));
    QVERIFY(records("schframeset.dat", 4608) > 0);
    QVERIFY2(out.split(QLatin1Char('\n')).contains(expected), qPrintable(out));
    QVERIFY(QFileInfo::exists(tarvik + QStringLiteral("/ORVANE.INI"))); // written on close, beside it

    // Uninstall; the stand-in plays the uninstaller's process that the script waits for.
    fixture::StandInProcess uninstallerProcess;
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    const UninstallResult result = RunUninstall(
        ResolveFolders(), DefaultSystemRootDir(), uninstallerProcess.pid(), [](int) {}, log, boxes);
    QVERIFY2(result.ok, qPrintable(log.all()));
    QVERIFY(result.complete);
    QCOMPARE(QFileInfo(result.script).absolutePath(), home.runtime());
    uninstallerProcess.end();
    QVERIFY(fixture::waitUntilGone(result.script));

    QVERIFY(!QFileInfo::exists(tarvik));
    QCOMPARE(QDir(group).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("Wetter.desktop")});
    QCOMPARE(fixture::readAll(group + QStringLiteral("/Wetter.desktop")), QByteArray("another product's shortcut\n"));
    QVERIFY(QDir(home.desktop()).isEmpty());
    QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Maker)));
    QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Product)));
    QVERIFY(QDir(home.runtime()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    QCOMPARE(QDir(home.dataHome()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("applications")});
}

void TestInstallCycle::lowerCaseInstallFolder()
{
    // An install folder met as "tarvik": the next start must find P again, and the uninstaller
    // must find and remove everything, not report OK over an installation it never saw.
    fixture::ScratchHome home;
    const QString P = home.dataHome();
    QVERIFY(QDir().mkpath(P + QStringLiteral("/tarvik")));
    {
        fixture::RecordingLog log;
        fixture::RecordingBoxes boxes;
        fixture::RecordingReport report;
        QVERIFY(RunInstall(ResolveFolders(), fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes));
    }
    QVERIFY(QFileInfo(P + QStringLiteral("/tarvik/Orvane")).isFile());
    QCOMPARE(ResolveFolders().programDir, P);

    fixture::StandInProcess uninstallerProcess;
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    const UninstallResult result = RunUninstall(
        ResolveFolders(), home.runtime(), uninstallerProcess.pid(), [](int) {}, log, boxes);
    QVERIFY2(result.ok && result.complete, qPrintable(log.all()));
    QVERIFY(log.all().contains(QStringLiteral("DELETE FILE: ") + P + QStringLiteral("/tarvik/Orvane\n")));
    uninstallerProcess.end();
    QVERIFY(fixture::waitUntilGone(result.script));
    QCOMPARE(QDir(P).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("applications")});
    QVERIFY(QDir(home.applications()).isEmpty());
    QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Maker)));
    QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Product)));
}

QTEST_GUILESS_MAIN(TestInstallCycle)
#include "TestInstallCycle.moc"
