// What the SDR tests share: a short chart made into stations of a scene for the test SDR
// (encoder, channel simulator, our SSB modulator), the test driver found through
// SOAPY_SDR_PLUGIN_PATH, and IQ WAV files as SDR programs write them.
#pragma once

#include "FaxChannel.h"
#include "IqChannel.h"
#include "IqScene.h"
#include "ReceiveFixtures.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>
#include <functional>

namespace sdrtest {

// The test driver's folder, for SOAPY_SDR_PLUGIN_PATH: set before the first SoapySDR call,
// which loads the modules once for the process.
#ifdef ORVANE_TEST_SDR_MODULES
inline void useTestDriver()
{
    qputenv("SOAPY_SDR_PLUGIN_PATH", QByteArray(ORVANE_TEST_SDR_MODULES));
}
#endif

// `lines` rows from the middle of a whole chart (coastlines, the grid, labels), so that a short
// signal still carries a picture with detail in every row.
inline QImage chartBand(faxtest::Chart chart, int lines)
{
    static const QImage atlantic = faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, 1200);
    static const QImage pacific = faxtest::drawTestChart(faxtest::Chart::NorthPacific, 1810, 1200);
    return (chart == faxtest::Chart::NorthAtlantic ? atlantic : pacific).copy(0, 500, 1810, lines);
}

// How alike two received pictures are, row for row over the rows both have, dB.
inline double picturePsnr(const orvane::FaxPicture &a, const orvane::FaxPicture &b)
{
    const int h = std::min(a.height, b.height);
    if (h <= 0 || a.width != b.width)
        return 0;
    double se = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < a.width; ++x)
            se += std::pow(double(a.row(y)[x]) - b.row(y)[x], 2);
    const double mse = se / (double(h) * a.width);
    return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The phasing lines of the charts sent, half a second each (with fewer than about 15 the
// decoder may lock a line later, by where the tone fell on the line grid; stations send 60).
constexpr int kPhasingLines = 20;

// The chart sent: `lines` lines at 120 RPM after a 3 s start tone and the phasing lines.
inline std::vector<float> shortChartAudio(const QImage &chart, double rate)
{
    orvane::FaxEncoderSettings s;
    s.sampleRate = rate;
    s.rpm = 120;
    s.ioc = 576;
    s.startSeconds = 3;
    s.phasingLines = kPhasingLines;
    s.stopSeconds = 3;
    s.blackSeconds = 1;
    const QImage g = chart.convertToFormat(QImage::Format_Grayscale8);
    return orvane::FaxEncoder::encode(s, g.constBits(), g.width(), g.height(), int(g.bytesPerLine()));
}

struct Station {
    double assignedHz;
    float amplitude;
    std::vector<float> audio; // at the scene's baseband rate
};

// A scene file in `dir` for the device rate `rate`: the stations' audio made into their upper
// sideband, `leadSeconds` of nothing before them.
inline QString writeScene(const QString &dir, double rate, const std::vector<Station> &stations, double snrDb, float dc,
                          bool paced, double leadSeconds = 0.5)
{
    iqtest::SceneFile scene;
    scene.basebandRate = orvane::iqAudioRate(rate);
    scene.rate = rate;
    scene.paced = paced;
    scene.snrDb = snrDb;
    scene.dc = dc;
    scene.unpluggedFlag = QDir(dir).filePath(QStringLiteral("unplugged")).toStdString();
    for (std::size_t i = 0; i < stations.size(); ++i) {
        std::vector<iqtest::Iq> bb = iqtest::ssbBaseband(stations[i].audio, scene.basebandRate);
        // Unit power over the signal, so that amplitudes compare.
        double p = 0;
        for (const iqtest::Iq &v : bb)
            p += std::norm(v);
        const float k = float(1.0 / std::sqrt(std::max(1e-12, p / double(std::max<std::size_t>(1, bb.size())))));
        for (iqtest::Iq &v : bb)
            v *= k;
        bb.insert(bb.begin(), std::size_t(leadSeconds * scene.basebandRate), iqtest::Iq(0, 0));
        const QString file = QDir(dir).filePath(QStringLiteral("station%1.cf32").arg(i));
        iqtest::writeIq(file.toStdString(), bb);
        scene.stations.push_back({stations[i].assignedHz, stations[i].amplitude, file.toStdString()});
    }
    const QString path = QDir(dir).filePath(QStringLiteral("scene.txt"));
    scene.write(path.toStdString());
    return path;
}

// An IQ WAV as SDR programs write it: two channels of `bits` (8 unsigned, 16, or 32 float),
// an `auxi` chunk with the centre frequency and start time when `centreHz` > 0; `frames`
// samples asked of `fill` in blocks, so that a long recording is never in memory whole.
inline bool writeIqWav(const QString &path, int rate, int bits, double centreHz, std::int64_t frames,
                       const std::function<void(iqtest::Iq *, std::size_t)> &fill, const QDateTime &startUtc = {})
{
    const int bytes = bits / 8;
    auto le16 = [](QByteArray &b, quint16 v) {
        v = qToLittleEndian(v);
        b.append(reinterpret_cast<const char *>(&v), 2);
    };
    auto le32 = [](QByteArray &b, quint32 v) {
        v = qToLittleEndian(v);
        b.append(reinterpret_cast<const char *>(&v), 4);
    };
    QByteArray fmt;
    le16(fmt, bits == 32 ? 3 : 1); // PCM or IEEE float
    le16(fmt, 2);
    le32(fmt, quint32(rate));
    le32(fmt, quint32(rate * 2 * bytes));
    le16(fmt, quint16(2 * bytes));
    le16(fmt, quint16(bits));
    QByteArray auxi;
    if (centreHz > 0) {
        const QDateTime t =
            startUtc.isValid() ? startUtc.toUTC() : QDateTime(QDate(2026, 12, 15), QTime(2, 30), Qt::UTC);
        for (int pass = 0; pass < 2; ++pass) { // start, then stop
            le16(auxi, quint16(t.date().year()));
            le16(auxi, quint16(t.date().month()));
            le16(auxi, quint16(t.date().dayOfWeek() % 7));
            le16(auxi, quint16(t.date().day()));
            le16(auxi, quint16(t.time().hour()));
            le16(auxi, quint16(t.time().minute()));
            le16(auxi, quint16(t.time().second()));
            le16(auxi, 0);
        }
        le32(auxi, quint32(centreHz));
        le32(auxi, quint32(rate));
        for (int i = 0; i < 6; ++i)
            le32(auxi, 0);
    }
    const quint32 dataBytes = quint32(frames * 2 * bytes);
    QByteArray head("RIFF");
    le32(head, quint32(4 + 8 + fmt.size() + (auxi.isEmpty() ? 0 : 8 + auxi.size()) + 8) + dataBytes);
    head += "WAVEfmt ";
    le32(head, quint32(fmt.size()));
    head += fmt;
    if (!auxi.isEmpty()) {
        head += "auxi";
        le32(head, quint32(auxi.size()));
        head += auxi;
    }
    head += "data";
    le32(head, dataBytes);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(head) != head.size())
        return false;
    std::vector<iqtest::Iq> block(65536);
    QByteArray data;
    for (std::int64_t done = 0; done < frames;) {
        const std::size_t n = std::size_t(std::min<std::int64_t>(frames - done, std::int64_t(block.size())));
        fill(block.data(), n);
        data.resize(qsizetype(n) * 2 * bytes);
        char *to = data.data();
        for (std::size_t i = 0; i < n; ++i)
            for (float v : {block[i].real(), block[i].imag()}) {
                v = std::clamp(v, -1.0f, 1.0f);
                if (bits == 8) {
                    *to++ = char(quint8(std::lround(v * 127.0f + 128.0f)));
                } else if (bits == 16) {
                    const qint16 s = qToLittleEndian(qint16(std::lround(v * 32767.0f)));
                    std::memcpy(to, &s, 2);
                    to += 2;
                } else {
                    const float x = qToLittleEndian(v);
                    std::memcpy(to, &x, 4);
                    to += 4;
                }
            }
        if (f.write(data) != data.size())
            return false;
        done += std::int64_t(n);
    }
    return f.flush();
}

inline bool writeIqWav(const QString &path, const std::vector<iqtest::Iq> &iq, int rate, int bits, double centreHz,
                       const QDateTime &startUtc = {})
{
    std::size_t at = 0;
    return writeIqWav(
        path, rate, bits, centreHz, std::int64_t(iq.size()),
        [&](iqtest::Iq *out, std::size_t n) {
            std::copy_n(iq.begin() + std::ptrdiff_t(at), n, out);
            at += n;
        },
        startUtc);
}

// A scene written as the IQ recording a device at `centreHz` would make of it, with a second of
// noise after its end.
inline bool recordScene(const QString &scenePath, double centreHz, const QString &wavPath, int bits,
                        double auxiCentreHz, const QDateTime &startUtc = {})
{
    iqtest::SceneFile file;
    if (!file.read(scenePath.toStdString()))
        return false;
    std::vector<iqtest::SceneStation> stations;
    for (const iqtest::SceneFile::Station &s : file.stations)
        stations.push_back({s.assignedHz, s.amplitude, iqtest::readIq(s.file)});
    iqtest::Scene scene(file.basebandRate, file.rate, std::move(stations), file.snrDb, file.dc, centreHz);
    return writeIqWav(
        wavPath, int(file.rate), bits, auxiCentreHz, scene.length() + std::int64_t(file.rate),
        [&](iqtest::Iq *out, std::size_t n) { scene.render(out, n); }, startUtc);
}

} // namespace sdrtest
