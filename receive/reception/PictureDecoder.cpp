#include "PictureDecoder.h"

namespace orvane {
namespace {

class FaxPictureDecoder : public PictureDecoder {
public:
    explicit FaxPictureDecoder(const FaxDecoderSettings &settings)
        : m_decoder(settings)
    {
    }

    double sampleRate() const override { return m_decoder.settings().sampleRate; }
    void process(const float *samples, std::size_t count) override { m_decoder.process(samples, count); }
    void finish() override { m_decoder.finish(); }
    void stop() override { m_decoder.stop(); }
    std::vector<FaxEvent> takeEvents() override { return m_decoder.takeEvents(); }
    FaxState state() const override { return m_decoder.state(); }
    int lineCount() const override { return m_decoder.lineCount(); }
    int rpm() const override { return m_decoder.rpm(); }
    int ioc() const override { return m_decoder.ioc(); }
    double offsetHz() const override { return m_decoder.offsetHz(); }
    double slantPpm() const override { return m_decoder.slantPpm(); }
    bool carrierPresent() const override { return m_decoder.carrierPresent(); }
    // FaxDecoder::startNow(): the phase and slant come from the first 120 lines.
    int lateStartLines() const override { return 120; }
    void startNow() override { m_decoder.startNow(); }
    void setRpm(int rpm) override { m_decoder.setRpm(rpm); }
    void setIoc(int ioc) override { m_decoder.setIoc(ioc); }
    void setClockPpm(double ppm) override { m_decoder.setClockPpm(ppm); }

private:
    FaxDecoder m_decoder;
};

} // namespace

std::unique_ptr<PictureDecoder> makeFaxPictureDecoder(const FaxDecoderSettings &settings)
{
    return std::make_unique<FaxPictureDecoder>(settings);
}

} // namespace orvane
