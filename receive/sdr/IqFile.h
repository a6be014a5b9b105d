// IQ recordings as SDR programs write them: two-channel WAV (or RF64/W64) with 8-bit, 16-bit
// or 32-bit float samples, the centre frequency from an `auxi` chunk or from the file's name,
// and raw 32-bit float IQ whose name gives centre and rate. Read in blocks: a recording never
// sits in memory whole.
#pragma once

#include "IqChannel.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvane {

// What an `auxi` chunk says (the SYSTEMTIME start and stop, then 32-bit little-endian fields).
struct AuxiChunk {
    QDateTime startUtc;  // invalid when the chunk's time is no time
    double centreHz = 0; // 0: not given
    double sampleRate = 0;
};
// The chunk's bytes, of any length: nullopt when too short to hold a centre frequency.
std::optional<AuxiChunk> parseAuxiChunk(const QByteArray &bytes);

// What a recording's name says, as the common SDR programs name them: the centre in Hz, kHz or
// MHz ("..._7880000Hz_IQ.wav", "..._7880kHz_RF.wav", "... 7.880MHz.wav", a raw file's
// "gqrx_DATE_TIME_FREQ_RATE_fc.raw"), the rate where the name gives one, and the start
// ("_20261215_023000Z_", UTC).
struct IqNameFacts {
    double centreHz = 0; // 0: not in the name
    double sampleRate = 0;
    QDateTime startUtc;
};
IqNameFacts parseIqFileName(const QString &fileName);

struct IqFileInfo {
    double sampleRate = 0;
    std::int64_t frames = -1; // -1: not known
    double centreHz = 0;      // 0: not known (give it with --center)
    QString centreFrom;       // "auxi chunk", "file name"
    QDateTime startUtc;       // invalid: not known
    QString format;           // "16-bit WAV", "raw 32-bit float"
};

class IqFileReader {
public:
    IqFileReader() = default;
    ~IqFileReader();
    IqFileReader(const IqFileReader &) = delete;
    IqFileReader &operator=(const IqFileReader &) = delete;

    // False with *error: no file, not two channels, a rate out of 8 kHz..20 MHz, a raw file
    // whose name gives no rate.
    bool open(const QString &path, QString *error);
    const IqFileInfo &info() const { return m_info; }
    // Up to `maxFrames` IQ samples into *out (replaced); 0 at the end or on an error. A float
    // sample that is no number comes as 0.
    std::size_t read(std::vector<IqSample> *out, std::size_t maxFrames);
    std::int64_t framesRead() const { return m_read; }

private:
    void *m_file = nullptr; // SNDFILE*
    int m_raw = -1;         // descriptor of a raw file
    IqFileInfo m_info;
    std::int64_t m_read = 0;
    std::vector<float> m_interleaved;
};

// Whether `path` is an SDR's IQ recording rather than sound: two channels at a rate no sound
// card gives, or with the centre frequency an SDR program writes; a raw file named as gqrx
// names them. A named pipe is not looked at (it would lose what is read). The one rule for
// the tool and the window.
bool isIqRecording(const QString &path);

// The rates an IQ stream may have.
inline constexpr double kMinIqRate = 8000;
inline constexpr double kMaxIqRate = 20e6;

} // namespace orvane
