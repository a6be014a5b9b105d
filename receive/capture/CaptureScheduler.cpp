#include "CaptureScheduler.h"

#include "FrequencyText.h"
#include "SdrGap.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

// A broadcast is still worth arming this late: the phasing lasts about 30 s.
constexpr qint64 kLateArmSeconds = 30;
// A rig's answer is reported at the latest this long after the question.
constexpr qint64 kRigAnswerSeconds = 5;
// The plan is made afresh this often, and covers this much past the next day.
constexpr qint64 kReplanSeconds = 600;
// The picture in progress is saved this often while it comes.
constexpr double kCheckpointSeconds = 60;

} // namespace

QString eventKindName(CaptureEventKind kind)
{
    switch (kind) {
    case CaptureEventKind::Armed:
        return QStringLiteral("armed");
    case CaptureEventKind::Tuned:
        return QStringLiteral("tuned");
    case CaptureEventKind::RigFailed:
        return QStringLiteral("rig-failed");
    case CaptureEventKind::StartTone:
        return QStringLiteral("start-tone");
    case CaptureEventKind::Phasing:
        return QStringLiteral("phasing");
    case CaptureEventKind::Receiving:
        return QStringLiteral("receiving");
    case CaptureEventKind::Saved:
        return QStringLiteral("saved");
    case CaptureEventKind::NothingReceived:
        return QStringLiteral("nothing-received");
    case CaptureEventKind::SaveFailed:
        return QStringLiteral("save-failed");
    case CaptureEventKind::Missed:
        return QStringLiteral("missed");
    case CaptureEventKind::Problem:
        return QStringLiteral("problem");
    case CaptureEventKind::Folder:
        return QStringLiteral("folder");
    }
    return QString();
}

QString eventLine(const CaptureEvent &e)
{
    return e.at.toString(Qt::ISODate) + QLatin1Char(' ') + eventKindName(e.kind) + QLatin1Char(' ') + e.text;
}

CaptureScheduler::CaptureScheduler(const Schedule &schedule, WatchList list, Parts parts)
    : m_schedule(schedule)
    , m_list(std::move(list))
    , m_parts(std::move(parts))
{
}

void CaptureScheduler::setWatchList(WatchList list)
{
    m_list = std::move(list);
    m_listChanged = true;
}

int CaptureScheduler::Active::lines() const
{
    return pictureEnded ? pictureLines : reception->decoder().lineCount();
}

int CaptureScheduler::currentLines() const
{
    return m_active.empty() ? 0 : m_active.front()->lines();
}

QList<QPair<PlannedCapture, int>> CaptureScheduler::inProgress() const
{
    QList<QPair<PlannedCapture, int>> out;
    for (const auto &a : m_active)
        out << qMakePair(a->capture, a->lines());
    return out;
}

void CaptureScheduler::refreshPlan(const QDateTime &now)
{
    m_plan = planCaptures(m_schedule, m_list, now.addSecs(-kLateArmSeconds), 25, nullptr,
                          m_parts.channels ? m_parts.channels->streamRate() : 0.0);
    // Told once for each reading of the list: what was left out, and what captures nothing.
    if (m_listChanged)
        for (const QString &p : m_list.problems + watchItemProblems(m_schedule, m_list, now))
            emitEvent(CaptureEventKind::Problem, PlannedCapture{}, p);
    m_planMade = now;
    m_listChanged = false;
    // Forget what lies well behind the plan's window, so that a service running for months
    // does not collect keys.
    for (auto it = m_handled.begin(); it != m_handled.end();)
        it = it.value() < now.addDays(-1) ? m_handled.erase(it) : std::next(it);
}

void CaptureScheduler::tick()
{
    const QDateTime now = m_parts.clock->nowUtc();
    // Any rig has answered or given up within seconds: from then on its answer is waited for,
    // so that it is reported at the same tick whatever the machine's speed.
    reportTuning(m_tuning.askedAt.isValid() && now >= m_tuning.askedAt.addSecs(kRigAnswerSeconds));
    // A capture's time is up, unless its picture has ended.
    for (std::size_t i = 0; i < m_active.size();) {
        Active &a = *m_active[i];
        if (a.pictureEnded || now >= a.endBy)
            finish(a, FaxEndReason::TimeLimit); // removes it
        else
            ++i;
    }
    if (m_listChanged || !m_planMade.isValid() || m_planMade.secsTo(now) >= kReplanSeconds || now < m_planMade)
        refreshPlan(now);

    const int margin = m_list.settings.marginMinutes * 60;
    for (const PlannedCapture &c : m_plan) {
        if (m_handled.contains(c.key()))
            continue;
        if (c.missed) {
            if (now >= c.when) {
                m_handled.insert(c.key(), c.when);
                emitEvent(CaptureEventKind::Missed, c, c.title() + QStringLiteral(": ") + c.missedReason);
            }
            continue;
        }
        if (now < c.when.addSecs(-margin))
            break; // the plan is by time: nothing later is due either
        if (now > c.when.addSecs(kLateArmSeconds)) {
            m_handled.insert(c.key(), c.when);
            emitEvent(CaptureEventKind::Missed, c,
                      c.title()
                          + (!m_active.empty() ? QStringLiteral(": the capture before it ran on")
                                               : QStringLiteral(": the service was not running at the start")));
            continue;
        }
        // Armed when the running captures end, at the latest at this one's start, unless an
        // SDR receives it with them.
        if (!m_active.empty() && !(m_parts.channels && c.group >= 0 && c.group == m_active.front()->capture.group))
            continue;
        m_handled.insert(c.key(), c.when);
        arm(c, now);
    }
}

void CaptureScheduler::arm(const PlannedCapture &c, const QDateTime &now)
{
    const int margin = m_list.settings.marginMinutes * 60;
    auto active = std::make_unique<Active>(*this);
    Active &a = *active;
    a.capture = c;
    a.endBy = c.when.addSecs(c.expectedSeconds + margin);
    // The next broadcast that won its place ends this capture when it starts (with an SDR,
    // those received with it do not).
    for (const PlannedCapture &next : m_plan)
        if (!next.missed && next.when > c.when && next.key() != c.key()
            && !(m_parts.channels && next.group == c.group)) {
            a.endBy = std::min(a.endBy, next.when);
            break;
        }
    // The frequency the plan chose for it, which the station has: the same labels as the tool
    // and the receive window give the broadcast.
    const FaxPictureInfo labels = pictureLabels(broadcastLabels(m_schedule, c.station, c.entry, c.frequencyHz));
    // Sample 0 is now: the picture's start time comes from where its start tone lies.
    a.reception = std::make_unique<Reception>(m_parts.decoders(m_parts.sampleRate, c.rpm, c.ioc), labels, now,
                                              m_parts.pictureDir);
    a.reception->onEvent = [this, &a](const ReceptionEvent &e) { onReception(a, e); };
    a.reception->afterSave = m_parts.afterSave;
    a.reception->setFallbackFolders(m_parts.fallbackDirs);
    a.armedAtSample = m_given;
    // A killed service (SIGKILL, power cut) loses at most the last minute of the picture.
    a.reception->setCheckpointSeconds(kCheckpointSeconds);
    a.armedAt = now;
    if (m_gapOpen) // armed while the input is away: what comes first is the time away
        a.gapOpened(0);

    QString frequency = c.frequencyHz > 0 ? frequencyText(c.frequencyHz, c.dialHz, !c.dialRuleKnown)
                                          : QStringLiteral("no frequency on the air listed");
    if (ChannelReceiver *sdr = m_parts.channels) {
        // The first of a group tunes the SDR for all of it; the others find their place.
        if (m_active.empty() && c.sdrCentreHz > 0 && c.sdrCentreHz != sdr->centreHz())
            sdr->setCentre(c.sdrCentreHz);
        a.channel = sdr->openChannel(c.channelHz());
        const int centre = int(std::lround(sdr->centreHz()));
        frequency += a.channel >= 0
                         ? QStringLiteral(", SDR channel %1 kHz from its centre %2 kHz")
                               .arg(kilohertz(int(std::lround(c.channelHz())) - centre), kilohertz(centre))
                         : QStringLiteral(", outside the SDR's band at its centre %1 kHz").arg(kilohertz(centre));
    }
    m_active.push_back(std::move(active));
    emitEvent(CaptureEventKind::Armed, c,
              QStringLiteral("%1 at %2, %3, %4/%5, until %6")
                  .arg(c.title(), c.when.toString(Qt::ISODate), frequency)
                  .arg(c.rpm)
                  .arg(c.ioc)
                  .arg(a.endBy.toString(Qt::ISODate)));
    if (m_parts.rig && c.frequencyHz > 0) {
        // A rig that does not answer takes seconds to say so: it is asked off the event loop,
        // one question at a time, and its answer reported at a later tick.
        reportTuning(true);
        RigControl *rig = m_parts.rig;
        const int dial = c.dialHz;
        std::shared_future<RigReport> before = m_tuning.report;
        m_tuning.capture = c;
        m_tuning.askedAt = now;
        m_tuning.reported = false;
        m_tuning.report = std::async(std::launch::async, [rig, dial, before] {
                              if (before.valid())
                                  before.wait();
                              return rig->tune(dial);
                          }).share();
    }
}

void CaptureScheduler::reportTuning(bool wait)
{
    if (!m_tuning.report.valid() || m_tuning.reported)
        return;
    // Waiting is for the capture's end or the next arming, minutes after the question: by
    // then even a rig that does not answer has said so.
    if (!wait && m_tuning.report.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    m_tuning.reported = true;
    const RigReport r = m_tuning.report.get();
    const PlannedCapture &c = m_tuning.capture;
    if (r.ok)
        emitEvent(CaptureEventKind::Tuned, c,
                  QStringLiteral("dial %1 kHz USB, rig reads %2 Hz %3")
                      .arg(kilohertz(c.dialHz))
                      .arg(qint64(r.readBackHz))
                      .arg(r.mode));
    else
        emitEvent(CaptureEventKind::RigFailed, c,
                  QStringLiteral("the radio did not answer (%1); capturing on whatever it is set to").arg(r.error));
}

void CaptureScheduler::feedActive(Active &a, const float *samples, std::size_t count)
{
    if (a.pictureEnded) // one picture per capture
        return;
    a.reception->process(samples, count);
    reportReceiving(a);
}

void CaptureScheduler::reportReceiving(Active &a)
{
    if (!a.receiving && a.reception->decoder().lineCount() > 0) {
        a.receiving = true;
        emitEvent(CaptureEventKind::Receiving, a.capture, a.capture.title());
    }
}

void CaptureScheduler::openGap(Active &a, std::int64_t fromSample)
{
    if (!a.pictureEnded)
        a.reception->openGap(std::max<std::int64_t>(0, fromSample));
}

void CaptureScheduler::fillGap(Active &a, std::int64_t count)
{
    if (a.pictureEnded)
        return;
    a.reception->fillGap(count);
    reportReceiving(a);
}

void CaptureScheduler::closeGap(Active &a)
{
    if (!a.pictureEnded)
        a.reception->closeGap();
}

void CaptureScheduler::gapOpened(std::int64_t fromSample)
{
    m_gapOpen = true;
    for (const auto &a : m_active)
        if (a->channel < 0)
            a->gapOpened(fromSample - a->armedAtSample);
}

void CaptureScheduler::silence(std::int64_t count)
{
    m_given += count;
    for (const auto &a : m_active)
        if (a->channel < 0)
            a->silence(count);
}

void CaptureScheduler::gapClosed()
{
    m_gapOpen = false;
    for (const auto &a : m_active)
        if (a->channel < 0)
            a->gapClosed();
}

void CaptureScheduler::feed(const float *samples, std::size_t count)
{
    m_given += std::int64_t(count);
    for (const auto &a : m_active)
        if (a->channel < 0)
            feedActive(*a, samples, count);
}

void CaptureScheduler::feedChannel(int id, const float *samples, std::size_t count)
{
    for (const auto &a : m_active)
        if (a->channel == id)
            feedActive(*a, samples, count);
}

void CaptureScheduler::inputLost()
{
    // Each channel's audio has its own count: the gap begins after the last sample it took.
    m_gapOpen = true;
    for (const auto &a : m_active)
        sdrInputLost(*a, a->reception->samplesProcessed());
}

void CaptureScheduler::inputBack(double secondsAway)
{
    m_gapOpen = false;
    for (const auto &a : m_active)
        sdrInputBack(*a, m_parts.sampleRate, secondsAway);
}

void CaptureScheduler::onReception(Active &a, const ReceptionEvent &e)
{
    const PlannedCapture &c = a.capture;
    switch (e.kind) {
    case ReceptionEvent::Kind::StartTone:
        if (!a.startToneAt.isValid())
            a.startToneAt = e.at;
        // Logged as heard, so that a capture that saved nothing says how far it came.
        emitEvent(CaptureEventKind::StartTone, c,
                  QStringLiteral("%1: start tone at %2, IOC %3, %4 RPM")
                      .arg(c.title(), e.at.toString(QStringLiteral("HH:mm:ss")))
                      .arg(e.fax ? e.fax->ioc : 0)
                      .arg(e.fax ? e.fax->rpm : 0));
        break;
    case ReceptionEvent::Kind::PhasingLocked:
        emitEvent(CaptureEventKind::Phasing, c,
                  QStringLiteral("%1: phasing locked at %2, tuned %3 Hz off, clock %4 ppm")
                      .arg(c.title(), e.at.toString(QStringLiteral("HH:mm:ss")))
                      .arg(e.fax ? e.fax->offsetHz : 0.0, 0, 'f', 1)
                      .arg(e.fax ? e.fax->slantPpm : 0.0, 0, 'f', 1));
        break;
    case ReceptionEvent::Kind::PictureEnded:
        a.pictureEnded = true;
        a.pictureLines = e.lines;
        a.ended = e.info.incomplete ? QStringLiteral("incomplete (%1)").arg(e.info.ended) : e.info.ended;
        break;
    case ReceptionEvent::Kind::Saved:
        a.savedFile = e.path;
        if (!e.notice.isEmpty())
            emitEvent(CaptureEventKind::Folder, c, c.title() + QStringLiteral(": ") + e.notice);
        break;
    case ReceptionEvent::Kind::SaveFailed:
        a.saveError = e.error;
        break;
    case ReceptionEvent::Kind::Checkpoint:
        if (!e.notice.isEmpty())
            emitEvent(CaptureEventKind::Folder, c, c.title() + QStringLiteral(": ") + e.notice);
        if (!e.error.isEmpty()) // a full disk is told now, not only at the picture's end
            emitEvent(CaptureEventKind::SaveFailed, c, c.title() + QStringLiteral(" (the picture so far): ") + e.error);
        break;
    default:
        break;
    }
}

void CaptureScheduler::shutdown(FaxEndReason reason)
{
    while (!m_active.empty())
        finish(*m_active.front(), reason);
}

void CaptureScheduler::finish(Active &a, FaxEndReason reason)
{
    reportTuning(true);
    if (!a.pictureEnded)
        a.reception->end(reason); // saves what came, marked with the reason
    if (m_parts.channels && a.channel >= 0)
        m_parts.channels->closeChannel(a.channel);
    const PlannedCapture c = a.capture;
    const QString savedFile = a.savedFile, saveError = a.saveError, ended = a.ended;
    const int lines = a.pictureLines;
    const QDateTime startToneAt = a.startToneAt;
    // How much sound the capture had: none at all is a lost input, not a quiet band.
    const double heard = double(a.reception->samplesProcessed()) / std::max(1, m_parts.sampleRate);
    const qint64 armed = a.armedAt.isValid() ? std::max<qint64>(0, a.armedAt.secsTo(m_parts.clock->nowUtc())) : 0;
    const auto it = std::find_if(m_active.begin(), m_active.end(), [&a](const auto &p) { return p.get() == &a; });
    m_active.erase(it); // `a` is gone from here on
    if (!savedFile.isEmpty()) {
        emitEvent(CaptureEventKind::Saved, c,
                  QStringLiteral("%1: %2 lines, %3 -> %4").arg(c.title()).arg(lines).arg(ended, savedFile), savedFile);
    } else if (!saveError.isEmpty()) {
        emitEvent(CaptureEventKind::SaveFailed, c, c.title() + QStringLiteral(": ") + saveError);
    } else if (startToneAt.isValid()) {
        emitEvent(CaptureEventKind::NothingReceived, c,
                  QStringLiteral("%1: a start tone at %2, but no picture lines")
                      .arg(c.title(), startToneAt.toString(QStringLiteral("HH:mm:ss"))));
    } else if (heard <= 0) {
        emitEvent(CaptureEventKind::NothingReceived, c,
                  c.title()
                      + QStringLiteral(": no sound came from the input in %1 s armed (the input is lost)").arg(armed));
    } else {
        // Sound for much less of the time than it was armed: the input was away for the rest.
        const QString short_ = heard + 10 < double(armed)
                                   ? QStringLiteral(" (sound for only %1 of the %2 s armed: the input was lost)")
                                         .arg(qint64(heard))
                                         .arg(armed)
                                   : QString();
        emitEvent(CaptureEventKind::NothingReceived, c,
                  c.title() + QStringLiteral(": no start tone, no lines") + short_);
    }
}

QList<PlannedCapture> CaptureScheduler::upcoming(int hours) const
{
    const QDateTime now = m_parts.clock->nowUtc();
    QList<PlannedCapture> list;
    for (const PlannedCapture &c :
         planCaptures(m_schedule, m_list, now, hours, nullptr, m_parts.channels ? m_parts.channels->streamRate() : 0.0))
        list << c;
    return list;
}

void CaptureScheduler::emitEvent(CaptureEventKind kind, const PlannedCapture &capture, const QString &text,
                                 const QString &file)
{
    if (!onEvent)
        return;
    CaptureEvent e;
    e.at = m_parts.clock->nowUtc();
    e.kind = kind;
    e.text = text;
    e.file = file;
    e.capture = capture;
    onEvent(e);
}

} // namespace orvane
