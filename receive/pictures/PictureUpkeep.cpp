#include "PictureUpkeep.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

struct PictureUpkeep::State {
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    bool running = false;
    using Done = std::function<void(const QList<PictureRemoval> &)>;
    std::optional<UpkeepRequest> pending; // the latest asked
    std::vector<Done> pendingDone;        // everyone who asked meanwhile
    Job job = [](const UpkeepRequest &r) {
        return upkeepPictureFolder(r.dir, r.keepDays, r.keepMegabytes, r.now, r.realNow);
    };
    std::thread thread;
};

PictureUpkeep::PictureUpkeep(QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    State *state = m_state.get();
    m_state->thread = std::thread([state, self = this] {
        std::unique_lock<std::mutex> lock(state->mutex);
        for (;;) {
            state->wake.wait(lock, [state] { return state->quit || state->pending.has_value(); });
            if (state->quit)
                return;
            const UpkeepRequest request = *state->pending;
            const std::vector<State::Done> done = std::move(state->pendingDone);
            state->pending.reset();
            state->pendingDone.clear();
            state->running = true;
            const Job job = state->job;
            lock.unlock();
            const QList<PictureRemoval> removed = job(request);
            lock.lock();
            state->running = false;
            // Told on the owner's thread; a call still queued when the owner goes is dropped
            // with it (the destructor waits for this one to be queued first).
            if (!state->quit && !done.empty())
                QMetaObject::invokeMethod(
                    self,
                    [done, removed] {
                        for (const State::Done &d : done)
                            if (d)
                                d(removed);
                    },
                    Qt::QueuedConnection);
        }
    });
}

PictureUpkeep::~PictureUpkeep()
{
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->quit = true;
        m_state->pending.reset();
        m_state->pendingDone.clear();
    }
    m_state->wake.notify_all();
    m_state->thread.join();
}

void PictureUpkeep::request(const UpkeepRequest &request, std::function<void(const QList<PictureRemoval> &)> done)
{
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->pending = request;
        m_state->pendingDone.push_back(std::move(done));
    }
    m_state->wake.notify_all();
}

bool PictureUpkeep::busy() const
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->running || m_state->pending.has_value();
}

void PictureUpkeep::setJob(Job job)
{
    const std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->job = std::move(job);
}

} // namespace orvane
