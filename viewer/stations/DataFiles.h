// Where the viewer's three data files live: the "data" folder below its working folder.
#pragma once

#include <QString>

namespace orvane {

inline constexpr const char *kStationFileName = "schframeset.dat";
inline constexpr const char *kFrequencyFileName = "schfrqset.dat";
inline constexpr const char *kScheduleFileName = "orvaneset.dat";

// The path of one data file below `workDir`; folder and file names are matched without regard
// to case, so "DATA/SCHFRAMESET.DAT" is found for "data/schframeset.dat".
QString dataFilePath(const QString &workDir, const char *fileName);

} // namespace orvane
