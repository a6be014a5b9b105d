// One broadcast taken out of an IQ stream as the decoder's audio: the upper sideband of its
// dial, made by our own chain (a polyphase decimator carrying the mix to the channel down to
// 64-128 kHz, half-band stages to 12-24 kHz, the fax-band filter, the shift to audio). Each
// channel holds only its own state; several read one stream.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace orvane {

using IqSample = std::complex<float>;

// The audio rate a stream at `inputRate` comes out at: halved until the next halving would go
// below 12 kHz, so the rate stays exact (2.048 MS/s gives 16 kHz, 250 kS/s 15,625 Hz). 0 when
// the stream is too slow for the decoder (below 8 kHz).
double iqAudioRate(double inputRate);
// The number of halvings from `inputRate` to iqAudioRate(); -1 when too slow.
int iqDecimationStages(double inputRate);

// How far the fax band reaches either side of the assigned frequency, Hz: the tones lie
// within +-400 Hz of it and their sidebands within +-2 kHz. A channel needs this much clear of
// the stream's edges and of its DC spike.
inline constexpr double kFaxHalfBandHz = 2000;
// The audio frequency of the assigned frequency in the upper sideband of its dial.
inline constexpr double kAssignedAudioHz = 1900;

class IqChannel {
public:
    // `inputRate`: samples per second of the stream; `offsetHz`: the broadcast's assigned
    // frequency less the stream's centre frequency (the dial lies kAssignedAudioHz below it).
    IqChannel(double inputRate, double offsetHz);
    ~IqChannel();
    IqChannel(const IqChannel &) = delete;
    IqChannel &operator=(const IqChannel &) = delete;

    double inputRate() const { return m_inputRate; }
    double offsetHz() const { return m_offsetHz; }
    double audioRate() const { return m_audioRate; }

    // IQ samples of any block size in; the audio they complete appended to *audio (one sample
    // for every 2^stages in; its level follows the stream's, which the decoder does not mind).
    void process(const IqSample *iq, std::size_t count, std::vector<float> *audio);
    // Forgets the stream so far (a new stream after a dropout), keeping the tuning.
    void reset();

private:
    struct Liquid;
    double m_inputRate;
    double m_offsetHz;
    double m_audioRate;
    int m_stages;
    int m_firstHalvings = 0; // of m_stages, taken by the first (polyphase) stage at once
    std::unique_ptr<Liquid> m_dsp;
    std::vector<IqSample> m_pendingFirst; // input short of the first stage's factor, for the next block
    std::vector<IqSample> m_joined;
    std::vector<IqSample> m_mixed;   // after the first stage, mixed to the channel
    std::vector<IqSample> m_pending; // short of the half-band chain's factor, for the next block
    std::vector<IqSample> m_narrow;  // decimated, before the fax-band filter
    std::vector<IqSample> m_band;
    double m_audioPhase = 0; // turns of the shift to audio
};

} // namespace orvane
