// One reception: samples in, saved pictures and events out. Every program receives through it
// (the tool, the receive window, the watch list's captures, the service), so that a picture's
// start time, its tags, what counts as incomplete, its name and its folder follow one rule:
// - start time: the start tone's time in the recording, else its first line's, counted from
//   the recording's start;
// - incomplete: every end but the stop tone, with the reason ("stopped", "time limit", "signal
//   lost", "input lost", "input ended") in the Ended tag;
// - a dropout of the input: its time kept, its rows left grey and listed in the Gaps tag;
// - file name and folder: PictureName.h, saved by saveNewFaxPicture.
#pragma once

#include "BroadcastLabels.h"
#include "FaxImage.h"
#include "PictureDecoder.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace orvane {

struct ReceptionEvent {
    enum class Kind {
        StartTone,      // fax: ioc, rpm
        PhasingLocked,  // fax: offsetHz, slantPpm, phasePixels
        PictureStarted, // its first line is next; width, fax: rpm, ioc
        Line,           // fax: lineNumber, pixels
        StopTone,
        SignalLost,
        PictureEnded, // endReason, lines, info; saved or not, Saved or SaveFailed follows
        Saved,        // path, info, lines
        SaveFailed,   // error, info, lines
        Checkpoint,   // the picture so far saved while receiving: path, or error
        RowsBlanked,  // rows given before lie in a gap found since: row (the first), lines
    };
    Kind kind = Kind::Line;
    std::int64_t sampleIndex = 0;  // the input sample it belongs to
    QDateTime at;                  // that sample's time
    const FaxEvent *fax = nullptr; // the decoder's event, during the call only
    int width = 0;
    int lines = 0;
    int row = 0;
    FaxEndReason endReason = FaxEndReason::StopTone;
    FaxPictureInfo info;
    QString path;
    QString error;
    QString notice; // Saved, Checkpoint: what became of the folder (made again, another used)
};

// "stop tone", "stopped", "time limit", "signal lost", "input ended".
QString endReasonText(FaxEndReason reason);

// How each kind of input is decoded. A recording: the start tone sets the IOC unless the user
// gave one, and a fax carrier heard 10 s without start tone starts a picture (a recording
// begun late). Live: waits for the start tone unless started now. A capture: waits for the tone.
FaxDecoderSettings recordingDecoderSettings(double sampleRate, int rpm, int ioc, bool iocGiven);
FaxDecoderSettings liveDecoderSettings(double sampleRate, int rpm, int ioc, bool startNow, double clockPpm);
FaxDecoderSettings captureDecoderSettings(double sampleRate, int rpm, int ioc);

// When a sound file's recording began, when nobody says: a recording ends when its file is
// last written, so its start is that time less its length. Invalid when the length is unknown.
QDateTime recordingStartOfFile(const QString &path, std::int64_t frames, double sampleRate);

// The picture's labels from what the schedule says of its broadcast (station, contents,
// frequency and dial, corners, projection): the same tags whichever program receives it.
FaxPictureInfo pictureLabels(const BroadcastLabels &broadcast);

// No chart runs this long: a picture still going after it ends by its time limit, so that a
// carrier left on for hours cannot grow a picture no program can open.
inline constexpr double kMaxPictureSeconds = 40 * 60;

// What a picture shows where the input delivered nothing: neither paper nor ink, so the gap
// is seen for what it is.
inline constexpr std::uint8_t kGapGrey = 160;

// A picture that ended while its input was missing ("signal lost" as the decoder hears it).
inline const char *const kInputLostText = "input lost";

class Reception {
public:
    // Pictures fewer lines long than this are not kept.
    static constexpr int MinLines = 2;

    // `labels`: what the schedule says of the picture (station, contents, frequency, corners,
    // projection; rpm and ioc are taken from the decoder). `recordingStartUtc`: the time of
    // sample 0. `folder`: where pictures are saved when they end; empty: not saved.
    Reception(std::unique_ptr<PictureDecoder> decoder, FaxPictureInfo labels, QDateTime recordingStartUtc,
              QString folder);
    ~Reception();
    Reception(const Reception &) = delete;
    Reception &operator=(const Reception &) = delete;

    void process(const float *samples, std::size_t count);
    // The input has ended: a picture in progress ends ("input ended").
    void finish();
    // Ends a picture in progress now with `reason` (Aborted: "stopped"; TimeLimit: a capture's
    // time is up) and waits for the next start tone.
    void end(FaxEndReason reason);

    PictureDecoder &decoder() { return *m_decoder; }
    const PictureDecoder &decoder() const { return *m_decoder; }
    std::int64_t samplesProcessed() const { return m_samples; }
    QDateTime timeOf(std::int64_t sampleIndex) const;

    // A dropout of the input (a sound device gone and back). Samples from `fromSample` on are
    // no part of the picture until closeGap(): that includes samples already processed, which
    // may have come from another input before the loss was noticed. Rows, or the parts of rows,
    // falling there are left kGapGrey and listed in the picture's Gaps tag; rows given already
    // are blanked in the picture kept and reported (RowsBlanked). fillGap() gives
    // the decoder `samples` of silence for the time the input was away, so the lines after the
    // gap keep their place and phase; more than the decoder's signal-lost time of it ends the
    // picture there, ended "input lost".
    void openGap(std::int64_t fromSample);
    void fillGap(std::int64_t samples);
    void closeGap();
    bool gapOpen() const { return m_gapOpen; }

    void setLabels(const FaxPictureInfo &labels) { m_labels = labels; }
    // Folders that take the picture, in order, when its own cannot (see saveReceivedPicture).
    void setFallbackFolders(const QStringList &folders) { m_fallbacks = folders; }
    // Saves the picture in progress every `seconds` of input (0: never), so that a process
    // killed while receiving loses at most that much; the picture's end replaces the file.
    void setCheckpointSeconds(double seconds);
    const FaxPictureInfo &labels() const { return m_labels; }
    const QString &folder() const { return m_folder; }

    // The picture in progress (after its end: the last one, until the next begins). Changeable
    // for a hand alignment of the rows already received.
    FaxPicture &picture() { return m_picture; }
    const FaxPicture &picture() const { return m_picture; }
    bool receiving() const { return m_inPicture; }
    // The tags the picture in progress would be saved with now.
    FaxPictureInfo currentInfo() const;
    // Saves the picture so far (a save by hand) into the folder; the same picture's later saves,
    // by hand or at its end, replace that file. False with *error.
    bool saveNow(QString *path, QString *error);

    std::function<void(const ReceptionEvent &)> onEvent;
    // Called with the path of each picture saved whole (at its end, or again by hand after it):
    // the chart's automatic placement hangs here, so that every program places what it saves.
    std::function<void(const QString &path)> afterSave;

private:
    void handle(const FaxEvent &e);
    void pictureEnded(const FaxEvent &e);
    bool save(const FaxPictureInfo &info, QString *path, QString *error, QString *notice = nullptr);
    void report(ReceptionEvent &event);
    void checkpoint(std::int64_t sampleIndex);
    struct RowSpan {
        double start;  // input sample where the row begins
        double length; // samples
    };
    // Greys the part of the row in a gap; false when none of it is.
    bool blankRow(const RowSpan &span, std::uint8_t *pixels, int width) const;
    void markGapRow(int row);
    QString gapsText() const;

    std::unique_ptr<PictureDecoder> m_decoder;
    FaxPictureInfo m_labels;
    QDateTime m_recordingStart;
    QString m_folder;
    QStringList m_fallbacks;
    std::int64_t m_samples = 0;
    FaxPicture m_picture;
    bool m_inPicture = false;
    std::int64_t m_pictureStart = -1; // sample of its start tone or first line
    double m_offsetHz = 0;
    double m_slantPpm = 0;
    int m_rpm = 0;
    int m_ioc = 0;
    FaxPictureInfo m_lastInfo;            // the last picture's tags, as it ended
    QString m_savedPath;                  // where this picture was saved
    std::int64_t m_checkpointSamples = 0; // 0: no checkpoints
    std::int64_t m_lastCheckpoint = 0;
    bool m_overrideReason = false;
    FaxEndReason m_reason = FaxEndReason::Aborted;

    // Input dropouts as [from, to) sample ranges; the open one runs to the end of the input.
    std::vector<std::pair<std::int64_t, std::int64_t>> m_gaps;
    bool m_gapOpen = false;
    bool m_filling = false;
    // The picture's rows touched by a gap, as [first, last] row ranges.
    std::vector<std::pair<int, int>> m_gapRows;
    std::vector<RowSpan> m_rowStarts; // of the last rows, oldest first
};

class SoundFileReader;

// Reads a recording to its end, or until `*stop` is set (from any thread), through `reception`
// block by block: the one loop of every program that decodes a recording. `afterBlock` sees each
// block once the reception has. At the end the picture in progress ends "input ended", on a
// stop "stopped". True when it was stopped.
bool decodeRecording(SoundFileReader &input, Reception &reception, const std::atomic<bool> *stop,
                     const std::function<void(const float *samples, std::size_t count)> &afterBlock = {});

} // namespace orvane
