// Unpacking the install archive: the built archive comes out byte for byte with its times and
// permissions, the update rule, damaged archives, and entries that try to leave the folder.
#include "ArchiveExtractor.h"
#include "Fixtures.h"
#include "InstallFixtures.h"

#include <QDateTime>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>
#include <zip.h>

using namespace orvane;

namespace {

// One archive entry to write. A name ending in '/' makes a folder entry, for which `bytes` is
// ignored. `mode` is a whole st_mode, file type bits included, so the default 0100644 is a regular
// file with rw-r--r--.
struct Entry {
    QByteArray name;
    QByteArray bytes;
    quint32 mode = 0100644;
};

const time_t kEntryTime = 1700000000; // an even second, as archive times are

// Writes a deflated archive with the entries in order, all with kEntryTime.
bool makeArchive(const QString &path, const QList<Entry> &entries)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za)
        return false;
    for (const Entry &e : entries) {
        zip_int64_t i;
        if (e.name.endsWith('/')) {
            i = zip_dir_add(za, e.name.constData(), 0);
        } else {
            // With the last argument 0 libzip neither copies nor frees the buffer, and it reads it
            // only in zip_close(). The entries must therefore stay alive and unchanged until then,
            // which the caller's list does.
            zip_source_t *src = zip_source_buffer(za, e.bytes.constData(), zip_uint64_t(e.bytes.size()), 0);
            i = zip_file_add(za, e.name.constData(), src, 0);
            zip_set_file_compression(za, zip_uint64_t(i), ZIP_CM_DEFLATE, 9);
        }
        if (i < 0)
            return false;
        zip_file_set_mtime(za, zip_uint64_t(i), kEntryTime, 0);
        // For a Unix entry the upper 16 bits of the external attributes hold st_mode: 0100644 is
        // 0x81A4 and is stored as 0x81A40000. Without the shift the extractor would find no
        // permissions there.
        zip_file_set_external_attributes(za, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, e.mode << 16);
    }
    // The compressing and writing happen here, so a path that cannot be written may show up only
    // in this result.
    return zip_close(za) == 0;
}

// What one extraction reported, in the order it was reported. `result` starts at -1 so that it
// cannot pass for the 0 or 1 the tests expect from ExtractArchive().
struct Run {
    QList<int> progress;
    QStringList problems;
    int result = -1;
};

Run extract(const QString &archive, const QString &target)
{
    Run run;
    run.result = ExtractArchive(
        archive, target, [&](int p) { run.progress << p; }, [&](const QString &t) { run.problems << t; });
    return run;
}

// Keeps the set-id and sticky bits beside the nine permission bits, so comparing with 0755 also
// fails when a set-user-id bit survived. A path that cannot be read gives 0, as the struct starts
// zeroed.
quint32 modeOf(const QString &path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// Tells a file left in place from one replaced by a newly made file of the same name and contents.
// Gives 0 when the path cannot be read.
ino_t inodeOf(const QString &path)
{
    struct stat st { };
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// Opening with ReadWrite keeps the contents, so call it after the file is written. A failing
// QVERIFY here marks the test failed but leaves only this helper; the calling test goes on.
void setTime(const QString &path, qint64 secs)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
}

// Repeatable text that hardly compresses: a linear congruential generator with a fixed seed,
// wrapping at 32 bits. The upper half of x is used because the low bits repeat after short
// periods. Characters run from 32 to 121; the first x is 3554416254, whose upper half 54236 leaves
// 56 modulo 90, giving 88, 'X'.
QByteArray noise(int size)
{
    QByteArray b(size, 0);
    quint32 x = 12345;
    for (char &c : b) {
        x = x * 1103515245u + 12345u;
        c = char(' ' + (x >> 16) % 90);
    }
    return b;
}

} // namespace

// Each test unpacks into a temporary folder of its own, so they share no state and may run in any
// order or alone. Most build a small archive with makeArchive(); the first one and a row of the
// damaged ones use the built install archive.
class TestArchive : public QObject {
    Q_OBJECT
private slots:
    void builtArchiveUnpacks();
    void updateRule();
    void permissionsWithoutSetId();
    void damagedArchive_data();
    void damagedArchive();
    void damagedEntryLeavesTheOthers();
    void entriesOutsideTheFolderRefused();
    void unwritableTargetReported();
};

void TestArchive::builtArchiveUnpacks()
{
    QTemporaryDir dir;
    const Run run = extract(QStringLiteral(ORVANE_ARCHIVE), dir.path());
    QCOMPARE(run.result, 0);
    QVERIFY2(run.problems.isEmpty(), qPrintable(run.problems.join(QLatin1Char('|'))));
    // Exactly these two values: 0 at the start and 100 at the end, with no steps between.
    QCOMPARE(run.progress, (QList<int>{0, 100}));

    const QList<QPair<QString, QString>> files = {
        {QStringLiteral("Orvane"), QStringLiteral(ORVANE_VIEWER)},
        {QStringLiteral("OrvaneReceive.so"), QStringLiteral(ORVANE_RECEIVE_MODULE)},
        {QStringLiteral("Orvane_UnInstall"), QStringLiteral(ORVANE_UNINSTALLER)},
        {QStringLiteral("DATA/schframeset.dat"), QStringLiteral(ORVANE_DATA_OUT "/schframeset.dat")},
        {QStringLiteral("DATA/schfrqset.dat"), QStringLiteral(ORVANE_DATA_OUT "/schfrqset.dat")},
        {QStringLiteral("DATA/orvaneset.dat"), QStringLiteral(ORVANE_DATA_OUT "/orvaneset.dat")},
    };
    for (const auto &f : files) {
        const QString out = dir.path() + QLatin1Char('/') + f.first;
        QCOMPARE(fixture::readAll(out), fixture::readAll(f.second));
        // Only the source's mode is masked. A set-id or sticky bit on the unpacked file would
        // therefore fail the comparison.
        QCOMPARE(modeOf(out), modeOf(f.second) & 0777);
        // The entry's time (two-second steps) comes back with the file.
        const qint64 source = QFileInfo(f.second).lastModified().toSecsSinceEpoch();
        const qint64 written = QFileInfo(out).lastModified().toSecsSinceEpoch();
        // Times round down to an even second: a source at 1700000001 comes back as 1700000000, a
        // difference of 1. This holds only while the built files are the ones that were packed;
        // one rebuilt later would be newer than its entry.
        QVERIFY2(written <= source && source - written < 2, qPrintable(f.first));
    }
    QVERIFY(QFileInfo(dir.path() + QStringLiteral("/DATA")).isDir());
    QVERIFY(fixture::readAll(dir.path() + QStringLiteral("/Orvane.png")).startsWith("\x89PNG")); // the shortcuts' icon
    // The five are Orvane, OrvaneReceive.so, Orvane_UnInstall, Orvane.png and DATA. Hidden names
    // count too, so a leftover temporary file at this level would fail the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 5);
}

void TestArchive::updateRule()
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/a.zip");
    // One entry for each case of the rule: the file on disk is an hour older, equally old, an hour
    // newer, or not there. Only the older and the absent one may be written; equal times keep the
    // file on disk.
    QVERIFY(makeArchive(zip, {{"old.txt", "new old"},
                              {"same.txt", "new same"},
                              {"newer.txt", "new newer"},
                              {"missing.txt", "new missing"}}));
    const QString target = dir.path() + QStringLiteral("/t");
    QDir().mkpath(target);
    fixture::writeFile(target + QStringLiteral("/old.txt"), "disk");
    setTime(target + QStringLiteral("/old.txt"), kEntryTime - 3600);
    fixture::writeFile(target + QStringLiteral("/same.txt"), "disk");
    setTime(target + QStringLiteral("/same.txt"), kEntryTime);
    fixture::writeFile(target + QStringLiteral("/newer.txt"), "disk");
    setTime(target + QStringLiteral("/newer.txt"), kEntryTime + 3600);

    QVERIFY(extract(zip, target).problems.isEmpty());
    QCOMPARE(fixture::readAll(target + QStringLiteral("/old.txt")), QByteArray("new old"));
    QCOMPARE(fixture::readAll(target + QStringLiteral("/same.txt")), QByteArray("disk"));
    QCOMPARE(fixture::readAll(target + QStringLiteral("/newer.txt")), QByteArray("disk"));
    QCOMPARE(fixture::readAll(target + QStringLiteral("/missing.txt")), QByteArray("new missing"));
    // The written file must carry the entry's time, not the time of unpacking. The second run
    // below depends on it, since it makes the two times equal.
    QCOMPARE(QFileInfo(target + QStringLiteral("/old.txt")).lastModified().toSecsSinceEpoch(), qint64(kEntryTime));

    // A second run finds every file as new as its entry and writes nothing.
    const ino_t before = inodeOf(target + QStringLiteral("/old.txt"));
    QVERIFY(extract(zip, target).problems.isEmpty());
    QCOMPARE(inodeOf(target + QStringLiteral("/old.txt")), before);
}

void TestArchive::permissionsWithoutSetId()
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/a.zip");
    // The folder and two of the files carry set-id bits that must be dropped while the other bits
    // stay. The last two entries are spellings of the target folder itself with no permissions at
    // all; applying them would leave it at mode 0.
    QVERIFY(makeArchive(zip, {{"D/", {}, 042775},
                              {"D/suid", "x", 0104755},
                              {"D/sgid", "x", 0102750},
                              {"D/plain", "x", 0100600},
                              {"./", {}, 040000},
                              {".//./", {}, 040000}}));
    const QString target = dir.path() + QStringLiteral("/t");
    QDir().mkpath(target);
    ::chmod(QFile::encodeName(target).constData(), 0755);
    QVERIFY(extract(zip, target).problems.isEmpty());
    QCOMPARE(modeOf(target + QStringLiteral("/D/suid")), 0755u);
    QCOMPARE(modeOf(target + QStringLiteral("/D/sgid")), 0750u);
    QCOMPARE(modeOf(target + QStringLiteral("/D/plain")), 0600u);
    // Under the common umask 022 a folder created with 0775 ends up as 0755, so this passes there
    // only if the mode is set explicitly after creation.
    QCOMPARE(modeOf(target + QStringLiteral("/D")), 0775u);
    // A folder entry that names the target folder itself leaves the folder as it was.
    QCOMPARE(modeOf(target), 0755u);
}

void TestArchive::damagedArchive_data()
{
    QTest::addColumn<QByteArray>("bytes"); // null: no archive file at all
    QTest::addRow("missing") << QByteArray();
    QTest::addRow("not an archive") << QByteArray("MZ this is no zip file at all");
    // A zip's directory stands at its end, so the first 2000 bytes hold entry data but nothing to
    // find it by. The built archive must be longer than that for the row to mean anything.
    QTest::addRow("cut before its directory") << fixture::readAll(QStringLiteral(ORVANE_ARCHIVE)).left(2000);
}

void TestArchive::damagedArchive()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/ORVANE_01.ZIP");
    if (!bytes.isNull())
        fixture::writeFile(zip, bytes);
    const QString target = dir.path() + QStringLiteral("/t");
    QDir().mkpath(target);
    const Run run = extract(zip, target);
    // 1 means the archive could not be opened at all: one message naming it, progress stopped at 0
    // and nothing written. Trouble with a single entry still gives 0, as the next test shows.
    QCOMPARE(run.result, 1);
    QCOMPARE(run.problems, QStringList{QStringLiteral("*** UNZIP INIT-ERROR: ") + zip});
    QCOMPARE(run.progress, QList<int>{0});
    QVERIFY(QDir(target).isEmpty());
}

void TestArchive::damagedEntryLeavesTheOthers()
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/a.zip");
    // It has to stay large once deflated, so that the quarter of the archive skipped below lands
    // well inside this entry's data.
    const QByteArray big = noise(200000);
    QVERIFY(makeArchive(zip, {{"a.txt", "first"}, {"big.bin", big}, {"c.txt", "last"}}));
    QByteArray bytes = fixture::readAll(zip);
    // The first "big.bin" is the name in the entry's own header, ahead of the one in the
    // directory. At roughly 160 KB, a quarter further on is about 40 KB into the data, far from
    // c.txt and the directory. XOR with a nonzero value changes each of the 64 bytes for certain.
    const qsizetype middle = bytes.indexOf("big.bin") + 30 + bytes.size() / 4;
    for (int i = 0; i < 64; ++i)
        bytes[middle + i] = char(bytes[middle + i] ^ 0x5a);
    fixture::writeFile(zip, bytes);

    const QString target = dir.path() + QStringLiteral("/t");
    QDir().mkpath(target);
    const Run run = extract(zip, target);
    QCOMPARE(run.result, 0);
    QCOMPARE(run.problems.size(), 1);
    // The error number is left open, since the damage may show as a bad deflate stream or as a
    // wrong checksum.
    QVERIFY2(run.problems[0].startsWith(QStringLiteral("UnZip error "))
                 && run.problems[0].contains(QStringLiteral(":\n")),
             qPrintable(run.problems[0]));
    QCOMPARE(fixture::readAll(target + QStringLiteral("/a.txt")), QByteArray("first"));
    QCOMPARE(fixture::readAll(target + QStringLiteral("/c.txt")), QByteArray("last"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/big.bin"))); // never half written
    QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
}

void TestArchive::entriesOutsideTheFolderRefused()
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/a.zip");
    // Beside the target but still in the temporary folder, so that an entry that did get out would
    // land where the test can see it and be removed with the rest.
    const QString outside = dir.path() + QStringLiteral("/abs.txt");
    QVERIFY(makeArchive(zip, {{"../evil.txt", "x"},
                              {"ok.txt", "fine"},
                              {QFile::encodeName(outside), "x"},
                              {"sub/../../evil2.txt", "x"},
                              {"..\\evil3.txt", "x"},
                              {"sub/../inside.txt", "y"}}));
    const QString target = dir.path() + QStringLiteral("/t");
    QDir().mkpath(target);
    const Run run = extract(zip, target);
    // All entries but ok.txt. The backslash name counts among them, although on Linux a backslash
    // is an ordinary character in a file name.
    QCOMPARE(run.problems.size(), 5);
    for (const QString &p : run.problems)
        QVERIFY2(p.startsWith(QStringLiteral("UnZip error %1:\n").arg(ZIP_ER_INVAL)), qPrintable(p));
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/evil.txt")));
    QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/evil2.txt")));
    QVERIFY(!QFileInfo::exists(outside));
    QCOMPARE(fixture::readAll(target + QStringLiteral("/ok.txt")), QByteArray("fine"));
    // Climbing down and back up is refused too: the rule looks at names, not at where they lead.
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/inside.txt")));
}

void TestArchive::unwritableTargetReported()
{
    QTemporaryDir dir;
    const QString zip = dir.path() + QStringLiteral("/a.zip");
    QVERIFY(makeArchive(zip, {{"Orvane", "program"}, {"DATA/x.dat", "data"}}));
    const QString target = dir.path() + QStringLiteral("/t");
    // A folder (with something in it) stands where the program file must go: not even root
    // can write the file there.
    QDir().mkpath(target + QStringLiteral("/Orvane/keep"));
    const Run run = extract(zip, target);
    // One entry's failure is reported once and does not stop the run: DATA/x.dat, which comes
    // later in the archive, is still written and progress still reaches 100.
    QCOMPARE(run.problems.size(), 1);
    QVERIFY(run.problems[0].startsWith(QStringLiteral("UnZip error ")));
    QCOMPARE(fixture::readAll(target + QStringLiteral("/DATA/x.dat")), QByteArray("data"));
    QCOMPARE(run.progress, (QList<int>{0, 100}));
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestArchive)
#include "TestArchive.moc"
