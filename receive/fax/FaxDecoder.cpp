// The chain: mix the fax carrier (1900 Hz) to zero, low-pass and decimate to a working rate of
// 8-16 kHz with a filter designed for the input rate (and a narrower second branch for weak
// signals), FM discriminator on the analytic signal (FaxFrontEnd); then, per working sample,
// the frequency store and the tone detector, and by stage the phasing lock or the late-start
// search, and the lines: made from the store (FaxLineMaker), kept on one path under two-path
// fading (FaxTwoPaths), kept straight (FaxSlantTracker), held back and filtered (FaxLineOutput).
// This file holds the stages and what passes between the parts.
#include "FaxDecoder.h"

#include "FaxDsp.h"
#include "FaxFrequencyStore.h"
#include "FaxLateStart.h"
#include "FaxLevelMeter.h"
#include "FaxLineMaker.h"
#include "FaxLineOutput.h"
#include "FaxPhasingLock.h"
#include "FaxSignal.h"
#include "FaxSlantTracker.h"
#include "FaxToneDetector.h"
#include "FaxToneRun.h"
#include "FaxTwoPaths.h"

#include <algorithm>
#include <cmath>

namespace orvane {

using namespace faxsignal;

namespace {

constexpr double HoldSeconds = 2.0; // lines wait this long, so a stop tone is not drawn
constexpr double TrackPpm = 15.0;   // how far the picture may move the measured slant

// What the decoder works with: a setting outside is brought to the nearest end, so that none
// can make a line period of zero (a loop that never ends) or a line of a billion pixels.
constexpr int MinRpm = 30;
constexpr int MaxRpm = 480;
constexpr int MinIoc = 100;
constexpr int MaxIoc = 1200;
constexpr int MaxWidth = 8192;
constexpr double MaxClockPpm = 10000.0; // 1 %, far beyond any sound card

int normalisedRpm(int rpm)
{
    return rpm > 0 ? std::clamp(rpm, MinRpm, MaxRpm) : 120;
}
int normalisedIoc(int ioc)
{
    return ioc > 0 ? std::clamp(ioc, MinIoc, MaxIoc) : 576;
}
double boundedPpm(double ppm)
{
    return std::isfinite(ppm) ? std::clamp(ppm, -MaxClockPpm, MaxClockPpm) : 0.0;
}

// How far the phasing's period may be off, pixels per line: the scatter of its pulses about
// their line over the lines it spans, at least 0.2 ppm (0.4 px over a chart); a picture begun
// without phasing has only its own lines to go by.
double slantPrior(const FaxPhasingLock &phasing, bool lateStart, int width, double linePeriod)
{
    const double floor = 0.2e-6 * width;
    const double samplesPerLine = phasing.periodUncertainty();
    if (lateStart || samplesPerLine < 0)
        return TrackPpm * 1e-6 * width;
    return std::max(floor, samplesPerLine * width / linePeriod);
}

} // namespace

class FaxDecoder::Impl {
public:
    enum class Stage {
        Waiting,
        StartTone,
        Phasing,
        Receiving,
    };

    explicit Impl(const FaxDecoderSettings &s)
        : settings(s)
    {
        configure();
    }

    FaxDecoderSettings settings;
    std::function<void(const FaxEvent &)> handler;
    std::vector<FaxEvent> queue;
    // Front end.
    int decim = 1;
    double workRate = 8000.0;
    std::unique_ptr<FaxFrontEnd> front;
    std::vector<float> demodScratch, reScratch, imScratch, narrowReScratch, narrowImScratch;
    // The parts.
    FaxFrequencyStore store;
    FaxToneDetector tones;
    FaxToneRun startRun, stopRun;
    FaxPhasingLock phasing;
    FaxLateStart late;
    FaxLineMaker maker;
    FaxTwoPaths paths;
    FaxSlantTracker tracker;
    FaxLineOutput output;
    FaxLevelMeter level;
    std::int64_t inputCount = 0;

    Stage stage = Stage::Waiting;
    bool pictureDoneOnce = false;
    int rpmNow = 120;
    int iocNow = 576;
    double clockPpm = 0;
    double offset = 0;
    std::int64_t lastPictureEnd = -1;
    std::int64_t pictureBegin = 0; // working index where the start tone was heard (time limit)

    // Receiving.
    double linePeriod = 4000.0; // working samples
    double lineStart = 0;       // working index (fractional) of the next line to make
    int linesMade = 0;
    bool lateStart = false; // no phasing: slant and phase from the picture
    double phasePixels = 0;
    double slantPpmNow = 0;
    int linesEmitted = 0;

    std::int64_t workCount() const { return store.count(); }
    int pixelWidth() const
    {
        return settings.width > 0 ? std::min(settings.width, MaxWidth) : FaxDecoder::widthForIoc(iocNow);
    }
    double nominalPeriod() const { return workRate * 60.0 / rpmNow * (1.0 + clockPpm * 1e-6); }
    std::int64_t inputIndex(double work) const
    {
        return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::llround(work * decim)) - front->delayInput());
    }

    void configure(); // the settings made safe, every part set for them

    void emit(FaxEvent e)
    {
        e.ioc = iocNow;
        e.rpm = rpmNow;
        e.offsetHz = offset;
        e.slantPpm = slantPpmNow;
        if (handler)
            handler(e);
        else
            queue.push_back(std::move(e));
    }

    // Drops what no stage can still need.
    void trim()
    {
        std::int64_t keep = workCount() - static_cast<std::int64_t>(3 * linePeriod + 4 * workRate);
        if (stage == Stage::Phasing)
            keep = std::min<std::int64_t>(keep, phasing.origin());
        if (stage == Stage::Receiving)
            keep = std::min<std::int64_t>(keep, static_cast<std::int64_t>(lineStart) - 2);
        if (stage == Stage::Waiting && settings.autoStartSeconds > 0 && tones.carrierSince() >= 0) {
            // A picture begun without a start tone is received from where its carrier came.
            const auto window = static_cast<std::int64_t>((settings.autoStartSeconds + 2) * workRate);
            keep = std::min(keep, std::max(tones.carrierSince(), workCount() - window));
        }
        store.dropBefore(keep, static_cast<std::int64_t>(8 * workRate));
    }

    // --- input ---------------------------------------------------------------------------
    void process(const float *in, std::size_t n)
    {
        level.process(in, n);
        inputCount += static_cast<std::int64_t>(n);
        std::size_t done = 0;
        while (done < n) {
            const std::size_t chunk = std::min<std::size_t>(n - done, 65536);
            const std::size_t room = chunk / static_cast<std::size_t>(decim) + 2;
            for (auto *v : {&demodScratch, &reScratch, &imScratch, &narrowReScratch, &narrowImScratch})
                v->resize(room);
            const std::size_t made = front->process(in + done, chunk,
                                                    {demodScratch.data(), reScratch.data(), imScratch.data(),
                                                     narrowReScratch.data(), narrowImScratch.data()});
            for (std::size_t k = 0; k < made; ++k)
                onWorkSample(demodScratch[k], reScratch[k], imScratch[k], {narrowReScratch[k], narrowImScratch[k]});
            done += chunk;
        }
    }

    void onWorkSample(float f, float re, float im, std::complex<double> zn)
    {
        store.process(f, {re, im}, zn);
        if (tones.process(f, re, im, offset))
            onBlock(tones.block());
        if (stage == Stage::Receiving)
            makeReadyLines();
        else if (stage == Stage::Phasing)
            phasingStep();
    }

    void onBlock(const FaxToneBlock &b)
    {
        if (stage == Stage::Waiting || stage == Stage::StartTone)
            trackStartTone(b);
        if (stage == Stage::Receiving || stage == Stage::Phasing)
            trackStopTone(b);
        if (stage == Stage::Receiving && b.startIoc != 0 && !lateStart && linesMade > 20) {
            // A new start tone without a stop: the next fax begins.
            trackStartTone(b);
        }
        checkLimits();
        if (stage == Stage::Waiting && settings.autoStartSeconds > 0 && startRun.length() == 0
            && tones.carrierSince() >= 0
            && static_cast<double>(workCount() - tones.carrierSince()) >= settings.autoStartSeconds * workRate
            && (lastPictureEnd < 0 || static_cast<double>(workCount() - lastPictureEnd) > 30.0 * workRate)) {
            pictureBegin = std::max(tones.carrierSince(), store.base());
            beginPhasing(pictureBegin);
        }
        trim();
    }

    // Start tone: 300 Hz (IOC 576) or 675 Hz (IOC 288), alternation or plain audio tone.
    void trackStartTone(const FaxToneBlock &b)
    {
        // A trace of the tone (a fade through it) keeps a run going once it has begun.
        const bool weak = b.startIoc == 0 && b.startWeakIoc != 0 && startRun.length() > 0;
        const int ioc = weak ? b.startWeakIoc : b.startIoc;
        const int tone = ioc == 288 ? 1 : 0;
        const bool wasTone = stage == Stage::StartTone;
        // A block or two lost in a fade does not end the run, before it is heard as after:
        // a fast fade breaks the tone into pieces shorter than the second it must last.
        const auto outcome = startRun.process(ioc, b.startAudio ? nullptr : &b.tones.periodProduct[tone], b.start,
                                              tones.blockLength(), false, weak);
        if (outcome == FaxToneRun::Outcome::Heard) {
            if (stage == Stage::Receiving)
                endPicture(FaxEndReason::StopTone, static_cast<double>(startRun.begin()));
            stage = Stage::StartTone;
            if (settings.iocFromStartTone)
                iocNow = startRun.kind();
            if (startRun.periodCount() > 3)
                offset = std::clamp(tones.offsetHz(tone, startRun.periodSum()), -150.0, 150.0);
            pictureBegin = startRun.begin();
            FaxEvent e;
            e.kind = FaxEvent::Kind::StartTone;
            e.sampleIndex = inputIndex(static_cast<double>(startRun.begin()));
            emit(e);
        } else if (outcome == FaxToneRun::Outcome::Continuing && !b.startAudio && startRun.periodCount() > 3) {
            offset = std::clamp(tones.offsetHz(tone, startRun.periodSum()), -150.0, 150.0);
        } else if (outcome == FaxToneRun::Outcome::Over && wasTone) {
            beginPhasing(startRun.overAt());
        }
    }

    void trackStopTone(const FaxToneBlock &b)
    {
        if (stopRun.process(b.stop || b.stopWeak ? 1 : 0, nullptr, b.start, tones.blockLength(), false, b.stopWeak)
            != FaxToneRun::Outcome::Heard)
            return;
        FaxEvent e;
        e.kind = FaxEvent::Kind::StopTone;
        e.sampleIndex = inputIndex(static_cast<double>(stopRun.begin()));
        emit(e);
        endPicture(FaxEndReason::StopTone, static_cast<double>(stopRun.begin()));
    }

    void checkLimits()
    {
        if (stage != Stage::Receiving && stage != Stage::Phasing)
            return;
        if (settings.timeLimitSeconds > 0
            && static_cast<double>(workCount() - pictureBegin) > settings.timeLimitSeconds * workRate) {
            endPicture(FaxEndReason::TimeLimit, static_cast<double>(workCount()));
            return;
        }
        const std::int64_t lostAt = tones.carrierLostAt();
        if (lostAt >= 0 && static_cast<double>(workCount() - lostAt) > settings.signalLostSeconds * workRate) {
            FaxEvent e;
            e.kind = FaxEvent::Kind::SignalLost;
            e.sampleIndex = inputIndex(static_cast<double>(lostAt));
            emit(e);
            endPicture(FaxEndReason::SignalLost, static_cast<double>(lostAt));
        }
    }

    // --- phasing ---------------------------------------------------------------------------
    void beginPhasing(std::int64_t origin)
    {
        stage = Stage::Phasing;
        phasing.reset(origin);
        linePeriod = nominalPeriod();
        slantPpmNow = clockPpm;
    }

    void phasingStep()
    {
        switch (phasing.process(store, nominalPeriod(), offset, startRun.periodCount() > 3)) {
        case FaxPhasingLock::Outcome::Waiting:
            break;
        case FaxPhasingLock::Outcome::Picture:
            beginPicture(phasing.pictureStart(), phasing.picturePeriod());
            break;
        case FaxPhasingLock::Outcome::NoPhasing:
            beginLateStart(phasing.origin());
            break;
        }
    }

    void beginPicture(double start, double period)
    {
        // A second path's delay counts when it moves the picture by a pixel or more.
        const double delay = phasing.fit().d;
        paths.reset(delay * pixelWidth() / period >= 1.0 ? delay : 0.0);
        stage = Stage::Receiving;
        lateStart = false;
        linePeriod = period;
        lineStart = start;
        linesMade = 0;
        linesEmitted = 0;
        output.reset();
        slantPpmNow = (period / (workRate * 60.0 / rpmNow) - 1.0) * 1e6;
        phasePixels = std::fmod(start - phasing.origin(), period) / period * pixelWidth();
        // The picture's own lines may move the phasing's clock no further than the phasing
        // leaves room for (two of its standard deviations): a chart drawn slanted, or a fade,
        // is no clock error.
        const double prior = trackPrior();
        tracker.reset(pixelWidth(), std::min(TrackPpm * 1e-6 * pixelWidth(), 2 * prior), prior);
        FaxEvent e;
        e.kind = FaxEvent::Kind::PhasingLocked;
        e.sampleIndex = inputIndex(start);
        e.phasePixels = phasePixels;
        emit(e);
    }

    // --- late start ------------------------------------------------------------------------
    void beginLateStart(std::int64_t at)
    {
        paths.reset(0);
        stage = Stage::Receiving;
        lateStart = true;
        linePeriod = nominalPeriod();
        lineStart = static_cast<double>(at);
        pictureBegin = at;
        linesMade = 0;
        linesEmitted = 0;
        output.reset();
        slantPpmNow = clockPpm;
        stopRun.reset();
        late.reset();
    }

    void settleLateStart()
    {
        linePeriod = late.linePeriod();
        lineStart = late.lineStart();
        phasePixels = late.phasePixels();
        slantPpmNow = (linePeriod / (workRate * 60.0 / rpmNow) - 1.0) * 1e6;
        FaxEvent e;
        e.kind = FaxEvent::Kind::PhasingLocked;
        e.sampleIndex = inputIndex(lineStart);
        e.phasePixels = phasePixels;
        emit(e);
        lateStart = false;
        tracker.reset(pixelWidth(), TrackPpm * 1e-6 * pixelWidth(), trackPrior());
    }

    double trackPrior() const { return slantPrior(phasing, lateStart, pixelWidth(), linePeriod); }

    // --- lines -------------------------------------------------------------------------------
    // Makes the line at `start` and holds it back until it is surely no stop tone.
    void holdLine(double start)
    {
        FaxRawLine raw = maker.process(store, start, linePeriod, pixelWidth(), offset);
        paths.process(raw, output.lineAbove(), start, linePeriod, pixelWidth(), offset, store, maker);
        output.process(start, std::move(raw));
    }

    void makeReadyLines()
    {
        if (lateStart) {
            if (!late.process(store, maker, lineStart, linePeriod, workRate * 60.0 / rpmNow, pixelWidth(), offset))
                return;
            settleLateStart();
        }
        while (lineStart + linePeriod + 2 < static_cast<double>(workCount())) {
            holdLine(lineStart);
            lineStart += linePeriod;
            ++linesMade;
            const FaxSlantTracker::Correction c = tracker.process(FaxLineMaker::plainLine(output.newest()));
            if (c.periodPixels != 0 || c.shiftPixels != 0) {
                linePeriod += c.periodPixels * linePeriod / pixelWidth();
                lineStart += c.shiftPixels * linePeriod / pixelWidth();
                slantPpmNow = (linePeriod / (workRate * 60.0 / rpmNow) - 1.0) * 1e6;
            }
        }
        const double holdUntil = static_cast<double>(workCount()) - HoldSeconds * workRate;
        while (!output.empty() && output.oldestStart() + linePeriod < holdUntil)
            emitHeld();
    }

    void emitHeld()
    {
        FaxEvent e;
        e.kind = FaxEvent::Kind::Line;
        e.sampleIndex = inputIndex(output.give(e.pixels));
        e.lineNumber = linesEmitted++;
        e.phasePixels = phasePixels;
        emit(std::move(e));
    }

    // Lines starting before `until` (working time) are kept; a picture with lines is done.
    void endPicture(FaxEndReason reason, double until)
    {
        if (stage == Stage::Receiving && lateStart) {
            // Ended before the picture's own phase was found: give its lines as they come.
            lateStart = false;
            while (lineStart + linePeriod <= std::min(until, static_cast<double>(workCount()))) {
                holdLine(lineStart);
                lineStart += linePeriod;
            }
        }
        if (stage == Stage::Receiving) {
            output.dropFrom(until, linePeriod);
            while (!output.empty())
                emitHeld();
        }
        output.reset();
        const bool hadPicture = stage == Stage::Receiving || stage == Stage::Phasing;
        if (hadPicture) {
            FaxEvent e;
            e.kind = FaxEvent::Kind::PictureDone;
            e.sampleIndex = inputIndex(until);
            e.lineNumber = linesEmitted;
            e.endReason = reason;
            emit(e);
            pictureDoneOnce = true;
            lastPictureEnd = workCount();
        }
        stage = Stage::Waiting;
        lateStart = false;
        startRun.reset();
        stopRun.reset();
        linesMade = 0;
        linesEmitted = 0;
        tones.forgetCarrierLoss();
    }

    void finish()
    {
        if (stage == Stage::Receiving && lateStart && linesMade == 0) {
            // Too short to settle: give what there is at the nominal phase.
            lateStart = false;
        }
        if (stage == Stage::Receiving) {
            while (lineStart + linePeriod <= static_cast<double>(workCount()) + 1) {
                holdLine(lineStart);
                lineStart += linePeriod;
            }
        }
        if (stage == Stage::Receiving || stage == Stage::Phasing)
            endPicture(FaxEndReason::EndOfInput, static_cast<double>(workCount()) + 1);
    }
};

void FaxDecoder::Impl::configure()
{
    settings.sampleRate =
        std::isfinite(settings.sampleRate) ? std::clamp(settings.sampleRate, 8000.0, 96000.0) : 11025.0;
    settings.clockPpm = boundedPpm(settings.clockPpm);
    decim = faxDecimation(settings.sampleRate);
    workRate = settings.sampleRate / decim;
    front = std::make_unique<FaxFrontEnd>(settings.sampleRate, decim, CenterHz);
    tones.reset(workRate, CenterHz);
    level.reset(static_cast<std::int64_t>(tones.blockLength()) * decim);
    store.reset(workRate, front->wideNoiseLag1());
    maker.reset(front->wideNoiseLag1(), front->narrowNoiseLag1());
    rpmNow = normalisedRpm(settings.rpm);
    iocNow = normalisedIoc(settings.ioc);
    clockPpm = settings.clockPpm;
    inputCount = 0;
    stage = Stage::Waiting;
    if (!settings.waitForStart)
        beginLateStart(0);
}

FaxDecoder::FaxDecoder(const FaxDecoderSettings &settings)
    : m_impl(std::make_unique<Impl>(settings))
{
}
FaxDecoder::~FaxDecoder() = default;

void FaxDecoder::setEventHandler(std::function<void(const FaxEvent &)> handler)
{
    m_impl->handler = std::move(handler);
}

std::vector<FaxEvent> FaxDecoder::takeEvents()
{
    std::vector<FaxEvent> out;
    out.swap(m_impl->queue);
    return out;
}

void FaxDecoder::process(const float *samples, std::size_t count)
{
    if (samples && count > 0)
        m_impl->process(samples, count);
}

void FaxDecoder::finish()
{
    m_impl->finish();
}

void FaxDecoder::startNow()
{
    Impl &d = *m_impl;
    if (d.stage == Impl::Stage::Receiving)
        return;
    d.beginLateStart(d.workCount());
}

void FaxDecoder::stop()
{
    m_impl->endPicture(FaxEndReason::Aborted, static_cast<double>(m_impl->workCount()));
}

void FaxDecoder::reset()
{
    auto handler = std::move(m_impl->handler);
    FaxDecoderSettings s = m_impl->settings;
    m_impl = std::make_unique<Impl>(s);
    m_impl->handler = std::move(handler);
}

void FaxDecoder::setRpm(int rpm)
{
    m_impl->settings.rpm = rpm;
    m_impl->rpmNow = normalisedRpm(rpm);
    if (m_impl->stage == Impl::Stage::Receiving)
        m_impl->linePeriod = m_impl->nominalPeriod();
}

void FaxDecoder::setIoc(int ioc)
{
    m_impl->settings.ioc = ioc;
    m_impl->iocNow = normalisedIoc(ioc);
}

void FaxDecoder::setClockPpm(double ppm)
{
    Impl &d = *m_impl;
    const double old = d.clockPpm;
    ppm = boundedPpm(ppm);
    d.settings.clockPpm = ppm;
    d.clockPpm = ppm;
    if (d.stage == Impl::Stage::Receiving) {
        d.linePeriod *= (1.0 + ppm * 1e-6) / (1.0 + old * 1e-6);
        d.slantPpmNow = (d.linePeriod / (d.workRate * 60.0 / d.rpmNow) - 1.0) * 1e6;
    }
}

FaxState FaxDecoder::state() const
{
    const Impl &d = *m_impl;
    switch (d.stage) {
    case Impl::Stage::Phasing:
        return FaxState::Phasing;
    case Impl::Stage::Receiving:
        return FaxState::Receiving;
    case Impl::Stage::StartTone:
        return FaxState::WaitingForStart;
    case Impl::Stage::Waiting:
        break;
    }
    if (!d.tones.carrier() && d.workCount() > 2 * d.tones.blockLength())
        return FaxState::NoSignal;
    return d.pictureDoneOnce ? FaxState::Stopped : FaxState::WaitingForStart;
}

const FaxDecoderSettings &FaxDecoder::settings() const
{
    return m_impl->settings;
}
int FaxDecoder::rpm() const
{
    return m_impl->rpmNow;
}
int FaxDecoder::ioc() const
{
    return m_impl->iocNow;
}
int FaxDecoder::width() const
{
    return m_impl->pixelWidth();
}
int FaxDecoder::lineCount() const
{
    return m_impl->stage == Impl::Stage::Receiving ? m_impl->linesMade : 0;
}
double FaxDecoder::offsetHz() const
{
    return m_impl->offset;
}
double FaxDecoder::slantPpm() const
{
    return m_impl->slantPpmNow;
}
double FaxDecoder::levelDbfs() const
{
    return m_impl->level.levelDbfs();
}
double FaxDecoder::peakLevel() const
{
    return m_impl->level.peak();
}
bool FaxDecoder::carrierPresent() const
{
    return m_impl->tones.carrier();
}
std::int64_t FaxDecoder::samplesProcessed() const
{
    return m_impl->inputCount;
}
int FaxDecoder::widthForIoc(int ioc)
{
    return static_cast<int>(std::lround(normalisedIoc(ioc) * M_PI));
}

} // namespace orvane
