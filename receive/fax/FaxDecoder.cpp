#include "FaxDecoder.h"

#include <cmath>

namespace orvane {

class FaxDecoder::Impl {
public:
    explicit Impl(const FaxDecoderSettings &s) : settings(s) {}
    FaxDecoderSettings settings;
    std::function<void(const FaxEvent &)> handler;
    std::vector<FaxEvent> queue;
    std::int64_t processed = 0;
};

FaxDecoder::FaxDecoder(const FaxDecoderSettings &settings) : m_impl(std::make_unique<Impl>(settings)) {}
FaxDecoder::~FaxDecoder() = default;
void FaxDecoder::setEventHandler(std::function<void(const FaxEvent &)> handler) { m_impl->handler = std::move(handler); }
std::vector<FaxEvent> FaxDecoder::takeEvents() { return std::move(m_impl->queue); }
void FaxDecoder::process(const float *, std::size_t count) { m_impl->processed += static_cast<std::int64_t>(count); }
void FaxDecoder::finish() {}
void FaxDecoder::startNow() {}
void FaxDecoder::stop() {}
void FaxDecoder::reset() { m_impl->processed = 0; }
void FaxDecoder::setRpm(int rpm) { m_impl->settings.rpm = rpm; }
void FaxDecoder::setIoc(int ioc) { m_impl->settings.ioc = ioc; }
void FaxDecoder::setClockPpm(double ppm) { m_impl->settings.clockPpm = ppm; }
const FaxDecoderSettings &FaxDecoder::settings() const { return m_impl->settings; }
FaxState FaxDecoder::state() const { return FaxState::WaitingForStart; }
int FaxDecoder::rpm() const { return m_impl->settings.rpm > 0 ? m_impl->settings.rpm : 120; }
int FaxDecoder::ioc() const { return m_impl->settings.ioc > 0 ? m_impl->settings.ioc : 576; }
int FaxDecoder::width() const { return m_impl->settings.width > 0 ? m_impl->settings.width : widthForIoc(ioc()); }
int FaxDecoder::lineCount() const { return 0; }
double FaxDecoder::offsetHz() const { return 0; }
double FaxDecoder::slantPpm() const { return m_impl->settings.clockPpm; }
double FaxDecoder::levelDbfs() const { return -100; }
double FaxDecoder::peakLevel() const { return 0; }
bool FaxDecoder::carrierPresent() const { return false; }
std::int64_t FaxDecoder::samplesProcessed() const { return m_impl->processed; }
int FaxDecoder::widthForIoc(int ioc) { return static_cast<int>(std::lround(ioc * M_PI)); }

} // namespace orvane
