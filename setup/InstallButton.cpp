#include "InstallButton.h"

#include <QPainter>

namespace orvane {

InstallButton::InstallButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    setFont(ButtonFont());
    setFocusPolicy(Qt::TabFocus);
}

QFont InstallButton::ButtonFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(10);
    font.setWeight(QFont::Bold);
    return font;
}

void InstallButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintInstallButton(painter, rect(), isDown(), isEnabled(), text(), font());
}

void PaintInstallButton(QPainter &painter, const QRect &rect, bool pressed, bool enabled, const QString &text,
                        const QFont &font)
{
    painter.save();
    painter.fillRect(rect, InstallButtonColours::Face());
    const QColor topLeft = pressed ? InstallButtonColours::Dark() : InstallButtonColours::Light();
    const QColor bottomRight = pressed ? InstallButtonColours::Light() : InstallButtonColours::Dark();
    painter.setPen(topLeft);
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.drawLine(rect.topLeft(), rect.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.setPen(enabled ? InstallButtonColours::Text() : InstallButtonColours::DisabledText());
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
    painter.restore(); // gives back the text colour the painter had
}

} // namespace orvane
