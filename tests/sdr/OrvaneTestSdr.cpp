// A SoapySDR driver for the tests ("driver=orvanetest"): streams the scene its file describes
// (our fax signal through our SSB modulator at the stations' frequencies, noise, a DC spike)
// around the centre the program tunes, paced in real time or as fast as it is read. While the
// scene's "unplugged" file exists the device is gone: not found, not made, its stream broken.
#include "IqScene.h"

#include <SoapySDR/Device.hpp>
#include <SoapySDR/Errors.hpp>
#include <SoapySDR/Formats.hpp>
#include <SoapySDR/Registry.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// An explicit "scene" argument wins over the ORVANE_TEST_SDR_SCENE variable. With neither set the
// path is empty, which findTestSdr takes as no device.
std::string scenePath(const SoapySDR::Kwargs &args)
{
    const auto it = args.find("scene");
    if (it != args.end())
        return it->second;
    const char *env = std::getenv("ORVANE_TEST_SDR_SCENE");
    return env ? env : "";
}

// An empty path counts as absent, so a scene that names no unplugged file is never seen as
// unplugged.
bool exists(const std::string &path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The scene plays on while the device is away, as a broadcast does: its clock and position are
// kept for the process, one for each scene file, not by the device.
struct Playback {
    // Guards started, start and delivered, which every device opened on the same scene file
    // shares.
    std::mutex lock;
    bool started = false;
    Clock::time_point start;
    // The furthest sample handed out so far. Scenes that are not paced resume here, since they
    // have no clock to go by.
    std::int64_t delivered = 0;
};
// Entries are never erased, so the returned reference holds for the rest of the process. The
// static lock covers the map alone; callers take the Playback's own lock for its fields.
Playback &playback(const std::string &scene)
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<Playback>> all;
    const std::lock_guard<std::mutex> guard(lock);
    std::unique_ptr<Playback> &p = all[scene];
    if (!p)
        p = std::make_unique<Playback>();
    return *p;
}

// Expects setupStream, then activateStream, then readStream: the first builds m_scene, the second
// moves it to the shared playback position, the third renders from it. Each device keeps its own
// m_position, while Playback remembers the scene's progress between devices.
class TestSdr : public SoapySDR::Device {
public:
    explicit TestSdr(std::string scene)
        : m_scenePath(std::move(scene))
    {
        if (!m_file.read(m_scenePath))
            throw std::runtime_error("cannot read the scene " + m_scenePath);
    }

    std::string getDriverKey() const override { return "orvanetest"; }
    std::string getHardwareKey() const override { return "Orvane test SDR"; }
    size_t getNumChannels(const int) const override { return 1; }
    std::vector<std::string> listAntennas(const int, const size_t) const override { return {"RX"}; }

    SoapySDR::RangeList getSampleRateRange(const int, const size_t) const override
    {
        return {SoapySDR::Range(m_file.rate, m_file.rate)};
    }
    std::vector<double> listSampleRates(const int, const size_t) const override { return {m_file.rate}; }
    void setSampleRate(const int, const size_t, const double rate) override
    {
        // Compared exactly, so a caller has to pass back the value listSampleRates gave and not a
        // rounded one.
        if (rate != m_file.rate)
            throw std::runtime_error("this device streams " + std::to_string(m_file.rate) + " S/s only");
    }
    double getSampleRate(const int, const size_t) const override { return m_file.rate; }

    void setFrequency(const int, const size_t, const double frequency, const SoapySDR::Kwargs &) override
    {
        // Before setupStream there is no scene yet: the centre is remembered and goes into the
        // scene's constructor. Later calls retune the running scene as well.
        m_centre = frequency;
        if (m_scene)
            m_scene->setCentre(frequency);
    }
    double getFrequency(const int, const size_t) const override { return m_centre; }
    SoapySDR::RangeList getFrequencyRange(const int, const size_t) const override { return {SoapySDR::Range(0, 30e6)}; }

    bool hasGainMode(const int, const size_t) const override { return true; }
    void setGainMode(const int, const size_t, const bool automatic) override { m_agc = automatic; }
    bool getGainMode(const int, const size_t) const override { return m_agc; }
    void setGain(const int, const size_t, const double value) override { m_gain = value; }
    double getGain(const int, const size_t) const override { return m_gain; }
    SoapySDR::Range getGainRange(const int, const size_t) const override { return SoapySDR::Range(0, 50); }

    SoapySDR::Stream *setupStream(const int direction, const std::string &format, const std::vector<size_t> &,
                                  const SoapySDR::Kwargs &) override
    {
        if (direction != SOAPY_SDR_RX || format != SOAPY_SDR_CF32)
            throw std::runtime_error("the test SDR streams CF32 only");
        // The stations' signals are read from their files here, at each stream setup, and not when
        // the device is made.
        std::vector<iqtest::SceneStation> stations;
        for (const iqtest::SceneFile::Station &s : m_file.stations)
            stations.push_back({s.assignedHz, s.amplitude, iqtest::readIq(s.file)});
        m_scene = std::make_unique<iqtest::Scene>(m_file.basebandRate, m_file.rate, std::move(stations), m_file.snrDb,
                                                  m_file.dc, m_centre);
        // The handle is just the scene's address in another type. The other stream methods ignore
        // it and use m_scene, so a device has one stream at a time.
        return reinterpret_cast<SoapySDR::Stream *>(m_scene.get());
    }
    void closeStream(SoapySDR::Stream *) override { m_scene.reset(); }
    size_t getStreamMTU(SoapySDR::Stream *) const override { return 16384; }
    int activateStream(SoapySDR::Stream *, const int, const long long, const size_t) override
    {
        Playback &p = playback(m_scenePath);
        const std::lock_guard<std::mutex> guard(p.lock);
        if (!p.started) {
            p.started = true;
            p.start = Clock::now();
        }
        // Where the scene is now: a returning device has missed what played while it was away.
        const std::int64_t at = m_file.paced ? position(p) : p.delivered;
        // For a paced scene at 250000 S/s reopened 10 s after its first start, this seeks to
        // sample 2500000.
        skipTo(at);
        return 0;
    }
    // The playback clock is left running, so a paced scene moves on while its stream is inactive.
    int deactivateStream(SoapySDR::Stream *, const int, const long long) override { return 0; }

    int readStream(SoapySDR::Stream *, void *const *buffs, const size_t numElems, int &flags, long long &timeNs,
                   const long timeoutUs) override
    {
        flags = 0;
        timeNs = 0;
        // Tested on each read, so creating the file breaks a stream that is already running.
        if (exists(m_file.unpluggedFlag))
            return SOAPY_SDR_STREAM_ERROR;
        Playback &p = playback(m_scenePath);
        std::size_t n = numElems;
        if (m_file.paced) {
            // No more than the wall clock has played since the start.
            const auto deadline = Clock::now() + std::chrono::microseconds(timeoutUs);
            for (;;) {
                std::int64_t ready;
                {
                    const std::lock_guard<std::mutex> guard(p.lock);
                    ready = position(p) - m_position;
                }
                // If 10 ms have passed at 250000 S/s, 2500 samples are ready and a request for
                // 16384 returns 2500. This test comes before the deadline's, so even a zero
                // timeout delivers what is ready.
                if (ready > 0) {
                    n = std::min<std::size_t>(n, std::size_t(ready));
                    break;
                }
                if (Clock::now() >= deadline)
                    return SOAPY_SDR_TIMEOUT;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        m_scene->render(static_cast<iqtest::Iq *>(buffs[0]), n);
        m_position += std::int64_t(n);
        const std::lock_guard<std::mutex> guard(p.lock);
        // The maximum keeps a device that lags behind another on the same scene from moving the
        // shared position back.
        p.delivered = std::max(p.delivered, m_position);
        return int(n);
    }

private:
    // The caller holds p.lock, and activateStream must have set p.start before.
    std::int64_t position(const Playback &p) const
    {
        return std::int64_t(std::chrono::duration<double>(Clock::now() - p.start).count() * m_file.rate);
    }
    // Moves forward only: a position already reached is not played again.
    void skipTo(std::int64_t at)
    {
        if (at <= m_position)
            return;
        m_scene->seek(at);
        m_position = at;
    }

    std::string m_scenePath;
    iqtest::SceneFile m_file;
    std::unique_ptr<iqtest::Scene> m_scene;
    std::int64_t m_position = 0;
    double m_centre = 0;
    double m_gain = 20;
    bool m_agc = false;
};

SoapySDR::KwargsList findTestSdr(const SoapySDR::Kwargs &args)
{
    const auto driver = args.find("driver");
    // Arguments without a driver match too, as in a search for all devices; another driver's name
    // does not.
    if (driver != args.end() && driver->second != "orvanetest")
        return {};
    const std::string scene = scenePath(args);
    iqtest::SceneFile file;
    if (scene.empty() || !file.read(scene) || exists(file.unpluggedFlag))
        return {};
    return {{{"driver", "orvanetest"}, {"label", "Orvane test SDR"}, {"scene", scene}}};
}

SoapySDR::Device *makeTestSdr(const SoapySDR::Kwargs &args)
{
    const std::string scene = scenePath(args);
    iqtest::SceneFile file;
    if (!file.read(scene))
        throw std::runtime_error("no scene for the test SDR");
    // Tested again here because the device can be unplugged between the search and the opening.
    if (exists(file.unpluggedFlag))
        throw std::runtime_error("the test SDR is unplugged");
    return new TestSdr(scene);
}

// Its constructor registers the driver when the module is loaded, so nothing has to call it.
const SoapySDR::Registry registerTestSdr("orvanetest", &findTestSdr, &makeTestSdr, SOAPY_SDR_ABI_VERSION);

} // namespace
