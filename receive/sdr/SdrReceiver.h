// A software-defined radio through SoapySDR: the device opened by its argument string, set to
// a rate, gain and centre frequency, read on a thread of its own, and the broadcasts in its
// band taken out as audio, one IqChannel each. A device that goes away (unplugged, its server
// gone) is said once, opened again every second, and the time it was away told when it is back.
#pragma once

#include "IqChannel.h"
#include "SdrBand.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvane {

struct SdrSettings {
    QString args;                 // SoapySDR's device arguments, "driver=rtlsdr,direct_samp=2"
    double sampleRate = 0;        // samples per second; 0: the device's rate nearest 250 kS/s above it
    double centreHz = 0;          // where the device is tuned
    std::optional<double> gainDb; // none: the device's automatic gain where it has one
};

// One device SoapySDR finds: the arguments that open it, and a line for a list.
struct SdrDeviceInfo {
    QString args;
    QString label;
};
QList<SdrDeviceInfo> listSdrDevices();
// The settings a device offers (rates, gains, frequency range, antennas), one line each;
// *error when it cannot be opened.
QStringList describeSdrDevice(const QString &args, QString *error);

class SdrReceiver {
public:
    explicit SdrReceiver(SdrSettings settings);
    ~SdrReceiver();
    SdrReceiver(const SdrReceiver &) = delete;
    SdrReceiver &operator=(const SdrReceiver &) = delete;

    // Opens and sets the device and starts reading; false with *error when it cannot.
    bool start(QString *error);
    // Stops reading and closes the device; no callback runs after it returns.
    void stop();

    double sampleRate() const { return m_rate; }
    double audioRate() const { return iqAudioRate(m_rate); }
    double centreHz() const { return m_centre.load(); }
    QString description() const { return m_description; }
    // Tunes the device (at the next read); the channels keep their frequencies.
    void setCentre(double hz);

    // A channel for the broadcast at assigned frequency `assignedHz`: its id, or -1 when it
    // lies outside the band or in the DC spike at the present centre.
    int addChannel(double assignedHz);
    void removeChannel(int id);

    // On the reading thread: audio of channel `id`, in order.
    std::function<void(int id, const float *audio, std::size_t count)> onAudio;
    // On the reading thread: the device has gone (once), and is back after `secondsAway`.
    std::function<void(const QString &why)> onLost;
    std::function<void(double secondsAway)> onBack;

    // IQ samples read so far, from every stream the device gave.
    std::int64_t samplesRead() const { return m_samples.load(); }

private:
    struct Device;
    bool open(QString *error);
    void close();
    void run();

    SdrSettings m_settings;
    double m_rate = 0;
    QString m_description;
    std::atomic<double> m_centre{0};
    std::atomic<bool> m_retune{false};
    std::atomic<bool> m_stop{false};
    std::atomic<std::int64_t> m_samples{0};
    std::unique_ptr<Device> m_device;
    std::thread m_thread;

    std::mutex m_channelLock;
    struct Channel {
        double assignedHz;
        std::unique_ptr<IqChannel> dsp;
    };
    std::map<int, Channel> m_channels;
    int m_nextId = 1;
    bool m_restarted = false; // channels forget the old stream at the next block
};

} // namespace orvane
