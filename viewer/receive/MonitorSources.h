// The sound server's monitor sources as inputs: Qt lists none, so a monitor reaches the receiver
// through a remapped source that the server makes on request.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

// The sound server's monitor sources (what its outputs play: the usual way to take the audio of
// an SDR program), from `pactl list short sources`: the source name, and the output it monitors.
struct MonitorSource {
    QByteArray source; // "alsa_output.pci-0000_00_1b.0.analog-stereo.monitor"
    QString output;    // "alsa_output.pci-0000_00_1b.0.analog-stereo"
};
QList<MonitorSource> parseMonitorSources(const QByteArray &pactlShortSources);
// The input that stands for a monitor (Qt lists no monitors; a remapped source of it, which the
// server makes on request, is an ordinary input): its source name.
QByteArray monitorInputId(const MonitorSource &monitor);
// The pactl arguments that make that input.
QStringList monitorInputCommand(const MonitorSource &monitor);

} // namespace orvane
