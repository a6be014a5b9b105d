#include "StopSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

namespace orvane {
namespace {

std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};
// The write ends of the notifiers' pipes; a slot is -1 when free. A handler only reads them.
constexpr int kNotifiers = 8;
std::atomic<int> g_wake[kNotifiers] = {-1, -1, -1, -1, -1, -1, -1, -1};

void onStopSignal(int number)
{
    const int saved = errno;
    g_stop = true;
    g_signal = number;
    for (const auto &fd : g_wake)
        if (const int w = fd.load(); w >= 0) {
            const char c = 1;
            [[maybe_unused]] const auto n = ::write(w, &c, 1);
        }
    errno = saved;
}

} // namespace

bool installStopSignals()
{
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        struct sigaction action = {};
        action.sa_handler = onStopSignal;
        sigemptyset(&action.sa_mask);
        // No SA_RESTART: a read or an open that waits (a FIFO with no writer yet) returns, and
        // its caller sees the stop.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        installed = ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0
                    && ::sigaction(SIGHUP, &action, nullptr) == 0 && ::sigaction(SIGPIPE, &ignore, nullptr) == 0;
    });
    return installed;
}

const std::atomic<bool> &stopRequested()
{
    return g_stop;
}

int lastStopSignal()
{
    return g_signal;
}

StopSignalNotifier::StopSignalNotifier(std::function<void()> onStop, QObject *parent)
    : QObject(parent)
    , m_onStop(std::move(onStop))
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_fds) != 0)
        return;
    // A handler never waits on a full pipe, and the notifier reads what there is and no more.
    ::fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(m_fds[1], F_SETFL, O_NONBLOCK);
    for (auto &slot : g_wake) {
        int free = -1;
        if (slot.compare_exchange_strong(free, m_fds[0]))
            break;
    }
    m_notifier = new QSocketNotifier(m_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char c[16];
        while (::read(m_fds[1], c, sizeof c) > 0) { }
        if (m_onStop)
            m_onStop();
    });
}

StopSignalNotifier::~StopSignalNotifier()
{
    for (auto &slot : g_wake) {
        int mine = m_fds[0];
        if (mine >= 0 && slot.compare_exchange_strong(mine, -1))
            break;
    }
    delete m_notifier;
    for (const int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

} // namespace orvane
