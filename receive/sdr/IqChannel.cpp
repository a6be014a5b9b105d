#include "IqChannel.h"

#include <complex>

#include <liquid/liquid.h>
#include <volk/volk.h>

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr double kMinAudioRate = 12000; // halvings stop above this
constexpr double kDecoderMinRate = 8000;
// Stop-band attenuation of the decimation and of the fax-band filter: a station 60 dB above
// the wanted one next door still lies under a weak chart's noise.
constexpr float kStopBandDb = 70;
// The fax-band filter's edge: passes the band, stops from here (an SSB receiver's 2.8 kHz).
constexpr double kFaxStopHz = 2800;
constexpr double kPi = 3.141592653589793;
// The first stage's output rate is at least this.
constexpr double kFirstStageRate = 64000;

} // namespace

int iqDecimationStages(double inputRate)
{
    if (!(inputRate >= kDecoderMinRate))
        return -1;
    int stages = 0;
    while (inputRate / 2 >= kMinAudioRate && stages < 16) {
        inputRate /= 2;
        ++stages;
    }
    return stages;
}

double iqAudioRate(double inputRate)
{
    const int stages = iqDecimationStages(inputRate);
    return stages < 0 ? 0.0 : std::ldexp(inputRate, -stages);
}

// The first stage takes the stream down to 64-128 kHz at once: a polyphase decimator whose taps
// carry the mixer (h[k] turned by the channel's frequency), so that nothing runs per input
// sample but its share of one dot product. The half-band stages and the fax-band filter follow.
int firstStageHalvings(double inputRate, int stages)
{
    int j = 0;
    while (j < stages && inputRate / double(2 << j) >= kFirstStageRate)
        ++j;
    return j;
}

struct IqChannel::Liquid {
    firdecim_cccf first = nullptr;
    IqSample phase{1.0f, 0.0f}; // what the first stage leaves of the mixer's turn (VOLK's rotator)
    IqSample step{1.0f, 0.0f};
    msresamp2_crcf decimator = nullptr;
    firfilt_crcf band = nullptr;

    ~Liquid()
    {
        if (first)
            firdecim_cccf_destroy(first);
        if (decimator)
            msresamp2_crcf_destroy(decimator);
        if (band)
            firfilt_crcf_destroy(band);
    }
};

IqChannel::IqChannel(double inputRate, double offsetHz)
    : m_inputRate(inputRate)
    , m_offsetHz(offsetHz)
    , m_audioRate(iqAudioRate(inputRate))
    , m_stages(std::max(0, iqDecimationStages(inputRate)))
    , m_dsp(std::make_unique<Liquid>())
{
    m_firstHalvings = firstStageHalvings(inputRate, m_stages);
    const double w = 2 * kPi * offsetHz / inputRate; // the channel's turn per input sample
    if (m_firstHalvings > 0) {
        const unsigned factor = 1u << m_firstHalvings;
        const double outRate = inputRate / factor;
        // Pass the fax band, stop where the first alias would fold onto it.
        const float transition = float((outRate - 2 * kFaxStopHz) / inputRate);
        const unsigned taps = std::max(2 * factor + 1, estimate_req_filter_len(transition, kStopBandDb));
        std::vector<float> h(taps);
        liquid_firdes_kaiser(taps, float(0.5 / factor), kStopBandDb, 0.0f, h.data());
        float sum = 0;
        for (float v : h)
            sum += v;
        std::vector<IqSample> turned(taps);
        for (unsigned k = 0; k < taps; ++k)
            turned[k] = IqSample(std::polar(double(h[k] / sum), w * k));
        m_dsp->first = firdecim_cccf_create(factor, turned.data(), taps);
    }
    m_dsp->step = IqSample(std::polar(1.0, -w * double(1u << m_firstHalvings)));
    const int rest = m_stages - m_firstHalvings;
    if (rest > 0) {
        // The cut-off is given at the lowest rate.
        m_dsp->decimator = msresamp2_crcf_create(LIQUID_RESAMP_DECIM, unsigned(rest),
                                                 float(kFaxHalfBandHz / m_audioRate), 0.0f, kStopBandDb);
    }
    const float transition = float((kFaxStopHz - kFaxHalfBandHz) / m_audioRate);
    const unsigned taps = std::max(9u, estimate_req_filter_len(transition, kStopBandDb));
    m_dsp->band =
        firfilt_crcf_create_kaiser(taps, float((kFaxStopHz + kFaxHalfBandHz) / 2 / m_audioRate), kStopBandDb, 0.0f);
    firfilt_crcf_set_scale(m_dsp->band, 1.0f);
}

IqChannel::~IqChannel() = default;

void IqChannel::reset()
{
    if (m_dsp->first)
        firdecim_cccf_reset(m_dsp->first);
    m_dsp->phase = IqSample(1.0f, 0.0f);
    if (m_dsp->decimator)
        msresamp2_crcf_reset(m_dsp->decimator);
    firfilt_crcf_reset(m_dsp->band);
    m_pending.clear();
    m_pendingFirst.clear();
    m_audioPhase = 0;
}

void IqChannel::process(const IqSample *iq, std::size_t count, std::vector<float> *audio)
{
    if (count == 0)
        return;
    // The first stage, on whole blocks of its factor; the rest kept for the next call.
    const std::size_t firstFactor = std::size_t(1) << m_firstHalvings;
    const IqSample *in = iq;
    std::size_t n = count;
    if (!m_pendingFirst.empty()) {
        m_joined.assign(m_pendingFirst.begin(), m_pendingFirst.end());
        m_joined.insert(m_joined.end(), iq, iq + count);
        in = m_joined.data();
        n = m_joined.size();
    }
    const std::size_t firstOut = n / firstFactor;
    const std::size_t kept = m_pending.size();
    m_mixed.resize(kept + firstOut);
    std::copy(m_pending.begin(), m_pending.end(), m_mixed.begin());
    if (m_dsp->first) {
        if (firstOut > 0)
            firdecim_cccf_execute_block(m_dsp->first, const_cast<IqSample *>(in), unsigned(firstOut),
                                        m_mixed.data() + kept);
    } else {
        std::copy(in, in + firstOut, m_mixed.begin() + std::ptrdiff_t(kept));
    }
    m_pendingFirst.assign(in + firstOut * firstFactor, in + n);
    // The rest of the mixer's turn, at the lower rate.
    if (firstOut > 0) {
        volk_32fc_s32fc_x2_rotator_32fc(m_mixed.data() + kept, m_mixed.data() + kept, m_dsp->step, &m_dsp->phase,
                                        unsigned(firstOut));
        m_dsp->phase /= std::abs(m_dsp->phase); // a float phasor's length drifts over millions of turns
    }
    const std::size_t factor = std::size_t(1) << (m_stages - m_firstHalvings);
    const std::size_t outputs = m_mixed.size() / factor;
    m_narrow.resize(outputs);
    if (m_dsp->decimator) {
        for (std::size_t i = 0; i < outputs; ++i)
            msresamp2_crcf_execute(m_dsp->decimator, m_mixed.data() + i * factor, &m_narrow[i]);
    } else {
        std::copy(m_mixed.begin(), m_mixed.begin() + std::ptrdiff_t(outputs), m_narrow.begin());
    }
    m_pending.assign(m_mixed.begin() + std::ptrdiff_t(outputs * factor), m_mixed.end());
    m_band.resize(outputs);
    if (outputs > 0)
        firfilt_crcf_execute_block(m_dsp->band, m_narrow.data(), unsigned(outputs), m_band.data());
    // The upper sideband of the dial: the assigned frequency to kAssignedAudioHz, the real part.
    const double step = kAssignedAudioHz / m_audioRate;
    const std::size_t first = audio->size();
    audio->resize(first + outputs);
    std::complex<double> turn = std::polar(1.0, 2 * kPi * m_audioPhase);
    const std::complex<double> stepTurn = std::polar(1.0, 2 * kPi * step);
    for (std::size_t i = 0; i < outputs; ++i) {
        const std::complex<double> v(m_band[i]);
        (*audio)[first + i] = float(v.real() * turn.real() - v.imag() * turn.imag());
        turn *= stepTurn;
    }
    m_audioPhase = std::fmod(m_audioPhase + step * double(outputs), 1.0);
}

} // namespace orvane
