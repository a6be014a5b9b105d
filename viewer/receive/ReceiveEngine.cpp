#include "ReceiveEngine.h"

#include "FrequencyText.h"
#include "IqFile.h"
#include "Reception.h"
#include "SdrGap.h"
#include "SdrReceiver.h"
#include "SlantFix.h"
#include "SoundFileReader.h"
#include "SpectrumMeter.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvane {
namespace {

constexpr int kFlushMs = 60;   // lines reach the window at least this often
constexpr int kTuningMs = 100; // the tuning strip's frame rate
constexpr int kWatchMs = 250;  // the input is looked at this often
// The input is read this often, besides when it says it has data (which some backends say
// late): the time each read comes tells when the samples were taken.
constexpr int kPollMs = 10;
constexpr int kFirstDataMs = 3000; // a stream opened gives data within this, else it is lost
// A stream that gave data and then none for this long broke: its server delivers at least
// every 0.2 s (the buffer asked for).
constexpr int kStalledMs = 1000;
// While the input is away, silence is given up to this long ago: the next stream's first
// sample is never taken before it is opened.
constexpr qint64 kCatchUpMarginNs = 20'000'000;
// A removed input stays listed this long after the server moved its stream elsewhere (0.7 s
// seen with Qt 6.4 on PulseAudio).
constexpr double kListLagSeconds = 1.0;
// An IQ recording is read this many IQ samples at a time.
constexpr std::size_t kIqBlock = 131072;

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
    closeSdr();
    closeInput();
}

void ReceiveEngine::closeSdr()
{
    if (m_sdr)
        m_sdr->stop(); // no callback runs after it
    m_sdr.reset();
    m_sdrChannel = -1;
}

void ReceiveEngine::startSdr(const QString &args, const ReceiveSetup &setup)
{
    closeSdr();
    closeInput();
    m_inputName = setup.inputName.isEmpty() ? QStringLiteral("SDR ") + args : setup.inputName;
    if (setup.channelHz <= 0) {
        emit failed(QStringLiteral("The selected entry gives no frequency to tune the SDR to."));
        emit finished();
        return;
    }
    SdrSettings settings;
    settings.args = args;
    settings.centreHz = setup.channelHz;
    m_sdr = std::make_unique<SdrReceiver>(settings);
    QPointer<ReceiveEngine> self(this);
    m_sdr->onAudio = [self](int, const float *audio, std::size_t count) {
        auto block = std::make_shared<std::vector<float>>(audio, audio + count);
        QMetaObject::invokeMethod(
            self,
            [self, block] {
                if (self && self->m_live && self->m_reception)
                    self->feed(block->data(), block->size(), true);
            },
            Qt::QueuedConnection);
    };
    m_sdr->onLost = [self](const QString &) {
        QMetaObject::invokeMethod(
            self,
            [self] {
                if (!self || !self->m_live || !self->m_reception)
                    return;
                // The time away as a sound input's: a gap from the last sample, then silence.
                sdrInputLost(*self, self->m_reception->samplesProcessed());
                self->m_lost = true;
                emit self->inputLost(self->m_inputName);
            },
            Qt::QueuedConnection);
    };
    m_sdr->onBack = [self](double seconds) {
        QMetaObject::invokeMethod(
            self,
            [self, seconds] {
                if (!self || !self->m_live || !self->m_reception)
                    return;
                sdrInputBack(*self, self->m_rate, seconds);
                self->m_lost = false;
                emit self->inputBack(self->m_inputName);
            },
            Qt::QueuedConnection);
    };
    QString error;
    if (!m_sdr->start(&error)) {
        m_sdr.reset();
        emit failed(error);
        emit finished();
        return;
    }
    m_rate = m_sdr->audioRate();
    m_live = true;
    m_lost = false;
    makeReception(liveDecoderSettings(m_rate, setup.rpm, setup.ioc, setup.startNow, setup.clockPpm), setup,
                  QDateTime::currentDateTimeUtc());
    m_reception->setCheckpointSeconds(60); // a crash loses at most a minute of the picture
    if (setup.startNow)
        m_searchFrom = 0;
    tuneSdr(setup.channelHz);
    emit started(m_rate, m_sdr->description());
}

void ReceiveEngine::tuneSdr(double channelHz)
{
    if (!m_sdr || channelHz <= 0)
        return;
    if (m_sdrChannel >= 0)
        m_sdr->removeChannel(m_sdrChannel);
    if (const std::optional<double> centre = chooseSdrCentre({channelHz}, m_sdr->sampleRate()))
        m_sdr->setCentre(*centre);
    m_sdrChannel = m_sdr->addChannel(channelHz);
}

void ReceiveEngine::makeReception(const FaxDecoderSettings &settings, const ReceiveSetup &setup, const QDateTime &start)
{
    m_reception = std::make_unique<Reception>(makeFaxPictureDecoder(settings), setup.labels, start, setup.folder);
    m_reception->afterSave = setup.afterSave;
    m_reception->onEvent = [this](const ReceptionEvent &e) { onEvent(e); };
    m_meter = std::make_unique<SpectrumMeter>(settings.sampleRate);
    m_state = ReceiveState::Idle;
    m_searchFrom = -1;
    m_searchShown = -1;
    m_phasingLocked = false;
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

void ReceiveEngine::reportLineSearch()
{
    if (m_searchFrom < 0 || m_state != ReceiveState::Receiving)
        return;
    const PictureDecoder &decoder = m_reception->decoder();
    const int of = decoder.lateStartLines();
    if (of <= 0)
        return;
    const double lineSamples = decoder.sampleRate() * 60.0 / std::max(1, decoder.rpm());
    const int lines =
        int(std::clamp<double>(double(m_reception->samplesProcessed() - m_searchFrom) / lineSamples, 0, of));
    if (lines == m_searchShown)
        return;
    m_searchShown = lines;
    emit findingLines(lines, of);
}

void ReceiveEngine::onEvent(const ReceptionEvent &e)
{
    switch (e.kind) {
    case ReceptionEvent::Kind::StartTone:
        flushLines();
        m_phasingLocked = false;
        m_searchFrom = -1;
        emit startTone();
        break;
    case ReceptionEvent::Kind::PhasingLocked:
        m_phasingLocked = true;
        emit phasingLocked(e.fax->offsetHz, e.fax->slantPpm);
        break;
    case ReceptionEvent::Kind::PictureStarted:
        flushLines();
        m_searchFrom = -1;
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
    case ReceptionEvent::Kind::RowsBlanked: {
        flushLines();
        const FaxPicture &rows = m_reception->picture();
        const QByteArray pixels(reinterpret_cast<const char *>(rows.row(e.row)), qsizetype(e.lines) * rows.width);
        emit rowsBlanked(e.row, pixels, rows.width, e.lines);
        break;
    }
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
    m_reception->process(samples, count);
    observe(samples, count, live);
}

void ReceiveEngine::observe(const float *samples, std::size_t count, bool live)
{
    m_meter->process(samples, count);
    const PictureDecoder &decoder = m_reception->decoder();
    const ReceiveState now = stateOf(decoder.state());
    if (now != m_state) {
        flushLines();
        if (now == ReceiveState::Phasing) {
            m_phasingFrom = m_reception->samplesProcessed();
            m_phasingLocked = false;
        } else if (now == ReceiveState::Receiving && m_state == ReceiveState::Phasing && !m_phasingLocked) {
            // No phasing after the start tone: the decoder finds the phase in the picture.
            m_searchFrom = m_phasingFrom;
            m_searchShown = -1;
        } else if (now != ReceiveState::Receiving) {
            m_searchFrom = -1;
        }
        m_state = now;
        emit stateChanged(now);
    }
    reportLineSearch();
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

void ReceiveEngine::decodeIqRecording(const QString &path, const ReceiveSetup &setup)
{
    IqFileReader reader;
    QString error;
    if (!reader.open(path, &error)) {
        emit failed(error);
        emit finished();
        return;
    }
    const double centre = reader.info().centreHz;
    const double offset = setup.channelHz - centre;
    if (centre <= 0 || setup.channelHz <= 0 || std::abs(offset) > sdrMaxOffsetHz(reader.info().sampleRate)
        || iqAudioRate(reader.info().sampleRate) <= 0) {
        emit failed(
            centre <= 0 ? QStringLiteral(
                "The IQ recording does not say its centre frequency: decode it with orvane-fax decode --center.")
            : setup.channelHz <= 0
                ? QStringLiteral("Choose the frequency of the broadcast to take out of the IQ recording.")
                : QStringLiteral(
                      "The chosen frequency lies outside the IQ recording's band (%1 kHz either side of %2 kHz).")
                      .arg(kilohertz(int(std::lround(sdrMaxOffsetHz(reader.info().sampleRate)))),
                           kilohertz(int(std::lround(centre)))));
        emit finished();
        return;
    }
    IqChannel channel(reader.info().sampleRate, offset);
    QDateTime start = reader.info().startUtc;
    if (!start.isValid())
        start = recordingStartOfFile(path, reader.info().frames, reader.info().sampleRate);
    makeReception(recordingDecoderSettings(channel.audioRate(), setup.rpm, setup.ioc, false), setup, start);
    emit started(channel.audioRate(), QString());
    std::vector<IqSample> block;
    std::vector<float> audio;
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    const double total = double(std::max<std::int64_t>(1, reader.info().frames));
    while (!m_cancel && reader.read(&block, kIqBlock) > 0) {
        audio.clear();
        channel.process(block.data(), block.size(), &audio);
        feed(audio.data(), audio.size(), false);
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

void ReceiveEngine::decodeRecording(const QString &path, const ReceiveSetup &setup)
{
    closeSdr();
    closeInput();
    if (isIqRecording(path)) {
        decodeIqRecording(path, setup);
        return;
    }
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
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    const double total = double(std::max<std::int64_t>(1, reader.totalFrames()));
    orvane::decodeRecording(reader, *m_reception, &m_cancel, [&](const float *samples, std::size_t count) {
        observe(samples, count, false);
        if (sinceProgress.elapsed() >= kFlushMs) {
            sinceProgress.restart();
            emit progress(double(reader.framesRead()) / total);
        }
    });
    observe(nullptr, 0, false);
    flushLines();
    emit progress(1.0);
    emit finished();
}

void ReceiveEngine::startLive(const QByteArray &inputId, const ReceiveSetup &setup)
{
    closeSdr();
    closeInput();
    m_inputId = inputId;
    m_inputName = setup.inputName.isEmpty() ? QString::fromUtf8(inputId) : setup.inputName;
    m_live = true;
    m_lost = false;
    bool found = false;
    const QAudioDevice device = findInput(inputId, &found);
    if (device.isNull() && inputId.isEmpty()) {
        emit failed(
            QStringLiteral("There is no sound input: plug in a sound card, or choose one in Receive > Sound input "
                           "(for the audio of an SDR program, the monitor of the output it plays to)."));
        emit finished();
        m_live = false;
        return;
    }
    // The device's own rate, inside what the decoder takes; a chosen input not there yet is
    // taken at 48 kHz, which every sound server offers.
    int rate = found ? device.preferredFormat().sampleRate() : 48000;
    if (rate < 8000 || rate > 96000)
        rate = found ? std::clamp(48000, device.minimumSampleRate(), device.maximumSampleRate()) : 48000;
    m_rate = rate;
    makeReception(liveDecoderSettings(rate, setup.rpm, setup.ioc, setup.startNow, setup.clockPpm), setup,
                  QDateTime::currentDateTimeUtc());
    m_reception->setCheckpointSeconds(60); // a crash loses at most a minute of the picture
    m_clock.start();
    // Time 0 is the reception's start: the first stream's start is timed against it too.
    m_input = std::make_unique<TimedInput>(rate, static_cast<TimedInputSink &>(*this), true);
    m_goodSamples = 0;
    if (setup.startNow)
        m_searchFrom = 0;
    if (!m_devices) {
        // Where the backend says so, a change of the inputs is looked at at once; the watch
        // timer looks anyway, since not every backend does.
        m_devices = new QMediaDevices(this);
        connect(m_devices, &QMediaDevices::audioInputsChanged, this, &ReceiveEngine::checkInput, Qt::QueuedConnection);
    }
    if (!m_watch) {
        m_watch = new QTimer(this);
        m_watch->setInterval(kWatchMs);
        connect(m_watch, &QTimer::timeout, this, &ReceiveEngine::checkInput);
    }
    m_watch->start();
    if (!m_poll) {
        m_poll = new QTimer(this);
        m_poll->setTimerType(Qt::PreciseTimer);
        m_poll->setInterval(kPollMs);
        connect(m_poll, &QTimer::timeout, this, &ReceiveEngine::readInput);
    }
    m_poll->start();
    if (openInput()) {
        emit started(m_rate, m_inputName);
    } else {
        // Not there yet: the time until it comes is the input's away time.
        m_input->lost(0);
        m_lost = true;
        emit inputLost(m_inputName);
    }
}

bool ReceiveEngine::openInput()
{
    bool found = false;
    const QAudioDevice device = findInput(m_inputId, &found);
    if (!found || device.isNull())
        return false;
    QAudioFormat format;
    format.setSampleRate(int(m_rate));
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Float);
    if (!device.isFormatSupported(format))
        format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format))
        format.setChannelCount(device.preferredFormat().channelCount());
    m_pcm = std::make_unique<PcmConverter>(format.sampleFormat() == QAudioFormat::Float ? PcmFormat::Float32
                                                                                        : PcmFormat::Int16,
                                           format.channelCount());
    m_source = new QAudioSource(device, format, this);
    m_source->setBufferSize(format.bytesForDuration(200000)); // 0.2 s
    m_io = m_source->start();
    if (!m_io || m_source->error() != QAudio::NoError) {
        closeInput();
        return false;
    }
    m_deviceId = device.id();
    m_inputName = device.description();
    connect(m_io, &QIODevice::readyRead, this, &ReceiveEngine::readInput);
    // A backend that reports a broken stream is heard at once; the watch timer covers those
    // that only stop delivering.
    connect(m_source, &QAudioSource::stateChanged, this, [this] {
        if (m_source && (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState))
            QTimer::singleShot(0, this, &ReceiveEngine::checkInput);
    });
    m_streamData = false;
    m_processedUs = 0;
    m_sinceOpen.start();
    m_sinceData.start();
    m_input->streamOpened();
    return true;
}

void ReceiveEngine::closeInput()
{
    // Stopping a stream may run a nested event loop (Qt 6.4 with PulseAudio): nothing may
    // reach the stream from there.
    QAudioSource *source = m_source;
    QIODevice *io = m_io;
    m_source = nullptr;
    m_io = nullptr;
    if (source) {
        source->disconnect(this);
        if (io)
            io->disconnect(this);
        source->stop();
        delete source;
    }
}

double ReceiveEngine::clockPpm() const
{
    // The decoder's measure of the sound card's clock; past 0.2 % it is no clock error.
    return m_reception ? std::clamp(m_reception->decoder().slantPpm(), -2000.0, 2000.0) : 0.0;
}

void ReceiveEngine::samples(const float *samples, std::size_t count)
{
    feed(samples, count, true);
}

void ReceiveEngine::gapOpened(std::int64_t fromSample)
{
    m_reception->openGap(fromSample);
}

void ReceiveEngine::silence(std::int64_t count)
{
    m_reception->fillGap(count);
    feed(nullptr, 0, true);
}

void ReceiveEngine::gapClosed()
{
    m_reception->closeGap();
}

void ReceiveEngine::dropInput(std::int64_t blankFrom)
{
    m_input->lost(blankFrom);
    closeInput();
    if (!m_lost) {
        m_lost = true;
        emit inputLost(m_inputName);
    }
}

void ReceiveEngine::readInput()
{
    if (!m_io)
        return;
    const QByteArray data = m_io->readAll();
    if (data.isEmpty()) {
        // A broken stream is looked at now, not at the next watch.
        if (!m_checking && m_source->error() != QAudio::NoError)
            QTimer::singleShot(0, this, &ReceiveEngine::checkInput);
        return;
    }
    const qint64 now = m_clock.nsecsElapsed();
    m_sinceData.restart();
    m_streamData = true;
    m_pcm->convert(data.constData(), std::size_t(data.size()), &m_samples);
    if (m_input->read(now, m_samples.data(), m_samples.size(), clockPpm())) {
        m_lost = false;
        emit inputBack(m_inputName);
    }
}

bool ReceiveEngine::inputListed() const
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    return std::any_of(inputs.begin(), inputs.end(), [this](const QAudioDevice &d) { return d.id() == m_deviceId; });
}

void ReceiveEngine::checkInput()
{
    if (!m_live || !m_reception || m_checking)
        return;
    // Closing or opening a stream may run a nested event loop: one look at a time.
    m_checking = true;
    const auto done = qScopeGuard([this] { m_checking = false; });
    if (m_source) {
        readInput(); // what waits to be read counts as data
        const qint64 processedUs = m_source ? m_source->processedUSecs() : 0;
        if (!inputListed()) {
            // Gone from the list: the sound server may already have moved the stream to
            // another input. What came since the input was last seen listed may not be the
            // chosen input's, nor what came in the time the list takes to follow.
            dropInput(
                std::min(m_goodSamples, m_reception->samplesProcessed() - std::int64_t(kListLagSeconds * m_rate)));
        } else if (m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState
                   || processedUs < m_processedUs // a stream's time never runs back unless it broke
                   || (m_streamData && m_sinceData.elapsed() >= kStalledMs)
                   || (!m_streamData && m_sinceOpen.elapsed() >= kFirstDataMs)) {
            dropInput(m_reception->samplesProcessed());
        } else {
            m_processedUs = processedUs;
            if (m_input->joined())
                m_goodSamples = m_reception->samplesProcessed();
            return;
        }
    }
    // Lost: the decoder hears silence for the time the input is away, so that its lines keep
    // their timing, then the chosen input is tried again.
    m_input->away(m_clock.nsecsElapsed() - kCatchUpMarginNs, clockPpm());
    openInput();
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
    if (m_poll)
        m_poll->stop();
    closeSdr();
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
    if (!m_reception)
        return;
    const bool receiving = m_reception->decoder().state() == FaxState::Receiving;
    m_reception->decoder().startNow();
    if (!receiving && m_reception->decoder().state() == FaxState::Receiving) {
        m_searchFrom = m_reception->samplesProcessed();
        m_searchShown = -1;
    }
    feed(nullptr, 0, m_live);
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
