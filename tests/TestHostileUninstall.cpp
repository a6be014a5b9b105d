// The uninstaller on what a user's machine or a damaged disk can hand it, each time after a real
// install: folder names a shell would run, line feeds in them, a registry value too long to use,
// a registry file damaged after the install, a read-only install folder, the user's own files in
// the install folder and a host list full of garbage. In every case it removes nothing outside
// the installation, its removal script runs nothing it was not written to run, and what it
// cannot remove, or must not, stays whole.
#include "Fixtures.h"
#include "HostileFixtures.h"
#include "InstallFixtures.h"
#include "InstallSequence.h"
#include "KnownFolders.h"
#include "ReportFixture.h"
#include "UninstallFixtures.h"
#include "UninstallSequence.h"

#include <QtTest>

#include <sys/stat.h>

using namespace orvane;

namespace {

enum class Hostile {
    ShellCharacters,
    LineFeeds,
    LongRegistryValue,
    DamagedRegistry,
    ReadOnlyInstallFolder,
    UsersOwnFiles,
    DamagedHostList,
    LinkedDataFolder,
    LinkAtHostWorkingFile,
    LinkInGroup,
    FileForDataFolder,
};

bool readable(const char *key, const char *name)
{
    return RegValueReadable(RegRoot::LocalMachine, QLatin1String(key), QLatin1String(name));
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

Q_DECLARE_METATYPE(Hostile)

class TestHostileUninstall : public QObject {
    Q_OBJECT
private slots:
    void uninstall_data();
    void uninstall();
};

void TestHostileUninstall::uninstall_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("complete");
    QTest::addRow("folder names with blanks, quotes, $ and backticks") << Hostile::ShellCharacters << true << true;
    QTest::addRow("folder names with line feeds") << Hostile::LineFeeds << true << true;
    QTest::addRow("maker's folder value of 300 characters") << Hostile::LongRegistryValue << true << true;
    QTest::addRow("registry files damaged after the install") << Hostile::DamagedRegistry << true << true;
    QTest::addRow("read-only install folder") << Hostile::ReadOnlyInstallFolder << false << false;
    QTest::addRow("user's own files: partial removal") << Hostile::UsersOwnFiles << true << false;
    QTest::addRow("host list full of garbage") << Hostile::DamagedHostList << true << false;
    // Links planted after the install, pointing at the user's own files elsewhere: nothing is
    // deleted or written through them; a link in the group is removed as a link.
    QTest::addRow("DATA is a link") << Hostile::LinkedDataFolder << false << false;
    QTest::addRow("link at the host list's working file") << Hostile::LinkAtHostWorkingFile << true << false;
    QTest::addRow("link at a shortcut in the group") << Hostile::LinkInGroup << true << true;
    // Not "missing": each item below it, and the folder itself, is an error.
    QTest::addRow("a file where DATA should be") << Hostile::FileForDataFolder << false << false;
}

void TestHostileUninstall::uninstall()
{
    QFETCH(Hostile, hostile);
    QFETCH(bool, ok);
    QFETCH(bool, complete);
    fixture::ScratchHome home;
    const QString root = home.root();
    QString P = home.dataHome();
    QString S = home.applications();
    QString D = home.desktop();
    switch (hostile) {
    case Hostile::ShellCharacters:
    case Hostile::LineFeeds: {
        const fixture::HostileFolders f = fixture::hostileFolders(root, hostile == Hostile::LineFeeds);
        P = f.programDir;
        S = f.startMenuDir;
        D = f.desktopDir;
        break;
    }
    default:
        break;
    }
    QDir().mkpath(P);
    QDir().mkpath(D);
    if (hostile != Hostile::DamagedRegistry)
        fixture::setRegistryFolders(P, S, D);
    const QString longValue = QStringLiteral("/") + QString(292, QLatin1Char('y')) + QStringLiteral("/Tarvik");
    if (hostile == Hostile::LongRegistryValue)
        WriteRegString(RegRoot::LocalMachine, QLatin1String(regkeys::Maker), QLatin1String(regkeys::TarvikFilesDir),
                       longValue);
    const QString tarvik = P + QStringLiteral("/TARVIK");
    const QString group = S + QStringLiteral("/Tarvik");
    const QString uninstaller = tarvik + QLatin1Char('/') + UninstallerProgramName();
    // The user's own file and folder outside the installation, for planted links to point at.
    const QString victim = root + QStringLiteral("/victim.txt");
    const QString victimFolder = root + QStringLiteral("/victim-folder");
    QVERIFY(fixture::writeFile(victim, "the user's own"));
    for (const char *name : {"/schframeset.dat", "/schfrqset.dat", "/orvaneset.dat"})
        QVERIFY(fixture::writeFile(victimFolder + QLatin1String(name), "the user's own"));
    {
        fixture::RecordingLog log;
        fixture::RecordingBoxes boxes;
        fixture::RecordingReport report;
        // Only the shortcuts fail for folders with line feeds; the rest is installed.
        QCOMPARE(RunInstall(ResolveFolders(), fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)), report, log, boxes),
                 hostile != Hostile::LineFeeds);
    }
    QVERIFY(QFileInfo(uninstaller).isFile());

    const QByteArray junkLine = QByteArray("\xff\xfe\0\x01 junk\r\r\n", 12);
    const QByteArray garbageList =
        junkLine + "Orvane.exe FaxOrvane\r\n" + QByteArray(300, '\x80') + "\nOrvane.exeX\n\x1a";
    std::unique_ptr<fixture::ObeyFilePermissions> obey;
    switch (hostile) {
    case Hostile::DamagedRegistry: {
        static const char start[] = "[\xff\xfe\0 broken\n=\n[SOFTWARE\n\\=\x01\x02";
        QByteArray garbage(start, sizeof start - 1);
        for (int i = 0; i < 2000; ++i)
            garbage += char((i * 7919) % 251);
        for (const char *file : {"/HKEY_LOCAL_MACHINE.ini", "/HKEY_CURRENT_USER.ini"})
            QVERIFY(fixture::writeFile(home.registry() + QLatin1String(file), garbage));
        break;
    }
    case Hostile::ReadOnlyInstallFolder:
        for (const QString &folder : {tarvik + QStringLiteral("/DATA"), tarvik})
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        obey = std::make_unique<fixture::ObeyFilePermissions>();
        if (!obey->effective())
            QSKIP("running as root without the means to make permission bits bind");
        break;
    case Hostile::UsersOwnFiles:
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/my notes.txt"), "the user's own"));
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/DATA/mine.dat"), "the user's data"));
        break;
    case Hostile::DamagedHostList:
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/parnok.exe"), "MZ"));
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/EXTENS.lst"), garbageList));
        break;
    case Hostile::LinkedDataFolder:
        QVERIFY(QDir(tarvik + QStringLiteral("/DATA")).removeRecursively());
        QVERIFY(QFile::link(victimFolder, tarvik + QStringLiteral("/DATA")));
        break;
    case Hostile::LinkAtHostWorkingFile:
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/parnok.exe"), "MZ"));
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/EXTENS.lst"),
                                   "Orvane.exe FaxOrvane\r\nWetter.exe Wetter\r\n"));
        QVERIFY(QFile::link(victim, tarvik + QStringLiteral("/EXTENS.tmp")));
        break;
    case Hostile::FileForDataFolder:
        QVERIFY(QDir(tarvik + QStringLiteral("/DATA")).removeRecursively());
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/DATA"), "in the way"));
        break;
    case Hostile::LinkInGroup:
        QVERIFY(QFile::remove(group + QStringLiteral("/Orvane.desktop")));
        QVERIFY(QFile::link(victim, group + QStringLiteral("/Orvane.desktop")));
        break;
    default:
        break;
    }

    const fixture::DiskSnapshot installed(root);
    fixture::StandInProcess uninstallerProcess;
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    const InstallFolders folders = ResolveFolders();
    QCOMPARE(folders.programDir, P);
    const UninstallResult result = RunUninstall(
        folders, home.runtime(), uninstallerProcess.pid(), [](int) {}, log, boxes);
    obey.reset();
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.complete, complete);
    uninstallerProcess.end();
    if (!result.script.isEmpty())
        QVERIFY(fixture::waitUntilGone(result.script));
    const fixture::DiskSnapshot after(root);

    // Nothing removed or written anywhere else, nothing run that the script was not written for.
    const QStringList outside = fixture::DiskSnapshot::changesOutside(
        installed, after, {tarvik, group, D + QStringLiteral("/Orvane.desktop"), home.registry(), home.runtime()});
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
    QVERIFY(!fixture::injectedCommandRan({root, home.runtime(), QDir::currentPath()}));
    QVERIFY(namesIn(home.runtime()).isEmpty());
    QVERIFY(QFileInfo(P).isDir());
    QVERIFY(!QFileInfo::exists(D + QStringLiteral("/Orvane.desktop")));
    if (complete) {
        QVERIFY(!QFileInfo::exists(tarvik));
        QVERIFY(!QFileInfo::exists(group));
        QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Product)));
    } else {
        // After a run with errors the uninstaller and its entry stay, so it can run again.
        QCOMPARE(readable(regkeys::Product, regkeys::UninstallString), !ok);
        QCOMPARE(QFileInfo(uninstaller).isFile(), !ok);
        QCOMPARE(result.script.isEmpty(), !ok);
        QVERIFY(readable(regkeys::Maker, regkeys::TarvikFilesDir));
    }

    switch (hostile) {
    case Hostile::ShellCharacters:
    case Hostile::LineFeeds:
    case Hostile::LongRegistryValue:
    case Hostile::DamagedRegistry:
        QVERIFY(log.errors().isEmpty());
        break;
    case Hostile::ReadOnlyInstallFolder: {
        // One error for each file it could not delete; every one of them is still whole.
        QStringList expected;
        for (const QString &name :
             {tarvik + QLatin1Char('/') + ViewerProgramName(), tarvik + QStringLiteral("/OrvaneReceive.so"),
              tarvik + QStringLiteral("/Orvane.png"), tarvik + QStringLiteral("/DATA/schframeset.dat"),
              tarvik + QStringLiteral("/DATA/orvaneset.dat"), tarvik + QStringLiteral("/DATA/schfrqset.dat")}) {
            expected << QStringLiteral("DELETE ERROR: ") + name + QLatin1Char(' ');
            QVERIFY(installed.contains(name) && QFileInfo(name).isFile());
        }
        QCOMPARE(log.errors().mid(0, 6), expected);
        QVERIFY(log.all().contains(QStringLiteral("       6 x ERROR")));
        QCOMPARE(fixture::readAll(tarvik + QLatin1Char('/') + ViewerProgramName()),
                 fixture::readAll(QStringLiteral(ORVANE_VIEWER)));
        for (const QString &folder : {tarvik, tarvik + QStringLiteral("/DATA")})
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        break;
    }
    case Hostile::UsersOwnFiles:
        // The removal is partial: the user's files stay, with the folders that hold them.
        QCOMPARE(namesIn(tarvik), (QStringList{QStringLiteral("DATA"), QStringLiteral("my notes.txt")}));
        QCOMPARE(namesIn(tarvik + QStringLiteral("/DATA")), QStringList{QStringLiteral("mine.dat")});
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/my notes.txt")), QByteArray("the user's own"));
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/DATA/mine.dat")), QByteArray("the user's data"));
        break;
    case Hostile::DamagedHostList: {
        // Only the lines starting with the viewer's name are gone; every other line keeps its
        // bytes, its line end now CR LF.
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/EXTENS.lst")),
                 junkLine + QByteArray(300, '\x80') + "\r\n\x1a");
        QCOMPARE(namesIn(tarvik), (QStringList{QStringLiteral("EXTENS.lst"), QStringLiteral("parnok.exe")}));
        break;
    }
    case Hostile::LinkedDataFolder: {
        // One error for each data file not deleted through the link; the link itself stays.
        QStringList expected;
        for (const char *name : {"/DATA/schframeset.dat", "/DATA/orvaneset.dat", "/DATA/schfrqset.dat"})
            expected << QStringLiteral("DELETE ERROR: ") + tarvik + QLatin1String(name) + QLatin1Char(' ');
        QCOMPARE(log.errors().mid(0, 3), expected);
        QVERIFY(log.all().contains(QStringLiteral("       3 x ERROR")));
        QVERIFY(QFileInfo(tarvik + QStringLiteral("/DATA")).isSymLink());
        break;
    }
    case Hostile::FileForDataFolder: {
        QStringList expected;
        for (const char *name : {"/DATA/schframeset.dat", "/DATA/orvaneset.dat", "/DATA/schfrqset.dat"})
            expected << QStringLiteral("DELETE ERROR: ") + tarvik + QLatin1String(name) + QLatin1Char(' ');
        expected << QStringLiteral("DELETE DIR ERROR: ") + tarvik + QStringLiteral("/DATA ");
        QCOMPARE(log.errors().mid(0, 4), expected);
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/DATA")), QByteArray("in the way"));
        break;
    }
    case Hostile::LinkAtHostWorkingFile:
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/EXTENS.lst")), QByteArray("Wetter.exe Wetter\r\n"));
        QCOMPARE(namesIn(tarvik), (QStringList{QStringLiteral("EXTENS.lst"), QStringLiteral("parnok.exe")}));
        break;
    case Hostile::LinkInGroup:
        QVERIFY(log.errors().isEmpty());
        break;
    }
    // Whatever was planted, the user's own files elsewhere are whole.
    QCOMPARE(fixture::readAll(victim), QByteArray("the user's own"));
    for (const char *name : {"/schframeset.dat", "/schfrqset.dat", "/orvaneset.dat"})
        QCOMPARE(fixture::readAll(victimFolder + QLatin1String(name)), QByteArray("the user's own"));
}

QTEST_GUILESS_MAIN(TestHostileUninstall)
#include "TestHostileUninstall.moc"
