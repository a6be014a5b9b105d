// A live source of sound for unattended capture: blocks of samples as they come, each with the
// time it was read, and a word when it has gone (a recorder that ended, a device unplugged). The
// recorder of a sound device is one; whatever else delivers timed blocks (a software-defined
// radio's stream) can be another, and the capture handles its dropouts the same way.
#pragma once

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvane {

// The monotonic clock the blocks are timed by, ns.
inline std::int64_t steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class SampleSource {
public:
    virtual ~SampleSource() = default;

    // False with *error when it cannot deliver at all.
    virtual bool start(QString *error) = 0;
    virtual int sampleRate() const = 0;
    virtual QString description() const = 0;
    // Tell onStalled after `ms` without a block (0: never); a source that cannot tell ignores it.
    virtual void setStallTimeout(int ms) { (void)ms; }
    // Whether a new one may find the sound again when this one stalls (not so for standard input).
    virtual bool restartable() const { return true; }

    // A block of mono samples (-1..1) and when it was read (steadyNowNs()).
    std::function<void(std::int64_t readNs, const float *samples, std::size_t count)> onSamples;
    // It has gone; nothing comes after. Called once.
    std::function<void(const QString &why)> onEnded;
    // Open but silent for the stall timeout (a hung recorder, a dead card, a writer that
    // stopped): told once, until sound comes again.
    std::function<void(const QString &why)> onStalled;
    std::function<void()> onResumed; // sound again after a stall
};

} // namespace orvane
