// The parts a capture is made of, as interfaces so that the scheduler runs the same with the
// real clock, sound, decoder and radio as with a test's stand-ins.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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
    explicit ManualClock(QDateTime now = {}) : m_now(std::move(now)) {}
    QDateTime nowUtc() const override { return m_now; }
    void set(const QDateTime &now) { m_now = now; }
    void advance(qint64 milliseconds) { m_now = m_now.addMSecs(milliseconds); }

private:
    QDateTime m_now;
};

// What a decoder has made of a capture so far.
struct CapturedPicture {
    int width = 0;
    std::vector<std::uint8_t> pixels; // rows of `width` grey bytes, 0 black
    double offsetHz = 0;
    double slantPpm = 0;
    int lines() const { return width > 0 ? int(pixels.size() / std::size_t(width)) : 0; }
};

// One decoder run for one capture.
class CaptureDecoder {
public:
    virtual ~CaptureDecoder() = default;
    virtual void feed(const float *samples, std::size_t count) = 0; // mono, -1..1
    virtual bool stopSeen() const = 0;  // the stop tone has ended the picture
    virtual int lineCount() const = 0;  // picture lines so far (phasing not counted)
    virtual CapturedPicture picture() const = 0;
};

// sampleRate in hertz; rpm and ioc from the entry.
using DecoderFactory = std::function<std::unique_ptr<CaptureDecoder>(int sampleRate, int rpm, int ioc)>;

struct PictureTags {
    QDateTime startUtc;
    QString station;
    QString contents;
    int frequencyHz = 0;
    int rpm = 120;
    int ioc = 576;
    int corners[8] = {}; // lon1, lat1 .. lon4, lat4, minutes, south positive; all 0 = not given
    QString projection;  // the chart's projection letter (M, P, L), or empty
    bool incomplete = false;
};

// Writes a picture; returns the file's path, or empty with `error` set. A file appears
// complete or not at all.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    virtual QString save(const CapturedPicture &picture, const PictureTags &tags, QString *error) = 0;
};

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

} // namespace orvane
