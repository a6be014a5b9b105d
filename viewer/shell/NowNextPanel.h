// "Now and next": the clock (UTC, and local time on request), the broadcasts on the air now and
// the next ones (of the chosen station, of all stations, or of the charts covering my position)
// with their countdowns, and a notice a few minutes before each broadcast the user ticked.
#pragma once

#include "NowNext.h"
#include "Schedule.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class QTreeWidget;

namespace orvane {

// "03:31:07 UTC", with local time "03:31:07 UTC  (04:31 local)".
QString clockText(const QDateTime &nowUtc, bool withLocal);

class NowNextPanel : public QWidget {
    Q_OBJECT

public:
    enum Column {
        ColumnTime,
        ColumnCountdown,
        ColumnChart,
        ColumnStation,
        ColumnCount
    };

    explicit NowNextPanel(QWidget *parent = nullptr);

    void setSchedule(Schedule schedule);
    const Schedule &schedule() const { return m_schedule; }
    // The chosen station by name (the station list's); empty for none.
    void setChosenStation(const QString &name);
    // My position for "covering my position"; none while there is no fix.
    void setPosition(const std::optional<Position> &position);
    // Once a second: the clock, the countdowns, the notices; the list made again as broadcasts end.
    void tick(const QDateTime &nowUtc);

    void setScope(NextScope scope);
    NextScope scope() const;
    bool localTime() const;
    void setLocalTime(bool on);

    QTreeWidget *list() const { return m_list; }
    QLabel *clock() const { return m_clock; }
    QComboBox *scopeBox() const { return m_scope; }
    const QList<NextBroadcast> &shown() const { return m_shown; }
    // The key of a broadcast for its notice: station, time and contents.
    QString keyOf(const NextBroadcast &b) const;

protected:
    void changeEvent(QEvent *event) override;

signals:
    // A ticked broadcast starts in the notice's minutes (or has started).
    void notice(const QString &text);

private:
    void refill();
    void updateCountdowns();

    Schedule m_schedule;
    QString m_station;
    std::optional<Position> m_position;
    QDateTime m_now;
    QList<NextBroadcast> m_shown;
    QSet<QString> m_remind;  // keys of the broadcasts the user ticked
    QSet<QString> m_noticed; // key and start of the notices given
    QLabel *m_clock = nullptr;
    QCheckBox *m_local = nullptr;
    QComboBox *m_scope = nullptr;
    QSpinBox *m_noticeMinutes = nullptr;
    QTreeWidget *m_list = nullptr;
    QLabel *m_empty = nullptr;
    bool m_filling = false;
};

} // namespace orvane
