#include "ViewState.h"

#include <algorithm>
#include <cmath>

#include "DialogUnits.h"

#include <QFontDatabase>
#include <QStringList>

namespace orvane {

QString g_workDir;
QString g_settingsPath;
StationListPane *g_stationList = nullptr;
ScheduleFormPane *g_scheduleForm = nullptr;
WorldMapPane *g_worldMap = nullptr;
FrameRecord g_currentStation;
int g_stationRow = 0;
int g_stationSort = 0;
int g_notifiedRow = -1;
int g_entryRow = -1;
ListRecord g_currentEntry = [] {
    ListRecord r;
    r.setNumber(-1);
    return r;
}();
MapArea g_mapArea;
QFont g_titleFont;
QFont g_notesFont;
QFont g_headerFont;
int g_headerHeight = 60;
QByteArray g_regionTable;

namespace {

// The named family, or where it is not installed its first installed substitute: the same face
// Qt would fall back to, without the full fallback search a missing family costs at every load.
QString installedFamily(const QString &family)
{
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(family, Qt::CaseInsensitive))
        return family;
    for (const QString &substitute : QFont::substitutes(family))
        if (installed.contains(substitute, Qt::CaseInsensitive))
            return substitute;
    return family;
}

QFont makeFont(const char *family, int pixelHeight, int weight, QFont::StyleHint hint)
{
    QFont font{installedFamily(QString::fromLatin1(family))};
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Weight(weight));
    font.setStyleHint(hint);
    return font;
}

} // namespace

void createSharedFonts(int maximisedWidth, double textScale)
{
    installFontSubstitutes();
    const bool small = maximisedWidth < 1000;
    const double k = std::clamp(textScale, 1.0, 2.5);
    const auto px = [k](int pixels) { return int(std::lround(pixels * k)); };
    g_titleFont = makeFont("Arial", px(small ? 28 : 38), QFont::Black, QFont::SansSerif);
    g_notesFont = makeFont("Courier", px(small ? 10 : 12), QFont::Normal, QFont::TypeWriter);
    g_headerFont = makeFont("MS Sans Serif", px(small ? 12 : 14), QFont::Bold, QFont::SansSerif);
    g_headerHeight = px(small ? 45 : 60);
}

double desktopTextScale(const QFont &font)
{
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
    return std::clamp(points / 10.0, 1.0, 2.5);
}

void publishStation(int row, const FrameRecord &record)
{
    g_stationRow = row;
    g_currentStation = record;
    g_entryRow = -1;
    if (g_scheduleForm)
        g_scheduleForm->Refresh();
    if (g_worldMap) {
        g_worldMap->invalidateMap();
        g_worldMap->stationChosen();
    }
}

void publishEntry(int row, const ListRecord &record)
{
    g_entryRow = row;
    g_currentEntry = record;
    if (g_worldMap)
        g_worldMap->invalidateMap();
}

void publishMapArea(const MapArea &area)
{
    g_mapArea = area;
    if (g_stationList)
        g_stationList->mapAreaChanged();
}

void resetViewState()
{
    g_stationList = nullptr;
    g_scheduleForm = nullptr;
    g_worldMap = nullptr;
    g_currentStation = FrameRecord();
    g_stationRow = 0;
    g_stationSort = 0;
    g_notifiedRow = -1;
    g_entryRow = -1;
    g_currentEntry = ListRecord();
    g_currentEntry.setNumber(-1);
    g_mapArea = MapArea();
}

} // namespace orvane
