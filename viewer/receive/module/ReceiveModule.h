// The receive side of the viewer behind one small interface. Its libraries (sound input,
// radio control, projections, sound files) are many; the viewer loads them only when receiving
// is first used, so that a viewer that only shows schedules starts as fast as it did without.
#pragma once

#include "FrameRecord.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QString>

class QMenu;
class QPainter;
class QWidget;

namespace orvane {

class MapViewport;
class ReceiveMenu;
namespace geo {
class MapChartLayer;
}

// What the main window offers the receive side.
class ReceiveHost {
public:
    struct Selection {
        const FrameRecord *station = nullptr;
        const ListSet *entries = nullptr;
        int entryNumber = -1; // into *entries; -1: no entry selected
        const FrqSet *frequencies = nullptr;
        const ListRecord *entry = nullptr; // the selected entry, nullptr when none
    };

    virtual QWidget *mainWindow() const = 0;
    virtual QString workDir() const = 0;
    virtual QString settingsPath() const = 0;
    virtual Selection selection() const = 0;
    // The charts on the map changed: draw the map again.
    virtual void chartsChanged() = 0;
    // Minutes, latitude south positive.
    virtual void zoomMapTo(double west, double north, double east, double south) = 0;

protected:
    ~ReceiveHost() = default;
};

class ReceiveModule {
public:
    virtual ~ReceiveModule() = default;

    // The "Receive" menu's commands (filled in when the module was made).
    virtual ReceiveMenu *receiveMenu() const = 0;
    // Received charts placed on the map, drawn between its land and its overlays.
    virtual geo::MapChartLayer &chartsOnMap() = 0;
    virtual void drawCharts(QPainter &painter, const MapViewport &viewport) const = 0;
    // Places a saved picture on the map from its tags and shows it, zooming the map to it when
    // `zoomTo`; the note says how it was placed, or why it cannot be. `*worthTelling` is set when
    // the user should read it: not placed, corners that do not fit, or no projection given.
    virtual QString showChartOnMap(const QString &picturePath, bool zoomTo = true, bool *worthTelling = nullptr) = 0;
    // The watch list's captures in one line for the status bar ("Watch list: capturing BOSTON
    // 0233 ...: 120 lines", "Watch list: next BOSTON 0233 ... in 33m00s"); empty while it captures nothing.
    virtual QString watchState() const = 0;
};

// Raised whenever the two interfaces above change, so that a module file left from another
// build is refused instead of called wrongly.
inline constexpr int ReceiveModuleVersion = 2;

// Makes the module: fills `menu` with the Receive commands and starts the watch list's
// captures when it has any. nullptr when `version` is not the module's own.
using ReceiveModuleFactory = ReceiveModule *(*)(int version, ReceiveHost *host, QMenu *menu);

// The one function a module file exports, by this name.
inline constexpr const char *ReceiveModuleEntry = "orvaneReceiveModule";

} // namespace orvane
