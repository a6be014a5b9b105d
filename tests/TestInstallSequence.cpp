// The install sequence run whole in a scratch home: a fresh install, a second run over it, the
// host's list, and failures that must not end in "INSTALL OK".
#include "Fixtures.h"
#include "InstallFixtures.h"
#include "InstallSequence.h"
#include "Registry.h"
#include "RegistryKeys.h"
#include "ReportFixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtTest>

using namespace orvane;

namespace {

// Compared as a one-element list, so a second box or a change in the padding spaces fails a test
// as well.
const QString kOkBox = QStringLiteral("    INSTALLATION OK !                     ");

// The result of ReadRegString is not looked at: callers judge the text alone, which starts out
// empty.
QString regValue(const char *key, const char *name)
{
    QString out;
    ReadRegString(RegRoot::LocalMachine, QLatin1String(key), QLatin1String(name), out);
    return out;
}

// What one run left behind. A test that installs twice uses two of these, so the boxes and log of
// the second run are not mixed with those of the first.
struct Outcome {
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    fixture::RecordingReport report;
    bool ok = false;
};

void install(Outcome &o, const InstallFolders &folders, const QByteArray &archive)
{
    o.ok = RunInstall(folders, archive, o.report, o.log, o.boxes);
}

QByteArray builtArchive()
{
    return fixture::readAll(QStringLiteral(ORVANE_ARCHIVE));
}

// Call it after the file's last write, since writing sets the modification time to now. A QVERIFY
// that fails here marks the test as failed but returns only from this helper; the caller goes on.
void setTime(const QString &path, qint64 secs)
{
    QFile f(path);
    // ReadWrite opens the file without truncating it; WriteOnly by itself would empty the file
    // whose age is being set.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

} // namespace

// Each slot makes its own scratch home. The two failing tests both expect "1 x ERROR" in the same
// process, so the error count must not carry over from one test to the next.
class TestInstallSequence : public QObject {
    Q_OBJECT
private slots:
    void freshInstall();
    void secondRunOverAnInstallation();
    void hostListWithoutHostUntouched();
    void damagedArchiveEndsNotOk();
    void failedShortcutEndsNotOk();
};

void TestInstallSequence::freshInstall()
{
    fixture::ScratchHome home;
    const InstallFolders folders{home.dataHome(), home.applications(), home.desktop()};
    Outcome o;
    install(o, folders, builtArchive());

    QVERIFY(o.ok);
    QCOMPARE(o.boxes.texts, QStringList{kOkBox});
    QCOMPARE(o.boxes.icons.value(0), MessageBoxes::Icon::Information);
    // Exactly two reports are expected, the start and the end. A run that stops at the unpacking
    // leaves just the 0, as damagedArchiveEndsNotOk checks.
    QCOMPARE(o.report.progress, (QList<int>{0, 100}));
    QCOMPARE(o.report.status, QStringLiteral("Install: OK"));
    QCOMPARE(o.report.finished, 1);
    // The whole log is compared, so an extra line fails too. The line ends are "\n\r", in that
    // order, not the usual "\r\n".
    QCOMPARE(o.log.all(), QStringLiteral("START INSTALL LOG:\n\n\rCopy: Orvane EXE's ...\n\r"
                                         "\n******* INSTALL OK *******\n\r"));
    QCOMPARE(g_errorCount, 0);

    const QString tarvik = home.dataHome() + QStringLiteral("/TARVIK");
    // An exact listing with hidden files included, so a leftover working file would show up. QDir
    // sorts by name ignoring case by default, which puts "Orvane_UnInstall" before
    // "OrvaneReceive.so" ('_' sorts before 'r').
    QCOMPARE(QDir(tarvik).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("DATA"), QStringLiteral("Orvane"), QStringLiteral("Orvane.png"),
                          QStringLiteral("Orvane_UnInstall"), QStringLiteral("OrvaneReceive.so")}));
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/Orvane")), fixture::readAll(QStringLiteral(ORVANE_VIEWER)));
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/OrvaneReceive.so")),
             fixture::readAll(QStringLiteral(ORVANE_RECEIVE_MODULE)));
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/Orvane_UnInstall")),
             fixture::readAll(QStringLiteral(ORVANE_UNINSTALLER)));
    for (const char *name : {"schframeset.dat", "schfrqset.dat", "orvaneset.dat"})
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/DATA/") + QLatin1String(name)),
                 fixture::readAll(QStringLiteral(ORVANE_DATA_OUT "/") + QLatin1String(name)));
    // The byte comparisons above do not see permissions; without the executable bit the shortcuts
    // would point at programs that cannot start.
    QVERIFY(QFileInfo(tarvik + QStringLiteral("/Orvane")).isExecutable());
    QVERIFY(QFileInfo(tarvik + QStringLiteral("/Orvane_UnInstall")).isExecutable());

    // The viewer has an entry in both the menu and the desktop folder, the uninstaller in the menu
    // alone.
    const QStringList entries = {home.applications() + QStringLiteral("/Tarvik/Orvane.desktop"),
                                 home.desktop() + QStringLiteral("/Orvane.desktop"),
                                 home.applications() + QStringLiteral("/Tarvik/Orvane_UnInstall.desktop")};
    for (const QString &entry : entries) {
        bool valid = false;
        const QString output = fixture::validateDesktopEntry(entry, &valid);
        QVERIFY2(valid && !output.contains(QStringLiteral("error")), qPrintable(entry + output));
        const QByteArray text = fixture::readAll(entry);
        // Chosen by the entry's path: ".../Orvane_UnInstall.desktop" must start Orvane_UnInstall,
        // the other two Orvane.
        const QByteArray program = entry.contains(QStringLiteral("UnInstall")) ? "Orvane_UnInstall" : "Orvane";
        // The closing quote and newline belong to the match: without them "Orvane" would also be
        // found in a line that starts "Orvane_UnInstall".
        QVERIFY(text.contains("Exec=\"" + QFile::encodeName(tarvik) + "/" + program + "\"\n"));
        QVERIFY(text.contains("Path=" + QFile::encodeName(tarvik) + "\n"));
        // Menus show the drawn icon that came out of the archive.
        QVERIFY(text.contains("Icon=" + QFile::encodeName(tarvik) + "/Orvane.png\n"));
    }

    // This value spells the folder "Tarvik" while the folder on disk is "TARVIK"; ScheduleFilesDir
    // on the next line holds the spelling on disk.
    QCOMPARE(regValue(regkeys::Maker, regkeys::TarvikFilesDir), home.dataHome() + QStringLiteral("/Tarvik"));
    QCOMPARE(regValue(regkeys::Maker, regkeys::ScheduleFilesDir), tarvik);
    QCOMPARE(regValue(regkeys::Product, regkeys::UninstallString), tarvik + QStringLiteral("/Orvane_UnInstall"));
    QCOMPARE(regValue(regkeys::Product, regkeys::DisplayName), QStringLiteral("Tarvik VevedOri Orvane"));
    // The next start finds the same P through "TarvikFilesDir".
    QCOMPARE(ResolveFolders().programDir, home.dataHome());
}

// Installs twice into a folder that the host already owns. Between the runs one file is made newer
// and one older than what was installed, to show that the copy goes by file time.
void TestInstallSequence::secondRunOverAnInstallation()
{
    fixture::ScratchHome home;
    // The spaces in the name take the whole sequence through paths that need quoting.
    const QString P = home.root() + QStringLiteral("/Apps and Tools");
    const QString tarvik = P + QStringLiteral("/Tarvik"); // the host's folder, spelt its own way
    QDir().mkpath(tarvik);
    // This file stands for the host being present. With it the install adds its line to
    // EXTENS.lst; hostListWithoutHostUntouched has the same list without it and expects no change.
    fixture::writeFile(tarvik + QStringLiteral("/parnok.exe"), "MZ");
    fixture::writeFile(tarvik + QStringLiteral("/EXTENS.lst"), "Wetter.exe Wetter\r\n");
    // Another product of the maker left its own spelling of the folder.
    WriteRegString(RegRoot::LocalMachine, QLatin1String(regkeys::Maker), QLatin1String(regkeys::TarvikFilesDir),
                   P + QStringLiteral("/TARVIK-by-other"));
    const InstallFolders folders{P, home.applications(), home.desktop()};

    Outcome first;
    install(first, folders, builtArchive());
    QVERIFY(first.ok);
    QVERIFY(!QFileInfo::exists(P + QStringLiteral("/TARVIK"))); // the existing folder was used

    // A newer viewer on disk stays; an older data file is replaced.
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 3600;
    // Content and time are both changed: the text shows afterwards which copy survived, and the
    // time, an hour ahead, is the reason it should.
    fixture::writeFile(tarvik + QStringLiteral("/Orvane"), "newer build");
    setTime(tarvik + QStringLiteral("/Orvane"), future);
    fixture::writeFile(tarvik + QStringLiteral("/DATA/schfrqset.dat"), "stale");
    // Seconds since the epoch, a moment in 2001, so the file counts as older than the archive's
    // copy.
    setTime(tarvik + QStringLiteral("/DATA/schfrqset.dat"), 1000000000);
    const QByteArray entryBefore = fixture::readAll(home.desktop() + QStringLiteral("/Orvane.desktop"));

    Outcome second;
    install(second, folders, builtArchive());
    QVERIFY(second.ok);
    QCOMPARE(second.boxes.texts, QStringList{kOkBox});
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/Orvane")), QByteArray("newer build"));
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/DATA/schfrqset.dat")),
             fixture::readAll(QStringLiteral(ORVANE_DATA_OUT "/schfrqset.dat")));
    QCOMPARE(fixture::readAll(home.desktop() + QStringLiteral("/Orvane.desktop")), entryBefore);

    // A value that is already there is kept, even though it names another folder than the one
    // used. In freshInstall, where none existed, the install wrote its own.
    QCOMPARE(regValue(regkeys::Maker, regkeys::TarvikFilesDir), P + QStringLiteral("/TARVIK-by-other"));
    QCOMPARE(regValue(regkeys::Maker, regkeys::ScheduleFilesDir), tarvik);
    QCOMPARE(regValue(regkeys::Product, regkeys::UninstallString), tarvik + QStringLiteral("/Orvane_UnInstall"));
    // After two runs the Orvane line stands there once, ahead of the host's own line, so the
    // second run must recognise the line added by the first.
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/EXTENS.lst")),
             QByteArray("Orvane.exe FaxOrvane\r\nWetter.exe Wetter\r\n"));
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/parnok.exe")), QByteArray("MZ"));
}

void TestInstallSequence::hostListWithoutHostUntouched()
{
    fixture::ScratchHome home;
    const QString tarvik = home.dataHome() + QStringLiteral("/TARVIK");
    fixture::writeFile(tarvik + QStringLiteral("/EXTENS.lst"), "Wetter.exe Wetter\r\n");
    Outcome o;
    install(o, {home.dataHome(), home.applications(), home.desktop()}, builtArchive());
    QVERIFY(o.ok);
    QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/EXTENS.lst")), QByteArray("Wetter.exe Wetter\r\n"));
}

void TestInstallSequence::damagedArchiveEndsNotOk()
{
    fixture::ScratchHome home;
    Outcome o;
    // A ZIP keeps its directory at the end, so the first 3000 bytes lack it and the archive fails
    // on opening, before any entry is unpacked. This needs a built archive longer than 3000 bytes.
    install(o, {home.dataHome(), home.applications(), home.desktop()}, builtArchive().left(3000));

    QVERIFY(!o.ok);
    const QString zip = home.dataHome() + QStringLiteral("/TARVIK/ORVANE_01.ZIP");
    QCOMPARE(o.boxes.texts, QStringList{QStringLiteral("*** UNZIP INIT-ERROR: ") + zip});
    // One failure gives six error lines: the message, a rule, the verdict, the count, the verdict
    // again and a closing rule.
    QCOMPARE(o.log.errors(),
             (QStringList{QStringLiteral("*** UNZIP INIT-ERROR: ") + zip + QStringLiteral("\n\r"),
                          QStringLiteral("\n-----------------------------------\n\r"),
                          QStringLiteral("!  INSTALL NOT OK  !\n\r"), QStringLiteral("       1 x ERROR\n\r"),
                          QStringLiteral("!  INSTALL NOT OK  !\n\r"),
                          QStringLiteral("-----------------------------------\n\r")}));
    QCOMPARE(o.report.finished, 0);
    QVERIFY(o.report.status.isEmpty());
    QCOMPARE(o.report.progress, QList<int>{0});
    // Nothing after the unpacking was done: no shortcuts, no uninstall entry, no working file.
    QVERIFY(!QFileInfo::exists(home.applications() + QStringLiteral("/Tarvik")));
    QVERIFY(!QFileInfo::exists(home.desktop() + QStringLiteral("/Orvane.desktop")));
    QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Product)));
    // The message above names this file, yet it must be gone at the end: the working copy is
    // removed after a failure too.
    QVERIFY(!QFileInfo::exists(zip));
}

// Unlike a damaged archive, a shortcut that cannot be saved does not stop the sequence: the later
// steps run, but the result is still not OK.
void TestInstallSequence::failedShortcutEndsNotOk()
{
    fixture::ScratchHome home;
    // The desktop folder is a file: its shortcut cannot be saved.
    const QString desktop = home.root() + QStringLiteral("/not-a-folder");
    fixture::writeFile(desktop, "x");
    Outcome o;
    install(o, {home.dataHome(), home.applications(), desktop}, builtArchive());

    QVERIFY(!o.ok);
    // The box carries the short text alone; the path of the shortcut goes to the log.
    QCOMPARE(o.boxes.texts, QStringList{QStringLiteral("Save failed!")});
    QCOMPARE(o.log.errors().value(0),
             QStringLiteral("Save failed! ") + desktop + QStringLiteral("/Orvane.desktop\n\r"));
    // Index 3 is the count, after the message, the rule and the first verdict, as in the full list
    // in damagedArchiveEndsNotOk.
    QCOMPARE(o.log.errors().value(3), QStringLiteral("       1 x ERROR\n\r"));
    QCOMPARE(o.report.finished, 0);
    // The steps after the shortcuts still ran.
    QVERIFY(QFileInfo::exists(home.applications() + QStringLiteral("/Tarvik/Orvane.desktop")));
    QVERIFY(RegValueReadable(RegRoot::LocalMachine, QLatin1String(regkeys::Product),
                             QLatin1String(regkeys::UninstallString)));
}

// Runs without a GUI application, so no display is needed; the message boxes go to the recorder in
// Outcome.
QTEST_GUILESS_MAIN(TestInstallSequence)
#include "TestInstallSequence.moc"
