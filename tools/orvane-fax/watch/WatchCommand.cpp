#include "WatchCommand.h"

#include "DataFiles.h"
#include "WatchService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace orvane {
namespace {

const char *const kUsage =
    "usage: orvane-fax watch [--settings FILE] [--out DIR] [--device NAME] [--rig MODEL:PORT]\n"
    "                        [--data DIR] [--raw RATE] [--listen ADDRESS] [--port N] [--clock TIME]\n"
    "       orvane-fax watch --sdr ARGS [--sdr-rate RATE] [--sdr-gain DB|auto] [--settings FILE] ...\n"
    "Captures the charts of the watch list in FILE (default ./ORVANE.INI, the viewer's settings)\n"
    "by itself, one log line per event on standard output, until SIGTERM, SIGHUP or Ctrl+C.\n"
    "  --out DIR         pictures (default: the settings' folder, else ~/Pictures/Radiofax)\n"
    "  --device NAME     PulseAudio source (parec) or ALSA device (arecord); '-' reads 16-bit\n"
    "                    mono PCM from standard input at --raw RATE (default 11025)\n"
    "  --rig MODEL:PORT  Hamlib rig model and port (rigctl -l lists models); 0 = no radio control\n"
    "  --sdr ARGS        a software-defined radio instead of radio and sound card, by its SoapySDR\n"
    "                    arguments ('driver=rtlsdr,direct_samp=2'; SoapySDRUtil --find lists them),\n"
    "                    tuned for each capture; broadcasts that overlap are received together when\n"
    "                    they fit in its band\n"
    "  --sdr-rate RATE   its samples per second (default: its rate nearest 250000 above it)\n"
    "  --sdr-gain DB     its gain in dB, or 'auto' (default) for its automatic gain\n"
    "  --data DIR        the data files (default: data/ beside the settings file)\n"
    "  --listen ADDRESS  the web page's address or host name (127.0.0.1; 'any' for the boat's network)\n"
    "  --port N          the web page's port (8073); 0: no page\n"
    "  --clock TIME      rehearse: the service's clock reads TIME (UTC, 2026-12-15T02:28Z) at start";

} // namespace

int runWatchCommand(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("settings"), QString(), QStringLiteral("file"), QStringLiteral("ORVANE.INI")});
    parser.addOption({QStringLiteral("out"), QString(), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("device"), QString(), QStringLiteral("name")});
    parser.addOption({QStringLiteral("rig"), QString(), QStringLiteral("model:port")});
    parser.addOption({QStringLiteral("data"), QString(), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("raw"), QString(), QStringLiteral("rate"), QStringLiteral("11025")});
    parser.addOption({QStringLiteral("listen"), QString(), QStringLiteral("address")});
    parser.addOption({QStringLiteral("port"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("clock"), QString(), QStringLiteral("time")});
    parser.addOption({QStringLiteral("sdr"), QString(), QStringLiteral("args")});
    parser.addOption({QStringLiteral("sdr-rate"), QString(), QStringLiteral("rate")});
    parser.addOption({QStringLiteral("sdr-gain"), QString(), QStringLiteral("db")});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
    if (!parser.parse(QStringList{QStringLiteral("orvane-fax watch")} + arguments)
        || !parser.positionalArguments().isEmpty()) {
        err << parser.errorText() << (parser.errorText().isEmpty() ? "" : "\n") << kUsage << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << kUsage << Qt::endl;
        return 0;
    }

    WatchOptions o;
    o.runner.settingsPath = QFileInfo(parser.value(QStringLiteral("settings"))).absoluteFilePath();
    // The viewer's layout: data/ beside the settings file, in any case ("DATA" as installed).
    o.dataDir = parser.isSet(QStringLiteral("data")) ? parser.value(QStringLiteral("data"))
                                                     : dataFolder(QFileInfo(o.runner.settingsPath).absolutePath());
    o.runner.outDir = parser.value(QStringLiteral("out"));
    o.runner.device = parser.value(QStringLiteral("device"));
    o.listen = parser.value(QStringLiteral("listen"));
    bool ok = false;
    o.runner.rate = parser.value(QStringLiteral("raw")).toInt(&ok);
    if (!ok || o.runner.rate < 8000 || o.runner.rate > 96000) {
        err << "--raw takes a sample rate from 8000 to 96000 Hz" << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("rig"))) {
        RigSettings rig;
        if (!parseRigOption(parser.value(QStringLiteral("rig")), &rig)) {
            err << "--rig takes MODEL:PORT, e.g. 1035:/dev/ttyUSB0 (rigctl -l lists the models)" << Qt::endl;
            return 2;
        }
        o.runner.rig = rig;
    }
    if (parser.isSet(QStringLiteral("sdr"))
        && (parser.isSet(QStringLiteral("device")) || parser.isSet(QStringLiteral("rig")))) {
        err << "--sdr takes the place of --device and --rig: give one or the other" << Qt::endl;
        return 2;
    }
    if (!parser.isSet(QStringLiteral("sdr"))
        && (parser.isSet(QStringLiteral("sdr-rate")) || parser.isSet(QStringLiteral("sdr-gain")))) {
        err << "--sdr-rate and --sdr-gain go with --sdr" << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("sdr"))) {
        SdrSettings sdr;
        sdr.args = parser.value(QStringLiteral("sdr"));
        if (parser.isSet(QStringLiteral("sdr-rate"))) {
            sdr.sampleRate = parser.value(QStringLiteral("sdr-rate")).toDouble(&ok);
            if (!ok || sdr.sampleRate < 48000 || sdr.sampleRate > 20e6) {
                err << "--sdr-rate takes samples per second from 48000 to 20000000" << Qt::endl;
                return 2;
            }
        }
        if (parser.isSet(QStringLiteral("sdr-gain"))
            && parser.value(QStringLiteral("sdr-gain")) != QLatin1String("auto")) {
            const double gain = parser.value(QStringLiteral("sdr-gain")).toDouble(&ok);
            if (!ok || gain < -20 || gain > 100) {
                err << "--sdr-gain takes a gain in dB, or auto" << Qt::endl;
                return 2;
            }
            sdr.gainDb = gain;
        }
        o.runner.sdr = sdr;
    }
    if (parser.isSet(QStringLiteral("port"))) {
        const int port = parser.value(QStringLiteral("port")).toInt(&ok);
        if (!ok || port < 0 || port > 65535) {
            err << "--port takes a number from 0 to 65535" << Qt::endl;
            return 2;
        }
        o.port = port;
    }
    if (parser.isSet(QStringLiteral("clock"))) {
        o.clockStart = QDateTime::fromString(parser.value(QStringLiteral("clock")), Qt::ISODate);
        if (!o.clockStart.isValid()) {
            err << "--clock takes a UTC time such as 2026-12-15T02:28Z" << Qt::endl;
            return 2;
        }
        if (o.clockStart.timeSpec() == Qt::LocalTime)
            o.clockStart.setTimeSpec(Qt::UTC);
    }
    if (!QFileInfo::exists(o.runner.settingsPath))
        err << "no settings file at " << o.runner.settingsPath << ": nothing is watched until it is written"
            << Qt::endl;

    WatchService service(o, out);
    QString error;
    if (!WatchService::catchSignals(&service) || !service.start(&error)) {
        err << "orvane-fax watch: " << (error.isEmpty() ? QStringLiteral("cannot catch signals") : error) << Qt::endl;
        return 3;
    }
    return QCoreApplication::exec();
}

} // namespace orvane
