#include "IqFile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {
namespace {

quint32 le32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
           | quint32(quint8(b[at + 3])) << 24;
}

quint16 le16(const QByteArray &b, int at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

QDateTime systemTime(const QByteArray &b, int at)
{
    // wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds
    const QDate date(le16(b, at), le16(b, at + 2), le16(b, at + 6));
    const QTime time(le16(b, at + 8), le16(b, at + 10), le16(b, at + 12), le16(b, at + 14));
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, Qt::UTC);
}

double scaled(const QString &number, const QString &unit)
{
    const double v = number.toDouble();
    const QString u = unit.toLower();
    return u == QLatin1String("mhz") ? v * 1e6 : u == QLatin1String("khz") ? v * 1e3 : v;
}

SNDFILE *asFile(void *p)
{
    return static_cast<SNDFILE *>(p);
}

} // namespace

std::optional<AuxiChunk> parseAuxiChunk(const QByteArray &bytes)
{
    if (bytes.size() < 36)
        return std::nullopt;
    AuxiChunk c;
    c.startUtc = systemTime(bytes, 0);
    c.centreHz = le32(bytes, 32);
    if (bytes.size() >= 40)
        c.sampleRate = le32(bytes, 36);
    return c;
}

IqNameFacts parseIqFileName(const QString &fileName)
{
    IqNameFacts facts;
    const QString name = QFileInfo(fileName).fileName();
    // A raw recording: gqrx_20261215_023000_7880000_250000_fc.raw (local date and time).
    static const QRegularExpression raw(QStringLiteral(R"(^gqrx_(\d{8})_(\d{6})_(\d+)_(\d+)_fc\.raw$)"),
                                        QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = raw.match(name); m.hasMatch()) {
        facts.centreHz = m.captured(3).toDouble();
        facts.sampleRate = m.captured(4).toDouble();
        return facts;
    }
    static const QRegularExpression frequency(QStringLiteral(
                                                  R"((?:^|[_ \-])(\d+(?:\.\d+)?)\s?(MHz|kHz|Hz)(?=$|[_ .\-]))"),
                                              QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = frequency.match(name); m.hasMatch())
        facts.centreHz = scaled(m.captured(1), m.captured(2));
    static const QRegularExpression start(QStringLiteral(R"((?:^|_)(\d{8})_(\d{6})Z(?=$|[_.]))"));
    if (const QRegularExpressionMatch m = start.match(name); m.hasMatch()) {
        const QDate date = QDate::fromString(m.captured(1), QStringLiteral("yyyyMMdd"));
        const QTime time = QTime::fromString(m.captured(2), QStringLiteral("HHmmss"));
        if (date.isValid() && time.isValid())
            facts.startUtc = QDateTime(date, time, Qt::UTC);
    }
    return facts;
}

bool isIqRecording(const QString &path)
{
    // A pipe is read as it comes: a look at it would take what the decoder needs.
    if (!QFileInfo(path).isFile())
        return false;
    IqFileReader probe;
    QString ignored;
    if (!probe.open(path, &ignored))
        return false;
    // 96 kHz: the fastest sound card the decoder takes.
    return probe.info().sampleRate > 96000 || probe.info().centreFrom == QLatin1String("auxi chunk")
           || probe.info().format == QLatin1String("raw 32-bit float");
}

IqFileReader::~IqFileReader()
{
    if (m_file)
        sf_close(asFile(m_file));
    if (m_raw >= 0)
        ::close(m_raw);
}

bool IqFileReader::open(const QString &path, QString *error)
{
    const QFileInfo file(path);
    if (!file.exists() || file.isDir()) {
        *error = QStringLiteral("cannot read %1: %2")
                     .arg(path, file.isDir() ? QStringLiteral("a folder") : QStringLiteral("no such file"));
        return false;
    }
    const IqNameFacts named = parseIqFileName(path);
    m_info = IqFileInfo{};
    if (file.suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) == 0
        || file.suffix().compare(QLatin1String("cf32"), Qt::CaseInsensitive) == 0) {
        if (!(named.sampleRate >= kMinIqRate && named.sampleRate <= kMaxIqRate)) {
            *error = QStringLiteral("%1: a raw IQ file's name must give its rate (gqrx_DATE_TIME_FREQ_RATE_fc.raw)")
                         .arg(path);
            return false;
        }
        m_raw = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (m_raw < 0) {
            *error = QStringLiteral("cannot read %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        m_info.sampleRate = named.sampleRate;
        m_info.frames = file.size() / 8;
        m_info.format = QStringLiteral("raw 32-bit float");
    } else {
        SF_INFO sf{};
        SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &sf);
        if (!f) {
            *error = QStringLiteral("cannot read %1 as an IQ recording: %2")
                         .arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
            return false;
        }
        m_file = f;
        if (sf.channels != 2) {
            *error =
                QStringLiteral("%1 has %2 channel(s): an IQ recording has two (I and Q)").arg(path).arg(sf.channels);
            return false;
        }
        if (!(sf.samplerate >= kMinIqRate && sf.samplerate <= kMaxIqRate)) {
            *error = QStringLiteral(
                         "%1: a rate of %2 samples per second is no IQ stream this program takes (8 kHz to 20 MHz)")
                         .arg(path)
                         .arg(sf.samplerate);
            return false;
        }
        m_info.sampleRate = sf.samplerate;
        m_info.frames = sf.frames >= 0 ? sf.frames : -1;
        switch (sf.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_S8:
            m_info.format = QStringLiteral("8-bit");
            break;
        case SF_FORMAT_PCM_16:
            m_info.format = QStringLiteral("16-bit");
            break;
        case SF_FORMAT_PCM_24:
            m_info.format = QStringLiteral("24-bit");
            break;
        case SF_FORMAT_PCM_32:
            m_info.format = QStringLiteral("32-bit");
            break;
        case SF_FORMAT_FLOAT:
            m_info.format = QStringLiteral("32-bit float");
            break;
        default:
            m_info.format = QStringLiteral("other");
            break;
        }
        SF_CHUNK_INFO wanted{};
        std::memcpy(wanted.id, "auxi", 4);
        wanted.id_size = 4;
        if (SF_CHUNK_ITERATOR *it = sf_get_chunk_iterator(f, &wanted)) {
            SF_CHUNK_INFO chunk{};
            if (sf_get_chunk_size(it, &chunk) == SF_ERR_NO_ERROR && chunk.datalen > 0 && chunk.datalen <= 4096) {
                QByteArray bytes(int(chunk.datalen), '\0');
                chunk.data = bytes.data();
                if (sf_get_chunk_data(it, &chunk) == SF_ERR_NO_ERROR) {
                    if (const std::optional<AuxiChunk> auxi = parseAuxiChunk(bytes.left(int(chunk.datalen)))) {
                        if (auxi->centreHz > 0) {
                            m_info.centreHz = auxi->centreHz;
                            m_info.centreFrom = QStringLiteral("auxi chunk");
                        }
                        m_info.startUtc = auxi->startUtc;
                    }
                }
            }
        }
    }
    if (m_info.centreHz <= 0 && named.centreHz > 0) {
        m_info.centreHz = named.centreHz;
        m_info.centreFrom = QStringLiteral("file name");
    }
    // The name's time says UTC where the chunk's may be the recorder's local time.
    if (named.startUtc.isValid())
        m_info.startUtc = named.startUtc;
    return true;
}

std::size_t IqFileReader::read(std::vector<IqSample> *out, std::size_t maxFrames)
{
    out->clear();
    if (maxFrames == 0)
        return 0;
    m_interleaved.resize(maxFrames * 2);
    std::size_t frames = 0;
    if (m_file) {
        const sf_count_t n = sf_readf_float(asFile(m_file), m_interleaved.data(), sf_count_t(maxFrames));
        frames = n > 0 ? std::size_t(n) : 0;
    } else if (m_raw >= 0) {
        std::size_t bytes = 0;
        char *to = reinterpret_cast<char *>(m_interleaved.data());
        const std::size_t wanted = maxFrames * 8;
        while (bytes < wanted) {
            const ssize_t n = ::read(m_raw, to + bytes, wanted - bytes);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            bytes += std::size_t(n);
        }
        frames = bytes / 8; // a cut last sample is dropped
    }
    out->resize(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float re = m_interleaved[2 * i], im = m_interleaved[2 * i + 1];
        (*out)[i] = IqSample(std::isfinite(re) ? re : 0.0f, std::isfinite(im) ? im : 0.0f);
    }
    m_read += std::int64_t(frames);
    return frames;
}

} // namespace orvane
