// Dialog units to pixels, from the dialog font's average character width and height, as
// dialog templates measure their controls.
#pragma once

#include <QFont>
#include <QRect>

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

private:
    int m_baseX = 6;
    int m_baseY = 13;
};

// "MS Sans Serif", 8 points: the font of every dialog template of the program.
QFont dialogFont();

} // namespace orvane
