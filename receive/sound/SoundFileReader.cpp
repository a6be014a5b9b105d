#include "SoundFileReader.h"

#include <QFile>
#include <QIODevice>

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <poll.h>
#include <unistd.h>

namespace orvane {

SoundFileReader::~SoundFileReader()
{
    close();
}

SoundFileReader::OpenResult SoundFileReader::open(const QString &path, QString *error)
{
    close();
    SF_INFO info{};
    const QByteArray name = QFile::encodeName(path);
    SNDFILE *file = sf_open(name.constData(), SFM_READ, &info);
    if (!file) {
        *error = QStringLiteral("cannot read %1 as sound: %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
        return OpenResult::Unreadable;
    }
    if (info.samplerate < kMinSampleRate || info.samplerate > kMaxSampleRate || info.channels < 1) {
        *error = QStringLiteral("%1: sample rate %2 Hz is outside %3 to %4 Hz")
                     .arg(path)
                     .arg(info.samplerate)
                     .arg(kMinSampleRate)
                     .arg(kMaxSampleRate);
        sf_close(file);
        return OpenResult::RateOutOfRange;
    }
    m_file = file;
    m_channels = info.channels;
    m_rate = info.samplerate;
    m_frames = info.frames;
    m_read = 0;
    return OpenResult::Ok;
}

void SoundFileReader::openStream(QIODevice *device, int rate)
{
    close();
    m_stream = device;
    beginStream(rate);
}

void SoundFileReader::openDescriptor(int fd, int rate)
{
    close();
    m_fd = fd;
    beginStream(rate);
}

void SoundFileReader::beginStream(int rate)
{
    m_pcm = PcmConverter(PcmFormat::Int16, 1);
    m_rate = rate;
    m_frames = -1;
    m_read = 0;
}

void SoundFileReader::close()
{
    m_fd = -1;
    if (m_file)
        sf_close(static_cast<SNDFILE *>(m_file));
    m_file = nullptr;
    m_stream = nullptr;
}

std::size_t SoundFileReader::read(std::vector<float> *out, std::size_t maxFrames)
{
    out->clear();
    if (m_fd >= 0) {
        std::vector<char> bytes(maxFrames * 2);
        while (out->empty() && !(m_stop && *m_stop)) {
            pollfd p{m_fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, 200);
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            const ssize_t n = ::read(m_fd, bytes.data(), bytes.size());
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                break; // the end, or a stream that broke
            if (n > 0)
                m_pcm.convert(bytes.data(), std::size_t(n), out);
        }
        m_read += std::int64_t(out->size());
        return out->size();
    }
    if (m_stream) {
        // A pipe delivers what it has; wait for more until it ends.
        while (out->empty()) {
            const QByteArray bytes = m_stream->read(qint64(maxFrames) * 2);
            if (!bytes.isEmpty()) {
                m_pcm.convert(bytes.constData(), std::size_t(bytes.size()), out);
                continue;
            }
            if (m_stream->waitForReadyRead(1000) || m_stream->bytesAvailable() > 0)
                continue;
            if (m_stream->atEnd())
                break;
        }
        m_read += std::int64_t(out->size());
        return out->size();
    }
    if (!m_file)
        return 0;
    m_interleaved.resize(maxFrames * std::size_t(m_channels));
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE *>(m_file), m_interleaved.data(), sf_count_t(maxFrames));
    if (got <= 0)
        return 0;
    out->resize(std::size_t(got));
    for (sf_count_t i = 0; i < got; ++i) {
        const float v = m_interleaved[std::size_t(i) * std::size_t(m_channels)];
        (*out)[std::size_t(i)] = std::isfinite(v) ? v : 0.0f; // a float file's NaN: silence, as for PCM
    }
    m_read += got;
    return std::size_t(got);
}

} // namespace orvane
