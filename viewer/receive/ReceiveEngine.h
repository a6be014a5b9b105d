// The receiving work off the interface thread: the sound input (or a recording read at full
// speed) into the reception and the tuning meter; lines, states and measurements come out as
// queued signals in batches, so the window only paints. Pictures are saved here, by the
// reception every program uses, so that no file is written on the interface thread.
#pragma once

#include "FaxImage.h"
#include "ReceiveStatus.h"
#include "SampleFormat.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class QAudioSource;
class QIODevice;
class QTimer;

namespace orvane {

struct FaxDecoderSettings;
class Reception;
struct ReceptionEvent;
class SpectrumMeter;

struct ReceiveSetup {
    int rpm = 120;
    int ioc = 576;
    bool startNow = false; // no start tone: receive from the first sample
    double clockPpm = 0;   // the hand alignment kept for the input
    FaxPictureInfo labels; // what the schedule says of the pictures
    QString folder;        // where they are saved
};

class ReceiveEngine : public QObject {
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
    // Decodes a sound file at full speed; returns when it is done or cancelled.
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
    void phasingLocked(double offsetHz, double slantPpm);
    // complete: ended by the stop tone; else `ended` says how.
    void pictureDone(int lines, double offsetHz, double slantPpm, bool complete, const QString &ended);
    void pictureSaved(const QString &path);
    void saveFailed(const QString &error);
    void tuning(const QVector<float> &binsDb, double binHz, double rmsDbfs, double peak, bool clipped,
                double offsetHz, bool carrier);
    void progress(double fraction);
    void inputLost(const QString &inputName);
    void inputBack(const QString &inputName);
    void finished();

private:
    void makeReception(const FaxDecoderSettings &settings, const ReceiveSetup &setup, const QDateTime &start);
    void onEvent(const ReceptionEvent &e);
    void feed(const float *samples, std::size_t count, bool live);
    void flushLines();
    void openInput();
    void closeInput();
    void readInput();
    void checkInput();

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

    // Live input.
    QByteArray m_inputId;
    QString m_inputName;
    QAudioSource *m_source = nullptr;
    QIODevice *m_io = nullptr;
    QTimer *m_watch = nullptr;
    QElapsedTimer m_sinceData;
    bool m_live = false;
    bool m_lost = false;
    std::unique_ptr<PcmConverter> m_pcm;
    double m_rate = 0;
    std::vector<float> m_samples;
};

} // namespace orvane

Q_DECLARE_METATYPE(orvane::ReceiveSetup)
Q_DECLARE_METATYPE(orvane::ReceiveState)
Q_DECLARE_METATYPE(orvane::FaxPictureInfo)
