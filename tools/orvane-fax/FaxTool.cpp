#include "FaxTool.h"

#include "WatchCommand.h"

#include "FaxDecoder.h"
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "Planner.h"
#include "ScheduleFiles.h"
#include "StationLookup.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryFile>

#include <sndfile.h>

#include <cstdio>
#include <optional>
#include <unistd.h>

namespace orvane {

namespace {

const char *const kUsage =
    "usage: orvane-fax decode REC [-o DIR] [--rpm N] [--ioc N] [--station NAME --time HHMM]\n"
    "                         [--start 2026-12-15T02:30Z] [--raw RATE] [--data DIR]\n"
    "       orvane-fax encode IMAGE -o OUT.wav [--rpm N] [--ioc N] [--rate HZ]\n"
    "       orvane-fax watch [--settings FILE] [--out DIR] [--device NAME] [--rig MODEL:PORT] (see watch --help)\n"
    "REC is a sound file (WAV, FLAC, OGG, AIFF; the first channel), or - with --raw RATE for\n"
    "16-bit mono PCM on standard input. --station/--time take RPM, IOC, contents and chart\n"
    "corners from the schedule in the data folder (default: data/ below the working folder).";

constexpr double MinRate = 8000;
constexpr double MaxRate = 96000;

struct EntryInfo {
    QString station;
    QString contents;
    QString frequency;
    QString corners;
    QString projection;
    int rpm = 0;
    int ioc = 0;
};

// The schedule entry of the station `name` names at `hhmm` (the one look-up of StationLookup.h).
std::optional<EntryInfo> findEntry(const Schedule &schedule, const QString &name, int hhmm, QString *error)
{
    const EntryMatch match = orvane::findEntry(schedule, name, hhmm);
    if (!match.found()) {
        *error = match.error;
        return std::nullopt;
    }
    const ScheduleStation &station = schedule.stations[match.station];
    const ScheduleEntry &entry = schedule.entries[match.entry];
    EntryInfo info;
    info.station = station.name.simplified();
    info.contents = entry.contents;
    info.rpm = entryRpm(station, entry);
    info.ioc = entryIoc(station, entry);
    if (entry.corners.given()) {
        info.corners = chartCornersTag(entry.corners);
        info.projection = projectionLetter(entry.corners.areaClass);
    }
    QStringList freqs;
    for (const OnAirFrequency &f : onAirFrequencies(schedule, station, minutesOfDay(hhmm))) {
        QString text = QStringLiteral("%1 kHz").arg(f.frequencyHz / 1000.0, 0, 'f', 1);
        if (f.dialHz != f.frequencyHz)
            text += QStringLiteral(" (dial %1%2)").arg(f.dialHz / 1000.0, 0, 'f', 1).arg(f.dialAssumed ? QStringLiteral(", assumed") : QString());
        freqs << text;
    }
    info.frequency = freqs.join(QStringLiteral(", "));
    return info;
}

// Sound in: a file through libsndfile, or 16-bit PCM from a device.
class SoundInput {
public:
    ~SoundInput()
    {
        if (m_file)
            sf_close(m_file);
    }
    bool openFile(const QString &path, QString *error)
    {
        SF_INFO info{};
        m_file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        if (!m_file) {
            *error = QStringLiteral("cannot read %1 as sound: %2").arg(path, QString::fromLocal8Bit(sf_strerror(nullptr)));
            return false;
        }
        m_rate = info.samplerate;
        m_channels = std::max(1, info.channels);
        m_frames = info.frames;
        return true;
    }
    void openRaw(QIODevice *device, double rate)
    {
        m_raw = device;
        m_rate = rate;
    }
    double rate() const { return m_rate; }
    qint64 frames() const { return m_frames; }
    // Up to out.size() samples of the first channel; 0 at the end.
    std::size_t read(std::vector<float> &out)
    {
        if (m_file) {
            m_buffer.resize(out.size() * static_cast<std::size_t>(m_channels));
            const sf_count_t got = sf_readf_float(m_file, m_buffer.data(), static_cast<sf_count_t>(out.size()));
            for (sf_count_t i = 0; i < got; ++i)
                out[static_cast<std::size_t>(i)] = m_buffer[static_cast<std::size_t>(i) * static_cast<std::size_t>(m_channels)];
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
        // Keep an odd byte for the next call: a pipe can split a sample.
        QByteArray bytes = m_carry + m_raw->read(static_cast<qint64>(out.size() * 2) - m_carry.size());
        while (bytes.size() < 2 && (m_raw->waitForReadyRead(1000) || m_raw->bytesAvailable() > 0)) {
            bytes += m_raw->read(static_cast<qint64>(out.size() * 2) - bytes.size());
            if (m_raw->atEnd())
                break;
        }
        const std::size_t n = static_cast<std::size_t>(bytes.size() / 2);
        m_carry = bytes.mid(static_cast<int>(n * 2));
        const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<float>(static_cast<std::int16_t>(p[2 * i] | (p[2 * i + 1] << 8))) / 32768.0f;
        return n;
    }

private:
    SNDFILE *m_file = nullptr;
    QIODevice *m_raw = nullptr;
    QByteArray m_carry;
    std::vector<float> m_buffer;
    double m_rate = 0;
    int m_channels = 1;
    qint64 m_frames = -1;
};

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

int decode(const QCommandLineParser &parser, const QString &rec, QTextStream &out, QTextStream &err, QIODevice *rawInput)
{
    int rpm = 0, ioc = 0, rawRate = 0;
    if (!parseRange(parser, QStringLiteral("rpm"), 30, 480, &rpm, err) || !parseRange(parser, QStringLiteral("ioc"), 100, 1200, &ioc, err))
        return 2;
    if (parser.isSet(QStringLiteral("raw"))) {
        bool ok = false;
        rawRate = parser.value(QStringLiteral("raw")).toInt(&ok);
        if (!ok || rawRate < MinRate || rawRate > MaxRate) {
            err << "--raw takes the sample rate, 8000 to 96000 Hz" << Qt::endl;
            return 2;
        }
    }
    if (parser.isSet(QStringLiteral("station")) != parser.isSet(QStringLiteral("time"))) {
        err << "--station and --time go together" << Qt::endl;
        return 2;
    }
    std::optional<EntryInfo> entry;
    if (parser.isSet(QStringLiteral("station"))) {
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
        entry = findEntry(data.schedule, parser.value(QStringLiteral("station")), hhmm, &error);
        if (!entry) {
            err << error << Qt::endl;
            return 2;
        }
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

    SoundInput input;
    QFile stdinFile;
    if (rec == QLatin1String("-")) {
        if (!rawRate) {
            err << "reading standard input needs --raw RATE (16-bit mono PCM)" << Qt::endl;
            return 2;
        }
        if (!rawInput) {
            if (!stdinFile.open(stdin, QIODevice::ReadOnly)) {
                err << "cannot read standard input" << Qt::endl;
                return 3;
            }
            rawInput = &stdinFile;
        }
        input.openRaw(rawInput, rawRate);
        if (!recordingStart.isValid())
            recordingStart = QDateTime::currentDateTimeUtc();
    } else {
        QString error;
        if (!QFileInfo(rec).isFile()) {
            err << "cannot read " << rec << ": no such file" << Qt::endl;
            return 3;
        }
        if (!input.openFile(rec, &error)) {
            err << error << Qt::endl;
            return 3;
        }
        if (input.rate() < MinRate || input.rate() > MaxRate) {
            err << rec << ": sample rate " << input.rate() << " Hz is outside 8000 to 96000 Hz" << Qt::endl;
            return 2;
        }
        if (!recordingStart.isValid() && input.frames() > 0) // a recording ends when its file is last written
            recordingStart = QFileInfo(rec).lastModified().toUTC().addMSecs(-qint64(1000.0 * input.frames() / input.rate()));
        if (!recordingStart.isValid())
            recordingStart = QDateTime::currentDateTimeUtc();
    }

    FaxDecoderSettings settings;
    settings.sampleRate = input.rate();
    settings.rpm = rpm ? rpm : (entry && entry->rpm > 0 ? entry->rpm : 120);
    settings.ioc = ioc ? ioc : (entry && entry->ioc > 0 ? entry->ioc : 576);
    settings.iocFromStartTone = ioc == 0;
    settings.autoStartSeconds = 10;
    FaxDecoder decoder(settings);

    int written = 0;
    int failed = 0;
    FaxPicture picture;
    std::int64_t pictureStart = -1;
    decoder.setEventHandler([&](const FaxEvent &e) {
        switch (e.kind) {
        case FaxEvent::Kind::StartTone:
            pictureStart = e.sampleIndex;
            picture.clear(FaxDecoder::widthForIoc(e.ioc));
            break;
        case FaxEvent::Kind::Line:
            if (picture.width != static_cast<int>(e.pixels.size()) || picture.height == 0) {
                if (picture.height == 0 && pictureStart < 0)
                    pictureStart = e.sampleIndex;
                if (picture.width != static_cast<int>(e.pixels.size()))
                    picture.clear(static_cast<int>(e.pixels.size()));
            }
            picture.appendLine(e.pixels);
            break;
        case FaxEvent::Kind::PictureDone: {
            if (picture.height >= 2) {
                FaxPictureInfo info;
                info.startUtc = recordingStart.addMSecs(qint64(1000.0 * std::max<std::int64_t>(pictureStart, 0) / input.rate()));
                info.rpm = e.rpm;
                info.ioc = e.ioc;
                info.offsetHz = e.offsetHz;
                info.slantPpm = e.slantPpm;
                info.incomplete = e.endReason != FaxEndReason::StopTone;
                if (entry) {
                    info.station = entry->station;
                    info.contents = entry->contents;
                    info.frequency = entry->frequency;
                    info.corners = entry->corners;
                    info.projection = entry->projection;
                }
                const QString path = uniqueFaxPicturePath(outDir, info);
                QString error;
                if (writeFaxPicture(path, faxPictureImage(picture), info, &error)) {
                    ++written;
                    out << "wrote " << path << " (" << picture.height << " lines, " << e.rpm << " RPM, IOC " << e.ioc
                        << ", offset " << QString::number(e.offsetHz, 'f', 1) << " Hz, slant "
                        << QString::number(e.slantPpm, 'f', 1) << " ppm)" << Qt::endl;
                } else {
                    ++failed;
                    err << error << Qt::endl;
                }
            }
            picture.clear(picture.width);
            pictureStart = -1;
            break;
        }
        case FaxEvent::Kind::PhasingLocked:
        case FaxEvent::Kind::StopTone:
        case FaxEvent::Kind::SignalLost:
            break;
        }
    });

    const bool progress = input.frames() > 0 && isatty(STDERR_FILENO);
    std::vector<float> block(8192);
    qint64 done = 0;
    int shown = -1;
    while (const std::size_t n = input.read(block)) {
        decoder.process(block.data(), n);
        done += static_cast<qint64>(n);
        if (progress) {
            const int percent = static_cast<int>(100 * done / input.frames());
            if (percent != shown) {
                shown = percent;
                std::fprintf(stderr, "\rdecoding [%-40s] %3d%%", QByteArray(percent * 40 / 100, '#').constData(), percent);
                std::fflush(stderr);
            }
        }
    }
    decoder.finish();
    if (progress)
        std::fprintf(stderr, "\r%60s\r", "");
    if (failed)
        return 4;
    if (written == 0) {
        out << "no picture found in " << (rec == QLatin1String("-") ? QStringLiteral("standard input") : rec) << Qt::endl;
        return 1;
    }
    return 0;
}

int encode(const QCommandLineParser &parser, const QString &imagePath, QTextStream &out, QTextStream &err)
{
    int rpm = 120, ioc = 576, rate = 11025;
    if (!parseRange(parser, QStringLiteral("rpm"), 30, 480, &rpm, err) || !parseRange(parser, QStringLiteral("ioc"), 100, 1200, &ioc, err)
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

    // Written beside the target and renamed over it: the file is whole or absent.
    QTemporaryFile temp(QFileInfo(outPath).absoluteDir().filePath(QStringLiteral(".orvane-fax-XXXXXX")));
    if (!temp.open()) {
        err << "cannot write " << outPath << ": " << temp.errorString() << Qt::endl;
        return 4;
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE *file = sf_open_fd(temp.handle(), SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        err << "cannot write " << outPath << ": " << sf_strerror(nullptr) << Qt::endl;
        return 4;
    }
    FaxEncoderSettings settings;
    settings.sampleRate = rate;
    settings.rpm = rpm;
    settings.ioc = ioc;
    FaxEncoder encoder(settings, image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine()));
    std::vector<float> block(8192);
    bool ok = true;
    while (const std::size_t n = encoder.read(block.data(), block.size()))
        if (sf_writef_float(file, block.data(), static_cast<sf_count_t>(n)) != static_cast<sf_count_t>(n)) {
            ok = false;
            break;
        }
    ok = sf_close(file) == 0 && ok;
    if (!ok || !temp.flush()) {
        err << "cannot write " << outPath << Qt::endl;
        return 4;
    }
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(outPath).constData()) != 0) {
        err << "cannot write " << outPath << Qt::endl;
        return 4;
    }
    temp.setAutoRemove(false);
    out << "wrote " << outPath << " (" << image.width() << "x" << image.height() << ", " << rpm << " RPM, IOC " << ioc << ", "
        << rate << " Hz, " << QString::number(encoder.totalSamples() / double(rate), 'f', 1) << " s)" << Qt::endl;
    return 0;
}

} // namespace

int runFaxTool(const QStringList &arguments, QTextStream &out, QTextStream &err, QIODevice *rawInput)
{
    if (!arguments.isEmpty() && arguments.first() == QLatin1String("watch"))
        return runWatchCommand(arguments.mid(1), out, err); // the capture service, options of its own
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("o"), QString(), QStringLiteral("path")});
    parser.addOption({QStringLiteral("rpm"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("ioc"), QString(), QStringLiteral("n")});
    parser.addOption({QStringLiteral("rate"), QString(), QStringLiteral("hz")});
    parser.addOption({QStringLiteral("raw"), QString(), QStringLiteral("rate")});
    parser.addOption({QStringLiteral("station"), QString(), QStringLiteral("name")});
    parser.addOption({QStringLiteral("time"), QString(), QStringLiteral("hhmm")});
    parser.addOption({QStringLiteral("start"), QString(), QStringLiteral("time")});
    parser.addOption({QStringLiteral("data"), QString(), QStringLiteral("dir"), QDir::currentPath() + QStringLiteral("/data")});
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
        return decode(parser, args[1], out, err, rawInput);
    return encode(parser, args[1], out, err);
}

} // namespace orvane
