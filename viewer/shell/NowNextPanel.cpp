/*
 * Keeps a list of coming broadcasts with tick boxes in step with a clock that the caller drives
 * through tick(). The constructor reads its settings from the profile's NOWNEXT section, and they
 * are written back as the user changes them. A change of schedule, station, position or scope can
 * lead to refill(), which makes m_shown and the tree rows together, so that row r of the tree
 * stands for m_shown[r]. Until the first tick() gives a time, refill() does nothing and the list
 * stays empty. Between rebuilds tick() rewrites just the countdown column, and then looks for
 * notices to give.
 */
#include "NowNextPanel.h"

#include "DisplayPalette.h"

#include "Profile.h"
#include "StationLookup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace orvane {
namespace {

const char *const kSection = "NOWNEXT";
constexpr int kShown = 40;

} // namespace

QString clockText(const QDateTime &nowUtc, bool withLocal)
{
    const QString utc = nowUtc.toUTC().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" UTC");
    if (!withLocal)
        return utc;
    return utc + QStringLiteral("  (%1 local)").arg(nowUtc.toLocalTime().toString(QStringLiteral("HH:mm")));
}

NowNextPanel::NowNextPanel(QWidget *parent)
    : QWidget(parent)
{
    m_clock = new QLabel(this);
    QFont big = m_clock->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    m_clock->setFont(big);
    m_local = new QCheckBox(tr("&Local time too"), this);
    m_scope = new QComboBox(this);
    m_scope->addItem(tr("The chosen station"), int(NextScope::Station));
    m_scope->addItem(tr("All stations"), int(NextScope::All));
    m_scope->addItem(tr("Covering my position"), int(NextScope::Covering));
    m_noticeMinutes = new QSpinBox(this);
    m_noticeMinutes->setRange(1, 60);
    m_noticeMinutes->setSuffix(tr(" min before"));
    m_noticeMinutes->setValue(profileInt(kSection, "noticeminutes", 5));
    m_list = new QTreeWidget(this);
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({tr("UTC"), tr("Starts"), tr("Chart"), tr("Station")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setToolTip(tr("Tick a broadcast for a notice before it starts"));
    m_list->header()->setStretchLastSection(true);
    m_empty = new QLabel(this);
    m_empty->setWordWrap(true);
    m_empty->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(m_clock, 1);
    top->addWidget(m_local);
    auto *scopeRow = new QHBoxLayout;
    auto *scopeLabel = new QLabel(tr("&Next broadcasts of"), this);
    scopeLabel->setBuddy(m_scope);
    scopeRow->addWidget(scopeLabel);
    scopeRow->addWidget(m_scope, 1);
    auto *noticeRow = new QHBoxLayout;
    auto *noticeLabel = new QLabel(tr("No&tice for the ticked ones"), this);
    noticeLabel->setBuddy(m_noticeMinutes);
    noticeRow->addWidget(noticeLabel);
    noticeRow->addWidget(m_noticeMinutes);
    noticeRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(top);
    layout->addLayout(scopeRow);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_empty);
    layout->addLayout(noticeRow);

    // An empty setting leaves m_remind empty, because SkipEmptyParts drops the one empty part that
    // split() would give.
    const QString kept = profileString(kSection, "remind", QString());
    for (const QString &key : kept.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m_remind.insert(key);
    m_local->setChecked(profileInt(kSection, "localtime", 0) != 0);
    const int scope = profileInt(kSection, "scope", int(NextScope::Station));
    // findData() gives -1 for a kept number that is no scope; max() turns that into row 0, the
    // chosen station.
    m_scope->setCurrentIndex(std::max(0, m_scope->findData(scope)));

    // Connected after the kept values are in place, so restoring them neither writes them back nor
    // calls refill().
    connect(m_scope, &QComboBox::currentIndexChanged, this, [this] {
        writeProfileInt(kSection, "scope", m_scope->currentData().toInt());
        refill();
    });
    connect(m_local, &QCheckBox::toggled, this, [this](bool on) {
        writeProfileInt(kSection, "localtime", on ? 1 : 0);
        // Before the first tick() there is no time to show; that tick reads the box itself.
        if (m_now.isValid())
            m_clock->setText(clockText(m_now, on));
    });
    connect(m_noticeMinutes, &QSpinBox::valueChanged, this,
            [](int v) { writeProfileInt(kSection, "noticeminutes", v); });
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item, int column) {
        const int row = m_list->indexOfTopLevelItem(item);
        // Changes made by code raise itemChanged too. m_filling masks those of refill(), and the
        // column test drops the countdown texts, which are written while m_filling is false.
        if (m_filling || column != ColumnTime || row < 0 || row >= m_shown.size())
            return;
        // Unticking leaves m_noticed alone, so ticking again does not repeat a notice already
        // given for the same start.
        const QString key = keyOf(m_shown[row]);
        if (item->checkState(ColumnTime) == Qt::Checked)
            m_remind.insert(key);
        else
            m_remind.remove(key);
        writeProfileString(kSection, "remind", QStringList(m_remind.values()).join(QLatin1Char('\n')));
    });
}

void NowNextPanel::setSchedule(Schedule schedule)
{
    // The broadcasts in m_shown hold indices into this schedule, so they are made again at once.
    // The user's ticks survive because m_remind holds text keys, not indices.
    m_schedule = std::move(schedule);
    refill();
}

void NowNextPanel::setChosenStation(const QString &name)
{
    if (name == m_station)
        return;
    // Kept in every scope, so a later switch to the station scope finds the current choice.
    m_station = name;
    if (scope() == NextScope::Station)
        refill();
}

void NowNextPanel::setPosition(const std::optional<Position> &position)
{
    // A fix gained or lost counts as a move. Past the first test both sides agree on having a
    // value, so m_position can be read whenever position is set. A shift of more than 1 minute in
    // either axis is a move; exactly 1 is not.
    const bool moved = position.has_value() != m_position.has_value()
                       || (position
                           && (std::abs(position->lonMinutes - m_position->lonMinutes) > 1
                               || std::abs(position->latMinutes - m_position->latMinutes) > 1));
    m_position = position;
    if (moved && scope() == NextScope::Covering)
        refill();
}

NextScope NowNextPanel::scope() const
{
    return NextScope(m_scope->currentData().toInt());
}

void NowNextPanel::setScope(NextScope scope)
{
    // Goes through currentIndexChanged, so a new scope is also saved and the list made again;
    // setting the present scope does neither.
    m_scope->setCurrentIndex(m_scope->findData(int(scope)));
}

bool NowNextPanel::localTime() const
{
    return m_local->isChecked();
}

void NowNextPanel::setLocalTime(bool on)
{
    // Goes through toggled, so a change is saved and the clock redrawn.
    m_local->setChecked(on);
}

QString NowNextPanel::keyOf(const NextBroadcast &b) const
{
    // Station NAME with timeHhmm 330 and contents CHART gives NAME|0330|CHART. The key has no
    // date, so one tick holds for later occurrences too, and entries alike in all three parts
    // share it.
    const ScheduleEntry &e = m_schedule.entries[b.entry];
    return QStringLiteral("%1|%2|%3")
        .arg(m_schedule.stations[b.station].name)
        .arg(e.timeHhmm, 4, 10, QLatin1Char('0'))
        .arg(e.contents);
}

void NowNextPanel::tick(const QDateTime &nowUtc)
{
    m_now = nowUtc.toUTC();
    m_clock->setText(clockText(m_now, m_local->isChecked()));
    // The list moves on when the first shown broadcast is over or the next one starts.
    const bool stale = m_shown.isEmpty()
                           ? m_list->topLevelItemCount() == 0 && !m_schedule.stations.isEmpty()
                           : std::any_of(m_shown.begin(), m_shown.end(), [this](const NextBroadcast &b) {
                                 // A row starting at 03:30:00 for 600 seconds asks for a new list
                                 // at 03:30:00, when its wait ends, and at 03:40:00, when it is
                                 // over. Once it comes back marked onAir, the second test no
                                 // longer holds for it, so the list is not made again every second
                                 // in between.
                                 return b.when.addSecs(b.seconds) <= m_now || (!b.onAir && b.when <= m_now);
                             });
    // With nothing shown, the list counts as stale while the schedule has stations, so the first
    // tick() fills it and an empty one is tried again on each tick.
    if (stale)
        refill();
    else
        updateCountdowns();
    // Walks the list as it stands after any refill, so a ticked broadcast outside the shown rows
    // gives no notice.
    for (const NextBroadcast &b : m_shown) {
        const QString key = keyOf(b);
        const qint64 left = m_now.secsTo(b.when);
        // The start is added to the key so that each occurrence is noticed once and the next one
        // gets its own notice. With 5 minutes set, a notice is due from 300 seconds before the
        // start to 60 seconds after it.
        const QString given = key + QLatin1Char('@') + b.when.toString(Qt::ISODate);
        if (!m_remind.contains(key) || left > m_noticeMinutes->value() * 60 || left < -60 || m_noticed.contains(given))
            continue;
        m_noticed.insert(given);
        const ScheduleEntry &e = m_schedule.entries[b.entry];
        // Adding 59 rounds up to whole minutes: 300 and 241 seconds left both give 5, and 240
        // gives 4.
        emit notice(
            tr("%1 %2 UTC %3: %4")
                .arg(m_schedule.stations[b.station].name)
                .arg(e.timeHhmm, 4, 10, QLatin1Char('0'))
                .arg(e.contents, left > 0 ? tr("starts in %1 min").arg((left + 59) / 60) : tr("on the air now")));
    }
}

void NowNextPanel::refill()
{
    if (!m_now.isValid())
        return;
    // Stays -1 in the other scopes, with no name chosen, or with a name the schedule lacks. Where
    // several stations share the name, the first is taken.
    int station = -1;
    if (scope() == NextScope::Station && !m_station.isEmpty()) {
        const QList<int> named = stationsNamed(m_schedule, m_station);
        station = named.isEmpty() ? -1 : named.first();
    }
    m_shown = nextBroadcasts(m_schedule, m_now, scope(), station, m_position, kShown);
    m_filling = true;
    m_list->clear();
    QFont bold = m_list->font();
    bold.setBold(true);
    for (const NextBroadcast &b : m_shown) {
        const ScheduleEntry &e = m_schedule.entries[b.entry];
        auto *item = new QTreeWidgetItem(m_list);
        // A time of 2400 is shown as 0000, while keyOf() keeps it as 2400.
        item->setText(ColumnTime, QStringLiteral("%1").arg(e.timeHhmm % 2400, 4, 10, QLatin1Char('0')));
        item->setText(ColumnStation, m_schedule.stations[b.station].name);
        item->setText(ColumnChart, e.contents);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(ColumnTime, m_remind.contains(keyOf(b)) ? Qt::Checked : Qt::Unchecked);
        if (b.onAir)
            for (int c = 0; c < ColumnCount; ++c) {
                item->setFont(c, bold);
                item->setBackground(c, shadeUiColour(QColor(255, 226, 140), g_displayPalette));
            }
    }
    m_filling = false;
    // The reasons are tried in order, so a missing station or position is named before the general
    // case of no broadcasts. An empty text means there are rows, and hides the label.
    const QString why = scope() == NextScope::Station && station < 0 ? tr("Choose a station in the list.")
                        : scope() == NextScope::Covering && !m_position
                            ? tr("No position: no fix, or none set in View > My position.")
                        : m_shown.isEmpty() ? tr("Nothing in the next 24 hours.")
                                            : QString();
    m_empty->setText(why);
    m_empty->setVisible(!why.isEmpty());
    // Runs before the columns are measured, so that the countdown texts count towards the width.
    // The last column is left out because it stretches.
    updateCountdowns();
    for (int c = 0; c < ColumnStation; ++c)
        m_list->resizeColumnToContents(c);
}

void NowNextPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The on-air band is the panel's own colour: made again in the new palette.
    if (event->type() == QEvent::ApplicationPaletteChange)
        refill();
}

void NowNextPanel::updateCountdowns()
{
    for (int r = 0; r < m_shown.size() && r < m_list->topLevelItemCount(); ++r) {
        const NextBroadcast &b = m_shown[r];
        // A start at exactly m_now is already on the air, in line with the test in tick() that
        // renews the list.
        const bool on = b.when <= m_now;
        m_list->topLevelItem(r)->setText(ColumnCountdown, on ? tr("on the air") : countdownText(m_now, b.when));
    }
}

} // namespace orvane
