/*
 * Lets the user pick where the boat's position comes from and edit that source's address and baud
 * rate. The edits go to m_settings, a copy of the feed's settings, so Cancel leaves the feed as it
 * was. showSource() redraws the address row when the source changes, and typing writes back into
 * the field of the source on display. accept() hands the copy to the feed first and saves it once
 * the feed has taken it.
 */
#include "PositionDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvane {

PositionDialog::PositionDialog(PositionFeed *feed, QWidget *parent)
    : QDialog(parent)
    , m_feed(feed)
    , m_settings(feed->settings())
    , m_source(new QComboBox(this))
    , m_addressLabel(new QLabel(this))
    , m_address(new QLineEdit(this))
    , m_baud(new QSpinBox(this))
    , m_error(new QLabel(this))
{
    setWindowTitle(tr("My position"));
    m_source->addItem(tr("None"), int(PositionSource::None));
    m_source->addItem(tr("Typed in"), int(PositionSource::Typed));
    m_source->addItem(tr("gpsd (the GPS daemon)"), int(PositionSource::Gpsd));
    m_source->addItem(tr("NMEA 0183 over TCP (chart plotter, multiplexer)"), int(PositionSource::NmeaTcp));
    m_source->addItem(tr("NMEA 0183 on a serial line (GPS)"), int(PositionSource::NmeaSerial));
    m_source->setCurrentIndex(m_source->findData(int(m_settings.source)));
    // setValue() clamps to this range, so a kept rate of 300 would come up as 1200 and be applied
    // as that on OK.
    m_baud->setRange(1200, 115200);
    m_baud->setValue(m_settings.baud);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #b00020"));
    m_error->hide();
    auto *form = new QFormLayout;
    form->addRow(tr("&From"), m_source);
    form->addRow(m_addressLabel, m_address);
    form->addRow(tr("&Baud"), m_baud);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(tr("A GPS fix that stops for %1 s is shown as lost, never as the boat's position.")
                                     .arg(OwnPosition::LostAfterSeconds),
                                 this));
    layout->addWidget(m_error);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &PositionDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_source, &QComboBox::currentIndexChanged, this, [this] {
        // What was typed for the source left is kept for it.
        showSource();
    });
    // textEdited is raised by the user's typing, not by the setText() in showSource(), so filling
    // the box does not count as an edit.
    connect(m_address, &QLineEdit::textEdited, this, [this](const QString &text) {
        switch (PositionSource(m_source->currentData().toInt())) {
        case PositionSource::Typed:
            m_settings.typed = text;
            break;
        case PositionSource::Gpsd:
            m_settings.gpsd = text;
            break;
        case PositionSource::NmeaTcp:
            m_settings.nmeaTcp = text;
            break;
        case PositionSource::NmeaSerial:
            m_settings.serial = text;
            break;
        case PositionSource::None:
            break;
        }
    });
    // The index was set before the connection was made, so the first address row has to be filled
    // by a direct call.
    showSource();
}

void PositionDialog::showSource()
{
    const auto source = PositionSource(m_source->currentData().toInt());
    m_settings.source = source;
    // Indexed by the number of the source, so the rows must keep the order of PositionSource. A
    // new source needs a row here and a case in the textEdited handler.
    const struct {
        const char *label;
        QString value;
        const char *hint;
    } rows[] = {{"", QString(), ""},
                {"&Position", m_settings.typed, "54N 10E, 54°30'N 010°15'E or 54.5 -10.25"},
                {"&gpsd at", m_settings.gpsd, "localhost:2947"},
                {"&Host:port", m_settings.nmeaTcp, "192.168.1.10:10110"},
                {"&Device", m_settings.serial, "/dev/ttyUSB0"}};
    const auto &row = rows[int(source)];
    m_addressLabel->setText(tr(row.label));
    m_address->setText(row.value);
    // The hints hold degree signs, so they are decoded as UTF-8.
    m_address->setPlaceholderText(QString::fromUtf8(row.hint));
    m_address->setEnabled(source != PositionSource::None);
    m_baud->setEnabled(source == PositionSource::NmeaSerial);
}

void PositionDialog::accept()
{
    // The baud box has no change handler, so its value is read here, whatever the source.
    m_settings.baud = m_baud->value();
    QString error;
    // A refusal keeps the dialog open with the feed's reason and saves nothing, so the user can
    // correct the text and press OK again.
    if (!m_feed->apply(m_settings, QDateTime::currentDateTimeUtc(), &error)) {
        m_error->setText(error);
        m_error->show();
        return;
    }
    savePositionSettings(m_settings);
    QDialog::accept();
}

} // namespace orvane
