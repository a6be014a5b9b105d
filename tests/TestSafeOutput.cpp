// Every file the receive side and the tools write counts only when whole: a disk that fills up
// during the write leaves the old file as it was (or no file) and an error, never a cut file
// reported as written; nothing is ever written through a link planted at the output's name; and
// the folder is synced after the rename, so that the new name survives a power cut.
#include "ChartTags.h"
#include "DataText.h"
#include "FaxImage.h"
#include "FaxTestCharts.h"
#include "FaxTool.h"
#include "GeoExport.h"
#include "MapChartLayer.h"
#include "OutputFile.h"
#include "PictureName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace orvane;
using namespace orvane::geo;

namespace {

// Every fsync of this program passes here: for a folder, whether the file watched was in it
// by then (a rename is on the disk only once its folder is).
struct FolderSyncs {
    std::mutex mutex;
    QByteArray watched; // the file to look for, encoded
    int folderSyncsWithIt = 0;
} g_syncs;

} // namespace

extern "C" int fsync(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        const std::lock_guard<std::mutex> lock(g_syncs.mutex);
        struct stat folder {
        }, file{};
        const QByteArray path = g_syncs.watched;
        const qsizetype slash = path.lastIndexOf('/');
        if (slash > 0 && ::stat(path.left(slash).constData(), &folder) == 0 && folder.st_ino == st.st_ino
            && folder.st_dev == st.st_dev && ::lstat(path.constData(), &file) == 0)
            ++g_syncs.folderSyncsWithIt;
    }
    return int(::syscall(SYS_fsync, fd));
}

namespace {

// No file of this process grows past `bytes` while it lives: the write that would, fails with
// EFBIG as on a disk that is full at that point.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit limit{rlim_t(bytes), m_old.rlim_max};
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    bool set() const { return m_set; }

private:
    rlimit m_old{};
    bool m_set = false;
};

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Files left half written beside their target: the temporary names start with a dot.
QStringList leftovers(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
}

FaxPictureInfo placedInfo()
{
    FaxPictureInfo info;
    info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(2, 30), Qt::UTC);
    info.station = QStringLiteral("BOSTON, MASSACHUSETTS");
    info.contents = QStringLiteral("SURFACE ANALYSIS");
    info.corners = QStringLiteral("NW 60,-80 NE 60,-20 SE 20,-20 SW 20,-80");
    info.projection = QStringLiteral("M");
    return info;
}

// One write: `act` writes `out` (below `dir`) and says whether it succeeded.
using Write = std::function<bool(const QString &dir, const QString &out)>;

} // namespace

Q_DECLARE_METATYPE(Write)

class TestSafeOutput : public QObject {
    Q_OBJECT
private slots:
    void fullDiskLeavesNoCutFile_data();
    void fullDiskLeavesNoCutFile();
    void plantedLinksAreNeverFollowed();
    void renamedFileReachesTheDisk_data();
    void renamedFileReachesTheDisk();
};

void TestSafeOutput::fullDiskLeavesNoCutFile_data()
{
    QTest::addColumn<QString>("name");  // the output, below the test's folder
    QTest::addColumn<bool>("existing"); // an older file stands there first
    QTest::addColumn<Write>("write");
    const QImage picture = faxtest::drawGreyWedge(400, 300);

    QTest::addRow("a new picture") << "20261215T0230Z_BOSTON-MASSACHUSETTS_SURFACE-ANALYSIS.png" << false
                                   << Write([picture](const QString &dir, const QString &) {
                                          QString path;
                                          return saveNewFaxPicture(dir, picture, placedInfo(), &path);
                                      });
    QTest::addRow("a picture saved again")
        << "picture.png" << true << Write([picture](const QString &, const QString &out) {
               FaxPictureInfo info = placedInfo();
               info.contents = QString(200, QLatin1Char('X')); // the new file is larger
               return writeFaxPicture(out, picture, info);
           });
    QTest::addRow("a picture's tags") << "picture.png" << true << Write([](const QString &, const QString &out) {
        return writePngText(out, {{QStringLiteral("GridPoints"), QString(4000, QLatin1Char('1'))}});
    });
    QTest::addRow("a GeoTIFF") << "chart.tif" << false << Write([picture](const QString &, const QString &out) {
        const auto georef = ChartGeoref::fromCorners(picture.width(), picture.height(),
                                                     *parseCorners(placedInfo().corners), ChartProjection::Mercator);
        const GreyPicture grey{picture.constBits(), picture.width(), picture.height(), int(picture.bytesPerLine())};
        return writeGeoTiff(out, grey, georef);
    });
    QTest::addRow("an exported PNG") << "export.png" << true
                                     << Write([picture](const QString &dir, const QString &out) {
                                            const QString source =
                                                QDir(dir).filePath(QStringLiteral("source/chart.png"));
                                            // The wedge is no chart its corners fit: exported as it is placed.
                                            return exportChart(source, QString(), out, nullptr, true);
                                        });
    QTest::addRow("an encoded sound file") << "chart.wav" << false << Write([](const QString &dir, const QString &out) {
        QString o, e;
        QTextStream os(&o), es(&e);
        return runFaxTool({QStringLiteral("encode"), QDir(dir).filePath(QStringLiteral("source/chart.png")),
                           QStringLiteral("-o"), out},
                          os, es)
               == 0;
    });
    QTest::addRow("a compiled data file")
        << "data/schframeset.dat" << false << Write([](const QString &dir, const QString &) {
               QString o, e;
               QTextStream os(&o), es(&e);
               return runDataTool({QStringLiteral("compile"), QStringLiteral(ORVANE_SOURCE_DIR "/data"),
                                   QDir(dir).filePath(QStringLiteral("data"))},
                                  os, es)
                      == 0;
           });
}

void TestSafeOutput::fullDiskLeavesNoCutFile()
{
    QFETCH(QString, name);
    QFETCH(bool, existing);
    QFETCH(Write, write);
    QTemporaryDir work;
    const QDir dir(work.path());
    QVERIFY(dir.mkpath(QStringLiteral("source")) && dir.mkpath(QStringLiteral("data")));
    QVERIFY(writeFaxPicture(dir.filePath(QStringLiteral("source/chart.png")), faxtest::drawGreyWedge(300, 40),
                            placedInfo()));
    const QString out = dir.filePath(name);

    // Once with room: what a whole file takes.
    if (existing)
        QVERIFY(writeFaxPicture(out, faxtest::drawGreyWedge(400, 300), placedInfo()));
    const QByteArray before = contents(out);
    QVERIFY(write(work.path(), out));
    const qint64 whole = QFileInfo(out).size();
    QVERIFY(whole > 0);

    // Again with room for all of it but its last bytes.
    if (existing)
        QVERIFY(writeFaxPicture(out, faxtest::drawGreyWedge(400, 300), placedInfo()));
    else
        QVERIFY(QFile::remove(out));
    {
        FileSizeLimit full(whole - 1);
        QVERIFY(full.set());
        QVERIFY2(!write(work.path(), out), "a cut file was reported as written");
    }
    QCOMPARE(contents(out), before);                           // the old file as it was, or none
    QCOMPARE(leftovers(QFileInfo(out).path()), QStringList()); // and no half file beside it
}

void TestSafeOutput::plantedLinksAreNeverFollowed()
{
    QTemporaryDir work, elsewhere;
    const QDir dir(work.path());
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim.txt"));
    const QString missing = QDir(elsewhere.path()).filePath(QStringLiteral("created-outside"));
    QFile v(victim);
    QVERIFY(v.open(QIODevice::WriteOnly) && v.write("precious") == 8);
    v.close();
    const QImage picture = faxtest::drawGreyWedge(300, 40);

    // A dangling link at the next picture's name counts as taken: the picture goes beside it.
    const QString name = pictureFileName(placedInfo().startUtc, placedInfo().station, placedInfo().contents);
    QVERIFY(QFile::link(missing, dir.filePath(name)));
    QString saved;
    QVERIFY(saveNewFaxPicture(work.path(), picture, placedInfo(), &saved));
    QCOMPARE(QFileInfo(saved).fileName(),
             pictureFileName(placedInfo().startUtc, placedInfo().station, placedInfo().contents, 2));
    QVERIFY(!QFileInfo::exists(missing));

    // Links at an export's names, and a stale temporary name: replaced as links, never written through.
    QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral("chart.tif"))));
    QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral("chart.tif.part"))));
    QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral("chart.pgw"))));
    QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral("chart.prj"))));
    QVERIFY(QFile::link(victim, dir.filePath(QStringLiteral("chart.png"))));
    QString error;
    QVERIFY2(exportChart(saved, dir.filePath(QStringLiteral("chart.tif")), dir.filePath(QStringLiteral("chart.png")),
                         &error, true),
             qPrintable(error));
    // A link at a picture whose tags change: the picture elsewhere keeps its bytes.
    const QString victimPicture = QDir(elsewhere.path()).filePath(QStringLiteral("victim.png"));
    QVERIFY(QFile::copy(saved, victimPicture));
    const QByteArray pictureBefore = contents(victimPicture);
    QVERIFY(QFile::link(victimPicture, dir.filePath(QStringLiteral("tagged.png"))));
    QVERIFY(writePngText(dir.filePath(QStringLiteral("tagged.png")),
                         {{QStringLiteral("Projection"), QStringLiteral("L")}}));
    QCOMPARE(contents(victimPicture), pictureBefore);
    QCOMPARE(contents(victim), QByteArray("precious"));
    for (const char *n : {"chart.tif", "chart.pgw", "chart.prj", "chart.png", "tagged.png"})
        QVERIFY2(!QFileInfo(dir.filePath(QLatin1String(n))).isSymLink(), n);
}

void TestSafeOutput::renamedFileReachesTheDisk_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addRow("a new file") << false;
    QTest::addRow("a file replaced") << true;
}

void TestSafeOutput::renamedFileReachesTheDisk()
{
    // The file is synced before its rename, and its folder after it: a power cut right after
    // a save leaves the new file, not an undone rename.
    QFETCH(bool, existing);
    QTemporaryDir work;
    const QString target = QDir(work.path()).filePath(QStringLiteral("picture.png"));
    if (existing)
        QVERIFY(writeWholeFile(target, "old", OutputFile::Place::Replace, nullptr));
    {
        const std::lock_guard<std::mutex> lock(g_syncs.mutex);
        g_syncs.watched = QFile::encodeName(target);
        g_syncs.folderSyncsWithIt = 0;
    }
    QVERIFY(
        writeWholeFile(target, "new picture", existing ? OutputFile::Place::Replace : OutputFile::Place::New, nullptr));
    const std::lock_guard<std::mutex> lock(g_syncs.mutex);
    QCOMPARE(g_syncs.folderSyncsWithIt, 1);
    g_syncs.watched.clear();
}

QTEST_MAIN(TestSafeOutput) // the test pictures draw text
#include "TestSafeOutput.moc"
