// The receiving work off the interface thread: the sound input (or a recording read at full
// speed) into the reception and the tuning meter; lines, states and measurements come out as
// queued signals in batches, so the window only paints. Pictures are saved here, by the
// reception every program uses, so that no file is written on the interface thread.
#pragma once

#include "FaxImage.h"
#include "ReceiveStatus.h"
#include "SampleFormat.h"
#include "TimedInput.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QAudioSource;
class QIODevice;
class QMediaDevices;
class QTimer;

namespace orvane {

struct FaxDecoderSettings;
class Reception;
struct ReceptionEvent;
class SpectrumMeter;
class SdrReceiver;

struct ReceiveSetup {
    int rpm = 120;
    int ioc = 576;
    bool startNow = false; // no start tone: receive from the first sample
    double clockPpm = 0;   // the hand alignment kept for the input
    QString inputName;     // the chosen input's name, said while it is missing
    FaxPictureInfo labels; // what the schedule says of the pictures
    QString folder;        // where they are saved
    // Given each picture saved whole, on the engine's thread: the chart's placement hangs here.
    std::function<void(const QString &path)> afterSave;
    // For an SDR or an IQ recording: where the chosen frequency's fax band lies (its dial +
    // 1.9 kHz), Hz; 0 when the entry gives none.
    double channelHz = 0;
};

class ReceiveEngine : public QObject, private TimedInputSink {
    Q_OBJECT

public:
    explicit ReceiveEngine(QObject *parent = nullptr);
    ~ReceiveEngine() override;

    // From any thread: a recording being decoded ends at its next block; one not begun yet
    // ends at once. Cleared by the caller before it asks for the next decode.
    void cancel() { m_cancel = true; }
    void clearCancel() { m_cancel = false; }

public slots:
    // Live reception from the input with id `inputId` (empty: the system's default).
    void startLive(const QByteArray &inputId, const orvane::ReceiveSetup &setup);
    // Live reception from the SDR `args` (SoapySDR's device arguments), tuned so that
    // setup.channelHz lies in its band.
    void startSdr(const QString &args, const orvane::ReceiveSetup &setup);
    // Another frequency chosen while an SDR receives.
    void tuneSdr(double channelHz);
    // Decodes a sound file, or an SDR's IQ recording at setup.channelHz, at full speed;
    // returns when it is done or cancelled.
    void decodeRecording(const QString &path, const orvane::ReceiveSetup &setup);
    // Ends the picture in progress and the input.
    void stop();
    void setRpm(int rpm);
    void setIoc(int ioc);
    void setClockPpm(double ppm);
    void startNow();
    // The frequency or other labels changed in the window: for the pictures saved from now.
    void setLabels(const orvane::FaxPictureInfo &labels);
    // Saves the picture so far (or the last one) now; pictureSaved or saveFailed tells.
    void saveNow();
    // A hand alignment: the rows received so far are sheared back by `ppm`, and the clock
    // correction becomes `clockPpm` for the lines to come.
    void align(double ppm, double clockPpm);

signals:
    void started(double sampleRate, const QString &inputName);
    void failed(const QString &message);
    void stateChanged(orvane::ReceiveState state);
    void startTone();
    void pictureStarted(int width, int rpm, int ioc);
    // `count` rows of `width` grey pixels from picture line `firstLine` on.
    void linesReceived(int firstLine, const QByteArray &pixels, int width, int count);
    // Rows given before turned out to lie in a dropout of the input: they are blank now.
    void rowsBlanked(int firstLine, const QByteArray &pixels, int width, int count);
    void phasingLocked(double offsetHz, double slantPpm);
    // complete: ended by the stop tone; else `ended` says how.
    void pictureDone(int lines, double offsetHz, double slantPpm, bool complete, const QString &ended);
    void pictureSaved(const QString &path);
    void saveFailed(const QString &error);
    void tuning(const QVector<float> &binsDb, double binHz, double rmsDbfs, double peak, bool clipped, double offsetHz,
                bool carrier);
    void progress(double fraction);
    // The chosen input is gone (or its stream broke): nothing is read until it is back, and the
    // time it is away is given to the picture as blank rows.
    void inputLost(const QString &inputName);
    void inputBack(const QString &inputName);
    // Started without phasing, the decoder gathers `of` lines to find where lines start;
    // `lines` are in so far.
    void findingLines(int lines, int of);
    void finished();

private:
    void decodeIqRecording(const QString &path, const ReceiveSetup &setup);
    void closeSdr();
    void makeReception(const FaxDecoderSettings &settings, const ReceiveSetup &setup, const QDateTime &start);
    void onEvent(const ReceptionEvent &e);
    // The samples into the reception, then observe().
    void feed(const float *samples, std::size_t count, bool live);
    // The tuning meter, the state and the lines, after the reception has had the samples.
    void observe(const float *samples, std::size_t count, bool live);
    void flushLines();
    void reportLineSearch();
    bool openInput();
    void closeInput();
    void dropInput(std::int64_t blankFrom);
    void readInput();
    // The live input's samples, through its dropouts (TimedInput).
    void samples(const float *samples, std::size_t count) override;
    void gapOpened(std::int64_t fromSample) override;
    void silence(std::int64_t count) override;
    void gapClosed() override;
    void checkInput();
    bool inputListed() const;
    double clockPpm() const;

    std::unique_ptr<Reception> m_reception;
    std::unique_ptr<SpectrumMeter> m_meter;
    ReceiveState m_state = ReceiveState::Idle;
    std::atomic<bool> m_cancel{false};

    // Lines waiting to be sent.
    QByteArray m_batch;
    int m_batchFirst = 0;
    int m_batchCount = 0;
    int m_width = 0;
    QElapsedTimer m_sinceFlush;
    QElapsedTimer m_sinceTuning;
    std::vector<float> m_bins;

    // A start without phasing: the sample it began at (-1: none), and whether phasing locked
    // since the last start tone.
    std::int64_t m_searchFrom = -1;
    std::int64_t m_phasingFrom = 0;
    bool m_phasingLocked = false;
    int m_searchShown = -1;

    // Live input.
    QByteArray m_inputId;  // as chosen; empty: the system's default
    QByteArray m_deviceId; // the device the stream was opened on
    QString m_inputName;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    QTimer *m_watch = nullptr;
    QTimer *m_poll = nullptr;
    QMediaDevices *m_devices = nullptr;
    QElapsedTimer m_clock; // monotonic, from the start of the reception
    QElapsedTimer m_sinceData;
    QElapsedTimer m_sinceOpen;
    bool m_streamData = false; // the open stream has given data
    bool m_checking = false;
    qint64 m_processedUs = 0;
    std::int64_t m_goodSamples = 0; // samples known to be from the chosen input
    bool m_live = false;
    bool m_lost = false;
    std::unique_ptr<PcmConverter> m_pcm;
    double m_rate = 0;
    std::vector<float> m_samples;
    std::unique_ptr<TimedInput> m_input;

    // A live SDR, read on its own thread; its channel's audio comes here queued.
    std::unique_ptr<SdrReceiver> m_sdr;
    int m_sdrChannel = -1;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::ReceiveSetup)
Q_DECLARE_METATYPE(orvane::ReceiveState)
Q_DECLARE_METATYPE(orvane::FaxPictureInfo)
