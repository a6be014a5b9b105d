// Placing saved pictures from their own coastlines: the one path behind "Place automatically",
// `orvane-geo place` and the placement every receiving program makes after it saves a chart.
//
// ChartPlacer runs the placements of freshly saved charts one after the other on a thread of
// its own, so that a search of a second or two never holds up the sound or an interface: the
// picture is saved first, as received, and gains its Placement tags when the search is done.
// A chart its tags already place (corners that fit, a hand fix, an earlier placement) is left
// as it is, and so is one with neither corners, a known station nor a remembered product (no
// whole-world search). Each placement found is remembered for the product (PlacementMemory).
#pragma once

#include "AutoPlacement.h"
#include "Schedule.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::geo {

struct SavedPlacement {
    bool searched = false;  // false: not read, or already placed by its tags (and not forced)
    bool written = false;   // the tags the search gave are in the file
    bool nearKnown = false; // the search began from corners or a position, not the whole world
    bool handFixed = false; // the picture has a hand fix, which comes before any placement
    AutoPlacement result;
    QString error;       // the picture or its tags could not be read or written
    QString memoryError; // the placement is written, but could not be remembered for the next chart
};

struct PlaceOptions {
    bool force = false;         // search also when the tags place the chart already
    std::optional<LonLat> near; // instead of the station's position
    QString projection;         // a letter to set (and search first) before placing
    // Search the whole world when neither corners nor a position are known: several times the
    // work of a search near the station, too much to do for every chart saved.
    bool wholeWorld = true;
    std::function<bool()> stop; // asked now and then: ends the search, nothing written
};

// Where the station named `name` lies, by the one station-name rule; nullopt when none is named.
std::optional<LonLat> stationLonLat(const Schedule &schedule, const QString &name);

// Reads the picture and its tags, places it and writes the Placement tags (and the letter).
SavedPlacement placeSavedPicture(const QString &path, const Coastlines &coast, const Schedule *schedule,
                                 const PlaceOptions &options = {});

class ChartPlacer {
public:
    using CoastSource = std::function<Coastlines()>;
    using ScheduleSource = std::function<std::shared_ptr<const Schedule>()>;
    using Done = std::function<void(const QString &path, const SavedPlacement &placement)>;

    // `coast` and `schedule` are asked once, on the placer's thread, when the first chart comes
    // (reading map and data files is no work for the caller's thread); the schedule gives the
    // stations' positions (null: the search is wider). `done` is called on the placer's thread
    // after each chart.
    ChartPlacer(CoastSource coast, ScheduleSource schedule, Done done = {});
    // Stops the search running; charts still waiting are left as saved (unplaced).
    ~ChartPlacer();
    ChartPlacer(const ChartPlacer &) = delete;
    ChartPlacer &operator=(const ChartPlacer &) = delete;

    void placeLater(const QString &path);
    // Returns when every chart given so far has been placed or given up.
    void waitForDone();

private:
    void run();

    CoastSource m_coastSource;
    ScheduleSource m_scheduleSource;
    Done m_done;
    std::mutex m_lock;
    std::condition_variable m_wake, m_idle;
    std::deque<QString> m_queue;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace orvane::geo
