// The "Start Install" button, drawn by the program: red-orange face, a one-pixel raised frame
// that turns sunken while pressed, light text that turns grey-blue when disabled.
#pragma once

#include <QColor>
#include <QPushButton>

namespace orvane {

struct InstallButtonColours {
    static QColor Face() { return QColor(240, 40, 0); }
    static QColor Text() { return QColor(255, 255, 253); }
    static QColor DisabledText() { return QColor(108, 108, 148); }
    static QColor Dark() { return QColor(8, 8, 88); }
    static QColor Light() { return QColor(228, 228, 255); }
};

class InstallButton : public QPushButton {
    Q_OBJECT
public:
    explicit InstallButton(const QString &text, QWidget *parent = nullptr);

    // "MS Sans Serif", 10 pixels high, bold; the platform's sans serif where that is missing.
    static QFont ButtonFont();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// Draws the button into `rect`; used by paintEvent and by anything that wants the picture.
void PaintInstallButton(QPainter &painter, const QRect &rect, bool pressed, bool enabled, const QString &text,
                        const QFont &font);

} // namespace orvane
