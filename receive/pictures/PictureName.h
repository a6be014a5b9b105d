// The name of a received picture: YYYYMMDDTHHMMZ_STATION_CONTENTS.png in UTC, _2, _3 ... before
// ".png" when the name is taken. The one rule for making such names and for reading them back.
#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace orvane {

struct PictureName {
    QDateTime startUtc; // to the minute
    QString station;    // as in the name: '-' for what the name could not hold
    QString contents;
    int sequence = 1; // 2 for "_2.png", ...
};

// The name for a picture started at `startUtc`; characters unsafe in file names become '-',
// an empty station or contents is left out, `sequence` above 1 adds "_N".
QString pictureFileName(const QDateTime &startUtc, const QString &station, const QString &contents, int sequence = 1);

// The parts of one of our picture names; nullopt for any other name, a folder part or "..".
std::optional<PictureName> parsePictureName(const QString &fileName);
inline bool isPictureName(const QString &fileName)
{
    return parsePictureName(fileName).has_value();
}

} // namespace orvane
