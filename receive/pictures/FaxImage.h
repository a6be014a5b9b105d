// Received pictures on disk: their tags, the file name, and an all-or-nothing write. The one
// way every program saves and reads a received picture.
#pragma once

#include "FaxPicture.h"
#include "PictureTags.h"
#include "PngText.h"

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>

namespace orvane {

struct FaxPictureInfo {
    QDateTime startUtc; // start of the picture: its start tone, else its first line
    QString station;
    QString frequency; // as shown, e.g. "12750.0 kHz"
    int rpm = 0;
    int ioc = 0;
    QString contents;
    QString corners;    // "NW lat,lon NE lat,lon SE lat,lon SW lat,lon" in degrees, or empty
    QString projection; // the chart's projection letter from the schedule (M, P, L), or empty
    double offsetHz = 0;
    double slantPpm = 0;
    bool incomplete = false;      // ended by anything but the stop tone
    QString ended;                // how it ended: "stop tone", "stopped", "time limit", "signal lost", "input ended"
    QMap<QString, QString> extra; // further tags (one-word keys), kept as they are
};

// The picture's file name (see PictureName.h).
QString faxPictureFileName(const FaxPictureInfo &info);

// dir/name, with _2, _3 ... before .png while the name is taken (a dangling link counts).
QString uniqueFaxPicturePath(const QString &dir, const FaxPictureInfo &info);

// The tags of a picture, and a picture's info from its tags; unknown keys go to `extra`.
TagMap faxPictureTags(const FaxPictureInfo &info);
FaxPictureInfo faxPictureInfo(const TagMap &tags);

// Saves a new picture in `dir` (made when missing) under its file name, or the first free one
// with _2, _3 ...; a name taken by anything, a dangling link too, is never written over or
// through. Sets *path to the file written. The file appears complete or not at all.
bool saveNewFaxPicture(const QString &dir, const QImage &picture, const FaxPictureInfo &info, QString *path,
                       QString *error = nullptr);
// Writes the picture at `path`, replacing what is there (a picture saved earlier), all or
// nothing. Returns false and sets *error on failure.
bool writeFaxPicture(const QString &path, const QImage &picture, const FaxPictureInfo &info, QString *error = nullptr);
// Where a reception saves its picture: new in `dir`, or again at `earlier` (its save before,
// replaced); `fallbacks`, in order, for when `dir` cannot take it.
struct ReceivedPictureSave {
    QString dir;
    QString earlier;
    QStringList fallbacks;
};
struct PictureSaved {
    QString path;   // the file written
    QString notice; // what became of the folder, for the log ("made again", "saved in ... instead"); empty when nothing
};
// Saves a reception's picture, all or nothing. A folder that has gone is made again (and the
// notice says so); when it cannot be made or cannot take the picture, the picture goes new into
// the first fallback that takes it, the earlier save is removed, and the notice names the
// fallback. False with *error (every folder's reason) when none takes it.
bool saveReceivedPicture(const ReceivedPictureSave &where, const QImage &picture, const FaxPictureInfo &info,
                         PictureSaved *saved, QString *error = nullptr);
// Reads the tags back; false (and *error) when the file is no readable picture.
bool readFaxPictureInfo(const QString &path, FaxPictureInfo *info, QString *error = nullptr);

// The picture as an 8-bit grey QImage (a deep copy).
QImage faxPictureImage(const FaxPicture &picture);

} // namespace orvane
