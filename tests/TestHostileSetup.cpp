// The installer on what a user's machine or a damaged disk can hand it: folder names a shell
// would run, line feeds in them, registry values too long to use or a registry file full of
// garbage, archive entries that try to leave the install folder, a read-only install folder,
// and the user's own files beside the installation. In every case it writes nothing outside
// the install folder, the shortcut group, the desktop entry and the registry, and a launcher
// reading its shortcuts starts exactly the installed viewer.
#include "Fixtures.h"
#include "HostileFixtures.h"
#include "InstallFixtures.h"
#include "InstallSequence.h"
#include "KnownFolders.h"
#include "ReportFixture.h"

#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <zip.h>

using namespace orvane;

namespace {

enum class Hostile {
    ShellCharacters,
    LineFeeds,
    LongRegistryValues,
    DamagedRegistry,
    ClimbingEntries,
    ReadOnlyInstallFolder,
    UsersOwnFiles,
    LinkAtArchive,
    LinkAtEntry,
    LinkedDataFolder,
    LinkedInstallFolder,
    LinkAtHostWorkingFile,
    LinkInGroup,
};

QByteArray builtArchive()
{
    return fixture::readAll(QStringLiteral(ORVANE_ARCHIVE));
}

// The built archive with entries added that name places outside the folder they unpack into.
QByteArray archiveWithClimbingEntries(const QString &outside)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.zip");
    fixture::writeFile(path, builtArchive());
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), 0, &error);
    if (!za)
        return QByteArray();
    const QList<QByteArray> names = {"../escaped.txt", "DATA/../../escaped2.txt", QFile::encodeName(outside),
                                     "..\\escaped3.txt"};
    for (const QByteArray &name : names) {
        static const char text[] = "must stay in the archive";
        zip_source_t *src = zip_source_buffer(za, text, sizeof text - 1, 0);
        if (zip_file_add(za, name.constData(), src, 0) < 0) {
            zip_source_free(src);
            zip_discard(za);
            return QByteArray();
        }
    }
    if (zip_close(za) != 0)
        return QByteArray();
    return fixture::readAll(path);
}

QString regValue(RegRoot root, const char *key, const char *name)
{
    QString out;
    ReadRegString(root, QLatin1String(key), QLatin1String(name), out);
    return out;
}

void setTime(const QString &path, qint64 secs)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

} // namespace

Q_DECLARE_METATYPE(Hostile)

class TestHostileSetup : public QObject {
    Q_OBJECT
private slots:
    void install_data();
    void install();
};

void TestHostileSetup::install_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<bool>("ok");
    QTest::addRow("folder names with blanks, quotes, $ and backticks") << Hostile::ShellCharacters << true;
    // A line feed cannot stand in a desktop entry: the shortcuts fail, and the run says so.
    QTest::addRow("folder names with line feeds") << Hostile::LineFeeds << false;
    QTest::addRow("registry values of 300 characters") << Hostile::LongRegistryValues << true;
    QTest::addRow("registry files full of garbage") << Hostile::DamagedRegistry << true;
    QTest::addRow("archive entries with absolute paths and ..") << Hostile::ClimbingEntries << false;
    QTest::addRow("read-only install folder") << Hostile::ReadOnlyInstallFolder << false;
    QTest::addRow("user's own files and a newer data file") << Hostile::UsersOwnFiles << true;
    // Links planted by anyone who can write to the install folder, each pointing at a file or
    // folder of the user's elsewhere: nothing is written through them. Working files replace
    // a link as a link; an entry that would pass through or land on one is refused and counted.
    QTest::addRow("link at the archive's working file") << Hostile::LinkAtArchive << true;
    QTest::addRow("link at an entry's path") << Hostile::LinkAtEntry << false;
    QTest::addRow("DATA is a link") << Hostile::LinkedDataFolder << false;
    QTest::addRow("the install folder is a link") << Hostile::LinkedInstallFolder << false;
    QTest::addRow("link at the host list's working file") << Hostile::LinkAtHostWorkingFile << true;
    QTest::addRow("link at a shortcut in the group") << Hostile::LinkInGroup << true;
}

void TestHostileSetup::install()
{
    QFETCH(Hostile, hostile);
    QFETCH(bool, ok);
    fixture::ScratchHome home;
    const QString root = home.root();
    QString P = root + QStringLiteral("/Programs");
    QString S = home.applications();
    QString D = home.desktop();
    QByteArray archive = builtArchive();
    const QString outsideFile = root + QStringLiteral("/absolute-escape.txt");
    const QString longValue = QStringLiteral("/") + QString(292, QLatin1Char('x')) + QStringLiteral("/Tarvik");
    const qint64 future = QDateTime::currentSecsSinceEpoch() + 24 * 3600;
    std::unique_ptr<fixture::ObeyFilePermissions> obey;

    switch (hostile) {
    case Hostile::ShellCharacters:
    case Hostile::LineFeeds: {
        const fixture::HostileFolders f = fixture::hostileFolders(root, hostile == Hostile::LineFeeds);
        P = f.programDir;
        S = f.startMenuDir;
        D = f.desktopDir;
        break;
    }
    case Hostile::LongRegistryValues:
    case Hostile::DamagedRegistry:
    case Hostile::ClimbingEntries:
    case Hostile::ReadOnlyInstallFolder:
    case Hostile::UsersOwnFiles:
    case Hostile::LinkAtArchive:
    case Hostile::LinkAtEntry:
    case Hostile::LinkedDataFolder:
    case Hostile::LinkedInstallFolder:
    case Hostile::LinkAtHostWorkingFile:
    case Hostile::LinkInGroup:
        break;
    }
    QDir().mkpath(P);
    QDir().mkpath(D);
    fixture::setRegistryFolders(P, S, D);
    const QString tarvik = P + QStringLiteral("/TARVIK");
    // The user's own file and folder outside the installation, for planted links to point at.
    const QString victim = root + QStringLiteral("/victim.txt");
    const QString victimFolder = root + QStringLiteral("/victim-folder");
    QVERIFY(fixture::writeFile(victim, "the user's own"));
    for (const char *name : {"/schframeset.dat", "/schfrqset.dat", "/orvaneset.dat", "/Orvane"})
        QVERIFY(fixture::writeFile(victimFolder + QLatin1String(name), "the user's own"));
    if (hostile == Hostile::LinkAtArchive || hostile == Hostile::LinkAtEntry)
        QVERIFY(QDir().mkpath(tarvik + QStringLiteral("/DATA")));
    if (hostile == Hostile::LinkedDataFolder)
        QVERIFY(QDir().mkpath(tarvik));

    switch (hostile) {
    case Hostile::ShellCharacters:
    case Hostile::LineFeeds:
        break;
    case Hostile::LongRegistryValues:
        // Another product's folder value, and a menu folder, both too long to be used: the
        // menu folder falls back to its default, the maker's value is left for its owner.
        WriteRegString(RegRoot::LocalMachine, QLatin1String(regkeys::Maker), QLatin1String(regkeys::TarvikFilesDir),
                       longValue);
        WriteRegString(RegRoot::CurrentUser, QLatin1String(regkeys::ShellFolders), QLatin1String(regkeys::Programs),
                       QString(300, QLatin1Char('m')));
        S = home.applications();
        break;
    case Hostile::DamagedRegistry: {
        static const char start[] = "[\xff\xfe\0 broken\n=\n[SOFTWARE\n\\=\x01\x02";
        QByteArray garbage(start, sizeof start - 1);
        for (int i = 0; i < 2000; ++i)
            garbage += char((i * 7919) % 251);
        for (const char *file : {"/HKEY_LOCAL_MACHINE.ini", "/HKEY_CURRENT_USER.ini"})
            QVERIFY(fixture::writeFile(home.registry() + QLatin1String(file), garbage));
        // Whatever the store still makes of it, the folders below are the defaults.
        P = home.dataHome();
        S = home.applications();
        D = home.desktop();
        break;
    }
    case Hostile::ClimbingEntries:
        archive = archiveWithClimbingEntries(outsideFile);
        QVERIFY(!archive.isEmpty());
        break;
    case Hostile::ReadOnlyInstallFolder:
        QVERIFY(QDir().mkpath(tarvik));
        QVERIFY(::chmod(QFile::encodeName(tarvik).constData(), 0555) == 0);
        obey = std::make_unique<fixture::ObeyFilePermissions>();
        if (!obey->effective())
            QSKIP("running as root without the means to make permission bits bind");
        break;
    case Hostile::UsersOwnFiles:
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/my notes.txt"), "the user's own"));
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/DATA/mine.dat"), "the user's data"));
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/DATA/schframeset.dat"), "stations edited by the user"));
        setTime(tarvik + QStringLiteral("/DATA/schframeset.dat"), future);
        break;
    case Hostile::LinkAtArchive:
        QVERIFY(QFile::link(victim, tarvik + QStringLiteral("/ORVANE_01.ZIP")));
        break;
    case Hostile::LinkAtEntry:
        QVERIFY(QFile::link(victim, tarvik + QStringLiteral("/DATA/schfrqset.dat")));
        break;
    case Hostile::LinkedDataFolder:
        QVERIFY(QFile::link(victimFolder, tarvik + QStringLiteral("/DATA")));
        break;
    case Hostile::LinkedInstallFolder:
        QVERIFY(QFile::link(victimFolder, tarvik));
        break;
    case Hostile::LinkAtHostWorkingFile:
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/parnok.exe"), "MZ"));
        QVERIFY(fixture::writeFile(tarvik + QStringLiteral("/EXTENS.lst"), "Wetter.exe Wetter\r\n"));
        QVERIFY(QFile::link(victim, tarvik + QStringLiteral("/EXTENS.tmp")));
        break;
    case Hostile::LinkInGroup:
        QVERIFY(QDir().mkpath(S + QStringLiteral("/Tarvik")));
        QVERIFY(QFile::link(victim, S + QStringLiteral("/Tarvik/Orvane.desktop")));
        break;
    }
    const QString installFolder = (hostile == Hostile::DamagedRegistry ? P + QStringLiteral("/TARVIK") : tarvik);
    const QString group = S + QStringLiteral("/Tarvik");
    const QString desktopEntry = D + QStringLiteral("/Orvane.desktop");

    const fixture::DiskSnapshot before(root);
    fixture::RecordingLog log;
    fixture::RecordingBoxes boxes;
    fixture::RecordingReport report;
    const InstallFolders folders = ResolveFolders();
    QCOMPARE(folders.programDir, P);
    QCOMPARE(folders.startMenuDir, S);
    QCOMPARE(folders.desktopDir, D);
    const bool result = RunInstall(folders, archive, report, log, boxes);
    obey.reset();
    const fixture::DiskSnapshot after(root);

    QCOMPARE(result, ok);
    QCOMPARE(report.finished, ok ? 1 : 0);
    QCOMPARE(g_errorCount == 0, ok);
    // Nothing written anywhere else, nothing run.
    const QStringList outside =
        fixture::DiskSnapshot::changesOutside(before, after, {installFolder, group, desktopEntry, home.registry()});
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QLatin1Char('\n'))));
    QVERIFY(!fixture::injectedCommandRan({root, QDir::currentPath()}));

    // Each shortcut written starts exactly the installed program in the install folder; a run
    // that succeeds has written all three.
    for (const QString &entry : {group + QStringLiteral("/Orvane.desktop"), desktopEntry,
                                 group + QStringLiteral("/Orvane_UnInstall.desktop")}) {
        if (!QFileInfo::exists(entry)) {
            QVERIFY2(!ok, qPrintable(entry + QStringLiteral(": missing")));
            continue;
        }
        const auto keys = fixture::desktopEntryKeys(entry);
        if (!keys.contains(QStringLiteral("Exec"))) {
            QVERIFY2(!ok, qPrintable(entry + QStringLiteral(": no Exec=")));
            continue;
        }
        const QString program =
            entry.endsWith(QStringLiteral("UnInstall.desktop")) ? UninstallerProgramName() : ViewerProgramName();
        QCOMPARE(fixture::desktopExecProgram(keys.value(QStringLiteral("Exec"))),
                 installFolder + QLatin1Char('/') + program);
        QCOMPARE(fixture::unescapeDesktopString(keys.value(QStringLiteral("Path"))), installFolder);
    }
    if (ok) {
        QCOMPARE(regValue(RegRoot::LocalMachine, regkeys::Product, regkeys::UninstallString),
                 installFolder + QLatin1Char('/') + UninstallerProgramName());
        QCOMPARE(regValue(RegRoot::LocalMachine, regkeys::Maker, regkeys::ScheduleFilesDir), installFolder);
        // The next start of either program finds the same folders.
        const InstallFolders again = ResolveFolders();
        QCOMPARE(again.programDir, P);
        QCOMPARE(again.startMenuDir, S);
        QCOMPARE(again.desktopDir, D);
        QCOMPARE(fixture::readAll(installFolder + QStringLiteral("/DATA/orvaneset.dat")),
                 fixture::readAll(QStringLiteral(ORVANE_DATA_OUT "/orvaneset.dat")));
    }

    switch (hostile) {
    case Hostile::ShellCharacters:
        QCOMPARE(regValue(RegRoot::LocalMachine, regkeys::Maker, regkeys::TarvikFilesDir),
                 P + QStringLiteral("/Tarvik"));
        break;
    case Hostile::LineFeeds:
        // The program files are in place and the folder is recorded exactly; only the
        // shortcuts, which cannot name such a folder, failed and were reported.
        QCOMPARE(fixture::readAll(tarvik + QLatin1Char('/') + ViewerProgramName()),
                 fixture::readAll(QStringLiteral(ORVANE_VIEWER)));
        QCOMPARE(regValue(RegRoot::LocalMachine, regkeys::Maker, regkeys::TarvikFilesDir),
                 P + QStringLiteral("/Tarvik"));
        QCOMPARE(boxes.texts.count(QStringLiteral("SetPath failed!")), 3);
        QCOMPARE(boxes.texts.count(QStringLiteral("Working Directory failed!")), 3);
        QCOMPARE(ResolveFolders().programDir, P);
        break;
    case Hostile::LongRegistryValues: {
        // Still the other product's value, whole.
        QSettings store(home.registry() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"), QSettings::IniFormat);
        QCOMPARE(store.value(
                     QStringLiteral("SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/Tarvik/TarvikFilesDir")),
                 QVariant(longValue));
        break;
    }
    case Hostile::DamagedRegistry:
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("    INSTALLATION OK !                     ")});
        break;
    case Hostile::ClimbingEntries:
        QCOMPARE(boxes.texts.size(), 4);
        for (const QString &text : boxes.texts)
            QVERIFY2(text.startsWith(QStringLiteral("UnZip error ")), qPrintable(text));
        QVERIFY(!QFileInfo::exists(outsideFile));
        // The real entries still came out; what follows the unpacking was not done.
        QCOMPARE(fixture::readAll(tarvik + QLatin1Char('/') + ViewerProgramName()),
                 fixture::readAll(QStringLiteral(ORVANE_VIEWER)));
        QVERIFY(!QFileInfo::exists(group));
        QVERIFY(!RegKeyExists(RegRoot::LocalMachine, QLatin1String(regkeys::Product)));
        break;
    case Hostile::ReadOnlyInstallFolder:
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("*** UNZIP INIT-ERROR: ") + tarvik + QStringLiteral("/ORVANE_01.ZIP")});
        QVERIFY(QDir(tarvik).isEmpty());
        QVERIFY(!QFileInfo::exists(group));
        ::chmod(QFile::encodeName(tarvik).constData(), 0755);
        break;
    case Hostile::UsersOwnFiles:
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/my notes.txt")), QByteArray("the user's own"));
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/DATA/mine.dat")), QByteArray("the user's data"));
        // Newer than the archive's entry: never replaced.
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/DATA/schframeset.dat")),
                 QByteArray("stations edited by the user"));
        QCOMPARE(QFileInfo(tarvik + QStringLiteral("/DATA/schframeset.dat")).lastModified().toSecsSinceEpoch(), future);
        break;
    case Hostile::LinkAtArchive:
        QVERIFY(!QFileInfo(tarvik + QStringLiteral("/ORVANE_01.ZIP")).isSymLink()); // replaced, then removed
        QVERIFY(!QFileInfo::exists(tarvik + QStringLiteral("/ORVANE_01.ZIP")));
        break;
    case Hostile::LinkAtEntry:
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY2(boxes.texts[0].startsWith(QStringLiteral("UnZip error "))
                     && boxes.texts[0].contains(tarvik + QStringLiteral("/DATA/schfrqset.dat")),
                 qPrintable(boxes.texts[0]));
        QVERIFY(QFileInfo(tarvik + QStringLiteral("/DATA/schfrqset.dat")).isSymLink());
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/DATA/orvaneset.dat")),
                 fixture::readAll(QStringLiteral(ORVANE_DATA_OUT "/orvaneset.dat")));
        break;
    case Hostile::LinkedDataFolder:
        // The folder entry and the three data files, each refused with its error.
        QCOMPARE(boxes.texts.size(), 4);
        QCOMPARE(g_errorCount, 4 + 5);
        QVERIFY(QFileInfo(tarvik + QStringLiteral("/DATA")).isSymLink());
        break;
    case Hostile::LinkedInstallFolder:
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("*** UNZIP INIT-ERROR: ") + tarvik + QStringLiteral("/ORVANE_01.ZIP")});
        QVERIFY(!QFileInfo::exists(group));
        break;
    case Hostile::LinkAtHostWorkingFile:
        QCOMPARE(fixture::readAll(tarvik + QStringLiteral("/EXTENS.lst")),
                 QByteArray("Orvane.exe FaxOrvane\r\nWetter.exe Wetter\r\n"));
        QVERIFY(!QFileInfo(tarvik + QStringLiteral("/EXTENS.lst")).isSymLink());
        QVERIFY(!QFileInfo(tarvik + QStringLiteral("/EXTENS.tmp")).isSymLink());
        break;
    case Hostile::LinkInGroup:
        QVERIFY(!QFileInfo(group + QStringLiteral("/Orvane.desktop")).isSymLink());
        QVERIFY(fixture::readAll(group + QStringLiteral("/Orvane.desktop")).startsWith("[Desktop Entry]"));
        break;
    }
    // Whatever was planted, the user's own files elsewhere are whole.
    QCOMPARE(fixture::readAll(victim), QByteArray("the user's own"));
    for (const char *name : {"/schframeset.dat", "/schfrqset.dat", "/orvaneset.dat", "/Orvane"})
        QCOMPARE(fixture::readAll(victimFolder + QLatin1String(name)), QByteArray("the user's own"));
    QCOMPARE(QDir(victimFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
}

QTEST_GUILESS_MAIN(TestHostileSetup)
#include "TestHostileSetup.moc"
