#include "DialogUnits.h"

#include <QFontMetrics>

namespace orvane {

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics fm(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = qMax(1, (fm.horizontalAdvance(sample) / 26 + 1) / 2);
    m_baseY = qMax(1, fm.height());
}

QFont dialogFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace orvane
