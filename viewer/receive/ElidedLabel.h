// A line of text that never widens its window: shown whole when it fits, else shortened in the
// middle (a long path keeps its start and its file name), the whole text in its tooltip.
#pragma once

#include <QWidget>

namespace orvane {

class ElidedLabel : public QWidget {
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    void clear() { setText(QString()); }
    void setBold(bool bold);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace orvane
