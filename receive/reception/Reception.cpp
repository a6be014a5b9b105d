#include "Reception.h"

#include "SoundFileReader.h"

#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvane {
namespace {

// The decoder's filters blur a gap's edges by a few milliseconds: the grey covers them too.
constexpr double kGapEdgeSeconds = 0.004;
constexpr std::size_t kSilenceBlock = 4096;
// Where the last rows began: a gap found late reaches back at most a few seconds.
constexpr std::size_t kRowsKept = 64;

} // namespace

QString endReasonText(FaxEndReason reason)
{
    switch (reason) {
    case FaxEndReason::StopTone:
        return QStringLiteral("stop tone");
    case FaxEndReason::TimeLimit:
        return QStringLiteral("time limit");
    case FaxEndReason::SignalLost:
        return QStringLiteral("signal lost");
    case FaxEndReason::EndOfInput:
        return QStringLiteral("input ended");
    case FaxEndReason::Aborted:
        return QStringLiteral("stopped");
    }
    return QString();
}

FaxDecoderSettings recordingDecoderSettings(double sampleRate, int rpm, int ioc, bool iocGiven)
{
    FaxDecoderSettings s;
    s.sampleRate = sampleRate;
    s.rpm = rpm > 0 ? rpm : 120;
    s.ioc = ioc > 0 ? ioc : 576;
    s.iocFromStartTone = !iocGiven;
    s.autoStartSeconds = 10;
    s.timeLimitSeconds = kMaxPictureSeconds;
    return s;
}

FaxDecoderSettings liveDecoderSettings(double sampleRate, int rpm, int ioc, bool startNow, double clockPpm)
{
    FaxDecoderSettings s;
    s.sampleRate = sampleRate;
    s.rpm = rpm > 0 ? rpm : 120;
    s.ioc = ioc > 0 ? ioc : 576;
    s.waitForStart = !startNow;
    s.clockPpm = clockPpm;
    s.timeLimitSeconds = kMaxPictureSeconds;
    return s;
}

FaxDecoderSettings captureDecoderSettings(double sampleRate, int rpm, int ioc)
{
    FaxDecoderSettings s;
    s.sampleRate = sampleRate;
    s.rpm = rpm > 0 ? rpm : 120;
    s.ioc = ioc > 0 ? ioc : 576;
    s.waitForStart = true;
    s.timeLimitSeconds = kMaxPictureSeconds;
    return s;
}

QDateTime recordingStartOfFile(const QString &path, std::int64_t frames, double sampleRate)
{
    if (frames <= 0 || sampleRate <= 0)
        return {};
    const QDateTime written = QFileInfo(path).lastModified().toUTC();
    return written.isValid() ? written.addMSecs(-qint64(1000.0 * double(frames) / sampleRate)) : QDateTime();
}

FaxPictureInfo pictureLabels(const BroadcastLabels &broadcast)
{
    FaxPictureInfo info;
    info.station = broadcast.stationName;
    info.contents = broadcast.contents;
    info.frequency = broadcast.frequencyTag;
    info.corners = broadcast.corners;
    info.projection = broadcast.projection;
    return info;
}

Reception::Reception(std::unique_ptr<PictureDecoder> decoder, FaxPictureInfo labels, QDateTime recordingStartUtc,
                     QString folder)
    : m_decoder(std::move(decoder))
    , m_labels(std::move(labels))
    , m_recordingStart(recordingStartUtc.isValid() ? recordingStartUtc.toUTC() : QDateTime::currentDateTimeUtc())
    , m_folder(std::move(folder))
    , m_rpm(m_decoder->rpm())
    , m_ioc(m_decoder->ioc())
{
}

Reception::~Reception() = default;

QDateTime Reception::timeOf(std::int64_t sampleIndex) const
{
    return m_recordingStart.addMSecs(qint64(1000.0 * double(sampleIndex) / m_decoder->sampleRate()));
}

void Reception::setCheckpointSeconds(double seconds)
{
    m_checkpointSamples = seconds > 0 ? std::int64_t(seconds * m_decoder->sampleRate()) : 0;
}

void Reception::checkpoint(std::int64_t sampleIndex)
{
    m_lastCheckpoint = sampleIndex;
    ReceptionEvent r;
    r.kind = ReceptionEvent::Kind::Checkpoint;
    r.sampleIndex = sampleIndex;
    r.info = currentInfo();
    r.info.ended = QStringLiteral("in progress");
    r.lines = m_picture.height;
    save(r.info, &r.path, &r.error, &r.notice);
    report(r);
}

void Reception::openGap(std::int64_t fromSample)
{
    if (m_gapOpen)
        return;
    const std::int64_t from = std::clamp<std::int64_t>(fromSample, 0, m_samples);
    m_gaps.emplace_back(from, std::numeric_limits<std::int64_t>::max());
    m_gapOpen = true;
    if (!m_inPicture)
        return;
    // Rows the decoder gave already may lie in it: blanked in the picture kept, and said.
    int first = -1, count = 0;
    for (int row = m_picture.height - 1; row >= 0 && row >= m_picture.height - int(m_rowStarts.size()); --row) {
        const RowSpan &span = m_rowStarts[m_rowStarts.size() - std::size_t(m_picture.height - row)];
        if (span.start + span.length <= double(from))
            break;
        std::uint8_t *pixels = m_picture.pixels.data() + std::size_t(row) * std::size_t(m_picture.width);
        if (blankRow(span, pixels, m_picture.width)) {
            markGapRow(row);
            first = row;
            ++count;
        }
    }
    if (count > 0) {
        ReceptionEvent r;
        r.kind = ReceptionEvent::Kind::RowsBlanked;
        r.sampleIndex = from;
        r.row = first;
        r.lines = count;
        r.width = m_picture.width;
        report(r);
    }
}

void Reception::fillGap(std::int64_t samples)
{
    static const std::vector<float> silence(kSilenceBlock, 0.0f);
    // A picture the decoder ends for want of signal while it hears this has lost its input.
    m_filling = true;
    while (samples > 0) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(samples, std::int64_t(kSilenceBlock)));
        process(silence.data(), n);
        samples -= std::int64_t(n);
    }
    m_filling = false;
}

void Reception::closeGap()
{
    if (!m_gapOpen)
        return;
    m_gaps.back().second = m_samples;
    m_gapOpen = false;
}

bool Reception::blankRow(const RowSpan &span, std::uint8_t *pixels, int width) const
{
    const double edge = kGapEdgeSeconds * m_decoder->sampleRate();
    bool touched = false;
    for (const auto &[from, to] : m_gaps) {
        const double a = (double(from) - edge - span.start) / span.length * width;
        const double b = (double(to) + edge - span.start) / span.length * width;
        if (b <= 0 || a >= width)
            continue;
        const int x0 = std::max(0, int(std::floor(a)));
        const int x1 = std::min(width, int(std::ceil(std::min(b, double(width)))));
        std::fill(pixels + x0, pixels + x1, kGapGrey);
        touched = true;
    }
    return touched;
}

void Reception::markGapRow(int row)
{
    // Rows come in order, and rows blanked afterwards are the last ones: the ranges stay sorted.
    auto it = std::find_if(m_gapRows.begin(), m_gapRows.end(), [row](const auto &r) { return row <= r.second + 1; });
    if (it == m_gapRows.end()) {
        m_gapRows.emplace_back(row, row);
        return;
    }
    if (row < it->first - 1) {
        m_gapRows.insert(it, {row, row});
        return;
    }
    it->first = std::min(it->first, row);
    it->second = std::max(it->second, row);
    const auto next = it + 1;
    if (next != m_gapRows.end() && next->first <= it->second + 1) {
        it->second = std::max(it->second, next->second);
        m_gapRows.erase(next);
    }
}

QString Reception::gapsText() const
{
    if (m_gapRows.empty())
        return QString();
    QStringList ranges;
    for (const auto &[first, last] : m_gapRows)
        ranges << (first == last ? QString::number(first + 1) : QStringLiteral("%1-%2").arg(first + 1).arg(last + 1));
    return (m_gapRows.size() == 1 && m_gapRows[0].first == m_gapRows[0].second ? QStringLiteral("line ")
                                                                               : QStringLiteral("lines "))
           + ranges.join(QStringLiteral(", "));
}

void Reception::process(const float *samples, std::size_t count)
{
    m_decoder->process(samples, count);
    m_samples += std::int64_t(count);
    for (const FaxEvent &e : m_decoder->takeEvents())
        handle(e);
}

void Reception::finish()
{
    m_decoder->finish();
    for (const FaxEvent &e : m_decoder->takeEvents())
        handle(e);
}

void Reception::end(FaxEndReason reason)
{
    m_overrideReason = true;
    m_reason = reason;
    m_decoder->stop();
    for (const FaxEvent &e : m_decoder->takeEvents())
        handle(e);
    m_overrideReason = false;
}

void Reception::report(ReceptionEvent &event)
{
    event.at = timeOf(event.sampleIndex);
    if (onEvent)
        onEvent(event);
}

void Reception::handle(const FaxEvent &e)
{
    ReceptionEvent r;
    r.sampleIndex = e.sampleIndex;
    r.fax = &e;
    m_rpm = e.rpm > 0 ? e.rpm : m_rpm;
    m_ioc = e.ioc > 0 ? e.ioc : m_ioc;
    switch (e.kind) {
    case FaxEvent::Kind::StartTone:
        m_pictureStart = e.sampleIndex;
        r.kind = ReceptionEvent::Kind::StartTone;
        report(r);
        break;
    case FaxEvent::Kind::PhasingLocked:
        m_offsetHz = e.offsetHz;
        m_slantPpm = e.slantPpm;
        r.kind = ReceptionEvent::Kind::PhasingLocked;
        report(r);
        break;
    case FaxEvent::Kind::Line:
        if (!m_inPicture) {
            if (m_pictureStart < 0)
                m_pictureStart = e.sampleIndex;
            m_inPicture = true;
            m_savedPath.clear();
            m_lastCheckpoint = e.sampleIndex;
            m_picture.clear(int(e.pixels.size()));
            m_gapRows.clear();
            m_rowStarts.clear();
            ReceptionEvent started;
            started.kind = ReceptionEvent::Kind::PictureStarted;
            started.sampleIndex = e.sampleIndex;
            started.fax = &e;
            started.width = m_picture.width;
            report(started);
        }
        {
            // A row of another width (the IOC changed by hand) is cut or padded to the picture's.
            m_picture.appendLine(e.pixels);
            const double rpm = e.rpm > 0 ? e.rpm : m_rpm;
            const RowSpan span{double(e.sampleIndex),
                               m_decoder->sampleRate() * 60.0 / std::max(1.0, rpm) * (1.0 + e.slantPpm * 1e-6)};
            if (m_rowStarts.size() == kRowsKept)
                m_rowStarts.erase(m_rowStarts.begin());
            m_rowStarts.push_back(span);
            // Lines come in order: gaps ended before this one can no longer touch a row.
            const double edge = kGapEdgeSeconds * m_decoder->sampleRate();
            m_gaps.erase(std::remove_if(m_gaps.begin(), m_gaps.end(),
                                        [&](const auto &g) { return double(g.second) + edge <= span.start; }),
                         m_gaps.end());
            const int row = m_picture.height - 1;
            if (!m_gaps.empty()
                && blankRow(span, m_picture.pixels.data() + std::size_t(row) * std::size_t(m_picture.width),
                            m_picture.width))
                markGapRow(row);
        }
        m_offsetHz = e.offsetHz;
        m_slantPpm = e.slantPpm;
        r.kind = ReceptionEvent::Kind::Line;
        r.width = m_picture.width;
        r.lines = m_picture.height;
        report(r);
        if (m_checkpointSamples > 0 && !m_folder.isEmpty() && e.sampleIndex - m_lastCheckpoint >= m_checkpointSamples
            && m_picture.height >= MinLines)
            checkpoint(e.sampleIndex);
        break;
    case FaxEvent::Kind::StopTone:
        r.kind = ReceptionEvent::Kind::StopTone;
        report(r);
        break;
    case FaxEvent::Kind::SignalLost:
        r.kind = ReceptionEvent::Kind::SignalLost;
        report(r);
        break;
    case FaxEvent::Kind::PictureDone:
        pictureEnded(e);
        break;
    }
}

FaxPictureInfo Reception::currentInfo() const
{
    FaxPictureInfo info = m_labels;
    info.startUtc = timeOf(m_pictureStart >= 0 ? m_pictureStart : m_samples);
    info.rpm = m_rpm;
    info.ioc = m_ioc;
    info.offsetHz = m_offsetHz;
    info.slantPpm = m_slantPpm;
    info.incomplete = true;
    info.ended.clear();
    if (!m_gapRows.empty())
        info.extra.insert(tag::Gaps, gapsText());
    return info;
}

void Reception::pictureEnded(const FaxEvent &e)
{
    const FaxEndReason reason = m_overrideReason ? m_reason : e.endReason;
    ReceptionEvent r;
    r.kind = ReceptionEvent::Kind::PictureEnded;
    r.sampleIndex = e.sampleIndex;
    r.fax = &e;
    r.endReason = reason;
    r.lines = m_inPicture ? m_picture.height : 0;
    r.width = m_picture.width;
    m_offsetHz = e.offsetHz;
    m_slantPpm = e.slantPpm;
    r.info = currentInfo();
    r.info.incomplete = reason != FaxEndReason::StopTone;
    r.info.ended =
        reason == FaxEndReason::SignalLost && m_filling ? QString::fromLatin1(kInputLostText) : endReasonText(reason);
    const bool keep = r.lines >= MinLines;
    m_inPicture = false;
    m_pictureStart = -1;
    m_lastInfo = r.info;
    report(r);
    if (!keep || m_folder.isEmpty())
        return;
    ReceptionEvent s = r;
    s.kind =
        save(r.info, &s.path, &s.error, &s.notice) ? ReceptionEvent::Kind::Saved : ReceptionEvent::Kind::SaveFailed;
    report(s);
    if (s.kind == ReceptionEvent::Kind::Saved && afterSave)
        afterSave(s.path);
}

bool Reception::save(const FaxPictureInfo &info, QString *path, QString *error, QString *notice)
{
    const QImage image = faxPictureImage(m_picture);
    if (image.isNull()) {
        *error = QStringLiteral("no picture to save");
        return false;
    }
    ReceivedPictureSave where;
    where.dir = m_savedPath.isEmpty() ? m_folder : QFileInfo(m_savedPath).path();
    where.earlier = m_savedPath;
    where.fallbacks = m_fallbacks;
    PictureSaved saved;
    if (!saveReceivedPicture(where, image, info, &saved, error))
        return false;
    *path = saved.path;
    m_savedPath = saved.path;
    if (notice)
        *notice = saved.notice;
    return true;
}

bool Reception::saveNow(QString *path, QString *error)
{
    if (m_picture.height <= 0) {
        *error = QStringLiteral("no picture to save");
        return false;
    }
    if (m_folder.isEmpty()) {
        *error = QStringLiteral("no folder for the pictures");
        return false;
    }
    if (m_inPicture)
        return save(currentInfo(), path, error);
    // The last picture again: as it ended, with what the caller says of it now.
    FaxPictureInfo info = m_lastInfo;
    info.station = m_labels.station;
    info.contents = m_labels.contents;
    info.frequency = m_labels.frequency;
    info.corners = m_labels.corners;
    info.projection = m_labels.projection;
    const QString gaps = info.extra.value(tag::Gaps);
    info.extra = m_labels.extra;
    if (!gaps.isEmpty())
        info.extra.insert(tag::Gaps, gaps);
    if (!save(info, path, error))
        return false;
    // Written again with what the caller says of it now: placed again by that.
    if (afterSave)
        afterSave(*path);
    return true;
}

bool decodeRecording(SoundFileReader &input, Reception &reception, const std::atomic<bool> *stop,
                     const std::function<void(const float *, std::size_t)> &afterBlock)
{
    // Blocks of a fraction of a second: a 20-minute recording never sits in memory whole.
    constexpr std::size_t kBlock = 8192;
    std::vector<float> block;
    while (!(stop && *stop) && input.read(&block, kBlock) > 0) {
        reception.process(block.data(), block.size());
        if (afterBlock)
            afterBlock(block.data(), block.size());
    }
    const bool stopped = stop && *stop;
    if (stopped)
        reception.end(FaxEndReason::Aborted);
    else
        reception.finish();
    return stopped;
}

} // namespace orvane
