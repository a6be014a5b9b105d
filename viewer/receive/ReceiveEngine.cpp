#include "ReceiveEngine.h"

#include "FaxDecoder.h"
#include "RecordingReader.h"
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
}

ReceiveEngine::~ReceiveEngine()
{
    closeInput();
}

void ReceiveEngine::makeDecoder(double sampleRate, const ReceiveSetup &setup)
{
    FaxDecoderSettings settings;
    settings.sampleRate = sampleRate;
    settings.rpm = setup.rpm;
    settings.ioc = setup.ioc;
    settings.waitForStart = !setup.startNow;
    settings.clockPpm = setup.clockPpm;
    m_decoder = std::make_unique<FaxDecoder>(settings);
    m_meter = std::make_unique<SpectrumMeter>(sampleRate);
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

void ReceiveEngine::feed(const float *samples, std::size_t count, bool live)
{
    m_meter->process(samples, count);
    m_decoder->process(samples, count);
    for (const FaxEvent &e : m_decoder->takeEvents()) {
        switch (e.kind) {
        case FaxEvent::Kind::PhasingLocked:
            emit phasingLocked(e.offsetHz, e.slantPpm);
            break;
        case FaxEvent::Kind::Line:
            if (e.lineNumber == 0) {
                flushLines();
                m_width = int(e.pixels.size());
                emit pictureStarted(m_width, m_decoder->rpm(), m_decoder->ioc());
            }
            if (m_batchCount == 0)
                m_batchFirst = e.lineNumber;
            if (int(e.pixels.size()) == m_width) {
                m_batch.append(reinterpret_cast<const char *>(e.pixels.data()), qsizetype(e.pixels.size()));
                ++m_batchCount;
            }
            break;
        case FaxEvent::Kind::PictureDone:
            flushLines();
            emit pictureDone(e.lineNumber, m_decoder->offsetHz(), m_decoder->slantPpm(),
                             e.endReason == FaxEndReason::StopTone || e.endReason == FaxEndReason::TimeLimit);
            break;
        default:
            break;
        }
    }
    const ReceiveState now = stateOf(m_decoder->state());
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
                    level.clipped, m_decoder->offsetHz(), m_decoder->carrierPresent());
    }
}

void ReceiveEngine::decodeRecording(const QString &path, const ReceiveSetup &setup)
{
    closeInput();
    m_cancel = false;
    RecordingReader reader;
    QString error;
    if (!reader.open(path, &error)) {
        emit failed(error);
        emit finished();
        return;
    }
    makeDecoder(reader.sampleRate(), setup);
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
        m_decoder->stop();
    else
        m_decoder->finish();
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
    makeDecoder(rate, setup);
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
    m_channels = std::max(1, format.channelCount());
    m_floatSamples = format.sampleFormat() == QAudioFormat::Float;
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
    const int bytesPerSample = m_floatSamples ? 4 : 2;
    const std::size_t frames = std::size_t(data.size()) / std::size_t(bytesPerSample * m_channels);
    m_samples.resize(frames);
    const char *p = data.constData();
    for (std::size_t i = 0; i < frames; ++i) {
        const char *at = p + i * std::size_t(bytesPerSample * m_channels); // the first channel
        if (m_floatSamples) {
            float v;
            std::memcpy(&v, at, 4);
            m_samples[i] = v;
        } else {
            qint16 v;
            std::memcpy(&v, at, 2);
            m_samples[i] = float(v) / 32768.f;
        }
    }
    feed(m_samples.data(), frames, true);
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
    if (m_decoder) {
        m_decoder->stop();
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
    if (m_decoder)
        m_decoder->setRpm(rpm);
}

void ReceiveEngine::setIoc(int ioc)
{
    if (m_decoder)
        m_decoder->setIoc(ioc);
}

void ReceiveEngine::setClockPpm(double ppm)
{
    if (m_decoder)
        m_decoder->setClockPpm(ppm);
}

void ReceiveEngine::startNow()
{
    if (m_decoder) {
        m_decoder->startNow();
        feed(nullptr, 0, m_live);
    }
}

} // namespace orvane
