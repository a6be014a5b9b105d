// Process-wide values the three panes share, and the three exchanges that keep them in step.
// Only the user-interface thread touches them, one message at a time.
#pragma once

#include "FrameRecord.h"
#include "ListRecord.h"
#include "MapArea.h"

#include <QByteArray>
#include <QFont>
#include <QString>

namespace orvane {

// What the exchanges need of each pane; the panes register themselves in their first update.
class StationListPane {
public:
    virtual ~StationListPane() = default;
    virtual void mapAreaChanged() = 0; // repaint rows with the inside/outside colours
};

class ScheduleFormPane {
public:
    virtual ~ScheduleFormPane() = default;
    virtual void Refresh() = 0; // refill from g_currentStation
};

class WorldMapPane {
public:
    virtual ~WorldMapPane() = default;
    virtual void invalidateMap() = 0; // repaint, overlays included
    virtual void stationChosen() { }  // a station was chosen: bring it into view
};

extern QString g_workDir;      // working folder captured once at start-up
extern QString g_settingsPath; // g_workDir + "/ORVANE.INI"

extern StationListPane *g_stationList;
extern ScheduleFormPane *g_scheduleForm;
extern WorldMapPane *g_worldMap;

extern FrameRecord g_currentStation; // all zero until a station is chosen
extern int g_stationRow;
extern int g_stationSort;
extern int g_notifiedRow;
extern int g_entryRow;            // -1: no schedule entry selected
extern ListRecord g_currentEntry; // first field -1 at start
extern MapArea g_mapArea;

// Made once when the main window is created; live until the process ends.
extern QFont g_titleFont;
extern QFont g_notesFont;
extern QFont g_headerFont;
extern int g_headerHeight;
extern QByteArray g_regionTable; // the 7,840-byte WMO region table

// Fonts and header height for a screen whose maximised window is `maximisedWidth` wide, their
// pixel sizes times `textScale` (the desktop's text size against the usual 10 points, never below 1).
void createSharedFonts(int maximisedWidth, double textScale = 1.0);
// How much larger than the usual 10 points the desktop sets its text: 1 to 2.5.
double desktopTextScale(const QFont &desktopFont);

// Exchange 1: a station was chosen. Sets the row and record, clears the entry selection, and
// tells the registered schedule form and map.
void publishStation(int row, const FrameRecord &record);
// Exchange 2: a schedule entry was selected (row -1 for none).
void publishEntry(int row, const ListRecord &record);
// Exchange 3: the map shows another area.
void publishMapArea(const MapArea &area);

// Start values of every shared value (for a new main window and for tests).
void resetViewState();

} // namespace orvane
