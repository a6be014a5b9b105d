// "Watch list...": what to capture by itself, the radio and the folder, and the next 24 hours
// of captures with countdowns. Reads and writes the viewer's settings file; the plan comes from
// capture_core, so the dialog only shows it.
#pragma once

#include "Schedule.h"
#include "WatchList.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QTimer;

namespace orvane {

class Clock;

class WatchListDialog : public QDialog {
    Q_OBJECT
public:
    // `selectedStation`/`selectedEntry`: the entry chosen in the schedule form, offered as a
    // single entry to watch (empty station name: none). The clock is the caller's (tests).
    WatchListDialog(const QString &settingsPath, const Schedule &schedule, const QString &selectedStation,
                    const ScheduleEntry *selectedEntry, const Clock &clock, QWidget *parent = nullptr);

    const WatchList &watchList() const { return m_list; }
    QTableWidget *itemsTable() const { return m_items; }
    QTableWidget *nextTable() const { return m_next; }

    // Adds an item as the dialog's own buttons do; tests call it too.
    void addItem(const WatchItem &item);

public slots:
    void accept() override; // saves the list and settings; stays open, saying why, when it cannot

private:
    void fillItems();
    void refreshNext();
    void updateCountdowns();
    void readSettingsFields();
    void addFromForm();
    void fillFrequencies();

    QString m_settingsPath;
    const Schedule &m_schedule;
    const Clock &m_clock;
    WatchList m_list;
    QString m_selectedStation;
    int m_selectedTime = -1;
    QString m_selectedContents;

    QTableWidget *m_items = nullptr;
    QLabel *m_problems = nullptr;
    QLabel *m_saveError = nullptr;
    QLabel *m_addNote = nullptr;
    QTableWidget *m_next = nullptr;
    QComboBox *m_kind = nullptr;
    QComboBox *m_station = nullptr;
    QLineEdit *m_contents = nullptr;
    QLineEdit *m_where = nullptr;
    QCheckBox *m_follow = nullptr;
    QComboBox *m_frequency = nullptr;
    QSpinBox *m_margin = nullptr;
    QLineEdit *m_folder = nullptr;
    QLineEdit *m_kapFolder = nullptr;
    QSpinBox *m_keepDays = nullptr;
    QSpinBox *m_keepMb = nullptr;
    QSpinBox *m_rigModel = nullptr;
    QLineEdit *m_rigPort = nullptr;
    QSpinBox *m_rigSpeed = nullptr;
    QTimer *m_timer = nullptr;
    QList<QDateTime> m_nextTimes;
};

} // namespace orvane
