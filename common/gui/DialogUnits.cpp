#include "DialogUnits.h"

#include <QFontMetrics>
#include <QStringList>

namespace orvane {

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics fm(font);
    const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_baseX = qMax(1, (fm.horizontalAdvance(sample) / 26 + 1) / 2);
    m_baseY = qMax(1, fm.height());
}

void installFontSubstitutes()
{
    static const bool installed = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                                   QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
        QFont::insertSubstitutions(QStringLiteral("Arial"), QStringList{QStringLiteral("Liberation Sans")});
        QFont::insertSubstitutions(QStringLiteral("Courier"),
                                   QStringList{QStringLiteral("Liberation Mono"), QStringLiteral("Courier New")});
        return true;
    }();
    Q_UNUSED(installed);
}

QFont dialogFont()
{
    installFontSubstitutes();
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace orvane
