/*
 * Turns the sound server's source listing into monitors, and a monitor into the name and arguments
 * of its remapped input. The arguments are only built here, not run.
 */
#include "MonitorSources.h"

#include <cctype>

namespace orvane {

QList<MonitorSource> parseMonitorSources(const QByteArray &text)
{
    QList<MonitorSource> monitors;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() < 2)
            continue;
        const QByteArray name = fields[1].trimmed();
        // The suffix ".monitor" has 8 characters; a name that is nothing else would leave an empty
        // output.
        if (!name.endsWith(".monitor") || name.size() <= 8)
            continue;
        monitors.append({name, QString::fromUtf8(name.left(name.size() - 8))});
    }
    return monitors;
}

QByteArray monitorInputId(const MonitorSource &monitor)
{
    QByteArray id = "orvane-monitor." + monitor.output.toUtf8();
    // Other bytes become '_': "usb:1 out" gives "orvane-monitor.usb_1_out". The cast is needed
    // because isalnum is undefined for negative values.
    for (char &c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
            c = '_';
    return id;
}

QStringList monitorInputCommand(const MonitorSource &monitor)
{
    return {QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
            QStringLiteral("master=") + QString::fromUtf8(monitor.source),
            QStringLiteral("source_name=") + QString::fromUtf8(monitorInputId(monitor)),
            QStringLiteral("source_properties=device.description=\"Monitor of %1\"").arg(monitor.output)};
}

} // namespace orvane
