// A sound file read in blocks of its first channel, as -1..1 floats (libsndfile: WAV, FLAC,
// OGG, AIFF and the rest it knows). Streams: the file never sits in memory whole.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace orvane {

class RecordingReader {
public:
    RecordingReader() = default;
    ~RecordingReader();
    RecordingReader(const RecordingReader &) = delete;
    RecordingReader &operator=(const RecordingReader &) = delete;

    // False with *error for a file that is missing, not sound, or at a rate outside 8..96 kHz.
    bool open(const QString &path, QString *error);
    void close();

    // Up to `maxFrames` samples of the first channel into *out; 0 at the end or on an error.
    std::size_t read(std::vector<float> *out, std::size_t maxFrames);

    double sampleRate() const { return m_rate; }
    std::int64_t totalFrames() const { return m_frames; }
    std::int64_t framesRead() const { return m_read; }

private:
    void *m_file = nullptr; // SNDFILE*
    int m_channels = 1;
    double m_rate = 0;
    std::int64_t m_frames = 0;
    std::int64_t m_read = 0;
    std::vector<float> m_interleaved;
};

} // namespace orvane
