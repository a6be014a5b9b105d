// Sound for unattended capture: 16-bit mono PCM from standard input, or from the sound
// server's or ALSA's recorder (parec, arecord) run as a child process.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include "SampleFormat.h"

#include <functional>
#include <memory>
#include <vector>

namespace orvane {

// No sound at all for this long is a lost input. A sound server hands a recorder its sound in
// blocks of up to 2 s (PulseAudio's default for a recording that asks no latency, as parec does),
// and a recorder may take a few seconds to connect: five such blocks are never missed by a
// working input, while a capture armed minutes before its broadcast still hears of the loss
// long before the 30 s phasing that it needs.
inline constexpr int kInputStallMs = 10000;

class RecorderInput : public QObject {
    Q_OBJECT
public:
    // device "-": standard input at `rate`; "" the default input; else a PulseAudio source
    // name (parec) or, without parec, an ALSA device name (arecord).
    RecorderInput(QString device, int rate, QObject *parent = nullptr);
    ~RecorderInput() override;

    bool start(QString *error);
    int sampleRate() const { return m_rate; }
    QString description() const { return m_description; }

    // No bytes for `ms` (0: never told), counted from the start or the last bytes.
    void setStallTimeout(int ms);
    // Whether there is a recorder to start again (not so for standard input).
    bool restartable() const { return m_process != nullptr; }

    std::function<void(const float *samples, std::size_t count)> onSamples;
    std::function<void(const QString &message)> onEnded; // input gone (end of file, recorder exited)
    // Open but silent for the stall timeout (a hung recorder, a dead card, a writer that stopped):
    // told once, until sound comes again.
    std::function<void(const QString &message)> onStalled;
    std::function<void()> onResumed; // sound again after a stall

private:
    void consume(const QByteArray &bytes);
    void checkStall();

    QString m_device;
    int m_rate;
    QString m_description;
    QProcess *m_process = nullptr;
    std::unique_ptr<QSocketNotifier> m_stdin;
    PcmConverter m_pcm{PcmFormat::Int16, 1};
    std::vector<float> m_samples;
    int m_stallMs = kInputStallMs;
    QElapsedTimer m_sinceBytes;
    QTimer m_watchdog;
    bool m_stalled = false;
};

} // namespace orvane
