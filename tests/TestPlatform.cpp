// The platform layer: registry store semantics, the folder look-up and its trimming rule,
// case-blind folder creation and the file operations' missing-file codes.
#include "FileOps.h"
#include "Fixtures.h"
#include "InstallFixtures.h"
#include "InstallFolders.h"
#include "KnownFolders.h"
#include "MakeFolders.h"
#include "Registry.h"
#include "RegistryKeys.h"

#include <QtTest>

#include <sys/stat.h>

using namespace orvane;

// Every slot works on real files in a temporary place of its own, a ScratchHome for the registry
// and folder look-up and a QTemporaryDir for folder making and deletion, so none leans on what
// another left behind. Slots with a _data partner run once per row of its table. Registry values
// go in through WriteRegString and are checked by reading them back, by looking at the INI files
// on disk, or by what ResolveFolders makes of them. The file operations are judged by their return
// codes together with what is left on disk afterwards.
class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    void registryRoundTrip();
    void registryReadLimitAndDefault_data();
    void registryReadLimitAndDefault();
    void registryDeletion();
    void resolveFolders_data();
    void resolveFolders();
    void makeFoldersMatchesCase();
    void deletionCodes();
    void registryFolderModeKept();
};

void TestPlatform::registryRoundTrip()
{
    fixture::ScratchHome home;
    const QString key = QString::fromLatin1(regkeys::Product);
    // Texts that an INI reader could take for lists, variants or comments must come back as written.
    const QStringList values = {QStringLiteral("/home/a b/Tarvik"),   QStringLiteral("/x,y/z"),
                                QStringLiteral("@Variant(x)"),        QStringLiteral("; not a comment"),
                                QStringLiteral("\"quoted\" \\ back"), QString::fromUtf8("Ä/ø/日本")};
    // Each text goes to the same value name V, so from the second pass on this also shows that a
    // write replaces the older text.
    for (const QString &v : values) {
        QCOMPARE(WriteRegString(RegRoot::LocalMachine, key, QStringLiteral("V"), v), RegResult::Ok);
        QString out;
        QCOMPARE(ReadRegString(RegRoot::LocalMachine, key, QStringLiteral("V"), out), RegResult::Ok);
        QCOMPARE(out, v);
    }
    // The store lives where TARVIK_REGISTRY_DIR says, one file per root, the key path as spelt.
    QVERIFY(QFile::exists(home.registry() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini")));
    // Nothing was written for the current user, so its file must not appear: a root's file is made
    // by a write to that root only.
    QVERIFY(!QFile::exists(home.registry() + QStringLiteral("/HKEY_CURRENT_USER.ini")));
    // The raw bytes are searched, not parsed values: blanks in the key path stand as %20 in the
    // file.
    QVERIFY(fixture::readAll(home.registry() + QStringLiteral("/HKEY_LOCAL_MACHINE.ini"))
                .contains("Tarvik%20VevedOri%20Orvane"));
    // The same key and value name under the other root must be unknown.
    QString other;
    QCOMPARE(ReadRegString(RegRoot::CurrentUser, key, QStringLiteral("V"), other), RegResult::NotFound);
}

// The rows stand on both sides of the limit: 254 is the longest text that can be read, 255 the
// shortest that fails. An empty value exists all the same and must not be taken for a missing one.
void TestPlatform::registryReadLimitAndDefault_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("readable");
    QTest::addRow("254 characters fit") << 254 << true;
    QTest::addRow("255 characters fail") << 255 << false;
    QTest::addRow("empty value") << 0 << true;
}

void TestPlatform::registryReadLimitAndDefault()
{
    QFETCH(int, length);
    QFETCH(bool, readable);
    fixture::ScratchHome home;
    const QString key = QStringLiteral("SOFTWARE\\Test");
    const QString value(length, QLatin1Char('p'));
    WriteRegString(RegRoot::CurrentUser, key, QStringLiteral("V"), value);
    QCOMPARE(RegValueReadable(RegRoot::CurrentUser, key, QStringLiteral("V")), readable);

    // Starting from "stale" shows whether a failed read touches the output: left alone, it would
    // still hold this word.
    QString out = QStringLiteral("stale");
    ReadRegString(RegRoot::CurrentUser, key, QStringLiteral("V"), out);
    QCOMPARE(out, readable ? value : QString()); // no default: cleared on failure
    ReadRegString(RegRoot::CurrentUser, key, QStringLiteral("V"), QStringLiteral("dflt"), out);
    // In the row of length 0 the read succeeds, so the result is the empty text and not "dflt". A
    // null and an empty QString compare equal, so either form passes.
    QCOMPARE(out, readable ? value : QStringLiteral("dflt"));
}

// The steps build on each other: A is deleted while B keeps the key alive, then the maker key goes
// with B still in it, while the product key and its value C must last to the end.
void TestPlatform::registryDeletion()
{
    fixture::ScratchHome home;
    const QString maker = QString::fromLatin1(regkeys::Maker);
    const QString product = QString::fromLatin1(regkeys::Product);
    WriteRegString(RegRoot::LocalMachine, maker, QStringLiteral("A"), QStringLiteral("1"));
    WriteRegString(RegRoot::LocalMachine, maker, QStringLiteral("B"), QStringLiteral("2"));
    WriteRegString(RegRoot::LocalMachine, product, QStringLiteral("C"), QStringLiteral("3"));

    QCOMPARE(DeleteRegValue(RegRoot::LocalMachine, maker, QStringLiteral("A")), RegResult::Ok);
    QVERIFY(!RegValueReadable(RegRoot::LocalMachine, maker, QStringLiteral("A")));
    QVERIFY(RegValueReadable(RegRoot::LocalMachine, maker, QStringLiteral("B")));

    // "...\Tarvik" and "...\Tarvik VevedOri Orvane" are siblings: deleting one keeps the other.
    QCOMPARE(DeleteRegKey(RegRoot::LocalMachine, maker), RegResult::Ok);
    QVERIFY(!RegKeyExists(RegRoot::LocalMachine, maker));
    QVERIFY(RegValueReadable(RegRoot::LocalMachine, product, QStringLiteral("C")));
    // Deleting the key again gives NotFound and not Ok, so a caller can tell "removed" from "was
    // not there".
    QCOMPARE(DeleteRegKey(RegRoot::LocalMachine, maker), RegResult::NotFound);

    // A key that holds another key is not deleted.
    WriteRegString(RegRoot::LocalMachine, product + QStringLiteral("\\Sub"), QStringLiteral("D"), QStringLiteral("4"));
    // The refusal must leave the key whole: C is read afterwards to show that no value was dropped
    // before the subkey was noticed.
    QCOMPARE(DeleteRegKey(RegRoot::LocalMachine, product), RegResult::HasSubKeys);
    QVERIFY(RegValueReadable(RegRoot::LocalMachine, product, QStringLiteral("C")));
}

// The rows pin down the trimming: if the seventh character from the end is a separator and a T of
// either case follows, the last seven characters go. "/opt/apps/Tarvik" has 16, so the 9 of
// "/opt/apps" stay.
void TestPlatform::resolveFolders_data()
{
    QTest::addColumn<QString>("tarvikFilesDir"); // null: not in the registry
    QTest::addColumn<QString>("programFilesDir");
    QTest::addColumn<QString>("expected"); // "@" stands for the default data home
    QTest::addRow("no values: the data home") << QString() << QString() << QStringLiteral("@");
    QTest::addRow("ProgramFilesDir only") << QString() << QStringLiteral("/opt/apps") << QStringLiteral("/opt/apps");
    // The maker's own value wins over ProgramFilesDir, so "/x" must not show up in the result.
    QTest::addRow("maker folder cut off")
        << QStringLiteral("/opt/apps/Tarvik") << QStringLiteral("/x") << QStringLiteral("/opt/apps");
    QTest::addRow("upper-case maker folder") << QStringLiteral("/opt/TARVIK") << QString() << QStringLiteral("/opt");
    // "/Trucks" is as long as "/Tarvik" and is cut too, since the letters after the T are not
    // compared: 13 characters less 7 leave "/Tools".
    QTest::addRow("only separator and T compared")
        << QStringLiteral("/Tools/Trucks") << QString() << QStringLiteral("/Tools");
    // Case-blind like every path rule: an install folder met as "tarvik" comes back to P.
    QTest::addRow("lower-case maker folder cut off")
        << QStringLiteral("/opt/tarvik") << QString() << QStringLiteral("/opt");
    QTest::addRow("lower-case t cut too") << QStringLiteral("/Tools/trucks") << QString() << QStringLiteral("/Tools");
    // Five characters are fewer than the cut would take, so nothing is removed.
    QTest::addRow("short value whole") << QStringLiteral("/Apps") << QString() << QStringLiteral("/Apps");
    // Here the cut takes the whole text; the result is empty and does not fall back to the data
    // home.
    QTest::addRow("seven characters exactly") << QStringLiteral("/Tarvik") << QString() << QString();
    // 255 characters are one too many to read, so the look-up goes on to ProgramFilesDir as if the
    // maker value were absent.
    QTest::addRow("unreadable maker value falls back")
        << QString(255, QLatin1Char('x')) << QStringLiteral("/pf") << QStringLiteral("/pf");
}

void TestPlatform::resolveFolders()
{
    QFETCH(QString, tarvikFilesDir);
    QFETCH(QString, programFilesDir);
    QFETCH(QString, expected);
    fixture::ScratchHome home;
    // A null text leaves the value unwritten; an empty one would be written as an existing value.
    if (!tarvikFilesDir.isNull())
        WriteRegString(RegRoot::LocalMachine, QString::fromLatin1(regkeys::Maker),
                       QString::fromLatin1(regkeys::TarvikFilesDir), tarvikFilesDir);
    if (!programFilesDir.isNull())
        WriteRegString(RegRoot::LocalMachine, QString::fromLatin1(regkeys::CurrentVersion),
                       QString::fromLatin1(regkeys::ProgramFilesDir), programFilesDir);
    const InstallFolders folders = ResolveFolders();
    QCOMPARE(folders.programDir, expected == QLatin1String("@") ? home.dataHome() : expected);
    QCOMPARE(folders.startMenuDir, home.applications());
    QCOMPARE(folders.desktopDir, home.desktop());

    // Shell folder values, once present, win over the home's own folders. ResolveFolders must read
    // the store afresh on each call for this second look to see them.
    WriteRegString(RegRoot::CurrentUser, QString::fromLatin1(regkeys::ShellFolders),
                   QString::fromLatin1(regkeys::Programs), QStringLiteral("/menu"));
    WriteRegString(RegRoot::CurrentUser, QString::fromLatin1(regkeys::ShellFolders),
                   QString::fromLatin1(regkeys::Desktop), QStringLiteral("/desk"));
    QCOMPARE(ResolveFolders().startMenuDir, QStringLiteral("/menu"));
    QCOMPARE(ResolveFolders().desktopDir, QStringLiteral("/desk"));
}

void TestPlatform::makeFoldersMatchesCase()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/Tarvik/data"));
    // Existing components are found whatever their case; missing ones are made as spelt.
    const QString made = MakeFolders(dir.path() + QStringLiteral("/TARVIK/DATA/new/"));
    // The path returned is the one on disk: "Tarvik/data" in its existing spelling, "new" as asked
    // for, and no closing slash.
    QCOMPARE(made, dir.path() + QStringLiteral("/Tarvik/data/new"));
    QVERIFY(QFileInfo(made).isDir());
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/TARVIK")));
    // The same case rule applies to a path that is only looked up; x.dat does not exist, so its
    // name stays as given.
    QCOMPARE(LayoutPath(dir.path(), QStringLiteral("TARVIK/Data/x.dat")),
             dir.path() + QStringLiteral("/Tarvik/data/x.dat"));
    // A file in the way is no folder; nothing breaks.
    fixture::writeFile(dir.path() + QStringLiteral("/plain"), "x");
    MakeFolders(dir.path() + QStringLiteral("/plain/sub"));
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/plain")).isFile());
}

void TestPlatform::deletionCodes()
{
    QTemporaryDir dir;
    QString text;
    const int missing = DeleteFileNative(dir.path() + QStringLiteral("/none"), &text);
    QVERIFY(IsMissingError(missing));
    // Here the parent folders are absent as well; that too must count as missing.
    const int missingPath = DeleteFileNative(dir.path() + QStringLiteral("/none/at/all"), &text);
    QVERIFY(IsMissingError(missingPath));
    QDir().mkpath(dir.path() + QStringLiteral("/full/x"));
    const int notEmpty = RemoveFolderNative(dir.path() + QStringLiteral("/full"), &text);
    QVERIFY(notEmpty != 0 && !IsMissingError(notEmpty));
    QVERIFY(!text.isEmpty());
    // With x gone, "full" is empty but still there; the link steps below use it as their target.
    QCOMPARE(RemoveFolderNative(dir.path() + QStringLiteral("/full/x"), &text), 0);
    // A file or a link where a folder should be is no "missing" item: it is reported.
    fixture::writeFile(dir.path() + QStringLiteral("/plain"), "x");
    // On POSIX a path that runs through a plain file gives ENOTDIR, not ENOENT, and must not pass
    // for an item already gone.
    QVERIFY(!IsMissingError(DeleteFileNative(dir.path() + QStringLiteral("/plain/x"), &text)));
    QVERIFY(QFile::link(dir.path() + QStringLiteral("/full"), dir.path() + QStringLiteral("/link")));
    fixture::writeFile(dir.path() + QStringLiteral("/full/x"), "kept");
    // This form takes a base folder first; a link between that base and the file makes it refuse,
    // and the file behind the link keeps its text.
    const int throughLink = DeleteFileNative(dir.path(), dir.path() + QStringLiteral("/link/x"), &text);
    QVERIFY(throughLink != 0 && !IsMissingError(throughLink));
    QCOMPARE(fixture::readAll(dir.path() + QStringLiteral("/full/x")), QByteArray("kept"));
    QVERIFY(!IsMissingError(RemoveFolderNative(dir.path() + QStringLiteral("/link"), &text)));
    // The link itself goes as a link.
    QCOMPARE(DeleteFileNative(dir.path() + QStringLiteral("/link"), &text), 0);
    // Removing the link must not reach its target.
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/full/x")).isFile());
}

void TestPlatform::registryFolderModeKept()
{
    // A folder made for the store is private; one that was there keeps its owner's mode.
    for (const bool existing : {false, true}) {
        // A new home for each pass, so the first one starts without a registry folder.
        fixture::ScratchHome home;
        if (existing) {
            QVERIFY(QDir().mkpath(home.registry()));
            // Set outright, because the mode mkpath leaves depends on the umask.
            QVERIFY(::chmod(QFile::encodeName(home.registry()).constData(), 0755) == 0);
        }
        QCOMPARE(WriteRegString(RegRoot::CurrentUser, QStringLiteral("SOFTWARE\\T"), QStringLiteral("V"),
                                QStringLiteral("x")),
                 RegResult::Ok);
        struct stat st { };
        QCOMPARE(::stat(QFile::encodeName(home.registry()).constData(), &st), 0);
        // The mask drops the file type bits that st_mode also carries.
        QCOMPARE(st.st_mode & 0777, existing ? 0755u : 0700u);
    }
}

QTEST_GUILESS_MAIN(TestPlatform)
#include "TestPlatform.moc"
