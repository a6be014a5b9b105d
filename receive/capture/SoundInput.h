// Sound for the headless service: 16-bit mono PCM from standard input, or from the sound
// server's or ALSA's recorder (parec, arecord) run as a child process.
#pragma once

#include <QObject>
#include <QProcess>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace orvane {

class SoundInput : public QObject {
    Q_OBJECT
public:
    // device "-": standard input at `rate`; "" the default input; else a PulseAudio source
    // name (parec) or, without parec, an ALSA device name (arecord).
    SoundInput(QString device, int rate, QObject *parent = nullptr);
    ~SoundInput() override;

    bool start(QString *error);
    int sampleRate() const { return m_rate; }
    QString description() const { return m_description; }

    std::function<void(const float *samples, std::size_t count)> onSamples;
    std::function<void(const QString &message)> onEnded; // input gone (end of file, recorder exited)

private:
    void consume(const QByteArray &bytes);

    QString m_device;
    int m_rate;
    QString m_description;
    QProcess *m_process = nullptr;
    std::unique_ptr<QSocketNotifier> m_stdin;
    QByteArray m_odd; // a byte left from a block that split a sample
};

} // namespace orvane
