// The tuning strip: a waterfall of 0..3 kHz with the spectrum drawn over its top, marks at the
// black (1500 Hz), centre (1900 Hz) and white (2300 Hz) tones and where the centre is heard,
// and a level meter that shows clipping. Enough to set the radio and the sound level.
#pragma once

#include <QImage>
#include <QVector>
#include <QWidget>

namespace orvane {

class TuningStrip : public QWidget {
    Q_OBJECT

public:
    explicit TuningStrip(QWidget *parent = nullptr);

    void addFrame(const QVector<float> &binsDb, double binHz, double rmsDbfs, double peak, bool clipped,
                  double offsetHz, bool carrier);
    void clear();

    QString offsetText() const; // "offset +12 Hz", or "no fax signal"
    QString levelText() const;  // "-18 dBFS", "-3 dBFS CLIPPING"
    bool clipping() const { return m_clipHold > 0; }

    QSize sizeHint() const override { return {600, 110}; }
    QSize minimumSizeHint() const override { return {300, 80}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect spectrumRect() const;
    QRect meterRect() const;
    double xOfHz(double hz) const;

    QImage m_waterfall; // one row per frame, newest at the top
    QVector<float> m_last;
    double m_binHz = 0;
    double m_rmsDbfs = -100;
    double m_peak = 0;
    double m_offsetHz = 0;
    bool m_carrier = false;
    int m_clipHold = 0; // frames the clip mark stays lit
};

} // namespace orvane
