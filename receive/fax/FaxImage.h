// Received pictures on disk: the file name, the PNG text tags, an all-or-nothing write.
// Shared by orvane-fax, the receive window and the scheduler.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QMap>
#include <QString>

#include "FaxPicture.h"

namespace orvane {

struct FaxPictureInfo {
    QDateTime startUtc;       // start of reception
    QString station;
    QString frequency;        // as shown, e.g. "12750.0 kHz"
    int rpm = 0;
    int ioc = 0;
    QString contents;
    QString corners;          // "NW lat,lon NE lat,lon SE lat,lon SW lat,lon" in degrees, or empty
    QString projection;       // the chart's projection letter from the schedule (M, P, L), or empty
    double offsetHz = 0;
    double slantPpm = 0;
    bool incomplete = false;  // ended early (stopped, service shut down)
    QMap<QString, QString> extra; // further tags (one-word keys), kept as they are
};

// YYYYMMDDTHHMMZ_STATION_CONTENTS.png; characters unsafe in file names become '-', empty
// station or contents are left out.
QString faxPictureFileName(const FaxPictureInfo &info);
// dir/name, with _2, _3 ... before .png when the name is taken.
QString uniqueFaxPicturePath(const QString &dir, const FaxPictureInfo &info);

// Writes the PNG with its text tags through a temporary file renamed into place: the file
// appears complete or not at all. Returns false and sets *error on failure.
bool writeFaxPicture(const QString &path, const QImage &picture, const FaxPictureInfo &info,
                     QString *error = nullptr);
// Reads the tags back; false (and *error) when the file is no readable picture.
bool readFaxPictureInfo(const QString &path, FaxPictureInfo *info, QString *error = nullptr);

// The picture as an 8-bit grey QImage (a deep copy).
QImage faxPictureImage(const FaxPicture &picture);

// Tag keys in the PNG: one word each, as Qt's reader files keys with spaces under Description.
namespace FaxTag {
inline const char *const StartTime = "StartTime";
inline const char *const Station = "Station";
inline const char *const Frequency = "Frequency";
inline const char *const Rpm = "RPM";
inline const char *const Ioc = "IOC";
inline const char *const Contents = "Contents";
inline const char *const Corners = "Corners";
inline const char *const Projection = "Projection";
inline const char *const OffsetHz = "OffsetHz";
inline const char *const SlantPpm = "SlantPpm";
inline const char *const Incomplete = "Incomplete";
} // namespace FaxTag

} // namespace orvane
