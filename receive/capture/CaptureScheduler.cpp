#include "CaptureScheduler.h"


namespace orvane {
namespace {

// A broadcast is still worth arming this late: the phasing lasts about 30 s.
constexpr qint64 kLateArmSeconds = 30;
// The plan is made afresh this often, and covers this much past the next day.
constexpr qint64 kReplanSeconds = 600;

QString kilohertz(double hz)
{
    return QString::number(hz / 1000.0, 'f', 1);
}

} // namespace

QString eventKindName(CaptureEventKind kind)
{
    switch (kind) {
    case CaptureEventKind::Armed: return QStringLiteral("armed");
    case CaptureEventKind::Tuned: return QStringLiteral("tuned");
    case CaptureEventKind::RigFailed: return QStringLiteral("rig-failed");
    case CaptureEventKind::Receiving: return QStringLiteral("receiving");
    case CaptureEventKind::Saved: return QStringLiteral("saved");
    case CaptureEventKind::NothingReceived: return QStringLiteral("nothing-received");
    case CaptureEventKind::SaveFailed: return QStringLiteral("save-failed");
    case CaptureEventKind::Missed: return QStringLiteral("missed");
    case CaptureEventKind::Problem: return QStringLiteral("problem");
    }
    return QString();
}

QString eventLine(const CaptureEvent &e)
{
    return e.at.toString(Qt::ISODate) + QLatin1Char(' ') + eventKindName(e.kind) + QLatin1Char(' ') + e.text;
}

CaptureScheduler::CaptureScheduler(const Schedule &schedule, WatchList list, Parts parts)
    : m_schedule(schedule), m_list(std::move(list)), m_parts(std::move(parts))
{
}

void CaptureScheduler::setWatchList(WatchList list)
{
    m_list = std::move(list);
    m_listChanged = true;
}

int CaptureScheduler::currentLines() const
{
    return m_decoder ? m_decoder->lineCount() : 0;
}

void CaptureScheduler::refreshPlan(const QDateTime &now)
{
    QStringList problems;
    m_plan = planCaptures(m_schedule, m_list, now.addSecs(-kLateArmSeconds), 25, &problems);
    if (m_listChanged)
        for (const QString &p : problems)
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
    if (m_current && (m_decoder->stopSeen() || now >= m_endBy))
        finish(false);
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
                      c.title() + (m_current ? QStringLiteral(": the capture before it ran on")
                                             : QStringLiteral(": the service was not running at the start")));
            continue;
        }
        if (m_current)
            continue; // armed when the running capture ends, at the latest at this one's start
        m_handled.insert(c.key(), c.when);
        arm(c, now);
    }
}

void CaptureScheduler::arm(const PlannedCapture &c, const QDateTime &now)
{
    const int margin = m_list.settings.marginMinutes * 60;
    m_current = c;
    m_endBy = c.when.addSecs(c.expectedSeconds + margin);
    // The next broadcast that won its place ends this capture when it starts.
    for (const PlannedCapture &next : m_plan)
        if (!next.missed && next.when > c.when && next.key() != c.key()) {
            m_endBy = std::min(m_endBy, next.when);
            break;
        }
    m_decoder = m_parts.decoders(m_parts.sampleRate, c.rpm, c.ioc);
    m_receiving = false;

    QString frequency = c.frequencyHz > 0
        ? QStringLiteral("%1 kHz (dial %2 USB%3)")
              .arg(kilohertz(c.frequencyHz), kilohertz(c.dialHz),
                   c.dialRuleKnown ? QString() : QStringLiteral(", assumed 1.9 kHz below"))
        : QStringLiteral("no frequency on the air listed");
    emitEvent(CaptureEventKind::Armed, c,
              QStringLiteral("%1 at %2, %3, %4/%5, until %6")
                  .arg(c.title(), c.when.toString(Qt::ISODate), frequency)
                  .arg(c.rpm)
                  .arg(c.ioc)
                  .arg(m_endBy.toString(Qt::ISODate)));
    if (m_parts.rig && c.frequencyHz > 0) {
        const RigReport r = m_parts.rig->tune(c.dialHz);
        if (r.ok)
            emitEvent(CaptureEventKind::Tuned, c,
                      QStringLiteral("dial %1 kHz %2, rig reads %3 Hz %4")
                          .arg(kilohertz(c.dialHz), QStringLiteral("USB"))
                          .arg(qint64(r.readBackHz))
                          .arg(r.mode));
        else
            emitEvent(CaptureEventKind::RigFailed, c,
                      QStringLiteral("the radio did not answer (%1); capturing on whatever it is set to").arg(r.error));
    }
    Q_UNUSED(now);
}

void CaptureScheduler::feed(const float *samples, std::size_t count)
{
    if (!m_decoder)
        return;
    m_decoder->feed(samples, count);
    if (!m_receiving && m_decoder->lineCount() > 0) {
        m_receiving = true;
        emitEvent(CaptureEventKind::Receiving, *m_current, m_current->title());
    }
}

void CaptureScheduler::shutdown()
{
    if (m_current)
        finish(true);
}

void CaptureScheduler::finish(bool incomplete)
{
    const PlannedCapture c = *m_current;
    const CapturedPicture picture = m_decoder->picture();
    const bool stopped = m_decoder->stopSeen();
    m_decoder.reset();
    m_current.reset();
    if (picture.lines() == 0) {
        emitEvent(CaptureEventKind::NothingReceived, c, c.title() + QStringLiteral(": no start tone, no lines"));
        return;
    }
    PictureTags tags;
    tags.startUtc = c.when;
    tags.station = c.stationName;
    tags.contents = c.contents;
    tags.frequencyHz = c.frequencyHz;
    tags.rpm = c.rpm;
    tags.ioc = c.ioc;
    tags.incomplete = incomplete;
    if (c.entry >= 0 && c.entry < m_schedule.entries.size()) {
        const AreaCorners &corners = m_schedule.entries[c.entry].corners;
        for (int k = 0; k < 4; ++k) {
            tags.corners[2 * k] = corners.lon[k];
            tags.corners[2 * k + 1] = corners.lat[k];
        }
        tags.projection = projectionLetter(corners.areaClass);
    }
    QString error;
    const QString file = m_parts.sink ? m_parts.sink->save(picture, tags, &error) : QString();
    if (file.isEmpty()) {
        emitEvent(CaptureEventKind::SaveFailed, c, c.title() + QStringLiteral(": ") + error);
        return;
    }
    emitEvent(CaptureEventKind::Saved, c,
              QStringLiteral("%1: %2 lines%3 -> %4")
                  .arg(c.title())
                  .arg(picture.lines())
                  .arg(incomplete ? QStringLiteral(", incomplete (stopped)")
                                  : (stopped ? QStringLiteral(", stop tone") : QStringLiteral(", ended by time")),
                       file),
              file);
}

QList<PlannedCapture> CaptureScheduler::upcoming(int hours) const
{
    const QDateTime now = m_parts.clock->nowUtc();
    QList<PlannedCapture> list;
    for (const PlannedCapture &c : planCaptures(m_schedule, m_list, now, hours))
        list << c;
    return list;
}

void CaptureScheduler::emitEvent(CaptureEventKind kind, const PlannedCapture &capture, const QString &text, const QString &file)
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
