// What a reception needs of a decoder: the radiofax decoder, or a test's stand-in that makes
// the same events from a simpler signal.
#pragma once

#include "FaxDecoder.h"

#include <memory>
#include <vector>

namespace orvane {

class PictureDecoder {
public:
    virtual ~PictureDecoder() = default;

    virtual double sampleRate() const = 0;
    // Samples in full scale -1..1.
    virtual void process(const float *samples, std::size_t count) = 0;
    // End of input: a picture in progress ends with EndOfInput.
    virtual void finish() = 0;
    // Ends a picture in progress (Aborted) and waits for the next start tone.
    virtual void stop() = 0;
    virtual std::vector<FaxEvent> takeEvents() = 0;

    virtual FaxState state() const = 0;
    virtual int lineCount() const = 0; // lines of the picture in progress
    virtual int rpm() const = 0;
    virtual int ioc() const = 0;
    virtual double offsetHz() const { return 0; }
    virtual double slantPpm() const { return 0; }
    virtual bool carrierPresent() const { return false; }
    // Lines a picture started without phasing (startNow()) gathers before its first line
    // comes, to find where lines start from the picture itself; 0: lines come at once.
    virtual int lateStartLines() const { return 0; }

    // Changes by hand while receiving; a stand-in may ignore them.
    virtual void startNow() { }
    virtual void setRpm(int) { }
    virtual void setIoc(int) { }
    virtual void setClockPpm(double) { }
};

// The radiofax decoder behind the interface.
std::unique_ptr<PictureDecoder> makeFaxPictureDecoder(const FaxDecoderSettings &settings);

} // namespace orvane
