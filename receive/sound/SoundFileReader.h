// Sound read in blocks of its first channel as -1..1 floats: a sound file through libsndfile
// (WAV, FLAC, OGG, AIFF and the rest it knows), or 16-bit PCM from a stream (standard input, a
// pipe). Streams: a recording never sits in memory whole.
#pragma once

#include "SampleFormat.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <vector>

class QIODevice;

namespace orvane {

// The rates the decoder takes.
inline constexpr int kMinSampleRate = 8000;
inline constexpr int kMaxSampleRate = 96000;

class SoundFileReader {
public:
    enum class OpenResult {
        Ok,
        Unreadable,     // missing, not sound, or not a file
        RateOutOfRange, // sound, but at a rate the decoder does not take
    };

    SoundFileReader() = default;
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader &) = delete;
    SoundFileReader &operator=(const SoundFileReader &) = delete;

    // A sound file; *error says why not.
    OpenResult open(const QString &path, QString *error);
    // 16-bit little-endian mono PCM at `rate` from `device` (not owned), read until it ends.
    void openStream(QIODevice *device, int rate);
    // The same from a file descriptor (not owned), standard input for one.
    void openDescriptor(int fd, int rate);
    // A flag that ends reading when set (a stop signal), checked at least every 0.2 s while a
    // descriptor has nothing to read.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }
    void close();

    // Up to `maxFrames` samples of the first channel into *out; 0 at the end or on an error.
    // Samples that are no number (a float file's NaN or infinity) come as silence.
    std::size_t read(std::vector<float> *out, std::size_t maxFrames);

    double sampleRate() const { return m_rate; }
    // Frames in the file; -1 for a stream or when the file does not say.
    std::int64_t totalFrames() const { return m_frames; }
    std::int64_t framesRead() const { return m_read; }

private:
    void beginStream(int rate);

    void *m_file = nullptr; // SNDFILE*
    QIODevice *m_stream = nullptr;
    int m_fd = -1;
    const std::atomic<bool> *m_stop = nullptr;
    PcmConverter m_pcm;
    int m_channels = 1;
    double m_rate = 0;
    std::int64_t m_frames = -1;
    std::int64_t m_read = 0;
    std::vector<float> m_interleaved;
};

} // namespace orvane
