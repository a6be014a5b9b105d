// "My position...": where the boat's position comes from: typed in, gpsd, or an NMEA 0183 feed
// over TCP or a serial line. OK starts the source; a typed position that is none keeps the
// dialog open and says so.
#pragma once

#include "PositionFeed.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace orvane {

class PositionDialog : public QDialog {
    Q_OBJECT

public:
    PositionDialog(PositionFeed *feed, QWidget *parent = nullptr);

    QComboBox *sourceBox() const { return m_source; }
    QLineEdit *addressBox() const { return m_address; }
    QLabel *errorLabel() const { return m_error; }

public slots:
    void accept() override;

private:
    void showSource();

    PositionFeed *m_feed;
    PositionSettings m_settings;
    QComboBox *m_source;
    QLabel *m_addressLabel;
    QLineEdit *m_address;
    QSpinBox *m_baud;
    QLabel *m_error;
};

} // namespace orvane
