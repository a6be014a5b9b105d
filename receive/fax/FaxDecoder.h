// Streaming radiofax decoder: sound samples in, grey picture lines and events out.
// Fed blocks of any size at any rate from 8 to 96 kHz; memory is bounded by one line, not by
// the recording. Events carry the index of the input sample they belong to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvane {

struct FaxDecoderSettings {
    double sampleRate = 11025.0;   // Hz, 8000..96000
    int rpm = 120;                 // lines per minute, 30..480; 0 = not given (120 is used)
    int ioc = 576;                 // 100..1200, used until a start tone says otherwise; 0 = not given (576)
    bool waitForStart = true;      // false: receive from the first sample (late start, no start tone)
    bool iocFromStartTone = true;  // the start tone's frequency sets the IOC
    double timeLimitSeconds = 0;   // a picture ends this long after its start tone (0 = no limit)
    double clockPpm = 0;           // a known sound card clock error, e.g. a hand alignment kept per input;
                                   // bounded to +-10,000 (as is setClockPpm())
    int width = 0;                 // pixels per line, at most 8192; 0 = IOC x pi rounded (1810 or 905)
    double signalLostSeconds = 20; // no fax carrier this long while receiving ends the picture
    // A fax carrier heard this long without a start tone starts a picture anyway (a recording
    // or a reception begun late): phasing if there is some, else the picture's own phase.
    // 0 = only a start tone (or startNow()) starts a picture.
    double autoStartSeconds = 0;
};

enum class FaxState {
    WaitingForStart,
    Phasing,
    Receiving,
    Stopped,
    NoSignal,
};

// Why a picture ended.
enum class FaxEndReason {
    StopTone,
    TimeLimit,
    SignalLost,
    EndOfInput, // finish() with a picture in progress
    Aborted,    // stop() or reset() by the caller
};

struct FaxEvent {
    enum class Kind {
        StartTone,     // ioc, rpm
        PhasingLocked, // offsetHz, slantPpm, phasePixels (where the line starts, 0..width)
        Line,          // lineNumber (0 = first picture line), pixels
        StopTone,
        SignalLost,
        PictureDone, // endReason, lineNumber = lines in the picture
    };
    Kind kind = Kind::Line;
    std::int64_t sampleIndex = 0; // index of the input sample the event belongs to
    int ioc = 0;
    int rpm = 0;
    double offsetHz = 0; // measured mistuning, positive when the tones are high
    double slantPpm = 0; // measured sample clock error in use
    double phasePixels = 0;
    int lineNumber = 0;
    FaxEndReason endReason = FaxEndReason::StopTone;
    std::vector<std::uint8_t> pixels; // Line: width() values, 0 black .. 255 white
};

class FaxDecoder {
public:
    explicit FaxDecoder(const FaxDecoderSettings &settings);
    ~FaxDecoder();
    FaxDecoder(const FaxDecoder &) = delete;
    FaxDecoder &operator=(const FaxDecoder &) = delete;

    // With a handler set, events go to it from inside process(); without one they queue for
    // takeEvents().
    void setEventHandler(std::function<void(const FaxEvent &)> handler);
    std::vector<FaxEvent> takeEvents();

    // Samples in full scale -1..1.
    void process(const float *samples, std::size_t count);
    // End of input: a picture in progress ends with EndOfInput.
    void finish();
    // Start receiving now without start tone or phasing. The phase and slant come from the
    // picture itself, so the first lines come once 120 lines are in (a minute at 120 RPM).
    void startNow();
    // End the picture in progress (Aborted) and wait for the next start tone.
    void stop();
    // Back to the settings' initial state; the sample count restarts at 0.
    void reset();
    // Change RPM/IOC by hand; takes effect at the next line.
    void setRpm(int rpm);
    void setIoc(int ioc);
    void setClockPpm(double ppm);

    const FaxDecoderSettings &settings() const;
    FaxState state() const;
    int rpm() const;
    int ioc() const;
    int width() const;           // pixels per line
    int lineCount() const;       // lines of the picture in progress
    double offsetHz() const;     // measured mistuning of the fax carrier
    double slantPpm() const;     // clock error in use
    double levelDbfs() const;    // input RMS level, dB full scale (about -100 for silence)
    double peakLevel() const;    // largest |sample| in the last ~0.1 s, 1.0 = full scale
    bool carrierPresent() const; // a fax signal (1500..2300 Hz FM) is heard
    std::int64_t samplesProcessed() const;

    static int widthForIoc(int ioc); // IOC x pi rounded

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace orvane
