// The text of a freedesktop desktop entry that starts one program: how each value is escaped.
#pragma once

#include <QString>

namespace orvane {

struct DesktopEntry {
    QString exec; // the program's absolute path; empty leaves the key out
    QString path; // the working folder; empty leaves the key out
    QString name; // Name and Comment
    QString icon; // empty leaves the key out

    QString text() const;
};

// True when `value` can be written as a desktop entry value: no control characters.
bool DesktopValueExpressible(const QString &value);
// A string value: backslashes doubled, a leading blank written as "\s".
QString DesktopStringValue(const QString &value);
// One Exec argument: in double quotes with '"', '`', '$' and '\' escaped, '%' doubled, then
// escaped again as a string value, as the desktop entry rules ask.
QString DesktopExecArgument(const QString &argument);

} // namespace orvane
