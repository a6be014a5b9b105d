// The removal sequence over a real installation, for the situations a user meets: a viewer never
// started, the host in the same folder, another product's shortcut in the group, a file that
// cannot be deleted, a viewer still running.
#include "Fixtures.h"
#include "InstallFixtures.h"
#include "InstallSequence.h"
#include "KnownFolders.h"
#include "Registry.h"
#include "RegistryKeys.h"
#include "ReportFixture.h"
#include "UninstallFixtures.h"
#include "UninstallSequence.h"

#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>

using namespace orvane;

namespace {

enum class Situation {
    NeverStarted,
    SettingsWritten,
    HostPresent,
    OtherShortcutInGroup,
    BothGroupSpellings,
    UndeletableFile,
    ViewerRunning,
};

// Looks under LocalMachine only. False covers a missing key as well as a missing value, so the
// negated checks below hold in both cases.
bool readable(const char *key, const char *name)
{
    return RegValueReadable(RegRoot::LocalMachine, QLatin1String(key), QLatin1String(name));
}

} // namespace

// Lets addColumn and QFETCH carry the enum as a table column. The macro specialises a Qt template,
// so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Situation)

class TestUninstallSequence : public QObject {
    Q_OBJECT
private slots:
    // QtTest pairs this with the test by the _data suffix. If only one of the two is renamed,
    // QFETCH finds no columns.
    void situations_data();
    void situations();
    void folderHoldsOthers();
    void logOfACompleteRun();
    void scriptFolderWithoutPrivateRuntime();
};

void TestUninstallSequence::situations_data()
{
    QTest::addColumn<Situation>("situation");
    QTest::addColumn<bool>("ok");
    // Kept apart from "ok": a run beside the host has no error, yet leaves the shared folder in
    // place. "ok" decides between the success box and the error summary, "complete" decides which
    // registry values may remain.
    QTest::addColumn<bool>("complete");
    QTest::addRow("viewer never started") << Situation::NeverStarted << true << true;
    QTest::addRow("settings file written") << Situation::SettingsWritten << true << true;
    QTest::addRow("host present: partial") << Situation::HostPresent << true << false;
    QTest::addRow("group holds another product's shortcut") << Situation::OtherShortcutInGroup << true << true;
    // The installer's "Tarvik" beside another product's "TARVIK": both programs pick the same one.
    QTest::addRow("menu folder with both spellings of the group") << Situation::BothGroupSpellings << true << true;
    QTest::addRow("undeletable file: one error") << Situation::UndeletableFile << false << false;
    QTest::addRow("viewer running: one error") << Situation::ViewerRunning << false << false;
}

void TestUninstallSequence::situations()
{
    QFETCH(Situation, situation);
    QFETCH(bool, ok);
    QFETCH(bool, complete);
    fixture::ScratchHome home;
    // The same three folders go to the installer and the uninstaller, so the removal looks where
    // the installation wrote.
    const InstallFolders folders{home.dataHome(), home.applications(), home.desktop()};
    {
        // The recorders of the installation end with this block, so the log and boxes checked
        // later hold only what the removal wrote.
        fixture::RecordingLog log;
        fixture::RecordingBoxes boxes;
        fixture::RecordingReport report;
        QVERIFY(RunInstall(folders, fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes));
    }
    // The program folder is spelled TARVIK and the menu group Tarvik. On a file system that tells
    // case apart these are different names, which the row with both spellings depends on.
    const QString tarvik = home.dataHome() + QStringLiteral("/TARVIK");
    const QString group = home.applications() + QStringLiteral("/Tarvik");
    const QString ini = tarvik + QStringLiteral("/ORVANE.INI");
    const QString viewer = tarvik + QStringLiteral("/Orvane");
    QProcess runningViewer;
    // Runs on every way out, including the return inside a failed QVERIFY, and before
    // runningViewer itself is destroyed. In rows that started no viewer it does nothing.
    const auto endViewer = qScopeGuard([&] {
        runningViewer.kill();
        runningViewer.waitForFinished();
    });
    switch (situation) {
    case Situation::NeverStarted:
        break;
    case Situation::SettingsWritten:
        fixture::writeFile(ini, "[SCHFRAMELIST]\r\nschframesort=1\r\n");
        break;
    case Situation::HostPresent:
        fixture::writeFile(tarvik + QStringLiteral("/parnok.exe"), "MZ");
        // Two registrations in one list: the removal must take out the Orvane line and leave the
        // Wetter line byte for byte, CRLF included.
        fixture::writeFile(tarvik + QStringLiteral("/EXTENS.lst"), "Orvane.exe FaxOrvane\r\nWetter.exe Wetter\r\n");
        break;
    case Situation::OtherShortcutInGroup:
        fixture::writeFile(group + QStringLiteral("/Wetter.desktop"), "[Desktop Entry]\n");
        break;
    case Situation::BothGroupSpellings:
        fixture::writeFile(home.applications() + QStringLiteral("/TARVIK/Wetter.desktop"), "[Desktop Entry]\n");
        break;
    case Situation::UndeletableFile:
        // The inner folder matters too: with it in place, removing ORVANE.INI as an empty folder
        // would fail as well.
        QDir().mkpath(ini + QStringLiteral("/in-the-way")); // not even root deletes a folder as a file
        break;
    case Situation::ViewerRunning:
        // QFile::copy does not overwrite, so the installed viewer has to go first. The copy of
        // sleep then runs from the very path the uninstaller wants to delete.
        QFile::remove(viewer);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), viewer));
        runningViewer.start(viewer, {QStringLiteral("120")});
        // Without this wait the removal could reach the file before the process runs from it, and
        // the expected error would not come reliably.
        QVERIFY(runningViewer.waitForStarted());
        break;
    }

    // Plays the running uninstaller. It stays alive until end() is called, which lets the test
    // choose the moment at which the script may act.
    fixture::StandInProcess uninstallerProcess;
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    QList<int> progress;
    const UninstallResult result = RunUninstall(
        folders, home.runtime(), uninstallerProcess.pid(), [&](int p) { progress << p; }, log, boxes);
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.complete, complete);
    // The failing rows expect the same ten steps, so an error must not cut the progress short of
    // 100.
    QCOMPARE(progress, (QList<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    // The first deletion logged is the uninstaller's own menu shortcut. The carriage return after
    // the empty line is part of the expected text.
    QVERIFY(log.all().startsWith(QStringLiteral("START UNINSTALL LOG:\n\n\rDELETE FILE: ") + group
                                 + QStringLiteral("/Orvane_UnInstall.desktop\n")));
    // A file that was never there gives its line and nothing else.
    if (situation != Situation::UndeletableFile)
        QVERIFY(log.all().contains(QStringLiteral("DELETE FILE: ") + ini + QStringLiteral("\nDELETE FILE: ")));
    // These three hold in every row. ORVANE.INI and the viewer come before DATA in the order of
    // deletion, so in the failing rows this shows that the run goes on after an error.
    QVERIFY(!QFileInfo::exists(group + QStringLiteral("/Orvane.desktop")));
    QVERIFY(!QFileInfo::exists(home.desktop() + QStringLiteral("/Orvane.desktop")));
    QVERIFY(!QFileInfo::exists(tarvik + QStringLiteral("/DATA")));

    if (ok) {
        // Exactly one box, without an icon. The failing branch expects none, since there the log
        // alone reports the result.
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("UNINSTALL OK!")});
        QCOMPARE(boxes.icons.value(0), MessageBoxes::Icon::None);
        QVERIFY(log.errors().isEmpty());
        QVERIFY(log.all().endsWith(QStringLiteral("\n******* UNINSTALL OK *******\n\r")));
    } else {
        QVERIFY(boxes.texts.isEmpty());
        const QString failed = situation == Situation::ViewerRunning ? viewer : ini;
        // One failed file makes six error lines: the file's own line, with a space at its end, and
        // five lines of summary.
        QCOMPARE(log.errors(),
                 (QStringList{QStringLiteral("DELETE ERROR: ") + failed + QLatin1Char(' '),
                              QStringLiteral("\n-----------------------------------\n\r"),
                              QStringLiteral("! UNINSTALL NOT OK !\n\r"), QStringLiteral("       1 x ERROR\n\r"),
                              QStringLiteral("! UNINSTALL NOT OK !\n\r"),
                              QStringLiteral("-----------------------------------\n\r")}));
        // The platform's explanation follows the red line as a normal line.
        const int at = log.lines.indexOf(fixture::LogLine{log.errors().first(), true});
        // indexOf gives -1 when the line is missing, so "at" is tested before it is used as an
        // index.
        QVERIFY(at >= 0 && !log.lines[at + 1].error && log.lines[at + 1].text.endsWith(QLatin1Char('\n')));
        if (situation == Situation::ViewerRunning)
            QCOMPARE(log.lines[at + 1].text, QString::fromLocal8Bit(strerror(ETXTBSY)) + QLatin1Char('\n'));
        QVERIFY(QFileInfo::exists(failed));
        if (situation == Situation::UndeletableFile)
            QVERIFY(QFileInfo(ini).isDir()); // the folder is not emptied by force

        // OK once more: the new summary counts this run's errors only.
        fixture::RecordingLog again;
        // The files deleted by the first run are missing now. The count must still be one, so a
        // missing file is no error.
        RunUninstall(
            folders, home.runtime(), uninstallerProcess.pid(), [](int) {}, again, boxes);
        QVERIFY(again.all().contains(QStringLiteral("       1 x ERROR")));
        QCOMPARE(again.errors().size(), 6);

        // The user cancels now: the uninstaller, its entry and the folder values all stay, and
        // no script removes anything once the uninstaller has ended, so it can be run again.
        QVERIFY(result.script.isEmpty());
        uninstallerProcess.end();
        // QVERIFY2 prints the name of the value, so a failure tells which of the four was lost.
        for (const auto &[key, name] : {std::pair{regkeys::Maker, regkeys::TarvikFilesDir},
                                        {regkeys::Maker, regkeys::ScheduleFilesDir},
                                        {regkeys::Product, regkeys::UninstallString},
                                        {regkeys::Product, regkeys::DisplayName}})
            QVERIFY2(readable(key, name), name);
        // Gives a script that should not exist time to do damage before the uninstaller's file is
        // looked for.
        QTest::qSleep(300);
        QVERIFY(QFileInfo(tarvik + QStringLiteral("/Orvane_UnInstall")).isFile());
        // The registry must still lead to the installed folder, or a second start would search in
        // the wrong place.
        QCOMPARE(ResolveFolders().programDir, folders.programDir);
        // Everything below is for runs without an error, which have a script to wait for.
        return;
    }

    if (complete) {
        QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Maker)));
        QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Product)));
    } else {
        // The host still needs the shared folder value, so only the values belonging to this
        // program go. A complete removal takes both keys whole.
        QVERIFY(readable(regkeys::Maker, regkeys::TarvikFilesDir));
        QVERIFY(!readable(regkeys::Maker, regkeys::ScheduleFilesDir));
        QVERIFY(!readable(regkeys::Product, regkeys::UninstallString));
        QVERIFY(!readable(regkeys::Product, regkeys::DisplayName));
    }

    // The script does its part only once the uninstaller has ended.
    QVERIFY(!result.script.isEmpty());
    QTest::qSleep(300);
    QVERIFY(QFileInfo::exists(tarvik + QStringLiteral("/Orvane_UnInstall")));
    uninstallerProcess.end();
    // The script's own disappearance is the sign that it has finished. The check on the
    // uninstaller follows at once, so the script must delete itself after that file.
    QVERIFY(fixture::waitUntilGone(result.script));
    QVERIFY(!QFileInfo::exists(tarvik + QStringLiteral("/Orvane_UnInstall")));

    switch (situation) {
    case Situation::NeverStarted:
    case Situation::SettingsWritten:
        QVERIFY(!QFileInfo::exists(tarvik));
        QVERIFY(!QFileInfo::exists(group));
        break;
    case Situation::HostPresent:
        // Hidden entries are listed too, so a forgotten dot file would fail the comparison. The
        // expected names stand in the order QDir sorts them.
        QCOMPARE(QDir(tarvik).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("EXTENS.lst"), QStringLiteral("parnok.exe")}));
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/EXTENS.lst")), QByteArray("Wetter.exe Wetter\r\n"));
        break;
    case Situation::OtherShortcutInGroup:
        // The foreign shortcut keeps the group folder alive, but it has no bearing on the program
        // folder, which still goes.
        QCOMPARE(QDir(group).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Wetter.desktop")});
        QVERIFY(!QFileInfo::exists(tarvik));
        break;
    case Situation::BothGroupSpellings:
        // Only the installer's Tarvik may vanish. Had the removal picked the other spelling,
        // Tarvik would still be listed here.
        QCOMPARE(QDir(home.applications()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("TARVIK")});
        QCOMPARE(QDir(home.applications() + QStringLiteral("/TARVIK")).entryList(QDir::Files),
                 QStringList{QStringLiteral("Wetter.desktop")});
        break;
    // Listed so that the switch names every situation.
    case Situation::UndeletableFile:
    case Situation::ViewerRunning:
        break; // ended above
    }
}

// Each foreign entry is removed again before the next one is added, so every true answer has a
// single cause.
void TestUninstallSequence::folderHoldsOthers()
{
    QTemporaryDir dir;
    const QString f = dir.path();
    // A missing folder counts as holding nothing, just like an empty one.
    QVERIFY(!FolderHoldsOthers(f + QStringLiteral("/missing")));
    QVERIFY(!FolderHoldsOthers(f));
    fixture::writeFile(f + QStringLiteral("/Orvane_UnInstall"), "x");
    QDir().mkpath(f + QStringLiteral("/.cache"));
    // The slash at the end is deliberate: the path must give the same answer with it and without
    // it.
    QVERIFY(!FolderHoldsOthers(f + QLatin1Char('/'))); // its own file and dot folders are passed over
    fixture::writeFile(f + QStringLiteral("/orvane_uninstall"), "x");
    QVERIFY(FolderHoldsOthers(f)); // the name is compared with case
    QFile::remove(f + QStringLiteral("/orvane_uninstall"));
    fixture::writeFile(f + QStringLiteral("/.hidden"), "x");
    QVERIFY(FolderHoldsOthers(f)); // a dot file is a file
    QFile::remove(f + QStringLiteral("/.hidden"));
    QDir().mkpath(f + QStringLiteral("/sub"));
    // An ordinary subfolder counts even when empty, unlike the .cache folder, which is still there
    // and was passed over above.
    QVERIFY(FolderHoldsOthers(f));
}

void TestUninstallSequence::logOfACompleteRun()
{
    fixture::ScratchHome home;
    const InstallFolders folders{home.dataHome(), home.applications(), home.desktop()};
    {
        fixture::RecordingLog log;
        fixture::RecordingBoxes boxes;
        fixture::RecordingReport report;
        QVERIFY(RunInstall(folders, fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes));
    }
    fixture::StandInProcess uninstallerProcess;
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    QVERIFY(RunUninstall(
                folders, home.runtime(), uninstallerProcess.pid(), [](int) {}, log, boxes)
                .ok);
    const QString group = home.applications() + QStringLiteral("/Tarvik");
    const QString tarvik = home.dataHome() + QStringLiteral("/TARVIK");
    // The log cut at its line feeds. A "\n\r" in the text therefore leaves its "\r" at the start
    // of the next piece, as in the third line and the last. No line names the TARVIK folder or the
    // uninstaller, because the script removes those.
    const QStringList expected = {QStringLiteral("START UNINSTALL LOG:"),
                                  QString(),
                                  QStringLiteral("\r") + QStringLiteral("DELETE FILE: ") + group
                                      + QStringLiteral("/Orvane_UnInstall.desktop"),
                                  QStringLiteral("DELETE FILE: ") + group + QStringLiteral("/Orvane.desktop"),
                                  QStringLiteral("DELETE FILE: ") + home.desktop() + QStringLiteral("/Orvane.desktop"),
                                  QStringLiteral("DELETE DIR : ") + group,
                                  QStringLiteral("DELETE FILE: ") + tarvik + QStringLiteral("/ORVANE.INI"),
                                  QStringLiteral("DELETE FILE: ") + tarvik + QStringLiteral("/Orvane"),
                                  QStringLiteral("DELETE FILE: ") + tarvik + QStringLiteral("/OrvaneReceive.so"),
                                  QStringLiteral("DELETE FILE: ") + tarvik + QStringLiteral("/Orvane.png"),
                                  QStringLiteral("DELETE FILE: ") + tarvik + QStringLiteral("/DATA/schframeset.dat"),
                                  QStringLiteral("DELETE FILE: ") + tarvik + QStringLiteral("/DATA/orvaneset.dat"),
                                  QStringLiteral("DELETE FILE: ") + tarvik + QStringLiteral("/DATA/schfrqset.dat"),
                                  QStringLiteral("DELETE DIR : ") + tarvik + QStringLiteral("/DATA"),
                                  QString(),
                                  QStringLiteral("******* UNINSTALL OK *******"),
                                  QStringLiteral("\r")};
    // Compares the whole list, so an added, missing or reordered line fails.
    QCOMPARE(log.all().split(QLatin1Char('\n')), expected);
}

void TestUninstallSequence::scriptFolderWithoutPrivateRuntime()
{
    fixture::ScratchHome home;
    // A runtime folder others can read is no place for the script; nor is a start that
    // removes nothing a reason to make another.
    QVERIFY(::chmod(QFile::encodeName(home.runtime()).constData(), 0755) == 0);
    // A folder of the test's own, so that the later isEmpty checks are not disturbed by other
    // programs' temporary files.
    const QString tmp = home.root() + QStringLiteral("/tmp");
    QVERIFY(QDir().mkpath(tmp));
    const QByteArray oldTmp = qgetenv("TMPDIR");
    // A null value means the variable was not set, which differs from set but empty, so it is
    // unset again rather than written back.
    const auto restore = qScopeGuard([&] {
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    });
    qputenv("TMPDIR", QFile::encodeName(tmp));
    QCOMPARE(DefaultSystemRootDir(), QString());
    // Asking for the folder must create nothing. A folder is due only when a removal needs a
    // script.
    QVERIFY(QDir(tmp).isEmpty());

    const InstallFolders folders{home.dataHome(), home.applications(), home.desktop()};
    {
        fixture::RecordingLog log;
        fixture::RecordingBoxes boxes;
        fixture::RecordingReport report;
        QVERIFY(RunInstall(folders, fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes));
    }
    fixture::StandInProcess uninstallerProcess;
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    // The empty answer is passed straight on, and RunUninstall then has to make a folder of its
    // own under TMPDIR.
    const UninstallResult result = RunUninstall(
        folders, DefaultSystemRootDir(), uninstallerProcess.pid(), [](int) {}, log, boxes);
    QVERIFY(result.ok && result.complete);
    // The script sits in a private folder of its own, which goes with it.
    const QString own = QFileInfo(result.script).absolutePath();
    // A script lying directly in tmp would fail here: "own" would be tmp and its parent the
    // scratch root.
    QCOMPARE(QFileInfo(own).absolutePath(), tmp);
    struct stat st { };
    QCOMPARE(::stat(QFile::encodeName(own).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. Only the owner may enter the
    // folder or swap the script.
    QCOMPARE(st.st_mode & 0777, 0700u);
    uninstallerProcess.end();
    QVERIFY(fixture::waitUntilGone(result.script));
    // Waited for separately, because the folder can only be removed after the script inside it is
    // gone.
    QVERIFY(fixture::waitUntilGone(own));
    QVERIFY(!QFileInfo::exists(home.dataHome() + QStringLiteral("/TARVIK")));
    QVERIFY(QDir(tmp).isEmpty());
}

// No GUI application is needed: the boxes are recorded, not shown.
QTEST_GUILESS_MAIN(TestUninstallSequence)
#include "TestUninstallSequence.moc"
