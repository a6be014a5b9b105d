// The watch list kept up to date off the caller's thread: its settings file and route files
// looked at in the background and read again when one of them changed, so that a file on a
// network folder that hangs, or a route that is a FIFO, holds up neither the sound nor a page.
#pragma once

#include "WatchList.h"

#include <memory>
#include <optional>

namespace orvane {

class WatchListLoader {
public:
    explicit WatchListLoader(QString iniPath);
    ~WatchListLoader(); // a look still hanging is left to end by itself
    WatchListLoader(const WatchListLoader &) = delete;
    WatchListLoader &operator=(const WatchListLoader &) = delete;

    // Starts a look in the background unless one runs: the list is read when the settings file
    // or one of the routes it names changed since the last read, and always the first time.
    void check();
    // The list read since the last take(), if one was.
    std::optional<WatchList> take();
    // Waits up to `ms` for the look in progress; true when none runs any more.
    bool wait(int ms);
    // How long the look in progress has run, milliseconds; 0 when none runs.
    qint64 runningMs() const;

private:
    struct State;
    QString m_path;
    std::shared_ptr<State> m_state;
};

} // namespace orvane
