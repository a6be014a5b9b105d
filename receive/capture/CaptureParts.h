// The parts a capture is made of, as interfaces so that the scheduler runs the same with the
// real clock, decoder and radio as with a test's stand-ins.
#pragma once

#include "PictureDecoder.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace orvane {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime nowUtc() const = 0;
};

class SystemClock : public Clock {
public:
    QDateTime nowUtc() const override { return QDateTime::currentDateTimeUtc(); }
};

// A clock the caller sets: tests, and a service rehearsing a day.
class ManualClock : public Clock {
public:
    explicit ManualClock(QDateTime now = {})
        : m_now(std::move(now))
    {
    }
    QDateTime nowUtc() const override { return m_now; }
    void set(const QDateTime &now) { m_now = now; }
    void advance(qint64 milliseconds) { m_now = m_now.addMSecs(milliseconds); }

private:
    QDateTime m_now;
};

// One decoder for one capture: sampleRate in hertz; rpm and ioc from the entry.
using DecoderFactory = std::function<std::unique_ptr<PictureDecoder>(int sampleRate, int rpm, int ioc)>;

struct RigReport {
    bool ok = false;       // the rig took the settings
    double readBackHz = 0; // the dial frequency the rig reports
    QString mode;          // the mode it reports, "USB"
    QString error;         // why not
};

class RigControl {
public:
    virtual ~RigControl() = default;
    // Sets the dial and upper sideband, then reads them back.
    virtual RigReport tune(int dialHz) = 0;
};

// A wideband receiver (an SDR): its centre set once for the captures received together, a
// channel of audio for each. Its audio reaches the scheduler through feedChannel().
class ChannelReceiver {
public:
    virtual ~ChannelReceiver() = default;
    virtual double streamRate() const = 0; // samples per second of the device's stream
    virtual double audioRate() const = 0;  // of each channel
    virtual double centreHz() const = 0;
    virtual void setCentre(double hz) = 0;
    // A channel whose fax band is centred on `channelHz` (the dial + 1.9 kHz): its id, or -1
    // when it does not fit in the band at the present centre.
    virtual int openChannel(double channelHz) = 0;
    virtual void closeChannel(int id) = 0;
};

} // namespace orvane
