// Dialog units to pixels, from the dialog font's average character width and height, as
// dialog templates measure their controls.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

namespace orvane {

class DialogUnits {
public:
    explicit DialogUnits(const QFont &font);
    int x(int dluX) const { return dluX * m_baseX / 4; }
    int y(int dluY) const { return dluY * m_baseY / 8; }
    QRect rect(int x, int y, int width, int height) const
    {
        return QRect(this->x(x), this->y(y), this->x(width), this->y(height));
    }
    QSize size(int width, int height) const { return QSize(x(width), y(height)); }

private:
    int m_baseX = 6;
    int m_baseY = 13;
};

// "MS Sans Serif", 8 points: the font of every dialog template of the program.
QFont dialogFont();

// Where the Windows faces the programs ask for are missing, the closest faces of the Debian
// fonts: "MS Sans Serif" and "Arial" fall to Liberation Sans rather than to a wider default.
// Safe to call more than once.
void installFontSubstitutes();

} // namespace orvane
