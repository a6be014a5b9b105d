// The receive window: a window of its own beside the main window. Parameters from the selected
// schedule entry (changeable by hand), the picture growing line by line, the state, the tuning
// strip, and Start/Stop, Save, Align, invert and rotate. Receives from the chosen sound input
// or SDR (tuned to the chosen frequency), or decodes a recording (sound or IQ) at full speed.
#pragma once

#include "ElidedLabel.h"
#include "ReceiveEngine.h"
#include "ReceiveStatus.h"
#include "SelectedBroadcast.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace orvane {

class PictureView;
class TuningStrip;

class ReceiveWindow : public QWidget {
    Q_OBJECT

public:
    // `selectedEntry` gives the broadcast selected in the main window.
    explicit ReceiveWindow(std::function<SelectedBroadcast()> selectedEntry, QWidget *parent = nullptr);
    ~ReceiveWindow() override;

    void setParameters(const SelectedBroadcast &parameters);
    // Given each picture saved whole, from the engine's thread (see ReceiveSetup).
    std::function<void(const QString &path)> afterSave;
    const SelectedBroadcast &parameters() const { return m_parameters; }

    // Live reception from the sound input chosen in the Receive menu.
    void startLive();
    // Decodes a sound file at full speed, with a progress bar.
    void decodeRecording(const QString &path);
    // Ends a reception or a decoding; the picture so far is saved.
    void stop();
    bool busy() const { return m_running; }

    QString stateText() const;
    ReceiveState state() const { return m_progress.state; }
    // Where the last picture was saved (empty before the first).
    QString lastSavedPath() const { return m_savedPath; }
    QString saveError() const { return m_saveError; }
    // The line beside the state: what just happened (saved, aligned, a problem).
    QString note() const;
    bool save();

    // Asked before a close ends a chart coming in; true lets it end (the picture so far is
    // saved). The window's own asks the user.
    std::function<bool()> confirmStop;
    // A picture is coming in: phasing or lines.
    bool pictureInProgress() const;

    PictureView *pictureView() const { return m_picture; }
    QLabel *stationLabel() const { return m_station; }
    QLabel *areaLabel() const { return m_area; }
    TuningStrip *tuningStrip() const { return m_tuning; }
    QComboBox *rpmBox() const { return m_rpm; }
    QComboBox *iocBox() const { return m_ioc; }
    QComboBox *frequencyBox() const { return m_frequency; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *invertButton() const { return m_invert; }
    QPushButton *rotateButton() const { return m_rotate; }
    QCheckBox *keepViewBox() const { return m_keepView; }
    QProgressBar *progressBar() const { return m_progressBar; }

signals:
    void stateTextChanged(const QString &text);
    void pictureSaved(const QString &path);
    void runFinished();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void buildLayout();
    void showParameters();
    void updateBroadcastTime();
    void setState(ReceiveState state);
    void updateStateText();
    void updateButtons();
    ReceiveSetup currentSetup() const;
    // The chosen frequency's fax band (its dial + 1.9 kHz) for an SDR, Hz; 0: none chosen.
    double channelHz() const;
    void startEngine(const ReceiveSetup &setup);
    ReceiveSetup liveSetup(bool startNow);
    void beginRun(bool live);
    void endRun();
    void align(QPointF a, QPointF b);
    void chooseFolder();

    void onStarted(double sampleRate, const QString &inputName);
    void onPictureStarted(int width, int rpm, int ioc);
    void onLines(int firstLine, const QByteArray &pixels, int width, int count);
    void onPictureDone(int lines, double offsetHz, double slantPpm, bool complete, const QString &ended);
    void onStartTone();
    void viewChanged();
    FaxPictureInfo pictureLabels() const;

    std::function<SelectedBroadcast()> m_selectedEntry;
    SelectedBroadcast m_parameters;
    ReceiveProgress m_progress;
    ReceiveState m_beforeLoss = ReceiveState::Idle;

    QThread *m_thread;
    ReceiveEngine *m_engine;
    bool m_running = false;
    bool m_live = false;
    QByteArray m_inputId;
    QString m_inputName;
    QString m_recordingPath;
    double m_clockFix = 0;

    // The picture in the window.
    double m_offsetHz = 0;
    double m_slantPpm = 0;
    bool m_pictureComplete = false;
    QString m_ended;
    QString m_savedPath; // the file of the picture in the window, once saved
    QString m_saveError;
    bool m_pictureSaved = false;

    QLabel *m_station;
    QLabel *m_contents;
    QLabel *m_area;
    QLabel *m_time;
    QComboBox *m_frequency;
    QComboBox *m_rpm;
    QComboBox *m_ioc;
    QLabel *m_input;
    ElidedLabel *m_folder;
    QLabel *m_stateLabel;
    ElidedLabel *m_note;
    QProgressBar *m_progressBar;
    QPushButton *m_start;
    QPushButton *m_startNow;
    QPushButton *m_save;
    QPushButton *m_align;
    QPushButton *m_invert;
    QPushButton *m_rotate;
    QCheckBox *m_keepView;
    PictureView *m_picture;
    TuningStrip *m_tuning;
};

} // namespace orvane
