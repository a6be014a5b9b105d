#include "WatchListLoader.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace orvane {
namespace {

// The settings file's stamp and those of the routes of `list`: what a change shows in.
QString fingerprint(const QString &path, const WatchList *list)
{
    QString out = fileStamp(path);
    if (list)
        for (const WatchItem &item : list->items)
            if (item.kind == WatchKind::Route)
                out += QLatin1Char('|') + item.routeFile + QLatin1Char('=') + fileStamp(item.routeFile);
    return out;
}

// The same from what was read, for comparing with a later look.
QString readFingerprint(const QString &settingsStamp, const WatchList &list)
{
    QString out = settingsStamp;
    for (const WatchItem &item : list.items)
        if (item.kind == WatchKind::Route)
            out += QLatin1Char('|') + item.routeFile + QLatin1Char('=') + (item.route ? item.route->stamp : QString());
    return out;
}

} // namespace

struct WatchListLoader::State {
    std::mutex mutex;
    std::condition_variable done;
    bool running = false;
    QElapsedTimer since;
    std::optional<WatchList> last; // the list as last read
    QString lastFingerprint;
    std::optional<WatchList> fresh; // read and not taken yet
};

WatchListLoader::WatchListLoader(QString iniPath)
    : m_path(std::move(iniPath))
    , m_state(std::make_shared<State>())
{
}

WatchListLoader::~WatchListLoader() = default;

void WatchListLoader::check()
{
    std::optional<WatchList> last;
    QString lastFingerprint;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        if (m_state->running)
            return;
        m_state->running = true;
        m_state->since.start();
        last = m_state->last;
        lastFingerprint = m_state->lastFingerprint;
    }
    // Its own thread, let go: a look that hangs in a network folder's file is left to itself
    // and only keeps the next look from starting.
    std::thread([state = m_state, path = m_path, last = std::move(last), lastFingerprint] {
        std::optional<WatchList> read;
        QString readPrint;
        if (!last || fingerprint(path, &*last) != lastFingerprint) {
            const QString settingsStamp = fileStamp(path);
            read = loadWatchList(path);
            readPrint = readFingerprint(settingsStamp, *read);
        }
        const std::lock_guard<std::mutex> lock(state->mutex);
        if (read) {
            state->last = read;
            state->lastFingerprint = readPrint;
            state->fresh = std::move(read);
        }
        state->running = false;
        state->done.notify_all();
    }).detach();
}

std::optional<WatchList> WatchListLoader::take()
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return std::exchange(m_state->fresh, std::nullopt);
}

bool WatchListLoader::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_state->mutex);
    return m_state->done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_state->running; });
}

qint64 WatchListLoader::runningMs() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running ? m_state->since.elapsed() : 0;
}

} // namespace orvane
