// A placed chart as a BSB 3 raster chart (a KAP file), the form chart plotters scan for: a text
// header with the chart's name, its Mercator projection and reference points, then the rows run
// length coded, then the table of where each row begins.
#pragma once

#include "ChartGeoref.h"
#include "GeoExport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace orvane::geo {

// Grey levels kept: the palette's entries 1..15 (index 0 cannot start a run: a zero byte ends a row).
inline constexpr int KapGreyLevels = 15;

struct KapHeader {
    QString name;         // the chart's name as a plotter lists it ("BOSTON SURFACE ANALYSIS")
    QString number;       // the chart number; empty: "1"
    QString date;         // edition date, "MM/DD/YYYY"; empty: none
    int scale = 0;        // the chart's nominal scale denominator; 0: worked out from the placement
    QStringList comments; // further "!" lines at the top (what the chart is, when it was received)
};

// The whole KAP for a Mercator-placed grey picture; empty with *error for another projection or
// a picture that does not match its placement. Reference points lie on a grid over the picture,
// each at its pixel corner, in degrees on WGS 84.
QByteArray kapBytes(const GreyPicture &picture, const ChartGeoref &mercator, const KapHeader &header,
                    QString *error = nullptr);

// kapBytes written whole through OutputFile (never through a link, nothing half written).
bool writeKap(const QString &path, const GreyPicture &picture, const ChartGeoref &mercator, const KapHeader &header,
              QString *error = nullptr);

} // namespace orvane::geo
