#include "ReceiveEngine.h"

#include "Reception.h"
#include "SlantFix.h"
#include "SoundFileReader.h"
#include "SpectrumMeter.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace orvane {
namespace {

constexpr int kFlushMs = 60;       // lines reach the window at least this often
constexpr int kTuningMs = 100;     // the tuning strip's frame rate
constexpr int kSilentInputMs = 3000; // an active input without data this long is lost
constexpr std::size_t kFileBlock = 8192;

ReceiveState stateOf(FaxState state)
{
    switch (state) {
    case FaxState::WaitingForStart:
        return ReceiveState::WaitingForStart;
    case FaxState::Phasing:
        return ReceiveState::Phasing;
    case FaxState::Receiving:
        return ReceiveState::Receiving;
    case FaxState::Stopped:
        return ReceiveState::Stopped;
    case FaxState::NoSignal:
        return ReceiveState::NoSignal;
    }
    return ReceiveState::Idle;
}

QAudioDevice findInput(const QByteArray &id, bool *found)
{
    for (const QAudioDevice &device : QMediaDevices::audioInputs())
        if (!id.isEmpty() && device.id() == id) {
            *found = true;
            return device;
        }
    *found = id.isEmpty();
    return QMediaDevices::defaultAudioInput();
}

} // namespace

ReceiveEngine::ReceiveEngine(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<ReceiveSetup>();
    qRegisterMetaType<ReceiveState>();
    qRegisterMetaType<FaxPictureInfo>();
}

ReceiveEngine::~ReceiveEngine()
{
    closeInput();
}

void ReceiveEngine::makeReception(const FaxDecoderSettings &settings, const ReceiveSetup &setup, const QDateTime &start)
{
    m_reception = std::make_unique<Reception>(makeFaxPictureDecoder(settings), setup.labels, start, setup.folder);
    m_reception->onEvent = [this](const ReceptionEvent &e) { onEvent(e); };
    m_meter = std::make_unique<SpectrumMeter>(settings.sampleRate);
    m_state = ReceiveState::Idle;
    m_batch.clear();
    m_batchCount = 0;
    m_sinceFlush.start();
    m_sinceTuning.start();
}

void ReceiveEngine::flushLines()
{
    if (m_batchCount > 0)
        emit linesReceived(m_batchFirst, m_batch, m_width, m_batchCount);
    m_batch.clear();
    m_batchCount = 0;
    m_sinceFlush.restart();
}

void ReceiveEngine::onEvent(const ReceptionEvent &e)
{
    switch (e.kind) {
    case ReceptionEvent::Kind::StartTone:
        flushLines();
        emit startTone();
        break;
    case ReceptionEvent::Kind::PhasingLocked:
        emit phasingLocked(e.fax->offsetHz, e.fax->slantPpm);
        break;
    case ReceptionEvent::Kind::PictureStarted:
        flushLines();
        m_width = e.width;
        emit pictureStarted(m_width, e.fax->rpm, e.fax->ioc);
        break;
    case ReceptionEvent::Kind::Line:
        if (m_batchCount == 0)
            m_batchFirst = e.fax->lineNumber;
        // The picture's own row: cut or padded to its width.
        m_batch.append(reinterpret_cast<const char *>(m_reception->picture().row(e.lines - 1)), qsizetype(m_width));
        ++m_batchCount;
        break;
    case ReceptionEvent::Kind::PictureEnded:
        flushLines();
        emit pictureDone(e.lines, e.info.offsetHz, e.info.slantPpm, !e.info.incomplete, e.info.ended);
        break;
    case ReceptionEvent::Kind::Saved:
        emit pictureSaved(e.path);
        break;
    case ReceptionEvent::Kind::SaveFailed:
        emit saveFailed(e.error);
        break;
    default:
        break;
    }
}

void ReceiveEngine::feed(const float *samples, std::size_t count, bool live)
{
    m_meter->process(samples, count);
    m_reception->process(samples, count);
    const PictureDecoder &decoder = m_reception->decoder();
    const ReceiveState now = stateOf(decoder.state());
    if (now != m_state) {
        flushLines();
        m_state = now;
        emit stateChanged(now);
    }
    if (m_sinceFlush.elapsed() >= kFlushMs)
        flushLines();
    InputLevel level;
    const bool frame = m_meter->takeFrame(&m_bins, &level);
    if (frame && (live || m_sinceTuning.elapsed() >= kTuningMs)) {
        m_sinceTuning.restart();
        emit tuning(QVector<float>(m_bins.begin(), m_bins.end()), m_meter->binHz(), level.rmsDbfs, level.peak,
                    level.clipped, decoder.offsetHz(), decoder.carrierPresent());
    }
}

void ReceiveEngine::decodeRecording(const QString &path, const ReceiveSetup &setup)
{
    closeInput();
    // A cancel asked for before this call came is kept: the caller clears it before asking.
    SoundFileReader reader;
    QString error;
    if (reader.open(path, &error) != SoundFileReader::OpenResult::Ok) {
        emit failed(error);
        emit finished();
        return;
    }
    // Decoded as orvane-fax decodes a recording, dated by the file as it dates it.
    makeReception(recordingDecoderSettings(reader.sampleRate(), setup.rpm, setup.ioc, false), setup,
                  recordingStartOfFile(path, reader.totalFrames(), reader.sampleRate()));
    emit started(reader.sampleRate(), QString());
    std::vector<float> block;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    const double total = double(std::max<std::int64_t>(1, reader.totalFrames()));
    while (!m_cancel && reader.read(&block, kFileBlock) > 0) {
        feed(block.data(), block.size(), false);
        if (sinceProgress.elapsed() >= kFlushMs) {
            sinceProgress.restart();
            emit progress(double(reader.framesRead()) / total);
        }
    }
    if (m_cancel)
        m_reception->end(FaxEndReason::Aborted);
    else
        m_reception->finish();
    feed(nullptr, 0, false);
    flushLines();
    emit progress(1.0);
    emit finished();
}

void ReceiveEngine::startLive(const QByteArray &inputId, const ReceiveSetup &setup)
{
    closeInput();
    m_inputId = inputId;
    m_live = true;
    m_lost = false;
    bool found = false;
    const QAudioDevice device = findInput(inputId, &found);
    if (device.isNull()) {
        emit failed(QStringLiteral("There is no sound input."));
        emit finished();
        m_live = false;
        return;
    }
    // The device's own rate, inside what the decoder takes.
    int rate = device.preferredFormat().sampleRate();
    if (rate < 8000 || rate > 96000)
        rate = std::clamp(48000, device.minimumSampleRate(), device.maximumSampleRate());
    m_rate = rate;
    makeReception(liveDecoderSettings(rate, setup.rpm, setup.ioc, setup.startNow, setup.clockPpm), setup,
                  QDateTime::currentDateTimeUtc());
    m_reception->setCheckpointSeconds(60); // a crash loses at most a minute of the picture
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setInterval(1000);
        connect(m_watch, &QTimer::timeout, this, &ReceiveEngine::checkInput);
    }
    m_watch->start();
    openInput();
}

void ReceiveEngine::openInput()
{
    bool found = false;
    const QAudioDevice device = findInput(m_inputId, &found);
    if (!found || device.isNull()) {
        if (!m_lost) {
            m_lost = true;
            emit inputLost(m_inputName.isEmpty() ? QString::fromUtf8(m_inputId) : m_inputName);
        }
        return;
    }
    QAudioFormat format;
    format.setSampleRate(int(m_rate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format.setChannelCount(device.preferredFormat().channelCount());
    m_pcm = std::make_unique<PcmConverter>(format.sampleFormat() == QAudioFormat::Float ? PcmFormat::Float32 : PcmFormat::Int16,
                                           format.channelCount());
    m_inputName = device.description();
    m_source = new QAudioSource(device, format, this);
    m_source->setBufferSize(format.bytesForDuration(200000)); // 0.2 s
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        closeInput();
        if (!m_lost) {
            m_lost = true;
            emit inputLost(m_inputName);
        }
        return;
    }
    connect(m_io, &QIODevice::readyRead, this, &ReceiveEngine::readInput);
    // A stream the server kills says so at once; the watch timer covers inputs that just go quiet.
    connect(m_source, &QAudioSource::stateChanged, this, [this] {
        if (m_source && m_source->error() != QAudio::NoError)
            QTimer::singleShot(0, this, &ReceiveEngine::checkInput);
    });
    m_sinceData.start();
    if (m_lost) {
        m_lost = false;
        emit inputBack(m_inputName);
    } else {
        emit started(m_rate, m_inputName);
    }
}

void ReceiveEngine::closeInput()
{
    if (m_source) {
        m_source->disconnect(this);
        if (m_io)
            m_io->disconnect(this);
        m_source->stop();
        delete m_source;
    }
    m_source = nullptr;
    m_io = nullptr;
}

void ReceiveEngine::readInput()
{
    if (!m_io)
        return;
    const QByteArray data = m_io->readAll();
    if (data.isEmpty())
        return;
    m_sinceData.restart();
    m_pcm->convert(data.constData(), std::size_t(data.size()), &m_samples);
    feed(m_samples.data(), m_samples.size(), true);
}

void ReceiveEngine::checkInput()
{
    if (!m_live)
        return;
    if (m_source) {
        const bool broken = m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState;
        if (!broken && m_sinceData.elapsed() < kSilentInputMs)
            return;
        // The input went away (unplugged, its server gone, or it stopped delivering).
        closeInput();
        m_lost = true;
        emit inputLost(m_inputName);
        return;
    }
    openInput(); // lost: try again each second
}

void ReceiveEngine::stop()
{
    // A recording ends through cancel(); this is for the live input.
    if (!m_live)
        return;
    if (m_reception) {
        m_reception->end(FaxEndReason::Aborted);
        feed(nullptr, 0, m_live);
        flushLines();
    }
    m_live = false;
    if (m_watch)
        m_watch->stop();
    closeInput();
    emit finished();
}

void ReceiveEngine::setRpm(int rpm)
{
    if (m_reception)
        m_reception->decoder().setRpm(rpm);
}

void ReceiveEngine::setIoc(int ioc)
{
    if (m_reception)
        m_reception->decoder().setIoc(ioc);
}

void ReceiveEngine::setClockPpm(double ppm)
{
    if (m_reception)
        m_reception->decoder().setClockPpm(ppm);
}

void ReceiveEngine::startNow()
{
    if (m_reception) {
        m_reception->decoder().startNow();
        feed(nullptr, 0, m_live);
    }
}

void ReceiveEngine::setLabels(const FaxPictureInfo &labels)
{
    if (m_reception)
        m_reception->setLabels(labels);
}

void ReceiveEngine::saveNow()
{
    if (!m_reception) {
        emit saveFailed(QStringLiteral("no picture to save"));
        return;
    }
    flushLines();
    QString path, error;
    if (m_reception->saveNow(&path, &error))
        emit pictureSaved(path);
    else
        emit saveFailed(error);
}

void ReceiveEngine::align(double ppm, double clockPpm)
{
    if (!m_reception)
        return;
    FaxPicture &rows = m_reception->picture();
    if (rows.height > 0)
        unshearRows(rows.pixels.data(), rows.width, rows.height, rows.width, driftPixelsPerLine(ppm, rows.width));
    m_reception->decoder().setClockPpm(clockPpm);
}

} // namespace orvane
