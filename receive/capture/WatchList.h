// What to capture: single schedule entries and rules, kept in the viewer's settings file
// (QSettings INI) next to the capture and radio settings.
#pragma once

#include "Position.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// A route file as read: its positions, or why it cannot be used.
struct WatchRoute {
    QList<Position> positions;
    QString problem; // empty when the positions can be used
    QString stamp;   // the file's time and size when read, to notice a change
};

enum class WatchKind {
    Entry,    // one schedule entry: station, time and contents
    Contents, // every entry of a station whose contents contain a text ("" = all)
    Position, // every chart covering a position
    Route,    // every chart covering a point of a route file
};

struct WatchItem {
    WatchKind kind = WatchKind::Entry;
    QString station;  // names stations as StationLookup.h says; empty = any station (area kinds)
    int time = -1;    // HHMM, Entry only
    QString contents; // Entry: the entry's contents; Contents: a part of them
    QString position; // Position: "54N10E" as typed
    QString routeFile;
    int frequencyHz = 0; // the station frequency to use; 0 = the best on the air at that time
    bool enabled = true;
    // Position only: the position follows the boat (the viewer writes its fix in as it moves).
    bool followsBoat = false;
    // Route only: the file as read with the list (readWatchRoute), so that planning never opens
    // a file; not saved. Unset: read when first used.
    std::optional<WatchRoute> route;

    // "BOSTON 0230 SURFACE ANALYSIS", "every chart covering 54N10E", ...
    QString describe() const;
};

struct RigSettings {
    int model = 0; // Hamlib rig model number; 0 = no radio control
    QString port;  // serial device, or host:port for network rigs
    int speed = 0; // serial speed, 0 = the rig's default
    // An SDR in the place of rig and sound card: its SoapySDR device arguments
    // ("driver=rtlsdr,direct_samp=2"); empty: none.
    QString sdr;
};

struct WatchSettings {
    int marginMinutes = 2; // armed this long before a broadcast, and kept this long after its expected end
    QString pictureDir;    // WATCH/folder; empty: the next by the one picture-folder rule
    // RECEIVE/folder, the receive window's, read for that rule (receivedPictureFolder); the
    // window writes it, never the list.
    QString receivePictureDir;
    int keepDays = 30;       // pictures older than this are removed; 0 = no limit
    int keepMegabytes = 500; // the folder's pictures are kept under this; 0 = no limit
    QString kapFolder;       // empty: none; else the newest chart of each product is kept here as KAP
    QString listenAddress = QStringLiteral("127.0.0.1"); // web page; "any" for the boat's network
    int listenPort = 8073;                               // 0 = no web page
    RigSettings rig;
};

struct WatchList {
    QList<WatchItem> items;
    WatchSettings settings;
    // What reading left out, one line each ("watch item 3: ...; left out"); not saved.
    QStringList problems;
    bool fileFound = false;    // the settings file was there to read
    bool hasWatchList = false; // it has a WATCHLIST section (the dialog writes one, empty or not)
};

// Reads and writes the sections WATCH, RIG and WATCHLIST of an INI file. Missing or damaged
// settings read as the defaults; an item that cannot be used (an unknown kind, an entry
// without a station or a time of day) is left out with a line in `problems`. A value with an
// unquoted comma, as written by hand, is read whole. Route files are read with it, unless
// `readRoutes` is false (a look at which items are on needs none).
WatchList loadWatchList(const QString &iniPath, bool readRoutes = true);
// False with *error when the file cannot be written or does not read back as written.
bool saveWatchList(const QString &iniPath, const WatchList &list, QString *error = nullptr);

// The position items that follow the boat take `boat` when it lies `minMiles` or more from the
// position they have. True when one changed (the list is then to be saved).
bool followBoat(WatchList *list, const Position &boat, double minMiles);

// Parses "MODEL:PORT" (the port may itself contain ':'); false for a non-number model.
bool parseRigOption(const QString &text, RigSettings *rig);

// Reads a route item's file into item->route: one position a line, blank lines and '#' comments
// skipped. The open never waits (a FIFO or device is refused at once); a file on a network
// folder that hangs can, so a program that must not wait reads its lists on another thread.
void readWatchRoute(WatchItem *item);
// "size@modified" of a file, as WatchRoute::stamp; "none" when it is not there.
QString fileStamp(const QString &path);

// The positions an area item stands for: the typed position, or the route as read (read now
// when it was not). False with a message for text that is no position.
bool watchPositions(const WatchItem &item, QList<orvane::Position> *positions, QString *error);

} // namespace orvane
