// The picture folder's catalogue: every write, tag change and removal noted in the same step;
// made again from the pictures when it is missing, cut short, overwritten or of another make;
// what changed behind its back found; a folder it cannot be kept in; and two programs writing
// one folder at once, which leave a catalogue that agrees with the folder.
#include "FaxImage.h"
#include "Fixtures.h"
#include "PictureCatalogue.h"
#include "PictureFolder.h"
#include "PngText.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <unistd.h>

using namespace orvane;

namespace {

FaxPictureInfo chartInfo(int minute, const QString &station = QStringLiteral("BOSTON, MASSACHUSETTS"))
{
    FaxPictureInfo info;
    info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC).addSecs(60 * minute);
    info.station = station;
    info.contents = QStringLiteral("SURFACE ANALYSIS");
    info.frequency = QStringLiteral("12750.0 kHz");
    info.rpm = 120;
    info.ioc = 576;
    info.corners = QStringLiteral("NW 60,-80 NE 60,-20 SE 20,-20 SW 20,-80");
    return info;
}

// A small grey picture that differs by `seed`.
QImage picture(int seed, int width = 96, int height = 64)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x * 7 + y * 3 + seed * 31) & 0xff);
    return image;
}

QString save(const QString &dir, int minute, const QString &station = QStringLiteral("BOSTON, MASSACHUSETTS"))
{
    QString path, error;
    if (!saveNewFaxPicture(dir, picture(minute), chartInfo(minute, station), &path, &error))
        qWarning("cannot save: %s", qPrintable(error));
    return path;
}

// What the folder holds as the catalogue keeps it: name, size and tags of every picture file.
struct Seen {
    qint64 bytes;
    TagMap tags;
    bool operator==(const Seen &o) const { return bytes == o.bytes && tags == o.tags; }
};

QMap<QString, Seen> inFolder(const QString &dir)
{
    QMap<QString, Seen> out;
    for (const QFileInfo &f : QDir(dir).entryInfoList({QStringLiteral("*.png")}, QDir::Files | QDir::NoSymLinks)) {
        TagMap tags;
        readPngText(f.filePath(), &tags);
        out.insert(f.fileName(), {f.size(), tags});
    }
    return out;
}

QMap<QString, Seen> inCatalogue(PictureCatalogue &catalogue)
{
    QMap<QString, Seen> out;
    for (const CatalogueEntry &e : catalogue.entries(true))
        out.insert(e.name, {e.bytes, e.tags});
    return out;
}

QString describe(const QMap<QString, Seen> &a, const QMap<QString, Seen> &b)
{
    QStringList lines;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (!b.contains(it.key()))
            lines << QStringLiteral("only in the first: ") + it.key();
        else if (!(b.value(it.key()) == *it))
            lines << QStringLiteral("differs: ") + it.key();
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            lines << QStringLiteral("only in the second: ") + it.key();
    return lines.join(QLatin1Char('\n'));
}

// The child process of twoProgramsWriteOneFolder: saves `count` pictures of its own station,
// places every third, removes every fifth of its own again.
int writePictures(const QString &dir, const QString &station, int count)
{
    QStringList mine;
    for (int i = 0; i < count; ++i) {
        const QString path = save(dir, i, station);
        if (path.isEmpty())
            return 1;
        mine << path;
        if (i % 3 == 2
            && !writePngText(path, {{QStringLiteral("Placement"), QStringLiteral("auto")},
                                    {QStringLiteral("PlacementScore"), QStringLiteral("0.93")}}))
            return 2;
        if (i % 5 == 4) {
            const QString gone = mine.takeFirst();
            const qint64 stamp = PictureCatalogue::folderStamp(dir);
            if (!QFile::remove(gone))
                return 3;
            catalogueNoteRemoved(gone, stamp);
        }
    }
    return 0;
}

} // namespace

class TestPictureCatalogue : public QObject {
    Q_OBJECT

private slots:
    void everyWriteNotedInTheSameStep();
    void receptionSavesNoted();
    void rebuiltWhenMissingOrDamaged_data();
    void rebuiltWhenMissingOrDamaged();
    void changesBehindItsBackFound();
    void folderItCannotBeKeptIn_data();
    void folderItCannotBeKeptIn();
    void twoProgramsWriteOneFolder();
};

void TestPictureCatalogue::everyWriteNotedInTheSameStep()
{
    QTemporaryDir dir;
    PictureCatalogue catalogue(dir.path());
    QVERIFY(catalogue.needsSync()); // none yet
    QVERIFY(catalogue.syncIfNeeded());
    const QString first = save(dir.path(), 10);
    QVERIFY(QFileInfo::exists(catalogue.path()));
    QCOMPARE(QFileInfo(catalogue.path()).dir(), QDir(dir.filePath(QLatin1String(PictureCatalogue::folderName()))));
    // Noted by the save itself: in line with the folder, nothing to read again.
    QVERIFY(!catalogue.needsSync());
    std::optional<CatalogueEntry> e = catalogue.entry(QFileInfo(first).fileName());
    QVERIFY(e);
    QCOMPARE(e->station, QStringLiteral("BOSTON, MASSACHUSETTS"));
    QCOMPARE(e->contents, QStringLiteral("SURFACE ANALYSIS"));
    QCOMPARE(e->frequency, QStringLiteral("12750.0 kHz"));
    QCOMPARE(e->startUtc, chartInfo(10).startUtc);
    QCOMPARE(QSize(e->width, e->height), QSize(96, 64));
    QCOMPARE(e->bytes, QFileInfo(first).size());
    QVERIFY(e->ours);
    QCOMPARE(e->placement, ChartPlacement::Corners);
    const QByteArray thumb = catalogue.thumbnail(e->name);
    QVERIFY(!thumb.isEmpty());
    QCOMPARE(QImage::fromData(thumb).size(), QSize(96, 64)); // smaller than a thumbnail: as it is

    // Saved again as it grew (a live picture's minute saves): the row and the thumbnail follow.
    FaxPictureInfo info = chartInfo(10);
    info.incomplete = true;
    info.ended = QStringLiteral("in progress");
    info.extra.insert(QStringLiteral("Gaps"), QStringLiteral("lines 97-110"));
    QVERIFY(writeFaxPicture(first, picture(10, 320, 400), info));
    QVERIFY(!catalogue.needsSync());
    e = catalogue.entry(e->name);
    QVERIFY(e->incomplete);
    QCOMPARE(e->ended, QStringLiteral("in progress"));
    QCOMPARE(e->gaps, QStringLiteral("lines 97-110"));
    QCOMPARE(QImage::fromData(catalogue.thumbnail(e->name)).size(), QSize(128, 160));

    // Tagged (placed): the row follows, the thumbnail stays, the picture being the same.
    QVERIFY(writePngText(first, {{QStringLiteral("Placement"), QStringLiteral("auto")},
                                 {QStringLiteral("PlacementScore"), QStringLiteral("0.91")}}));
    QVERIFY(!catalogue.needsSync());
    e = catalogue.entry(e->name);
    QCOMPARE(e->placement, ChartPlacement::Automatic);
    QCOMPARE(e->score, 0.91);
    QCOMPARE(e->tags.value(QStringLiteral("Placement")), QStringLiteral("auto"));
    QVERIFY(!catalogue.thumbnail(e->name).isEmpty());

    // Pruned: gone from the catalogue in the same step, the newer one stays.
    const QString second = save(dir.path(), 20);
    QCOMPARE(prunePictures(dir.path(), 0, 0, chartInfo(20).startUtc), QStringList());
    const QStringList pruned = prunePictures(dir.path(), 1, 0, chartInfo(20).startUtc.addDays(1).addSecs(-300));
    QCOMPARE(pruned, QStringList{QFileInfo(first).fileName()});
    QVERIFY(!catalogue.needsSync());
    QVERIFY(!catalogue.entry(QFileInfo(first).fileName()));
    QVERIFY(catalogue.thumbnail(QFileInfo(first).fileName()).isEmpty());
    QCOMPARE(catalogue.count(), 1);
    QCOMPARE(listPictures(dir.path()).size(), 1);
    QCOMPARE(inCatalogue(catalogue), inFolder(dir.path()));
}

// A reception saves again and again as its picture grows, and elsewhere when its folder cannot
// take it: each folder's catalogue follows.
void TestPictureCatalogue::receptionSavesNoted()
{
    QTemporaryDir dir, fallback;
    PictureCatalogue own(dir.path()), other(fallback.path());
    QVERIFY(own.syncIfNeeded() && other.syncIfNeeded());
    ReceivedPictureSave where{dir.path(), QString(), {fallback.path()}};
    PictureSaved saved;
    QVERIFY(saveReceivedPicture(where, picture(1, 96, 40), chartInfo(1), &saved));
    const QString name = QFileInfo(saved.path).fileName();
    QCOMPARE(own.entry(name)->height, 40);
    where.earlier = saved.path;
    QVERIFY(saveReceivedPicture(where, picture(1, 96, 80), chartInfo(1), &saved));
    QCOMPARE(own.entry(name)->height, 80);
    QVERIFY(!own.needsSync());
    // A file where the folder was: the picture goes whole to the fallback, noted in its catalogue.
    QVERIFY(QDir(dir.path()).removeRecursively());
    QVERIFY(fixture::writeFile(dir.path(), "not a folder"));
    QVERIFY(saveReceivedPicture(where, picture(1, 96, 120), chartInfo(1), &saved));
    QVERIFY(QFile::remove(dir.path()));
    QVERIFY2(saved.path.startsWith(fallback.path()), qPrintable(saved.path));
    QCOMPARE(other.entry(QFileInfo(saved.path).fileName())->height, 120);
    QVERIFY(!other.needsSync());
}

void TestPictureCatalogue::rebuiltWhenMissingOrDamaged_data()
{
    // What happens to the catalogue's file once the programs using it have closed it.
    QTest::addColumn<QString>("damage");
    QTest::newRow("deleted") << "delete";
    QTest::newRow("cut to nothing") << "truncate 0";
    QTest::newRow("cut inside its header") << "truncate 50";
    QTest::newRow("cut to its first page") << "truncate 4096";
    QTest::newRow("cut in half") << "truncate half";
    QTest::newRow("overwritten") << "garbage";
    QTest::newRow("of another make") << "version";
}

void TestPictureCatalogue::rebuiltWhenMissingOrDamaged()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    for (int i = 0; i < 60; ++i)
        save(dir.path(), i, i % 2 ? QStringLiteral("BOSTON") : QStringLiteral("HAMBURG"));
    QString path;
    {
        PictureCatalogue catalogue(dir.path());
        QCOMPARE(catalogue.count(), 60);
        path = catalogue.path();
    }
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")) || QFileInfo(path + QStringLiteral("-wal")).size() == 0);
    const qint64 size = QFileInfo(path).size();
    QVERIFY(size > 8192);
    QFile file(path);
    if (damage == QLatin1String("delete")) {
        QVERIFY(file.remove());
    } else if (damage.startsWith(QLatin1String("truncate"))) {
        const QString at = damage.section(QLatin1Char(' '), 1);
        QVERIFY(file.resize(at == QLatin1String("half") ? size / 2 : at.toLongLong()));
    } else if (damage == QLatin1String("garbage")) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.seek(0);
        file.write(QByteArray(int(size), '\x5a'));
        file.close();
    } else {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    // Whatever reads it next finds every picture again, thumbnails to be made anew aside.
    QCOMPARE(listPictures(dir.path()).size(), 60);
    PictureCatalogue catalogue(dir.path());
    QVERIFY(!catalogue.needsSync());
    QCOMPARE(inCatalogue(catalogue), inFolder(dir.path()));
    const QList<CatalogueEntry> all = catalogue.entries();
    QCOMPARE(all.size(), 60);
    QCOMPARE(all.first().startUtc, chartInfo(59).startUtc);
    QCOMPARE(all.first().station, QStringLiteral("BOSTON"));
    // And it is a catalogue again: the next save is noted in it.
    save(dir.path(), 100);
    QVERIFY(!catalogue.needsSync());
    QCOMPARE(catalogue.count(), 61);
}

void TestPictureCatalogue::changesBehindItsBackFound()
{
    QTemporaryDir dir, elsewhere;
    const QString replaced = save(dir.path(), 1);
    const QString removed = save(dir.path(), 2);
    save(dir.path(), 3);
    PictureCatalogue catalogue(dir.path());
    QVERIFY(catalogue.syncIfNeeded());
    QVERIFY(!catalogue.needsSync());
    QVERIFY(!catalogue.thumbnail(QFileInfo(replaced).fileName()).isEmpty());

    // A picture replaced by another program, one removed, one copied in, and what is no picture
    // of the folder: a link to one, a hidden one, a text file.
    QString outside;
    QVERIFY(saveNewFaxPicture(elsewhere.path(), picture(9, 200, 50), chartInfo(1, QStringLiteral("KODIAK")), &outside));
    QVERIFY(QFile::remove(replaced) && QFile::copy(outside, replaced));
    QVERIFY(QFile::remove(removed));
    QVERIFY(QFile::copy(outside, dir.filePath(QStringLiteral("copied.png"))));
    QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("20261215T0900Z_LINK.png"))));
    QVERIFY(QFile::copy(outside, dir.filePath(QStringLiteral(".hidden.png"))));
    QVERIFY(fixture::writeFile(dir.filePath(QStringLiteral("notes.txt")), "not a picture"));

    QVERIFY(catalogue.needsSync());
    const CatalogueSync synced = catalogue.sync();
    QCOMPARE(synced.added, 1);
    QCOMPARE(synced.changed, 1);
    QCOMPARE(synced.removed, 1);
    QCOMPARE(synced.unchanged, 1);
    QVERIFY(!catalogue.needsSync());
    QCOMPARE(inCatalogue(catalogue), inFolder(dir.path()));
    const std::optional<CatalogueEntry> e = catalogue.entry(QFileInfo(replaced).fileName());
    QCOMPARE(e->station, QStringLiteral("KODIAK"));
    QCOMPARE(e->width, 200);
    // Its thumbnail showed the picture that was there before.
    QVERIFY(catalogue.thumbnail(e->name).isEmpty());
    const std::optional<CatalogueEntry> copied = catalogue.entry(QStringLiteral("copied.png"));
    QVERIFY(copied && !copied->ours); // not named as ours: never pruned or served
    QCOMPARE(listPictures(dir.path()).size(), 2);
}

void TestPictureCatalogue::folderItCannotBeKeptIn_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("a link planted at its name") << "link";
    QTest::newRow("a folder the user cannot write") << "read-only";
}

void TestPictureCatalogue::folderItCannotBeKeptIn()
{
    QFETCH(QString, how);
    QTemporaryDir dir, elsewhere, cache;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
    for (int i = 0; i < 5; ++i)
        save(dir.path(), i);
    const QString beside = QDir(dir.path()).filePath(QLatin1String(PictureCatalogue::folderName()));
    QVERIFY(QDir(beside).removeRecursively());
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim"));
    QVERIFY(fixture::writeFile(victim, "precious"));
    if (how == QLatin1String("link")) {
        QVERIFY(QFile::link(elsewhere.path(), beside));
    } else {
        if (::geteuid() == 0)
            QSKIP("root writes into any folder");
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    // Read right all the same, and nothing written through the link.
    QCOMPARE(listPictures(dir.path()).size(), 5);
    PictureCatalogue catalogue(dir.path());
    QVERIFY(catalogue.syncIfNeeded());
    QCOMPARE(catalogue.entries().size(), 5);
    QFile v(victim);
    QVERIFY(v.open(QIODevice::ReadOnly));
    QCOMPARE(v.readAll(), QByteArray("precious"));
    if (how == QLatin1String("link")) {
        QVERIFY(QFileInfo(beside).isSymLink());
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("victim")});
    } else {
        QVERIFY(catalogue.path().startsWith(cache.path()));
        QVERIFY(QFileInfo::exists(catalogue.path()));
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qunsetenv("XDG_CACHE_HOME");
}

void TestPictureCatalogue::twoProgramsWriteOneFolder()
{
    QTemporaryDir dir;
    for (int i = 0; i < 20; ++i) // some there already, catalogued
        save(dir.path(), 500 + i, QStringLiteral("OLD"));
    PictureCatalogue catalogue(dir.path());
    // The catalogue made anew while they write, as a program finding it damaged would.
    QVERIFY(QFile::remove(catalogue.path()));
    QProcess a, b;
    for (QProcess *p : {&a, &b})
        p->setProcessChannelMode(QProcess::ForwardedChannels);
    a.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--write-pictures"), dir.path(), QStringLiteral("ALPHA"), QStringLiteral("40")});
    b.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--write-pictures"), dir.path(), QStringLiteral("BRAVO"), QStringLiteral("40")});
    QVERIFY(a.waitForStarted() && b.waitForStarted());
    int syncs = 0;
    while (a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) {
        catalogue.sync();
        ++syncs;
        a.waitForFinished(20);
        b.waitForFinished(20);
    }
    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    QVERIFY(syncs > 0);
    // 20 + 2 x (40 - 8 removed) pictures, every one catalogued with its last tags.
    const QMap<QString, Seen> folder = inFolder(dir.path());
    QCOMPARE(folder.size(), 84);
    // As they left it, read by a program that starts now: no sync first.
    PictureCatalogue after(dir.path());
    const QMap<QString, Seen> catalogued = inCatalogue(after);
    QVERIFY2(catalogued == folder, qPrintable(describe(catalogued, folder)));
    int placed = 0;
    for (const CatalogueEntry &e : after.entries())
        placed += e.placement == ChartPlacement::Automatic;
    QVERIFY(placed >= 20);
}

int main(int argc, char **argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--write-pictures") == 0) {
        QCoreApplication app(argc, argv);
        return writePictures(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), atoi(argv[4]));
    }
    QCoreApplication app(argc, argv);
    TestPictureCatalogue test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestPictureCatalogue.moc"
