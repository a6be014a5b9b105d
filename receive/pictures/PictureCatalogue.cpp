#include "PictureCatalogue.h"

#include "PictureName.h"
#include "PictureTags.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sqlite3.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace orvane {
namespace {

// Raised with every change of the tables; a catalogue of another version is made anew.
constexpr int kSchemaVersion = 1;
constexpr int kBatch = 200;   // rows per write while syncing: other programs' notes go between
constexpr int kBusyMs = 5000; // how long a write waits for another program's
constexpr const char *kStampKey = "folder_stamp";

const char *const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS pictures(
  name TEXT PRIMARY KEY NOT NULL,
  start INTEGER NOT NULL,
  station TEXT NOT NULL,
  contents TEXT NOT NULL,
  frequency TEXT NOT NULL,
  rpm INTEGER NOT NULL,
  ioc INTEGER NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  mtime INTEGER NOT NULL,
  inode INTEGER NOT NULL,
  ours INTEGER NOT NULL,
  incomplete INTEGER NOT NULL,
  ended TEXT NOT NULL,
  gaps TEXT NOT NULL,
  placement INTEGER NOT NULL,
  score REAL NOT NULL,
  named INTEGER NOT NULL,
  tags TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS pictures_by_start ON pictures(start DESC, name DESC);
CREATE INDEX IF NOT EXISTS ours_by_name_size ON pictures(ours, named DESC, name DESC, bytes);
CREATE TABLE IF NOT EXISTS thumbnails(
  name TEXT PRIMARY KEY NOT NULL,
  mtime INTEGER NOT NULL,
  png BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS meta(
  key TEXT PRIMARY KEY NOT NULL,
  value INTEGER NOT NULL
);
)sql";

const char *const kColumns =
    "name, start, station, contents, frequency, rpm, ioc, width, height, bytes, mtime, ours, incomplete, ended, gaps, "
    "placement, score, named";

QString text(sqlite3_stmt *s, int column)
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(s, column)) : QString();
}

void bindText(sqlite3_stmt *s, int index, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString tagsJson(const TagMap &tags)
{
    QJsonObject o;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it)
        o.insert(it.key(), it.value());
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

TagMap tagsOf(const QString &json)
{
    TagMap tags;
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    for (auto it = o.begin(); it != o.end(); ++it)
        tags.insert(it.key(), it.value().toString());
    return tags;
}

struct FileFacts {
    qint64 bytes = 0;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
};

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// A plain file (no link) at `path`.
bool plainFile(const QString &path, FileFacts *facts)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    *facts = {qint64(st.st_size), nanoseconds(st.st_mtim), quint64(st.st_ino)};
    return true;
}

bool isPictureFile(const char *name)
{
    const std::size_t n = std::strlen(name);
    return name[0] != '.' && n > 4 && strcasecmp(name + n - 4, ".png") == 0;
}

// The pictures directly in `folder`: plain files named *.png (any case), not hidden.
bool listFolder(const QString &folder, QHash<QString, FileFacts> *out)
{
    const QByteArray dirPath = QFile::encodeName(folder);
    DIR *dir = ::opendir(dirPath.constData());
    if (!dir)
        return false;
    const int fd = ::dirfd(dir);
    while (const dirent *e = ::readdir(dir)) {
        if (!isPictureFile(e->d_name))
            continue;
        struct stat st = {};
        if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        out->insert(QFile::decodeName(e->d_name), {qint64(st.st_size), nanoseconds(st.st_mtim), quint64(st.st_ino)});
    }
    ::closedir(dir);
    return true;
}

ChartPlacement placementOf(const TagMap &tags)
{
    const QStringList points = tags.value(tag::GridPoints).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (points.size() >= 2)
        return ChartPlacement::Hand;
    const QString placement = tags.value(tag::Placement).trimmed();
    if (placement == QLatin1String("auto"))
        return ChartPlacement::Automatic;
    if (!tags.value(tag::Corners).trimmed().isEmpty())
        return ChartPlacement::Corners;
    if (placement == QLatin1String("none"))
        return ChartPlacement::NotFound;
    return ChartPlacement::None;
}

} // namespace

CatalogueEntry catalogueEntryOf(const QString &name, const TagMap &tags, int width, int height, qint64 bytes,
                                qint64 modifiedNs)
{
    CatalogueEntry e;
    e.name = name;
    e.width = width;
    e.height = height;
    e.bytes = bytes;
    e.modifiedNs = modifiedNs;
    e.tags = tags;
    e.station = tags.value(tag::Station);
    e.contents = tags.value(tag::Contents);
    e.frequency = tags.value(tag::Frequency);
    e.rpm = tags.value(tag::Rpm).toInt();
    e.ioc = tags.value(tag::Ioc).toInt();
    const QString incomplete = tags.value(tag::Incomplete);
    e.incomplete = !incomplete.isEmpty() && incomplete != QLatin1String("no");
    e.ended = tags.value(tag::Ended);
    e.gaps = tags.value(tag::Gaps);
    e.placement = placementOf(tags);
    bool scored = false;
    const double score = tags.value(tag::PlacementScore).toDouble(&scored);
    e.score = scored ? score : -1;
    const QString start = tags.value(tag::StartTime);
    if (!start.isEmpty())
        e.startUtc = QDateTime::fromString(start, Qt::ISODate).toUTC();
    const std::optional<PictureName> named = parsePictureName(name);
    e.ours = named && tags.contains(tag::StartTime);
    if (named)
        e.namedUtc = named->startUtc;
    // A picture without our tags is listed by what its name says.
    const bool tagged = !e.station.isEmpty() || !e.contents.isEmpty() || e.startUtc.isValid();
    if (!tagged && named) {
        e.station = QString(named->station).replace(QLatin1Char('-'), QLatin1Char(' '));
        e.contents = QString(named->contents).replace(QLatin1Char('-'), QLatin1Char(' '));
    }
    if (!e.startUtc.isValid())
        e.startUtc = named ? named->startUtc : QDateTime::fromMSecsSinceEpoch(modifiedNs / 1000000, Qt::UTC);
    if (e.contents.isEmpty() && !named)
        e.contents = QFileInfo(name).completeBaseName();
    return e;
}

const char *PictureCatalogue::folderName()
{
    return ".orvane-catalogue";
}

QString PictureCatalogue::pathFor(const QString &folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    // In a folder of its own: SQLite's files coming and going there leave the picture folder's
    // own time alone, which tells when pictures came or went.
    if (::access(encoded.constData(), W_OK | X_OK) == 0)
        return QDir(folder).filePath(QLatin1String(folderName())) + QStringLiteral("/catalogue.db");
    // A folder this user cannot write (a disc, another user's): a catalogue of their own.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return QString();
    const QString key = QFileInfo(folder).canonicalFilePath();
    return cache + QStringLiteral("/orvane/catalogues/")
           + QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex().left(20))
           + QStringLiteral(".db");
}

namespace {

// The catalogue's folder, made when missing: a real folder, never a link planted there.
bool catalogueFolder(const QString &path, bool create)
{
    const QByteArray dir = QFile::encodeName(QFileInfo(path).path());
    struct stat st = {};
    if (::lstat(dir.constData(), &st) != 0) {
        if (errno != ENOENT || !create || !QDir().mkpath(QFile::decodeName(dir)) || ::lstat(dir.constData(), &st) != 0)
            return false;
    }
    return S_ISDIR(st.st_mode);
}

} // namespace

qint64 PictureCatalogue::folderStamp(const QString &folder)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return nanoseconds(st.st_mtim);
}

PictureCatalogue::PictureCatalogue(const QString &folder)
    : m_folder(folder)
    , m_path(pathFor(folder))
{
}

PictureCatalogue::~PictureCatalogue()
{
    close();
}

void PictureCatalogue::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_inode = m_device = 0;
}

bool PictureCatalogue::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    return rc == SQLITE_OK;
}

sqlite3_stmt *PictureCatalogue::prepare(const char *sql)
{
    sqlite3_stmt *s = nullptr;
    if (!m_db || sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) {
        if (m_db)
            damaged(sqlite3_extended_errcode(m_db));
        return nullptr;
    }
    return s;
}

bool PictureCatalogue::damaged(int code)
{
    const int primary = code & 0xff;
    if (primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB && code != SQLITE_IOERR_SHORT_READ)
        return false;
    // Nothing here that the pictures do not hold: made anew, and synced by the next reader.
    reset(nullptr);
    return true;
}

bool PictureCatalogue::open(bool create, QString *error)
{
    if (m_db) {
        if (m_path.isEmpty())
            return true;
        // Still the file we opened? Another program may have made a new one in its place.
        struct stat st = {};
        if (::stat(QFile::encodeName(m_path).constData(), &st) == 0 && quint64(st.st_ino) == m_inode
            && quint64(st.st_dev) == m_device)
            return true;
        close();
    }
    if (!m_path.isEmpty() && !create && !QFileInfo::exists(m_path))
        return false;
    if ((m_path.isEmpty() || catalogueFolder(m_path, create)) && openAt(m_path, create, error))
        return true;
    if (m_path.isEmpty() || !create)
        return false;
    // A catalogue that cannot be made or opened there (a full disk, a link planted at its
    // name): one in memory for now, so that what reads it still reads the folder right.
    m_path.clear();
    return openAt(m_path, true, error);
}

bool PictureCatalogue::openAt(const QString &path, bool create, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        close();
        return false;
    };
    // Never through a link: a link planted at the catalogue's name is refused.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    const QByteArray name = path.isEmpty() ? QByteArray(":memory:") : QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
        return fail(QStringLiteral("cannot open the catalogue %1: %2").arg(path, why));
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyMs);
    if (!path.isEmpty()) {
        struct stat st = {};
        if (::stat(name.constData(), &st) == 0) {
            m_inode = quint64(st.st_ino);
            m_device = quint64(st.st_dev);
        }
    }
    // The file's first page is read here: a file that is no catalogue shows now.
    int version = -1;
    if (sqlite3_stmt *s = prepare("PRAGMA user_version")) {
        if (sqlite3_step(s) == SQLITE_ROW)
            version = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    if (!m_db)
        return create && reset(error); // damaged: prepare() made it anew, or could not
    if (version != 0 && version != kSchemaVersion)
        return reset(error);
    if (!path.isEmpty() && !exec("PRAGMA journal_mode=WAL")) {
        if (damaged(sqlite3_extended_errcode(m_db)))
            return m_db != nullptr;
        return fail(
            QStringLiteral("cannot use the catalogue %1: %2").arg(path, QString::fromUtf8(sqlite3_errmsg(m_db))));
    }
    exec("PRAGMA synchronous=NORMAL"); // a power cut may lose the last notes, which a sync finds again
    return version == kSchemaVersion || makeSchema(error);
}

bool PictureCatalogue::makeSchema(QString *error)
{
    // Another program may be making it at the same moment: the first one's stands.
    if (!exec("BEGIN IMMEDIATE")) {
        if (error)
            *error = QStringLiteral("the catalogue %1 is busy").arg(m_path);
        return false;
    }
    const bool ok =
        exec(kSchema) && exec(QByteArray("PRAGMA user_version=" + QByteArray::number(kSchemaVersion)).constData());
    if (!ok || !exec("COMMIT")) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(m_db));
        exec("ROLLBACK");
        if (error)
            *error = QStringLiteral("cannot make the catalogue %1: %2").arg(m_path, why);
        return false;
    }
    return true;
}

bool PictureCatalogue::reset(QString *error)
{
    if (m_resetting) // made anew and damaged at once: nothing more to try here
        return false;
    ++m_resets;
    m_resetting = true;
    close();
    if (!m_path.isEmpty()) {
        // Unlinked, not emptied: a program still holding the old one finds the new file at
        // its next look (open() compares the file) and never writes half of one into the other.
        const QByteArray base = QFile::encodeName(m_path);
        for (const char *suffix : {"", "-wal", "-shm"})
            ::unlink((base + suffix).constData());
    }
    const bool ok = openAt(m_path, true, error);
    m_resetting = false;
    return ok;
}

bool PictureCatalogue::ensureOpen()
{
    return open(true, nullptr);
}

qint64 PictureCatalogue::metaValue(const char *key)
{
    qint64 value = -1;
    if (sqlite3_stmt *s = prepare("SELECT value FROM meta WHERE key = ?")) {
        sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            value = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            damaged(sqlite3_extended_errcode(m_db));
    }
    return value;
}

bool PictureCatalogue::setMeta(const char *key, qint64 value)
{
    sqlite3_stmt *s =
        prepare("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value");
    if (!s)
        return false;
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_int64(s, 2, value);
    const bool ok = sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    return ok;
}

bool PictureCatalogue::needsSync()
{
    if (!ensureOpen())
        return true;
    const qint64 stamp = folderStamp(m_folder);
    return stamp < 0 || metaValue(kStampKey) != stamp;
}

bool PictureCatalogue::put(const CatalogueEntry &e, quint64 inode)
{
    sqlite3_stmt *s = prepare(
        "INSERT INTO pictures(name, start, station, contents, frequency, rpm, ioc, width, height, bytes, mtime, inode, "
        "ours, incomplete, ended, gaps, placement, score, named, tags) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
        "ON CONFLICT(name) DO UPDATE SET start = excluded.start, station = excluded.station, contents = "
        "excluded.contents, "
        "frequency = excluded.frequency, rpm = excluded.rpm, ioc = excluded.ioc, width = excluded.width, "
        "height = excluded.height, bytes = excluded.bytes, mtime = excluded.mtime, inode = excluded.inode, "
        "ours = excluded.ours, incomplete = excluded.incomplete, ended = excluded.ended, gaps = excluded.gaps, "
        "placement = excluded.placement, score = excluded.score, named = excluded.named, tags = excluded.tags");
    if (!s)
        return false;
    bindText(s, 1, e.name);
    sqlite3_bind_int64(s, 2, e.startUtc.toSecsSinceEpoch());
    bindText(s, 3, e.station);
    bindText(s, 4, e.contents);
    bindText(s, 5, e.frequency);
    sqlite3_bind_int(s, 6, e.rpm);
    sqlite3_bind_int(s, 7, e.ioc);
    sqlite3_bind_int(s, 8, e.width);
    sqlite3_bind_int(s, 9, e.height);
    sqlite3_bind_int64(s, 10, e.bytes);
    sqlite3_bind_int64(s, 11, e.modifiedNs);
    sqlite3_bind_int64(s, 12, qint64(inode));
    sqlite3_bind_int(s, 13, e.ours);
    sqlite3_bind_int(s, 14, e.incomplete);
    bindText(s, 15, e.ended);
    bindText(s, 16, e.gaps);
    sqlite3_bind_int(s, 17, int(e.placement));
    sqlite3_bind_double(s, 18, e.score);
    sqlite3_bind_int64(s, 19, e.namedUtc.isValid() ? e.namedUtc.toSecsSinceEpoch() : 0);
    bindText(s, 20, tagsJson(e.tags));
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    return rc == SQLITE_DONE || (damaged(sqlite3_extended_errcode(m_db)), false);
}

QList<CatalogueEntry> PictureCatalogue::select(const char *sql, bool withTags,
                                               const std::function<void(sqlite3_stmt *)> &bind)
{
    QList<CatalogueEntry> out;
    // A damaged catalogue found while reading is made anew from the pictures, and read again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!ensureOpen())
            return out;
        if (attempt == 1)
            sync();
        sqlite3_stmt *s = prepare(sql);
        if (!s)
            continue;
        if (bind)
            bind(s);
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            CatalogueEntry e;
            e.name = text(s, 0);
            e.startUtc = QDateTime::fromSecsSinceEpoch(sqlite3_column_int64(s, 1), Qt::UTC);
            e.station = text(s, 2);
            e.contents = text(s, 3);
            e.frequency = text(s, 4);
            e.rpm = sqlite3_column_int(s, 5);
            e.ioc = sqlite3_column_int(s, 6);
            e.width = sqlite3_column_int(s, 7);
            e.height = sqlite3_column_int(s, 8);
            e.bytes = sqlite3_column_int64(s, 9);
            e.modifiedNs = sqlite3_column_int64(s, 10);
            e.ours = sqlite3_column_int(s, 11) != 0;
            e.incomplete = sqlite3_column_int(s, 12) != 0;
            e.ended = text(s, 13);
            e.gaps = text(s, 14);
            e.placement = ChartPlacement(std::clamp(sqlite3_column_int(s, 15), 0, 4));
            e.score = sqlite3_column_double(s, 16);
            if (const qint64 named = sqlite3_column_int64(s, 17))
                e.namedUtc = QDateTime::fromSecsSinceEpoch(named, Qt::UTC);
            if (withTags)
                e.tags = tagsOf(text(s, 18));
            out.append(std::move(e));
        }
        sqlite3_finalize(s);
        if (rc == SQLITE_DONE)
            return out;
        out.clear();
        if (!damaged(sqlite3_extended_errcode(m_db)))
            return out;
    }
    return out;
}

namespace {

// The rows' columns, their tags (large, as text) only when asked for.
QByteArray selectSql(const char *tail, bool withTags)
{
    return QByteArray("SELECT ") + kColumns + (withTags ? ", tags" : "") + " FROM pictures " + tail;
}

} // namespace

QList<CatalogueEntry> PictureCatalogue::entries(bool withTags)
{
    return select(selectSql("ORDER BY start DESC, name DESC", withTags).constData(), withTags);
}

std::optional<CatalogueEntry> PictureCatalogue::entry(const QString &name)
{
    const QList<CatalogueEntry> found =
        select(selectSql("WHERE name = ?", true).constData(), true, [&name](sqlite3_stmt *s) { bindText(s, 1, name); });
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

QList<CatalogueEntry> PictureCatalogue::ours(int count)
{
    return select(selectSql("WHERE ours = 1 ORDER BY named DESC, name DESC LIMIT ?", false).constData(), false,
                  [count](sqlite3_stmt *s) { sqlite3_bind_int(s, 1, count > 0 ? count : -1); });
}

QList<CatalogueEntry> PictureCatalogue::pastLimits(const QDateTime &before, qint64 limitBytes)
{
    QList<CatalogueEntry> out;
    if (!ensureOpen())
        return out;
    // All of it read from the index of our pictures by name, which holds their sizes too: the
    // total first (the folder is mostly within its limit), the newest ones only when it is not.
    const auto failed = [&](sqlite3_stmt *s, int rc) {
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE)
            damaged(sqlite3_extended_errcode(m_db));
        return rc != SQLITE_DONE;
    };
    qint64 total = 0;
    if (limitBytes > 0) {
        sqlite3_stmt *s = prepare("SELECT coalesce(sum(bytes), 0) FROM pictures WHERE ours = 1");
        if (!s)
            return out;
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            total = sqlite3_column_int64(s, 0);
            rc = SQLITE_DONE;
        }
        if (failed(s, rc))
            return out;
    }
    const qint64 ageLimit = before.isValid() ? before.toSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    const bool bySize = limitBytes > 0 && total > limitBytes;
    sqlite3_stmt *s =
        prepare(bySize ? "SELECT name, named, bytes FROM pictures WHERE ours = 1 ORDER BY named DESC, name DESC"
                       : "SELECT name, named, bytes FROM pictures WHERE ours = 1 AND named < ? "
                         "ORDER BY named DESC, name DESC");
    if (!s)
        return out;
    if (!bySize)
        sqlite3_bind_int64(s, 1, ageLimit);
    qint64 running = 0;
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const qint64 named = sqlite3_column_int64(s, 1), bytes = sqlite3_column_int64(s, 2);
        running += bytes;
        // Once a picture does not fit, it and all older ones go.
        if (bySize && running <= limitBytes && named >= ageLimit)
            continue;
        CatalogueEntry e;
        e.name = text(s, 0);
        e.namedUtc = QDateTime::fromSecsSinceEpoch(named, Qt::UTC);
        e.bytes = bytes;
        e.ours = true;
        out.append(std::move(e));
    }
    if (failed(s, rc))
        out.clear(); // nothing removed on a half answer
    return out;
}

QList<CatalogueEntry> PictureCatalogue::placed(const QDateTime &since)
{
    return select(
        selectSql("WHERE placement IN (1, 2, 3) AND start >= ? ORDER BY start DESC, name DESC", true).constData(), true,
        [&since](sqlite3_stmt *s) { sqlite3_bind_int64(s, 1, since.isValid() ? since.toSecsSinceEpoch() : 0); });
}

int PictureCatalogue::count()
{
    int n = 0;
    if (!ensureOpen())
        return n;
    if (sqlite3_stmt *s = prepare("SELECT count(*) FROM pictures")) {
        if (sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int(s, 0);
        sqlite3_finalize(s);
    }
    return n;
}

QByteArray PictureCatalogue::thumbnail(const QString &name)
{
    QByteArray png;
    if (!ensureOpen())
        return png;
    // Only one made from the picture as catalogued now.
    if (sqlite3_stmt *s =
            prepare("SELECT t.png FROM thumbnails t JOIN pictures p ON p.name = t.name AND p.mtime = t.mtime "
                    "WHERE t.name = ?")) {
        bindText(s, 1, name);
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            png = QByteArray(static_cast<const char *>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            damaged(sqlite3_extended_errcode(m_db));
    }
    return png;
}

bool PictureCatalogue::storeThumbnail(const QString &name, qint64 modifiedNs, const QByteArray &png)
{
    if (png.isEmpty() || !ensureOpen())
        return false;
    sqlite3_stmt *s =
        prepare("INSERT INTO thumbnails(name, mtime, png) SELECT name, mtime, ? FROM pictures WHERE name = ? "
                "AND mtime = ? ON CONFLICT(name) DO UPDATE SET mtime = excluded.mtime, png = excluded.png");
    if (!s)
        return false;
    sqlite3_bind_blob(s, 1, png.constData(), int(png.size()), SQLITE_TRANSIENT);
    bindText(s, 2, name);
    sqlite3_bind_int64(s, 3, modifiedNs);
    const int rc = sqlite3_step(s);
    sqlite3_finalize(s);
    return rc == SQLITE_DONE || (damaged(sqlite3_extended_errcode(m_db)), false);
}

CatalogueSync PictureCatalogue::sync(const std::function<bool()> &stop, const std::function<void(int, int)> &progress)
{
    // Found damaged on the way and made anew: what was read of the old one counts no more.
    CatalogueSync result;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int resets = m_resets;
        result = syncOnce(stop, progress);
        if (m_resets == resets)
            return result;
        result.rebuilt = true;
    }
    result.failed = true;
    return result;
}

CatalogueSync PictureCatalogue::syncOnce(const std::function<bool()> &stop,
                                         const std::function<void(int, int)> &progress)
{
    CatalogueSync result;
    if (!ensureOpen()) {
        result.failed = true;
        return result;
    }
    result.rebuilt = metaValue(kStampKey) < 0;
    // Taken before the listing: a change made while it runs shows at the next look.
    const qint64 stampBefore = folderStamp(m_folder);
    QHash<QString, FileFacts> files;
    if (!listFolder(m_folder, &files)) {
        result.failed = true;
        return result;
    }
    struct Known {
        qint64 bytes, mtime;
        quint64 inode;
    };
    QHash<QString, Known> known;
    if (sqlite3_stmt *s = prepare("SELECT name, bytes, mtime, inode FROM pictures")) {
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW)
            known.insert(text(s, 0),
                         {sqlite3_column_int64(s, 1), sqlite3_column_int64(s, 2), quint64(sqlite3_column_int64(s, 3))});
        sqlite3_finalize(s);
        if (rc != SQLITE_DONE && damaged(sqlite3_extended_errcode(m_db))) {
            result.failed = true; // made anew: sync() starts again
            return result;
        }
    }
    QStringList toRead;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const auto k = known.constFind(it.key());
        if (k == known.cend())
            toRead << it.key();
        else if (k->bytes != it->bytes || k->mtime != it->modifiedNs || k->inode != it->inode)
            toRead << it.key();
        else
            ++result.unchanged;
    }
    QStringList gone;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (!files.contains(it.key()))
            gone << it.key();
    // Newest names first (our names begin with the time): a gallery filling from a rebuild
    // shows the last charts first.
    std::sort(toRead.begin(), toRead.end(), std::greater<QString>());
    const int total = int(toRead.size());
    int done = 0;
    while (done < total) {
        if (stop && stop()) {
            result.stopped = true;
            return result;
        }
        // Read outside the write, so that the write is short.
        struct Read {
            CatalogueEntry entry;
            quint64 inode;
        };
        QList<Read> batch;
        for (; done < total && batch.size() < kBatch; ++done) {
            const QString &name = toRead[done];
            const FileFacts &f = files[name];
            TagMap tags;
            int width = 0, height = 0;
            readPngHead(QDir(m_folder).filePath(name), &tags, &width, &height);
            batch.append({catalogueEntryOf(name, tags, width, height, f.bytes, f.modifiedNs), f.inode});
        }
        if (!exec("BEGIN IMMEDIATE")) {
            result.failed = true;
            return result;
        }
        for (const Read &r : batch) {
            const bool changed = known.contains(r.entry.name);
            if (!put(r.entry, r.inode)) {
                exec("ROLLBACK");
                result.failed = true;
                return result;
            }
            if (changed) {
                // Replaced behind the catalogue's back: its thumbnail may show another picture.
                if (sqlite3_stmt *s = prepare("DELETE FROM thumbnails WHERE name = ?")) {
                    bindText(s, 1, r.entry.name);
                    sqlite3_step(s);
                    sqlite3_finalize(s);
                }
                ++result.changed;
            } else {
                ++result.added;
            }
        }
        if (!exec("COMMIT")) {
            exec("ROLLBACK");
            result.failed = true;
            return result;
        }
        if (progress)
            progress(done, total);
    }
    if (!exec("BEGIN IMMEDIATE")) {
        result.failed = true;
        return result;
    }
    for (const QString &name : gone) {
        // Looked at again: a program may have saved it since the listing.
        FileFacts f;
        if (plainFile(QDir(m_folder).filePath(name), &f))
            continue;
        forget(name);
        ++result.removed;
    }
    setMeta(kStampKey, stampBefore);
    if (!exec("COMMIT")) {
        exec("ROLLBACK");
        result.failed = true;
    }
    return result;
}

bool PictureCatalogue::syncIfNeeded()
{
    if (!needsSync())
        return true;
    const CatalogueSync s = sync();
    return !s.failed && !s.stopped;
}

bool PictureCatalogue::notePicture(const QString &name, const TagMap &tags, int width, int height,
                                   const QByteArray &thumbnail, bool samePixels, qint64 folderStampBefore)
{
    if (!isPictureFile(name.toUtf8().constData()))
        return true; // never listed
    FileFacts f;
    if (!plainFile(QDir(m_folder).filePath(name), &f))
        return noteRemoved(name, folderStampBefore);
    if (!ensureOpen() || !exec("BEGIN IMMEDIATE"))
        return false;
    const qint64 thumbStamp = f.modifiedNs;
    bool ok = put(catalogueEntryOf(name, tags, width, height, f.bytes, f.modifiedNs), f.inode);
    if (ok) {
        sqlite3_stmt *s = nullptr;
        if (!thumbnail.isEmpty()) {
            s = prepare("INSERT INTO thumbnails(name, mtime, png) VALUES(?, ?, ?) ON CONFLICT(name) DO UPDATE SET "
                        "mtime = excluded.mtime, png = excluded.png");
            if (s) {
                sqlite3_bind_int64(s, 2, thumbStamp);
                sqlite3_bind_blob(s, 3, thumbnail.constData(), int(thumbnail.size()), SQLITE_TRANSIENT);
            }
        } else if (samePixels) {
            // The tags changed, not the picture: its thumbnail still shows it.
            s = prepare("UPDATE thumbnails SET mtime = ?2 WHERE name = ?1");
            if (s)
                sqlite3_bind_int64(s, 2, thumbStamp);
        } else {
            s = prepare("DELETE FROM thumbnails WHERE name = ?");
        }
        if (s) {
            bindText(s, 1, name);
            ok = sqlite3_step(s) == SQLITE_DONE;
            sqlite3_finalize(s);
        }
    }
    return endNote(ok, folderStampBefore);
}

bool PictureCatalogue::noteRemoved(const QString &name, qint64 folderStampBefore)
{
    if (!ensureOpen() || !exec("BEGIN IMMEDIATE"))
        return false;
    return endNote(forget(name), folderStampBefore);
}

bool PictureCatalogue::forget(const QString &name)
{
    bool ok = true;
    for (const char *sql : {"DELETE FROM pictures WHERE name = ?", "DELETE FROM thumbnails WHERE name = ?"})
        if (sqlite3_stmt *s = prepare(sql)) {
            bindText(s, 1, name);
            ok = sqlite3_step(s) == SQLITE_DONE && ok;
            sqlite3_finalize(s);
        }
    return ok;
}

bool PictureCatalogue::endNote(bool ok, qint64 folderStampBefore)
{
    // In line with the folder before this write: still, with it.
    if (ok && folderStampBefore >= 0 && metaValue(kStampKey) == folderStampBefore)
        ok = setMeta(kStampKey, folderStamp(m_folder));
    if (!ok || !exec("COMMIT")) {
        exec("ROLLBACK");
        return false;
    }
    return true;
}

void catalogueNoteWritten(const QString &path, const TagMap &tags, int width, int height, const QByteArray &thumbnail,
                          bool samePixels, qint64 folderStampBefore, bool create)
{
    const QFileInfo file(path);
    PictureCatalogue catalogue(file.absolutePath());
    if (catalogue.open(create))
        catalogue.notePicture(file.fileName(), tags, width, height, thumbnail, samePixels, folderStampBefore);
}

void catalogueNoteRemoved(const QString &path, qint64 folderStampBefore)
{
    const QFileInfo file(path);
    PictureCatalogue catalogue(file.absolutePath());
    if (catalogue.open(false))
        catalogue.noteRemoved(file.fileName(), folderStampBefore);
}

} // namespace orvane
