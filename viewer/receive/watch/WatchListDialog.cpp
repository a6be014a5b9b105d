#include "WatchListDialog.h"

#include "CaptureParts.h"
#include "CapturePlan.h"
#include "FrequencyText.h"
#include "SdrBand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace orvane {
namespace {

QTableWidget *makeTable(const QStringList &headers, QWidget *parent)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->verticalHeader()->hide();
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

} // namespace

WatchListDialog::WatchListDialog(const QString &settingsPath, const Schedule &schedule, const QString &selectedStation,
                                 const ScheduleEntry *selectedEntry, const Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_settingsPath(settingsPath)
    , m_schedule(schedule)
    , m_clock(clock)
    , m_list(loadWatchList(settingsPath))
{
    setWindowTitle(tr("Watch list"));
    if (!selectedStation.isEmpty() && selectedEntry) {
        m_selectedStation = selectedStation;
        m_selectedTime = selectedEntry->timeHhmm;
        m_selectedContents = selectedEntry->contents;
    }
    auto *layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(tr("Captured by themselves:"), this));
    m_items = makeTable({tr("On"), tr("What"), tr("Frequency")}, this);
    m_items->horizontalHeader()->setStretchLastSection(false);
    m_items->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_items->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_items->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    layout->addWidget(m_items, 2);
    // Items left out when the file was read, and items that capture nothing.
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("problems"));
    m_problems->setWordWrap(true);
    m_problems->setTextFormat(Qt::PlainText);
    m_problems->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_problems);
    connect(m_items, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *cell) {
        if (cell->column() == 0 && cell->row() < m_list.items.size()) {
            m_list.items[cell->row()].enabled = cell->checkState() == Qt::Checked;
            refreshNext();
        }
    });

    // Adding: the selected entry, a rule by station and contents, a position, a route file.
    auto *add = new QGroupBox(tr("Add"), this);
    auto *form = new QFormLayout(add);
    m_kind = new QComboBox(add);
    m_kind->addItem(tr("The selected schedule entry"), int(WatchKind::Entry));
    m_kind->addItem(tr("Every chart of a station whose contents contain..."), int(WatchKind::Contents));
    m_kind->addItem(tr("Every chart covering a position"), int(WatchKind::Position));
    m_kind->addItem(tr("Every chart covering a route file"), int(WatchKind::Route));
    m_kind->setCurrentIndex(m_selectedStation.isEmpty() ? 1 : 0);
    form->addRow(tr("Kind"), m_kind);
    m_station = new QComboBox(add);
    m_station->setEditable(true);
    m_station->addItem(QString());
    for (const ScheduleStation &s : m_schedule.stations)
        if (s.status != StationStatus::Ceased)
            m_station->addItem(s.name);
    m_station->setCurrentText(m_selectedStation);
    auto *stationLabel = new QLabel(tr("Station"), add);
    form->addRow(stationLabel, m_station);
    m_contents = new QLineEdit(add);
    m_contents->setPlaceholderText(tr("e.g. SURFACE ANALYSIS (empty: every chart)"));
    form->addRow(tr("Contents"), m_contents);
    auto *whereRow = new QHBoxLayout;
    m_where = new QLineEdit(add);
    m_where->setPlaceholderText(tr("54N 10E, or a route file"));
    auto *browse = new QPushButton(tr("Route file..."), add);
    whereRow->addWidget(m_where);
    whereRow->addWidget(browse);
    form->addRow(tr("Position"), whereRow);
    m_follow = new QCheckBox(tr("&Follow the boat (the viewer moves the position with its GPS fix)"), add);
    form->addRow(QString(), m_follow);
    m_frequency = new QComboBox(add);
    form->addRow(tr("Frequency"), m_frequency);
    auto *addButton = new QPushButton(tr("&Add"), add);
    auto *removeButton = new QPushButton(tr("&Remove selected"), add);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    form->addRow(buttons);
    // Why the last Add added nothing.
    m_addNote = new QLabel(add);
    m_addNote->setObjectName(QStringLiteral("addNote"));
    m_addNote->setWordWrap(true);
    m_addNote->setTextFormat(Qt::PlainText);
    m_addNote->setStyleSheet(QStringLiteral("color: #b00020"));
    m_addNote->hide();
    form->addRow(m_addNote);
    layout->addWidget(add);
    // For the area kinds a station narrows every chart covering the place to that station's:
    // asked for by name, never left over from the selected entry.
    const auto kindChanged = [this, stationLabel] {
        const auto kind = WatchKind(m_kind->currentData().toInt());
        const bool area = kind == WatchKind::Position || kind == WatchKind::Route;
        if (area && m_station->currentText() == m_selectedStation)
            m_station->setCurrentText(QString());
        stationLabel->setText(area ? tr("Only from station") : tr("Station"));
        m_follow->setEnabled(kind == WatchKind::Position);
        m_station->setToolTip(area ? tr("Empty: charts of every station") : QString());
        m_addNote->hide();
    };
    connect(m_kind, &QComboBox::currentIndexChanged, this, kindChanged);
    m_follow->setEnabled(WatchKind(m_kind->currentData().toInt()) == WatchKind::Position);
    connect(m_station, &QComboBox::currentTextChanged, this, &WatchListDialog::fillFrequencies);
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, tr("Route file"));
        if (!file.isEmpty()) {
            m_where->setText(file);
            m_kind->setCurrentIndex(3);
        }
    });
    connect(addButton, &QPushButton::clicked, this, &WatchListDialog::addFromForm);
    connect(removeButton, &QPushButton::clicked, this, [this] {
        const int row = m_items->currentRow();
        if (row >= 0 && row < m_list.items.size()) {
            m_list.items.removeAt(row);
            fillItems();
            refreshNext();
        }
    });

    layout->addWidget(new QLabel(tr("Next 24 hours (UTC):"), this));
    m_next = makeTable({tr("UTC"), tr("Starts"), tr("Station"), tr("Chart"), tr("Frequency (USB dial)"), tr("RPM/IOC"),
                        tr("Note")},
                       this);
    layout->addWidget(m_next, 3);

    // Capture, folder and radio settings.
    auto *settings = new QGroupBox(tr("Capture and radio"), this);
    auto *grid = new QFormLayout(settings);
    m_margin = new QSpinBox(settings);
    m_margin->setRange(0, 30);
    m_margin->setSuffix(tr(" min"));
    m_margin->setValue(m_list.settings.marginMinutes);
    grid->addRow(tr("Armed before and kept after"), m_margin);
    m_folder = new QLineEdit(m_list.settings.pictureDir, settings);
    m_folder->setPlaceholderText(tr("the receive window's folder"));
    grid->addRow(tr("Picture folder"), m_folder);
    m_kapFolder = new QLineEdit(m_list.settings.kapFolder, settings);
    m_kapFolder->setPlaceholderText(tr("none; e.g. ~/Charts/Radiofax, for a chart plotter to scan"));
    m_kapFolder->setToolTip(
        tr("The newest chart of each product is kept there as KAP (BSB 3), placed, for a chart plotter to scan"));
    grid->addRow(tr("Newest charts as KAP in"), m_kapFolder);
    auto *keep = new QHBoxLayout;
    m_keepDays = new QSpinBox(settings);
    m_keepDays->setRange(0, 36500);
    m_keepDays->setSuffix(tr(" days"));
    m_keepDays->setSpecialValueText(tr("no day limit"));
    m_keepDays->setValue(m_list.settings.keepDays);
    m_keepMb = new QSpinBox(settings);
    m_keepMb->setRange(0, 10000000);
    m_keepMb->setSuffix(tr(" MB"));
    m_keepMb->setSpecialValueText(tr("no size limit"));
    m_keepMb->setValue(m_list.settings.keepMegabytes);
    keep->addWidget(m_keepDays);
    keep->addWidget(m_keepMb);
    grid->addRow(tr("Keep at most"), keep);
    auto *rig = new QHBoxLayout;
    m_rigModel = new QSpinBox(settings);
    m_rigModel->setRange(0, 1000000);
    m_rigModel->setSpecialValueText(tr("no radio control"));
    m_rigModel->setValue(m_list.settings.rig.model);
    m_rigPort = new QLineEdit(m_list.settings.rig.port, settings);
    m_rigPort->setPlaceholderText(tr("/dev/ttyUSB0 or host:port"));
    m_rigSpeed = new QSpinBox(settings);
    m_rigSpeed->setRange(0, 1000000);
    m_rigSpeed->setSpecialValueText(tr("rig's default speed"));
    m_rigSpeed->setValue(m_list.settings.rig.speed);
    rig->addWidget(m_rigModel);
    rig->addWidget(m_rigPort, 1);
    rig->addWidget(m_rigSpeed);
    grid->addRow(tr("Hamlib rig model, port, speed"), rig);
    layout->addWidget(settings);
    connect(m_margin, &QSpinBox::valueChanged, this, [this] {
        m_list.settings.marginMinutes = m_margin->value();
        refreshNext();
    });

    m_saveError = new QLabel(this);
    m_saveError->setObjectName(QStringLiteral("saveError"));
    m_saveError->setWordWrap(true);
    m_saveError->setTextFormat(Qt::PlainText);
    m_saveError->setStyleSheet(QStringLiteral("color: #b00020"));
    m_saveError->hide();
    layout->addWidget(m_saveError);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(box, &QDialogButtonBox::accepted, this, &WatchListDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &WatchListDialog::reject);
    layout->addWidget(box);

    fillFrequencies();
    fillItems();
    refreshNext();
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &WatchListDialog::updateCountdowns);
    m_timer->start(1000);
    resize(820, 720);
}

void WatchListDialog::fillFrequencies()
{
    m_frequency->clear();
    m_frequency->addItem(tr("Best on the air at that time"), 0);
    const QString name = m_station->currentText().trimmed();
    for (int s = 0; s < m_schedule.stations.size() && !name.isEmpty(); ++s) {
        const ScheduleStation &station = m_schedule.stations[s];
        if (station.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        for (int index : station.frequencies)
            if (const ScheduleFrequency *f = m_schedule.frequency(index); f && f->frequencyHz > 0) {
                const UsbDial dial = usbDial(f->frequencyHz, station.dialOffsetHz);
                m_frequency->addItem(frequencyText(f->frequencyHz, dial.hz, dial.assumed), f->frequencyHz);
            }
        break;
    }
}

void WatchListDialog::addFromForm()
{
    WatchItem item;
    item.kind = WatchKind(m_kind->currentData().toInt());
    item.station = m_station->currentText().trimmed();
    item.frequencyHz = m_frequency->currentData().toInt();
    QString refused;
    switch (item.kind) {
    case WatchKind::Entry:
        if (m_selectedStation.isEmpty())
            refused = tr("No schedule entry is selected: choose one in the main window first, or another kind.");
        item.station = m_selectedStation;
        item.time = m_selectedTime;
        item.contents = m_selectedContents;
        break;
    case WatchKind::Contents:
        if (item.station.isEmpty())
            refused = tr("Name the station whose charts to capture.");
        item.contents = m_contents->text().trimmed();
        break;
    case WatchKind::Position:
        item.position = m_where->text().trimmed();
        item.contents = m_contents->text().trimmed();
        item.followsBoat = m_follow->isChecked();
        if (!parsePosition(item.position))
            refused = item.position.isEmpty()
                          ? tr("Type the position, e.g. 54N 10E, 54°30'N 010°15'E or 54.5 -10.25.")
                          : tr("\"%1\" is no position: type it as 54N 10E, 54°30'N 010°15'E or 54.5 -10.25.")
                                .arg(item.position);
        break;
    case WatchKind::Route: {
        item.routeFile = m_where->text().trimmed();
        item.contents = m_contents->text().trimmed();
        QList<Position> points;
        QString error;
        if (item.routeFile.isEmpty())
            refused = tr("Choose a route file: one position a line.");
        else if (readWatchRoute(&item), !watchPositions(item, &points, &error)) // read once, not at each redraw
            refused = error;
        break;
    }
    }
    if (!refused.isEmpty()) {
        m_addNote->setText(tr("Not added: %1").arg(refused));
        m_addNote->show();
        return;
    }
    m_addNote->hide();
    addItem(item);
}

void WatchListDialog::addItem(const WatchItem &item)
{
    m_list.items << item;
    fillItems();
    refreshNext();
}

void WatchListDialog::fillItems()
{
    QStringList problems = m_list.problems;
    problems += watchItemProblems(m_schedule, m_list, m_clock.nowUtc());
    m_problems->setText(problems.isEmpty() ? QString()
                                           : tr("Problems:") + QLatin1Char('\n') + problems.join(QLatin1Char('\n')));
    m_problems->setVisible(!problems.isEmpty());
    const QSignalBlocker block(m_items);
    m_items->setRowCount(int(m_list.items.size()));
    for (int i = 0; i < m_list.items.size(); ++i) {
        const WatchItem &w = m_list.items[i];
        auto *on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        on->setCheckState(w.enabled ? Qt::Checked : Qt::Unchecked);
        m_items->setItem(i, 0, on);
        m_items->setItem(i, 1, new QTableWidgetItem(w.describe()));
        m_items->setItem(i, 2,
                         new QTableWidgetItem(w.frequencyHz > 0 ? kilohertz(w.frequencyHz) + QStringLiteral(" kHz")
                                                                : tr("best on the air")));
    }
}

void WatchListDialog::refreshNext()
{
    // With an SDR named in the settings, broadcasts that fit in its band are planned together.
    const QList<PlannedCapture> plan = planCaptures(m_schedule, m_list, m_clock.nowUtc(), 24, nullptr,
                                                    m_list.settings.rig.sdr.isEmpty() ? 0.0 : kSdrDefaultRate);
    m_next->setRowCount(int(plan.size()));
    m_nextTimes.clear();
    for (int r = 0; r < plan.size(); ++r) {
        const PlannedCapture &c = plan[r];
        m_nextTimes << c.when;
        const QStringList cells{c.when.toString(QStringLiteral("HHmm")),
                                countdownText(m_clock.nowUtc(), c.when),
                                c.stationName,
                                c.contents,
                                c.frequencyHz > 0
                                    ? QStringLiteral("%1 (%2)").arg(kilohertz(c.frequencyHz), kilohertz(c.dialHz))
                                    : tr("none listed"),
                                QStringLiteral("%1/%2").arg(c.rpm).arg(c.ioc),
                                c.missed ? tr("missed: ") + c.missedReason : QString()};
        for (int col = 0; col < cells.size(); ++col) {
            auto *cell = new QTableWidgetItem(cells[col]);
            if (c.missed)
                cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            m_next->setItem(r, col, cell);
        }
    }
    m_next->resizeColumnsToContents();
}

void WatchListDialog::updateCountdowns()
{
    const QDateTime now = m_clock.nowUtc();
    if (!m_nextTimes.isEmpty() && m_nextTimes.first() <= now) {
        refreshNext(); // the first one has started: the list moves on
        return;
    }
    for (int r = 0; r < m_nextTimes.size() && r < m_next->rowCount(); ++r)
        if (QTableWidgetItem *cell = m_next->item(r, 1))
            cell->setText(countdownText(now, m_nextTimes[r]));
}

void WatchListDialog::readSettingsFields()
{
    WatchSettings &s = m_list.settings;
    s.marginMinutes = m_margin->value();
    s.pictureDir = m_folder->text().trimmed();
    s.kapFolder = m_kapFolder->text().trimmed();
    if (s.kapFolder.startsWith(QLatin1String("~/")))
        s.kapFolder = QDir::homePath() + s.kapFolder.mid(1);
    s.keepDays = m_keepDays->value();
    s.keepMegabytes = m_keepMb->value();
    s.rig.model = m_rigModel->value();
    s.rig.port = m_rigPort->text().trimmed();
    s.rig.speed = m_rigSpeed->value();
}

void WatchListDialog::accept()
{
    readSettingsFields();
    QString error;
    if (!saveWatchList(m_settingsPath, m_list, &error)) {
        // Open with what was chosen, so that nothing is lost: the user can free the disk or
        // fix the folder and press OK again.
        m_saveError->setText(tr("Not saved: %1").arg(error));
        m_saveError->show();
        return;
    }
    m_saveError->hide();
    QDialog::accept();
}

} // namespace orvane
