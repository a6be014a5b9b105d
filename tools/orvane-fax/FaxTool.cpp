#include "FaxTool.h"

#include "WatchCommand.h"

#include "ChartPlacer.h"
#include "DataFiles.h"
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "FrequencyText.h"
#include "IqChannel.h"
#include "IqFile.h"
#include "OutputFile.h"
#include "Planner.h"
#include "Reception.h"
#include "ScheduleFiles.h"
#include "SdrReceiver.h"
#include "SoundFileReader.h"
#include "StationLookup.h"
#include "WorldCoastlines.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace orvane {

namespace {

const char *const kUsage =
    "usage: orvane-fax decode REC [-o DIR] [--rpm N] [--ioc N] [--station NAME --time HHMM [--frequency KHZ]]\n"
    "                         [--start 2026-12-15T02:30Z] [--raw RATE] [--data DIR]\n"
    "       orvane-fax decode IQ.wav (--tune KHZ | --station NAME [--time HHMM]) [--center KHZ] [-o DIR] ...\n"
    "       orvane-fax encode IMAGE -o OUT.wav [--rpm N] [--ioc N] [--rate HZ]\n"
    "       orvane-fax watch [--settings FILE] [--out DIR] [--device NAME] [--rig MODEL:PORT] (see watch --help)\n"
    "       orvane-fax sdr [ARGS]   the SDRs SoapySDR finds, or what the one ARGS names offers\n"
    "REC is a sound file (WAV, FLAC, OGG, AIFF; the first channel), or - with --raw RATE for\n"
    "16-bit mono PCM on standard input. --station/--time take RPM, IOC, contents, frequency and\n"
    "chart corners from the schedule in the data folder (default: data/ below the working folder);\n"
    "--frequency names the station's frequency received (default: the best on the air then).\n"
    "IQ.wav is an SDR's IQ recording (two channels; 8/16-bit or float; raw gqrx_..._fc.raw too):\n"
    "--tune decodes the broadcast at that assigned frequency (the dial 1.9 kHz below, as for a\n"
    "radio), --station every broadcast of the station on a frequency within the recording's band.\n"
    "The centre comes from the file's auxi chunk or its name, else give --center KHZ.";

// The broadcast of the station `name` names at `hhmm` (the one look-up of StationLookup.h), with
// its labels; `wantedHz` the frequency it was received on, 0: the best on the air then.
std::optional<BroadcastLabels> findBroadcast(const Schedule &schedule, const QString &name, int hhmm, int wantedHz,
                                             QString *error)
{
    const EntryMatch match = orvane::findEntry(schedule, name, hhmm);
    if (!match.found()) {
        *error = match.error;
        return std::nullopt;
    }
    BroadcastLabels labels = broadcastLabels(schedule, match.station, match.entry, wantedHz);
    if (wantedHz > 0 && labels.frequency.frequencyHz != wantedHz) {
        QStringList listed;
        for (int index : schedule.stations[match.station].frequencies)
            if (const ScheduleFrequency *f = schedule.frequency(index); f && f->frequencyHz > 0)
                listed << kilohertz(f->frequencyHz);
        *error = QStringLiteral("%1 has no frequency %2 kHz; it lists %3")
                     .arg(labels.stationName, kilohertz(wantedHz),
                          listed.isEmpty() ? QStringLiteral("none") : listed.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    return labels;
}

bool parseRange(const QCommandLineParser &parser, const QString &name, int low, int high, int *value, QTextStream &err)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int v = parser.value(name).toInt(&ok);
    if (!ok || v < low || v > high) {
        err << "--" << name << " takes a number from " << low << " to " << high << Qt::endl;
        return false;
    }
    *value = v;
    return true;
}

// kHz on the command line, as 8040 or 8038.1; false when it is no frequency.
bool parseKilohertz(const QCommandLineParser &parser, const QString &name, double *hz, QTextStream &err)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const double khz = parser.value(name).toDouble(&ok);
    if (!ok || !(khz > 0 && khz < 1e7)) {
        err << "--" << name << " takes a frequency in kHz, e.g. 8040 or 8038.1" << Qt::endl;
        return false;
    }
    *hz = std::round(khz * 1000);
    return true;
}

// The station's labels for a picture begun at `startUtc`: the contents, corners and projection of
// its entry broadcast then (the latest one begun at most 5 minutes after it, within an hour
// before), the frequency kept.
FaxPictureInfo labelsAt(const Schedule &schedule, int stationIndex, const QDateTime &startUtc, FaxPictureInfo labels)
{
    const int minute = startUtc.toUTC().time().hour() * 60 + startUtc.toUTC().time().minute();
    const Schedule::Range range = schedule.entriesOf(schedule.stations[stationIndex]);
    int best = -1, bestLead = 0;
    for (int n = range.first; n <= range.last; ++n) {
        const ScheduleEntry &e = schedule.entries[n];
        if (!validClock(e.timeHhmm))
            continue;
        // Minutes from the entry's time to the picture's start, across midnight: -5..60.
        const int lead = ((minute - minutesOfDay(e.timeHhmm)) % 1440 + 1440 + 5) % 1440 - 5;
        if (lead <= 60 && (best < 0 || lead < bestLead)) {
            best = n;
            bestLead = lead;
        }
    }
    // The entry's labels as every program makes them, on the frequency received.
    const BroadcastLabels broadcast = broadcastLabels(schedule, stationIndex, best);
    labels.station = broadcast.stationName;
    labels.contents = broadcast.contents;
    labels.corners = broadcast.corners;
    labels.projection = broadcast.projection;
    return labels;
}

// What each picture saved says, and the placement of each from its own coastlines, said when
// all are done: the same for sound and IQ recordings.
class DecodeReport {
public:
    DecodeReport(QTextStream &out, QTextStream &err, std::shared_ptr<const Schedule> schedule)
        : m_out(out)
        , m_err(err)
        , m_placer(
              programWorldCoastlines, [schedule] { return schedule; },
              [this](const QString &path, const geo::SavedPlacement &placed) {
                  QString line;
                  if (placed.written)
                      line = QStringLiteral("%1 %2: %3")
                                 .arg(placed.result.placed ? QStringLiteral("placed") : QStringLiteral("not placed"),
                                      path, placed.result.note);
                  else if (!placed.error.isEmpty())
                      line = QStringLiteral("not placed %1: %2").arg(path, placed.error);
                  else
                      return; // placed by its corners
                  const std::lock_guard<std::mutex> guard(m_lock);
                  m_placed << line;
              })
    {
    }

    void attach(Reception &reception)
    {
        reception.afterSave = [this](const QString &path) { m_placer.placeLater(path); };
    }
    void event(const ReceptionEvent &e)
    {
        if (!e.notice.isEmpty())
            m_err << e.notice << Qt::endl;
        if (e.kind == ReceptionEvent::Kind::Saved) {
            ++m_written;
            m_out << "wrote " << e.path << " (" << e.lines << " lines, " << e.info.rpm << " RPM, IOC " << e.info.ioc
                  << ", offset " << QString::number(e.info.offsetHz, 'f', 1) << " Hz, slant "
                  << QString::number(e.info.slantPpm, 'f', 1) << " ppm"
                  << (e.info.incomplete ? QStringLiteral(", incomplete: ") + e.info.ended : QString()) << ")"
                  << Qt::endl;
        } else if (e.kind == ReceptionEvent::Kind::SaveFailed) {
            ++m_failed;
            m_err << e.error << Qt::endl;
        }
    }
    // The exit status once the input is done.
    int finish(bool stopped, const QString &name)
    {
        if (stopped) {
            m_err << "stopped" << Qt::endl; // the pictures are saved; placing them can wait
        } else {
            m_placer.waitForDone();
            const std::lock_guard<std::mutex> guard(m_lock);
            for (const QString &line : m_placed)
                m_out << line << Qt::endl;
        }
        if (m_failed)
            return 4;
        if (m_written == 0) {
            m_out << "no picture found in " << name << Qt::endl;
            return 1;
        }
        return 0;
    }

private:
    QTextStream &m_out;
    QTextStream &m_err;
    int m_written = 0;
    int m_failed = 0;
    std::mutex m_lock;
    QStringList m_placed;
    geo::ChartPlacer m_placer;
};

// One broadcast of an IQ recording: its channel and its reception.
struct IqBroadcast {
    double channelHz = 0; // where the fax band's middle lies: the dial + 1.9 kHz
    QString frequency;    // the Frequency tag
    std::unique_ptr<IqChannel> channel;
    std::unique_ptr<Reception> reception;
};

int decodeIq(const QCommandLineParser &parser, const QString &rec, QTextStream &out, QTextStream &err,
             const std::atomic<bool> *stop, const std::optional<BroadcastLabels> &entry,
             const std::shared_ptr<const Schedule> &schedule, QDateTime recordingStart, const QString &outDir, int rpm,
             int ioc)
{
    IqFileReader input;
    QString error;
    if (!input.open(rec, &error)) {
        err << error << Qt::endl;
        return 3;
    }
    double centre = input.info().centreHz;
    QString centreFrom = input.info().centreFrom;
    if (!parseKilohertz(parser, QStringLiteral("center"), &centre, err))
        return 2;
    if (parser.isSet(QStringLiteral("center")))
        centreFrom = QStringLiteral("--center");
    if (centre <= 0) {
        err << rec << " does not say its centre frequency (no auxi chunk, none in its name): give it with --center KHZ"
            << Qt::endl;
        return 2;
    }
    const double rate = input.info().sampleRate;
    if (iqAudioRate(rate) <= 0) {
        err << rec << ": " << rate << " samples per second is too slow for a fax channel" << Qt::endl;
        return 2;
    }
    if (!recordingStart.isValid())
        recordingStart = input.info().startUtc;
    if (!recordingStart.isValid())
        recordingStart = recordingStartOfFile(rec, input.info().frames, rate);
    if (!recordingStart.isValid())
        recordingStart = QDateTime::currentDateTimeUtc();

    // The broadcasts: the one asked for, or every frequency of the station in the band.
    struct Wanted {
        int listedHz;
        int dialHz;
        bool assumed;
    };
    std::vector<Wanted> wanted;
    int stationIndex = -1;
    if (schedule && parser.isSet(QStringLiteral("station"))) {
        const QList<int> named = stationsNamed(*schedule, parser.value(QStringLiteral("station")));
        if (named.size() != 1 && !entry) {
            err << (named.isEmpty() ? QStringLiteral("no station is named \"%1\"")
                                    : QStringLiteral("\"%1\" names %2 stations: say which"))
                       .arg(parser.value(QStringLiteral("station")))
                       .arg(named.size())
                << Qt::endl;
            return 2;
        }
        stationIndex = entry ? entry->station : named[0];
    }
    const ScheduleStation *station = stationIndex >= 0 ? &schedule->stations[stationIndex] : nullptr;
    auto khz = [](double hz) { return kilohertz(int(std::lround(hz))); };
    if (parser.isSet(QStringLiteral("tune"))) {
        double tune = 0;
        if (!parseKilohertz(parser, QStringLiteral("tune"), &tune, err))
            return 2;
        const UsbDial dial = usbDial(int(tune), station ? station->dialOffsetHz : -1);
        wanted.push_back({int(tune), dial.hz, dial.assumed});
    } else if (station) {
        QList<int> seen;
        for (int index : station->frequencies)
            if (const ScheduleFrequency *f = schedule->frequency(index);
                f && f->frequencyHz > 0 && !seen.contains(f->frequencyHz)) {
                seen << f->frequencyHz;
                const UsbDial dial = usbDial(f->frequencyHz, station->dialOffsetHz);
                if (std::abs(dial.hz + kAssignedAudioHz - centre) <= sdrMaxOffsetHz(rate))
                    wanted.push_back({f->frequencyHz, dial.hz, dial.assumed});
            }
        if (wanted.empty()) {
            err << "none of " << station->name.simplified() << "'s frequencies lies within " << rec << "'s band ("
                << khz(centre - rate / 2) << " to " << khz(centre + rate / 2) << " kHz)" << Qt::endl;
            return 1;
        }
    } else {
        err << rec << " is an IQ recording: say which broadcast with --tune KHZ or --station NAME" << Qt::endl;
        return 2;
    }

    DecodeReport report(out, err, schedule);
    std::vector<IqBroadcast> broadcasts;
    for (const Wanted &w : wanted) {
        IqBroadcast b;
        b.channelHz = w.dialHz + kAssignedAudioHz;
        const double offset = b.channelHz - centre;
        if (std::abs(offset) > sdrMaxOffsetHz(rate)) {
            err << kilohertz(w.listedHz) << " kHz lies outside " << rec << "'s band (centre " << khz(centre)
                << " kHz from the " << centreFrom << ", " << khz(sdrMaxOffsetHz(rate)) << " kHz either side)"
                << Qt::endl;
            return 2;
        }
        // The Frequency tag and the line as every program writes a frequency and its dial.
        b.frequency = frequencyText(w.listedHz, w.dialHz, w.assumed);
        out << "channel " << b.frequency << ", " << khz(offset) << " kHz from the centre " << khz(centre) << " kHz ("
            << centreFrom << ")"
            << (std::abs(offset) < sdrMinOffsetHz() ? QStringLiteral(", in the DC spike") : QString()) << Qt::endl;
        b.channel = std::make_unique<IqChannel>(rate, offset);
        FaxPictureInfo labels = entry ? pictureLabels(*entry) : FaxPictureInfo{};
        if (!entry && station)
            labels.station = station->name.simplified();
        labels.frequency = b.frequency;
        const FaxDecoderSettings settings =
            recordingDecoderSettings(b.channel->audioRate(), rpm ? rpm : (entry ? entry->rpm : 0),
                                     ioc ? ioc : (entry ? entry->ioc : 0), ioc != 0);
        b.reception = std::make_unique<Reception>(makeFaxPictureDecoder(settings), labels, recordingStart, outDir);
        // As for a sound recording: a folder that cannot take a picture any more leaves it in
        // the working folder, said.
        if (QFileInfo(outDir).absoluteFilePath() != QDir::currentPath())
            b.reception->setFallbackFolders({QDir::currentPath()});
        report.attach(*b.reception);
        Reception *reception = b.reception.get();
        const int labelled = entry ? -1 : stationIndex;
        reception->onEvent = [&report, reception, labelled, schedule](const ReceptionEvent &e) {
            if (e.kind == ReceptionEvent::Kind::PictureStarted && labelled >= 0)
                reception->setLabels(labelsAt(*schedule, labelled, e.at, reception->labels()));
            report.event(e);
        };
        broadcasts.push_back(std::move(b));
    }

    std::vector<IqSample> block;
    std::vector<float> audio;
    while (!(stop && *stop) && input.read(&block, 65536) > 0)
        for (IqBroadcast &b : broadcasts) {
            audio.clear();
            b.channel->process(block.data(), block.size(), &audio);
            b.reception->process(audio.data(), audio.size());
        }
    const bool stopped = stop && *stop;
    for (IqBroadcast &b : broadcasts) {
        if (stopped)
            b.reception->end(FaxEndReason::Aborted);
        else
            b.reception->finish();
    }
    return report.finish(stopped, rec);
}

int decode(const QCommandLineParser &parser, const QString &rec, QTextStream &out, QTextStream &err,
           QIODevice *rawInput, const std::atomic<bool> *stop)
{
    int rpm = 0, ioc = 0, rawRate = 0;
    if (!parseRange(parser, QStringLiteral("rpm"), 30, 480, &rpm, err)
        || !parseRange(parser, QStringLiteral("ioc"), 100, 1200, &ioc, err))
        return 2;
    if (parser.isSet(QStringLiteral("raw"))) {
        bool ok = false;
        rawRate = parser.value(QStringLiteral("raw")).toInt(&ok);
        if (!ok || rawRate < kMinSampleRate || rawRate > kMaxSampleRate) {
            err << "--raw takes the sample rate, 8000 to 96000 Hz" << Qt::endl;
            return 2;
        }
    }
    const bool iq =
        rec != QLatin1String("-")
        && (parser.isSet(QStringLiteral("tune")) || parser.isSet(QStringLiteral("center")) || isIqRecording(rec));
    // An IQ recording may hold several of the station's broadcasts: --time is then optional.
    if (parser.isSet(QStringLiteral("time")) && !parser.isSet(QStringLiteral("station"))) {
        err << "--station and --time go together" << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("station")) && !parser.isSet(QStringLiteral("time")) && !iq) {
        err << "--station and --time go together" << Qt::endl;
        return 2;
    }
    int wantedHz = 0;
    if (parser.isSet(QStringLiteral("frequency"))) {
        bool ok = false;
        const double khz = parser.value(QStringLiteral("frequency")).toDouble(&ok);
        if (!ok || khz < 100 || khz > 30000 || !parser.isSet(QStringLiteral("station"))) {
            err << "--frequency takes the station's frequency the recording was made on, in kHz (e.g. 6340.5), with "
                   "--station"
                << Qt::endl;
            return 2;
        }
        wantedHz = int(std::lround(khz * 1000));
    }
    std::optional<BroadcastLabels> entry;
    std::shared_ptr<const Schedule> schedule; // for where the pictures' station lies
    if (parser.isSet(QStringLiteral("station")) && !parser.isSet(QStringLiteral("time"))) {
        ScheduleFiles data;
        QString error;
        if (!data.load(parser.value(QStringLiteral("data")), &error)) {
            err << error << Qt::endl;
            return 3;
        }
        schedule = std::make_shared<const Schedule>(data.schedule);
    } else if (parser.isSet(QStringLiteral("station"))) {
        bool ok = false;
        const int hhmm = parser.value(QStringLiteral("time")).toInt(&ok);
        if (!ok || parser.value(QStringLiteral("time")).size() != 4 || hhmm < 0 || hhmm > 2359 || hhmm % 100 > 59) {
            err << "--time takes the broadcast time as HHMM (UTC), e.g. 0230" << Qt::endl;
            return 2;
        }
        ScheduleFiles data;
        QString error;
        if (!data.load(parser.value(QStringLiteral("data")), &error)) {
            err << error << Qt::endl;
            return 3;
        }
        entry = findBroadcast(data.schedule, parser.value(QStringLiteral("station")), hhmm, wantedHz, &error);
        if (!entry) {
            err << error << Qt::endl;
            return 2;
        }
        schedule = std::make_shared<const Schedule>(data.schedule);
    }
    QDateTime recordingStart;
    if (parser.isSet(QStringLiteral("start"))) {
        recordingStart = QDateTime::fromString(parser.value(QStringLiteral("start")), Qt::ISODate);
        if (!recordingStart.isValid()) {
            err << "--start takes the UTC time the recording began, e.g. 2026-12-15T02:28Z" << Qt::endl;
            return 2;
        }
        if (recordingStart.timeSpec() == Qt::LocalTime)
            recordingStart.setTimeSpec(Qt::UTC);
        recordingStart = recordingStart.toUTC();
    }
    const QString outDir = parser.isSet(QStringLiteral("o")) ? parser.value(QStringLiteral("o")) : QDir::currentPath();
    if (!QFileInfo(outDir).isDir()) {
        err << "no folder " << outDir << " for the pictures" << Qt::endl;
        return 4;
    }
    {
        // Found now, not after the whole decode.
        OutputFile probe(QDir(outDir).filePath(QStringLiteral(".orvane-fax-probe")));
        QString error;
        if (!probe.open(&error)) {
            // A folder that is there but makes no files (a system folder such as /proc) says
            // "no such file": said as what it is.
            const int code = probe.errorCode();
            err << "cannot write pictures in " << outDir << ": "
                << (code == ENOENT ? QStringLiteral("no file can be made there")
                                   : QString::fromLocal8Bit(std::strerror(code)))
                << Qt::endl;
            return 4;
        }
    }

    if (iq)
        return decodeIq(parser, rec, out, err, stop, entry, schedule, recordingStart, outDir, rpm, ioc);

    SoundFileReader input;
    input.setStopFlag(stop);
    QString name = rec;
    bool fromPipe = false;
    if (rec == QLatin1String("-")) {
        if (!rawRate) {
            err << "reading standard input needs --raw RATE (16-bit mono PCM)" << Qt::endl;
            return 2;
        }
        if (rawInput)
            input.openStream(rawInput, rawRate);
        else
            input.openDescriptor(STDIN_FILENO, rawRate);
        name = QStringLiteral("standard input");
        if (!recordingStart.isValid())
            recordingStart = QDateTime::currentDateTimeUtc();
    } else {
        QString error;
        // A named pipe is read as it comes; only what is not there, or a folder, is refused.
        const QFileInfo file(rec);
        if (!file.exists() || file.isDir()) {
            err << "cannot read " << rec << (file.isDir() ? ": a folder" : ": no such file") << Qt::endl;
            return 3;
        }
        fromPipe = !file.isFile();
        switch (input.open(rec, &error)) {
        case SoundFileReader::OpenResult::Ok:
            break;
        case SoundFileReader::OpenResult::Unreadable:
            // A named pipe is waited for until its writer comes; a stop meanwhile is a stop.
            if (stop && *stop) {
                err << "stopped before any sound came from " << rec << Qt::endl;
                return 1;
            }
            err << error << Qt::endl;
            return 3;
        case SoundFileReader::OpenResult::RateOutOfRange:
            err << error << Qt::endl;
            return 2;
        }
        if (!recordingStart.isValid() && !fromPipe)
            recordingStart = recordingStartOfFile(rec, input.totalFrames(), input.sampleRate());
        if (!recordingStart.isValid()) // a pipe, or a file that does not say its length: now
            recordingStart = QDateTime::currentDateTimeUtc();
    }

    const FaxPictureInfo labels = entry ? pictureLabels(*entry) : FaxPictureInfo{};
    const FaxDecoderSettings settings =
        recordingDecoderSettings(input.sampleRate(), rpm ? rpm : (entry ? entry->rpm : 0),
                                 ioc ? ioc : (entry ? entry->ioc : 0), ioc != 0);
    Reception reception(makeFaxPictureDecoder(settings), labels, recordingStart, outDir);
    // A folder that cannot take a picture any more (removed and not to be made again, full):
    // the working folder takes it, and the line says where it went.
    if (QFileInfo(outDir).absoluteFilePath() != QDir::currentPath())
        reception.setFallbackFolders({QDir::currentPath()});
    const bool live = rec == QLatin1String("-") || fromPipe;
    if (live)
        reception.setCheckpointSeconds(60); // a kill loses at most a minute of a live picture
    // Each picture is placed from its own coastlines while the decode goes on; the lines about
    // it are said when all are done.
    DecodeReport report(out, err, schedule);
    report.attach(reception);
    reception.onEvent = [&report](const ReceptionEvent &e) { report.event(e); };

    const bool progress = input.totalFrames() > 0 && isatty(STDERR_FILENO);
    int shown = -1;
    const bool stopped = decodeRecording(input, reception, stop, [&](const float *, std::size_t) {
        if (!progress)
            return;
        const int percent = static_cast<int>(100 * input.framesRead() / input.totalFrames());
        if (percent != shown) {
            shown = percent;
            std::fprintf(stderr, "\rdecoding [%-40s] %3d%%", QByteArray(percent * 40 / 100, '#').constData(), percent);
            std::fflush(stderr);
        }
    });
    if (progress)
        std::fprintf(stderr, "\r%60s\r", "");
    return report.finish(stopped, name);
}

int encode(const QCommandLineParser &parser, const QString &imagePath, QTextStream &out, QTextStream &err)
{
    int rpm = 120, ioc = 576, rate = 11025;
    if (!parseRange(parser, QStringLiteral("rpm"), 30, 480, &rpm, err)
        || !parseRange(parser, QStringLiteral("ioc"), 100, 1200, &ioc, err)
        || !parseRange(parser, QStringLiteral("rate"), 8000, 96000, &rate, err))
        return 2;
    if (!parser.isSet(QStringLiteral("o"))) {
        err << "encode needs -o OUT.wav" << Qt::endl;
        return 2;
    }
    QImageReader reader(imagePath);
    const QImage image = reader.read().convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) {
        err << "cannot read " << imagePath << " as a picture: " << reader.errorString() << Qt::endl;
        return 3;
    }
    const QString outPath = parser.value(QStringLiteral("o"));
    const QString suffix = QFileInfo(outPath).suffix().toLower();
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    if (suffix == QLatin1String("flac"))
        format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    else if (suffix == QLatin1String("ogg"))
        format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    else if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff"))
        format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;

    FaxEncoderSettings settings;
    settings.sampleRate = rate;
    settings.rpm = rpm;
    settings.ioc = ioc;
    FaxEncoder encoder(settings, image.constBits(), image.width(), image.height(),
                       static_cast<int>(image.bytesPerLine()));
    // A WAV file counts its bytes in 32 bits: a longer signal goes into RF64, which does not.
    if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && double(encoder.totalSamples()) * 2 > 4.0e9)
        format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;

    // Written beside the target and put in place when whole: the file is complete or absent.
    OutputFile target(outPath);
    QString error;
    if (!target.open(&error)) {
        err << error << Qt::endl;
        return 4;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *file = sf_open_fd(target.handle(), SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        err << "cannot write " << outPath << ": " << sf_strerror(nullptr) << Qt::endl;
        return 4;
    }
    std::vector<float> block(8192);
    bool ok = true;
    while (const std::size_t n = encoder.read(block.data(), block.size()))
        if (sf_writef_float(file, block.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
            error = QStringLiteral("cannot write %1: %2").arg(outPath, QString::fromLocal8Bit(sf_strerror(file)));
            ok = false;
            break;
        }
    if (sf_close(file) != 0 && ok) {
        error = QStringLiteral("cannot write %1").arg(outPath);
        ok = false;
    }
    if (!ok || !target.commit(OutputFile::Place::Replace, &error)) {
        target.cancel();
        err << error << Qt::endl;
        return 4;
    }
    out << "wrote " << outPath << " (" << image.width() << "x" << image.height() << ", " << rpm << " RPM, IOC " << ioc
        << ", " << rate << " Hz, " << QString::number(encoder.totalSamples() / double(rate), 'f', 1) << " s)"
        << Qt::endl;
    return 0;
}

} // namespace

// `orvane-fax sdr`: the devices SoapySDR finds (1: none), or the settings of the one `args`
// names (3: it cannot be opened).
int listSdrs(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() > 1) {
        err << "usage: orvane-fax sdr [ARGS]" << Qt::endl;
        return 2;
    }
    if (args.isEmpty()) {
        const QList<SdrDeviceInfo> devices = listSdrDevices();
        for (const SdrDeviceInfo &d : devices)
            out << d.args << "  (" << d.label << ")" << Qt::endl;
        if (devices.isEmpty()) {
            out << "no SDR found (is its SoapySDR module installed? apt-cache search soapysdr-module)" << Qt::endl;
            return 1;
        }
        return 0;
    }
    QString error;
    const QStringList lines = describeSdrDevice(args.first(), &error);
    if (!error.isEmpty()) {
        err << error << Qt::endl;
        return 3;
    }
    for (const QString &line : lines)
        out << line << Qt::endl;
    return 0;
}

int runFaxTool(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *rawInput,
               const std::atomic<bool> *stop)
{
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("watch"))
        return runWatchCommand(arguments.mid(1), out, err); // the capture service, options of its own
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("sdr"))
        return listSdrs(arguments.mid(1), out, err);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("o"), QString(), QStringLiteral("path")});
    parser.addOption({QStringLiteral("rpm"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("ioc"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("rate"), QString(), QStringLiteral("hz")});
    parser.addOption({QStringLiteral("raw"), QString(), QStringLiteral("rate")});
    parser.addOption({QStringLiteral("station"), QString(), QStringLiteral("name")});
    parser.addOption({QStringLiteral("time"), QString(), QStringLiteral("hhmm")});
    parser.addOption({QStringLiteral("frequency"), QString(), QStringLiteral("khz")});
    parser.addOption({QStringLiteral("start"), QString(), QStringLiteral("time")});
    parser.addOption({QStringLiteral("tune"), QString(), QStringLiteral("khz")});
    parser.addOption({QStringLiteral("center"), QString(), QStringLiteral("khz")});
    parser.addOption({QStringLiteral("data"), QString(), QStringLiteral("dir"), dataFolder(QDir::currentPath())});
    parser.addOption({{QStringLiteral("h"), QStringLiteral("help")}, QString()});
    if (!parser.parse(QStringList{QStringLiteral("orvane-fax")} + arguments)) {
        err << parser.errorText() << Qt::endl << kUsage << Qt::endl;
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        out << kUsage << Qt::endl;
        return 0;
    }
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2 || (args[0] != QLatin1String("decode") && args[0] != QLatin1String("encode"))) {
        err << kUsage << Qt::endl;
        return 2;
    }
    if (args[0] == QLatin1String("decode"))
        return decode(parser, args[1], out, err, rawInput, stop);
    return encode(parser, args[1], out, err);
}

} // namespace orvane
