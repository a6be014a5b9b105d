// The catalogue of a picture folder: one row per picture (its name, times, station, contents,
// frequency, size, placement and score, incomplete, gaps, its tags and a small thumbnail) in
// an SQLite file beside the pictures, so that the gallery, the map's chart list, the service's
// page and the folder's upkeep read a few rows instead of every picture's tags.
//
// The pictures stay the truth: every program that writes, tags or removes a picture notes it
// here in the same step, and sync() brings the catalogue in line with whatever changed behind
// its back (a picture added, replaced or removed by hand). A catalogue that is missing,
// unreadable, damaged or of another make is thrown away and made again from the pictures;
// nothing is kept here that the pictures do not hold. Several programs (the viewer and the
// capture service) use one folder's catalogue at once: SQLite in WAL mode, short writes.
//
// One object is one connection: use it on one thread at a time.
#pragma once

#include "PngText.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

namespace orvane {

// How a picture's tags place it on the earth, by the order the map places charts in.
enum class ChartPlacement : int {
    None = 0,      // nothing places it
    Corners = 1,   // the schedule's corners
    Automatic = 2, // from its own coastlines ("Placement: auto")
    Hand = 3,      // a hand fix (GridPoints)
    NotFound = 4,  // searched, nothing trustworthy found ("Placement: none"), no corners
};
inline bool isPlaced(ChartPlacement p)
{
    return p == ChartPlacement::Corners || p == ChartPlacement::Automatic || p == ChartPlacement::Hand;
}

struct CatalogueEntry {
    QString name;       // file name in the folder
    QDateTime startUtc; // the StartTime tag, else the name's time, else the file's
    QDateTime namedUtc; // the time in the name, for our names; invalid for others
    QString station;    // the tags', else the name's parts
    QString contents;
    QString frequency;
    int rpm = 0;
    int ioc = 0;
    int width = 0; // pixels, from the PNG header
    int height = 0;
    qint64 bytes = 0;
    qint64 modifiedNs = 0; // the file's modification time as catalogued
    bool ours = false;     // named as our pictures and tagged with a StartTime: the only ones pruned or served
    bool incomplete = false;
    QString ended;
    QString gaps;
    ChartPlacement placement = ChartPlacement::None;
    double score = -1; // the automatic placement's score, -1 for none
    TagMap tags;       // every tag; filled only where asked for
};

// The row of a picture from what its file gives: name, tags, size and file facts.
CatalogueEntry catalogueEntryOf(const QString &name, const TagMap &tags, int width, int height, qint64 bytes,
                                qint64 modifiedNs);

struct CatalogueSync {
    int added = 0;
    int changed = 0;
    int removed = 0;
    int unchanged = 0;
    bool rebuilt = false; // the catalogue was missing or damaged and made anew
    bool stopped = false; // `stop` said so before the end: run it again
    bool failed = false;
};

class PictureCatalogue {
public:
    // The hidden folder beside the pictures that holds the catalogue and its WAL files.
    static const char *folderName();
    // Where the catalogue of `folder` lives: beside the pictures (made there when missing), or,
    // for a folder this user cannot write, in the user's cache folder; empty when neither can
    // be had (a link planted at its name: it is then kept in memory for the life of the object).
    static QString pathFor(const QString &folder);

    explicit PictureCatalogue(const QString &folder);
    ~PictureCatalogue();
    PictureCatalogue(const PictureCatalogue &) = delete;
    PictureCatalogue &operator=(const PictureCatalogue &) = delete;

    // Opens the catalogue, making it when missing and anew when damaged or of another make;
    // `create` false: only an existing one (false when there is none). One that cannot be made
    // or opened (a full disk, a link planted at its name) is kept in memory instead. Called by
    // every method below as needed, and again when another program has put a new catalogue in
    // its place.
    bool open(bool create = true, QString *error = nullptr);
    QString folder() const { return m_folder; }
    QString path() const { return m_path; }

    // True when the folder changed since the catalogue was last brought in line with it in
    // a way no program noted (or it never was): readers then sync() first.
    bool needsSync();
    // Brings the catalogue in line with the folder: pictures added, replaced or removed behind
    // its back are read again (their thumbnails dropped). Writes in short steps so that other
    // programs' notes go in between; `stop`, asked now and then, ends it early. `progress` gets
    // the pictures looked at and their number.
    CatalogueSync sync(const std::function<bool()> &stop = {},
                       const std::function<void(int done, int total)> &progress = {});
    // sync() when needsSync().
    bool syncIfNeeded();

    // Every picture, newest first (`withTags`: with their tags).
    QList<CatalogueEntry> entries(bool withTags = false);
    std::optional<CatalogueEntry> entry(const QString &name);
    // Our pictures, newest first by the time in their names; `count` > 0: only that many.
    QList<CatalogueEntry> ours(int count = 0);
    // Our pictures named before `before` (invalid: none by age), and those from the first that
    // takes the total of the newest ones past `limitBytes` (0: no limit) on, newest first:
    // what the folder's upkeep removes. Picked by the catalogue itself, not row by row here.
    QList<CatalogueEntry> pastLimits(const QDateTime &before, qint64 limitBytes);
    // Pictures that their tags place on the earth, started at `since` or later, newest first,
    // with their tags.
    QList<CatalogueEntry> placed(const QDateTime &since);
    int count();

    // The thumbnail stored for the picture (PNG bytes), empty when none yet.
    QByteArray thumbnail(const QString &name);
    // Keeps a thumbnail made from the picture as it is now (as `modifiedNs` says it is).
    bool storeThumbnail(const QString &name, qint64 modifiedNs, const QByteArray &png);

    // A picture written: its row from these facts (its file is looked at for the rest) and its
    // thumbnail when given (empty: an earlier one stays only when the pixels are the same,
    // `samePixels`). `folderStampBefore` is folderStamp() taken before the write: when the
    // catalogue was in line with the folder then, it still is.
    bool notePicture(const QString &name, const TagMap &tags, int width, int height, const QByteArray &thumbnail,
                     bool samePixels, qint64 folderStampBefore);
    bool noteRemoved(const QString &name, qint64 folderStampBefore);

    // The folder's modification time (ns), which changes with every name added or removed.
    static qint64 folderStamp(const QString &folder);

private:
    bool ensureOpen();
    CatalogueSync syncOnce(const std::function<bool()> &stop, const std::function<void(int, int)> &progress);
    bool openAt(const QString &path, bool create, QString *error);
    void close();
    bool makeSchema(QString *error);
    bool reset(QString *error);
    bool exec(const char *sql);
    sqlite3_stmt *prepare(const char *sql);
    bool damaged(int code);
    bool put(const CatalogueEntry &e, quint64 inode);
    // The picture's row and thumbnail gone (in the caller's write).
    bool forget(const QString &name);
    // A note's write ended: the folder's stamp moved on when the catalogue was in line with it.
    bool endNote(bool ok, qint64 folderStampBefore);
    QList<CatalogueEntry> select(const char *sql, bool withTags, const std::function<void(sqlite3_stmt *)> &bind = {});
    qint64 metaValue(const char *key);
    bool setMeta(const char *key, qint64 value);

    QString m_folder;
    QString m_path;   // empty: in memory
    int m_resets = 0; // times made anew: a sync that saw one starts again
    bool m_resetting = false;
    sqlite3 *m_db = nullptr;
    quint64 m_inode = 0; // of the file opened, to see a catalogue put in its place
    quint64 m_device = 0;
};

// For programs that write one picture now and then: the catalogue of the picture's folder
// noted in the same step (made when `create` and missing). Failures leave the catalogue to the
// next sync and are not the write's failure: the picture is what counts.
void catalogueNoteWritten(const QString &path, const TagMap &tags, int width, int height, const QByteArray &thumbnail,
                          bool samePixels, qint64 folderStampBefore, bool create);
void catalogueNoteRemoved(const QString &path, qint64 folderStampBefore);

} // namespace orvane
