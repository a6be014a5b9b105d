#include "DesktopEntry.h"

namespace orvane {

bool DesktopValueExpressible(const QString &value)
{
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

QString DesktopStringValue(const QString &value)
{
    QString out = value;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

QString DesktopExecArgument(const QString &argument)
{
    QString quoted;
    quoted.reserve(argument.size() + 8);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The string rule applies first when the file is read, so the quoting's backslashes are
    // doubled once more here.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

QString DesktopEntry::text() const
{
    QString t = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\n");
    t += QStringLiteral("Name=") + DesktopStringValue(name) + QLatin1Char('\n');
    t += QStringLiteral("Comment=") + DesktopStringValue(name) + QLatin1Char('\n');
    if (!exec.isEmpty())
        t += QStringLiteral("Exec=") + DesktopExecArgument(exec) + QLatin1Char('\n');
    if (!path.isEmpty())
        t += QStringLiteral("Path=") + DesktopStringValue(path) + QLatin1Char('\n');
    if (!icon.isEmpty())
        t += QStringLiteral("Icon=") + DesktopStringValue(icon) + QLatin1Char('\n');
    t += QStringLiteral("Terminal=false\n");
    return t;
}

} // namespace orvane
