#include "RecordingReader.h"

#include <QFile>

#include <sndfile.h>

namespace orvane {

RecordingReader::~RecordingReader()
{
    close();
}

bool RecordingReader::open(const QString &path, QString *error)
{
    close();
    SF_INFO info{};
    const QByteArray name = QFile::encodeName(path);
    SNDFILE *file = sf_open(name.constData(), SFM_READ, &info);
    if (!file) {
        *error = QStringLiteral("cannot read %1 as sound: %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
        return false;
    }
    if (info.samplerate < 8000 || info.samplerate > 96000 || info.channels < 1) {
        *error = QStringLiteral("%1 is recorded at %2 Hz; 8000 to 96000 Hz can be decoded").arg(path).arg(info.samplerate);
        sf_close(file);
        return false;
    }
    m_file = file;
    m_channels = info.channels;
    m_rate = info.samplerate;
    m_frames = info.frames;
    m_read = 0;
    return true;
}

void RecordingReader::close()
{
    if (m_file)
        sf_close(static_cast<SNDFILE *>(m_file));
    m_file = nullptr;
}

std::size_t RecordingReader::read(std::vector<float> *out, std::size_t maxFrames)
{
    out->clear();
    if (!m_file)
        return 0;
    m_interleaved.resize(maxFrames * std::size_t(m_channels));
    const sf_count_t got = sf_readf_float(static_cast<SNDFILE *>(m_file), m_interleaved.data(), sf_count_t(maxFrames));
    if (got <= 0)
        return 0;
    out->resize(std::size_t(got));
    for (sf_count_t i = 0; i < got; ++i)
        (*out)[std::size_t(i)] = m_interleaved[std::size_t(i) * std::size_t(m_channels)];
    m_read += got;
    return std::size_t(got);
}

} // namespace orvane
