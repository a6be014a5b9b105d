/*
 * Runs one SoapySDR receive stream on a thread of its own and turns it into audio for a changing
 * set of channels. start() opens the device on the caller's thread and launches run(), which reads
 * IQ blocks, passes them through each channel's IqChannel and hands the result to onAudio. When
 * the stream fails, run() closes the device, reports the loss and keeps reopening it, then reports
 * how long it was away. Other threads reach the loop through atomics (centre, retune, stop) and
 * through m_channelLock, which guards the channel map. The device itself has no lock, so it is
 * closed only by the loop or after the loop has been joined.
 */
#include "SdrReceiver.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Logger.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvane {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr double kPreferredRate = kSdrDefaultRate;
// Reads wait at most this long, so that a stop is seen within it.
constexpr long kReadTimeoutUs = 100000;
// A device that gives nothing this long has gone, even if it says nothing of it.
constexpr double kSilentSeconds = 2.0;
// Counted from the last attempt, and from the loss itself for the first one, so a lost device gets
// a second before it is tried again.
constexpr auto kReopenEvery = std::chrono::seconds(1);

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// A rate the caller asks for goes through unchecked; open() then reads back what the device made
// of it. With no wish and no ranges listed, the preferred rate is tried as it is.
double pickRate(SoapySDR::Device *d, double wanted)
{
    const SoapySDR::RangeList ranges = d->getSampleRateRange(SOAPY_SDR_RX, 0);
    if (wanted > 0 || ranges.empty())
        return wanted > 0 ? wanted : kPreferredRate;
    // 0 stands for "nothing chosen yet", so the first range is taken whatever it offers.
    double best = 0;
    for (const SoapySDR::Range &r : ranges) {
        // The point of this range closest to the preferred rate. Ranges 225001-300000 and
        // 900001-3200000 give 250000 and 900001, and 250000 wins; single rates 192000 and 384000
        // give themselves, and 384000 wins because it is not below 250000.
        const double candidate = std::clamp(kPreferredRate, r.minimum(), r.maximum());
        // The lowest rate at or above the preferred one, else the highest below it.
        const bool better = best == 0 || (candidate >= kPreferredRate && (best < kPreferredRate || candidate < best))
                            || (candidate < kPreferredRate && best < kPreferredRate && candidate > best);
        if (better)
            best = candidate;
    }
    return best;
}

void quietLogs()
{
    // The log level belongs to the whole process, so it is set once, by whichever of the entry
    // points runs first.
    static std::once_flag once;
    std::call_once(once, [] { SoapySDR::setLogLevel(SOAPY_SDR_WARNING); });
}

} // namespace

QList<SdrDeviceInfo> listSdrDevices()
{
    quietLogs();
    QList<SdrDeviceInfo> out;
    try {
        for (const SoapySDR::Kwargs &found : SoapySDR::Device::enumerate()) {
            SdrDeviceInfo info;
            // The keys that identify the device; the label is for people.
            SoapySDR::Kwargs keep;
            // A device with none of these keys keeps its full set below, so that args is not left
            // without anything to open it by.
            for (const auto &[key, value] : found)
                if (key == "driver" || key == "serial" || key == "device_id" || key == "remote" || key == "index")
                    keep[key] = value;
            info.args = text(SoapySDR::KwargsToString(keep.empty() ? found : keep));
            const auto label = found.find("label");
            info.label = label != found.end() ? text(label->second) : info.args;
            out << info;
        }
    } catch (const std::exception &) {
        // A module that throws while looking for devices lists none.
    }
    return out;
}

// Gives either the whole description or an empty list with *error set: a throw halfway through
// drops the lines gathered so far.
QStringList describeSdrDevice(const QString &args, QString *error)
{
    quietLogs();
    QStringList lines;
    SoapySDR::Device *d = nullptr;
    try {
        d = SoapySDR::Device::make(args.toStdString());
    } catch (const std::exception &e) {
        *error = QStringLiteral("cannot open the SDR \"%1\": %2").arg(args, QString::fromUtf8(e.what()));
        return {};
    }
    // Numbers are divided by `unit`, and a range whose ends are equal prints as one value: 250000
    // alone and 1024000 to 3200000 come out as "0.25, 1.024-3.2 MS/s".
    auto ranges = [](const SoapySDR::RangeList &list, double unit, const char *suffix) {
        QStringList parts;
        for (const SoapySDR::Range &r : list)
            parts << (r.minimum() == r.maximum()
                          ? QString::number(r.minimum() / unit)
                          : QStringLiteral("%1-%2").arg(r.minimum() / unit).arg(r.maximum() / unit));
        return parts.join(QStringLiteral(", ")) + QLatin1String(suffix);
    };
    try {
        lines << QStringLiteral("driver %1, hardware %2").arg(text(d->getDriverKey()), text(d->getHardwareKey()));
        lines << QStringLiteral("sample rates: ") + ranges(d->getSampleRateRange(SOAPY_SDR_RX, 0), 1e6, " MS/s");
        lines << QStringLiteral("frequencies: ") + ranges(d->getFrequencyRange(SOAPY_SDR_RX, 0), 1e6, " MHz");
        const SoapySDR::Range gain = d->getGainRange(SOAPY_SDR_RX, 0);
        lines << QStringLiteral("gain: %1 to %2 dB%3")
                     .arg(gain.minimum())
                     .arg(gain.maximum())
                     .arg(d->hasGainMode(SOAPY_SDR_RX, 0) ? QStringLiteral(", automatic") : QString());
        QStringList antennas;
        for (const std::string &a : d->listAntennas(SOAPY_SDR_RX, 0))
            antennas << text(a);
        if (!antennas.isEmpty())
            lines << QStringLiteral("antennas: ") + antennas.join(QStringLiteral(", "));
        for (const SoapySDR::ArgInfo &info : d->getSettingInfo())
            lines << QStringLiteral("setting %1 = %2 (%3)")
                         .arg(text(info.key), text(d->readSetting(info.key)), text(info.description));
    } catch (const std::exception &e) {
        *error = QStringLiteral("the SDR \"%1\" does not say its settings: %2").arg(args, QString::fromUtf8(e.what()));
        lines.clear();
    }
    // Reached after success and after a caught failure alike, so each successful make() above has
    // its unmake().
    SoapySDR::Device::unmake(d);
    return lines;
}

// Plain pointers: destroying this struct releases nothing in the driver. close(), or the failure
// path of open(), has to do that first.
struct SdrReceiver::Device {
    SoapySDR::Device *device = nullptr;
    SoapySDR::Stream *stream = nullptr;
    std::vector<IqSample> buffer;
};

SdrReceiver::SdrReceiver(SdrSettings settings)
    : m_settings(std::move(settings))
{
    // From here on m_centre is the one that counts: open() tunes to it, so a centre set later
    // survives a dropout.
    m_centre = m_settings.centreHz;
}

SdrReceiver::~SdrReceiver()
{
    // A std::thread destroyed while still joinable ends the program, so the join in stop() has to
    // come first.
    stop();
}

// Used by start() and again by run() after a loss. Everything is built in a local Device and moved
// to m_device only at the end, so a failed attempt leaves m_device empty.
bool SdrReceiver::open(QString *error)
{
    quietLogs();
    auto d = std::make_unique<Device>();
    try {
        d->device = SoapySDR::Device::make(m_settings.args.toStdString());
    } catch (const std::exception &e) {
        *error = QStringLiteral("cannot open the SDR \"%1\": %2").arg(m_settings.args, QString::fromUtf8(e.what()));
        return false;
    }
    try {
        SoapySDR::Device *dev = d->device;
        // Once a rate is known, a reopened device is asked for that one again rather than for a
        // fresh pick, because the existing channels were built for it.
        const double rate = pickRate(dev, m_rate > 0 ? m_rate : m_settings.sampleRate);
        dev->setSampleRate(SOAPY_SDR_RX, 0, rate);
        // The device may settle on a rate other than the one asked for; the channels and the
        // timing in run() are reckoned from what it reports.
        m_rate = dev->getSampleRate(SOAPY_SDR_RX, 0);
        if (iqAudioRate(m_rate) <= 0)
            throw std::runtime_error("its sample rate " + std::to_string(m_rate) + " is too low");
        // Automatic gain is switched off before a manual value is set, so that it does not go on
        // steering the gain over it.
        if (m_settings.gainDb) {
            if (dev->hasGainMode(SOAPY_SDR_RX, 0))
                dev->setGainMode(SOAPY_SDR_RX, 0, false);
            dev->setGain(SOAPY_SDR_RX, 0, *m_settings.gainDb);
        } else if (dev->hasGainMode(SOAPY_SDR_RX, 0)) {
            dev->setGainMode(SOAPY_SDR_RX, 0, true);
        }
        dev->setFrequency(SOAPY_SDR_RX, 0, m_centre.load());
        d->stream = dev->setupStream(SOAPY_SDR_RX, SOAPY_SDR_CF32, {0});
        if (!d->stream || dev->activateStream(d->stream) != 0)
            throw std::runtime_error("its stream does not start");
        // At least 4096 samples, about 16 ms at 250 kS/s, even when the driver's transfer unit is
        // smaller.
        d->buffer.resize(std::max<std::size_t>(dev->getStreamMTU(d->stream), 4096));
        m_description = QStringLiteral("SDR %1 (%2) at %3 kS/s")
                            .arg(m_settings.args, text(dev->getHardwareKey()))
                            .arg(m_rate / 1000, 0, 'f', m_rate < 1e6 ? 3 : 0);
    } catch (const std::exception &e) {
        *error = QStringLiteral("cannot set up the SDR \"%1\": %2").arg(m_settings.args, QString::fromUtf8(e.what()));
        // The stream is null when the failure came before or in setupStream(). Where there is one,
        // it is closed before the device it belongs to.
        if (d->stream)
            d->device->closeStream(d->stream);
        SoapySDR::Device::unmake(d->device);
        return false;
    }
    m_device = std::move(d);
    return true;
}

// Does nothing when no device is held, so stop() may follow a loss, or a start() that failed.
void SdrReceiver::close()
{
    if (!m_device)
        return;
    try {
        m_device->device->deactivateStream(m_device->stream);
        m_device->device->closeStream(m_device->stream);
        SoapySDR::Device::unmake(m_device->device);
    } catch (const std::exception &) {
        // A device pulled out may fail to close; what it held is the driver's.
    }
    m_device.reset();
}

bool SdrReceiver::start(QString *error)
{
    // Already reading: a second start() is a success and leaves the device alone.
    if (m_thread.joinable())
        return true;
    if (!open(error))
        return false;
    // Cleared before the thread exists; left set by an earlier stop(), it would end the new loop
    // at once.
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

// Not to be called from a callback: those run on the reading thread, which cannot join itself. The
// loop looks at m_stop between reads, so the wait is normally one read timeout, longer if a
// reopening is under way.
void SdrReceiver::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    // Only after the join, since run() uses m_device without a lock.
    close();
}

void SdrReceiver::setCentre(double hz)
{
    // The centre is stored before the flag is raised, so a loop that sees the flag also reads the
    // new centre.
    m_centre = hz;
    m_retune = true;
    const std::lock_guard<std::mutex> guard(m_channelLock);
    // The channels keep their ids and assigned frequencies but get new offsets: one at 7880000 Hz
    // goes from +30000 to +20000 when the centre moves from 7850000 to 7860000.
    for (auto &[id, c] : m_channels)
        c.dsp = std::make_unique<IqChannel>(m_rate, c.assignedHz - hz);
}

int SdrReceiver::addChannel(double assignedHz)
{
    // The rate is 0 until a device has been opened, so channels are refused before start().
    const double offset = assignedHz - m_centre.load();
    if (m_rate <= 0 || !sdrChannelFits(offset, m_rate))
        return -1;
    const std::lock_guard<std::mutex> guard(m_channelLock);
    // Ids count up and are not reused, so a removed channel's id does not come to mean another
    // broadcast.
    const int id = m_nextId++;
    m_channels[id] = Channel{assignedHz, std::make_unique<IqChannel>(m_rate, offset)};
    return id;
}

void SdrReceiver::removeChannel(int id)
{
    // Waits for a block in progress, so no audio for this id follows once the call returns. An
    // unknown id is ignored.
    const std::lock_guard<std::mutex> guard(m_channelLock);
    m_channels.erase(id);
}

void SdrReceiver::run()
{
    std::vector<float> audio;
    // When the stream's samples were taken: a read gives what the device took up to about
    // then, so (time of the read - samples so far / rate) is the stream's start plus that
    // read's delay, and the least of it the start. A reader running late (a busy machine)
    // does not move it, and the time away is counted from the last sample taken. The least is
    // taken over the last 2-4 s, so that a device clock some ppm off moves it by a millisecond,
    // not by what hours of it add up to.
    const auto seconds = [](SteadyClock::duration d) { return std::chrono::duration<double>(d).count(); };
    const SteadyClock::time_point epoch = SteadyClock::now();
    constexpr double kWindowSeconds = 2;
    // Two windows of at least 2 s each: minNow is the least start seen in the current one,
    // minBefore that of the one before.
    double minNow = 0, minBefore = 0, windowFrom = 0;
    bool haveNow = false, haveBefore = false;
    std::int64_t streamSamples = 0;
    bool haveStart = false;
    const auto streamStart = [&] {
        return haveNow && haveBefore ? std::min(minNow, minBefore) : haveNow ? minNow : minBefore;
    };
    double lastSampleAt = 0;
    SteadyClock::time_point lastData = SteadyClock::now();
    SteadyClock::time_point lastTry;
    bool lost = false;
    while (!m_stop) {
        if (lost) {
            // Short sleeps between attempts, so that a stop is still noticed quickly.
            if (SteadyClock::now() - lastTry < kReopenEvery) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            lastTry = SteadyClock::now();
            QString ignored;
            // The reason is dropped: the loss has already been told, and a failed attempt only
            // means another one later.
            if (!open(&ignored))
                continue;
            // The new stream's first sample is taken as it starts.
            const double backAt = seconds(SteadyClock::now() - epoch);
            lost = false;
            lastData = SteadyClock::now();
            // The old stream's start and sample count say nothing about the new one, so the
            // estimate begins again from nothing.
            haveStart = haveNow = haveBefore = false;
            streamSamples = 0;
            {
                const std::lock_guard<std::mutex> guard(m_channelLock);
                for (auto &[id, c] : m_channels)
                    c.dsp->reset();
            }
            // Called before any audio of the new stream, so the receiver can fill the gap in its
            // right place, and outside the lock, so it may change channels.
            if (onBack)
                onBack(std::max(0.0, backAt - lastSampleAt));
            continue;
        }
        // The flag is cleared before the centre is read: a setCentre() arriving in between raises
        // it again and is applied on the next round.
        if (m_retune.exchange(false)) {
            try {
                m_device->device->setFrequency(SOAPY_SDR_RX, 0, m_centre.load());
            } catch (const std::exception &) {
                // Said by the stream if the device is gone.
            }
        }
        void *buffs[] = {m_device->buffer.data()};
        int flags = 0;
        long long timeNs = 0;
        int n = 0;
        QString why;
        try {
            n = m_device->device->readStream(m_device->stream, buffs, m_device->buffer.size(), flags, timeNs,
                                             kReadTimeoutUs);
        } catch (const std::exception &e) {
            // A throw is turned into an error code so that it takes the same path as a failure the
            // driver returns.
            n = SOAPY_SDR_STREAM_ERROR;
            why = QString::fromUtf8(e.what());
        }
        const SteadyClock::time_point now = SteadyClock::now();
        if (n > 0) {
            lastData = now;
            // m_samples runs on across reopenings; streamSamples covers the present stream only,
            // as the timing needs.
            m_samples += n;
            streamSamples += n;
            const double at = seconds(now - epoch);
            if (!haveNow && !haveBefore)
                windowFrom = at;
            // The current window becomes the previous one, and the least before that is forgotten.
            if (at - windowFrom >= kWindowSeconds) {
                minBefore = minNow;
                haveBefore = haveNow;
                haveNow = false;
                windowFrom = at;
            }
            // At 250000 S/s, 250000 samples by 1.010 s give a start of 0.010; 275000 by a late
            // 1.250 s give 0.150, and the least stays 0.010.
            const double start = at - double(streamSamples) / m_rate;
            minNow = haveNow ? std::min(minNow, start) : start;
            haveNow = haveStart = true;
            // onAudio runs with this lock held, so a callback that adds or removes a channel or
            // sets the centre would wait for its own thread.
            const std::lock_guard<std::mutex> guard(m_channelLock);
            for (auto &[id, c] : m_channels) {
                audio.clear();
                c.dsp->process(m_device->buffer.data(), std::size_t(n), &audio);
                if (onAudio && !audio.empty())
                    onAudio(id, audio.data(), audio.size());
            }
            continue;
        }
        if (n == SOAPY_SDR_OVERFLOW)
            continue; // samples the device dropped: the decoder's lines stay in phase within a few
        // Each timeout lasts up to 100 ms, so about twenty in a row pass before the device is
        // taken as gone. Other error codes count as a loss at once.
        if (n == SOAPY_SDR_TIMEOUT && seconds(now - lastData) < kSilentSeconds)
            continue;
        if (why.isEmpty())
            why = n == SOAPY_SDR_TIMEOUT ? QStringLiteral("no samples for %1 s").arg(kSilentSeconds)
                                         : QString::fromUtf8(SoapySDR::errToStr(n));
        // Gone: the time from its last sample taken on is the gap.
        lost = true;
        // With a start of 0.010 and 275000 samples at 250000 S/s, the last sample was taken at
        // 1.110 s, however late it was read. A stream that gave nothing falls back to the time it
        // was opened.
        lastSampleAt = haveStart ? streamStart() + double(streamSamples) / m_rate : seconds(lastData - epoch);
        lastTry = now;
        // Closed before onLost is called, so the device is already released when the loss is told.
        close();
        if (onLost)
            onLost(why);
    }
}

} // namespace orvane
