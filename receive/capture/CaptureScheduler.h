// Runs the watch list: arms a capture `margin` minutes before each planned broadcast (radio
// set, a reception started), ends it at the end of its picture or at the expected length plus
// the margin, and reports the saved picture or why nothing came. Driven by tick() and feed();
// time comes only from the injected clock. Events are reported from tick(), and those of the
// sound (start tone, phasing, first lines) from feed().
#pragma once

#include "CaptureParts.h"
#include "CapturePlan.h"
#include "Reception.h"
#include "TimedInput.h"

#include <QHash>

#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace orvane {

enum class CaptureEventKind {
    Armed,           // radio set, decoder listening
    Tuned,           // the rig took the dial; text has the read-back
    RigFailed,       // the rig did not answer; the capture runs anyway
    StartTone,       // the start tone heard; text has the IOC and RPM it gave
    Phasing,         // the phasing locked; text has the offset and slant measured
    Receiving,       // the first picture lines have come
    Saved,           // file = the picture
    NothingReceived, // no start tone, no lines: nothing saved
    SaveFailed,
    Missed,  // text = the reason
    Problem, // a watch item that cannot be resolved
    Folder,  // the picture folder had gone and is made again, or another took the picture
};

struct CaptureEvent {
    QDateTime at;
    CaptureEventKind kind = CaptureEventKind::Armed;
    QString text; // one line for the log
    QString file;
    PlannedCapture capture;
};

QString eventKindName(CaptureEventKind kind); // "armed", "saved", "nothing-received", ...
QString eventLine(const CaptureEvent &event); // "2026-12-15T02:31:00Z saved BOSTON ... -> FILE"

class CaptureScheduler : public TimedInputSink {
public:
    struct Parts {
        const Clock *clock = nullptr;
        DecoderFactory decoders;
        QString pictureDir;        // where the pictures are saved
        RigControl *rig = nullptr; // null: no radio control
        int sampleRate = 11025;
        // Given each picture saved whole: where the chart's placement is made.
        std::function<void(const QString &path)> afterSave = {};
        // Where a picture goes, in order, when its folder cannot take it.
        QStringList fallbackDirs = {};
        // An SDR instead of radio and sound card: the captures that fit in its band at once
        // are received together, each on its channel (sampleRate is then its audio rate).
        ChannelReceiver *channels = nullptr;
    };

    CaptureScheduler(const Schedule &schedule, WatchList list, Parts parts);

    void setWatchList(WatchList list); // takes effect at the next tick
    const WatchList &watchList() const { return m_list; }

    // Call at least once a second: ends, arms and reports by the clock.
    void tick();
    // Sound from the input; dropped unless a capture is armed.
    void feed(const float *samples, std::size_t count);
    // The same from a live input through its dropouts (TimedInput): the time it is away goes
    // to the captures as silence, their rows grey and in the Gaps tag, those after in place.
    void samples(const float *samples, std::size_t count) override { feed(samples, count); }
    void gapOpened(std::int64_t fromSample) override;
    void silence(std::int64_t count) override;
    void gapClosed() override;
    // With an SDR: the audio of channel `id`.
    void feedChannel(int id, const float *samples, std::size_t count);
    // The SDR has gone, and is back after `secondsAway`: each capture in progress gets the
    // time as a gap in its picture, as from a timed input (from its last sample on).
    void inputLost();
    void inputBack(double secondsAway);
    // Ends the captures in progress, saving what came marked incomplete with `reason`
    // ("stopped"; EndOfInput: "input ended", the sound gone for good).
    void shutdown(FaxEndReason reason = FaxEndReason::Aborted);

    bool capturing() const { return !m_active.empty(); }
    // The first of the captures in progress (with an SDR there may be several).
    const PlannedCapture *current() const { return m_active.empty() ? nullptr : &m_active.front()->capture; }
    int currentLines() const;
    // Every capture in progress, with its lines so far.
    QList<QPair<PlannedCapture, int>> inProgress() const;
    // The coming captures of the next `hours` (missed ones included, marked), by time.
    QList<PlannedCapture> upcoming(int hours = 24) const;

    std::function<void(const CaptureEvent &)> onEvent;

private:
    // One capture in progress; its samples and its gaps come as a timed input gives them,
    // positions counted in its own samples since it was armed.
    struct Active final : TimedInputSink {
        explicit Active(CaptureScheduler &owner)
            : owner(owner)
        {
        }
        void samples(const float *s, std::size_t count) override { owner.feedActive(*this, s, count); }
        void gapOpened(std::int64_t fromSample) override { owner.openGap(*this, fromSample); }
        void silence(std::int64_t count) override { owner.fillGap(*this, count); }
        void gapClosed() override { owner.closeGap(*this); }

        CaptureScheduler &owner;
        PlannedCapture capture;
        std::unique_ptr<Reception> reception;
        int channel = -1; // with an SDR
        QDateTime endBy;
        QDateTime armedAt;
        std::int64_t armedAtSample = 0; // where it was armed in the sound input's samples
        bool receiving = false;
        // What its reception has reported.
        bool pictureEnded = false;
        QDateTime startToneAt;
        int pictureLines = 0;
        QString ended;
        QString savedFile;
        QString saveError;
        int lines() const;
    };

    void refreshPlan(const QDateTime &now);
    void arm(const PlannedCapture &capture, const QDateTime &now);
    void onReception(Active &a, const ReceptionEvent &e);
    void reportReceiving(Active &a);
    void openGap(Active &a, std::int64_t fromSample);
    void fillGap(Active &a, std::int64_t count);
    void closeGap(Active &a);
    void reportTuning(bool wait);
    void finish(Active &a, FaxEndReason reason);
    void feedActive(Active &a, const float *samples, std::size_t count);
    void emitEvent(CaptureEventKind kind, const PlannedCapture &capture, const QString &text,
                   const QString &file = QString());

    const Schedule &m_schedule;
    WatchList m_list;
    Parts m_parts;
    QList<PlannedCapture> m_plan;
    QDateTime m_planMade;
    bool m_listChanged = true;
    QHash<QString, QDateTime> m_handled; // captures armed or reported missed, by key, with their time
    std::vector<std::unique_ptr<Active>> m_active;
    // The sound input's samples and silence so far, and whether the input (or the SDR) is away.
    std::int64_t m_given = 0;
    bool m_gapOpen = false;
    // The radio's answer for the last capture armed, while it comes.
    struct Tuning {
        PlannedCapture capture;
        QDateTime askedAt;
        std::shared_future<RigReport> report;
        bool reported = true;
    } m_tuning;
};

} // namespace orvane
