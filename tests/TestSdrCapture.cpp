// Unattended capture from an SDR: the plan receives overlapping broadcasts together when their
// frequencies fit in the device's band and says why it misses the others; and the service
// (`orvane-fax watch --sdr`) captures two overlapping broadcasts at once from the test driver,
// the device unplugged and plugged back in the middle of them.
#include "SdrFixtures.h"

#include "CapturePlan.h"
#include "FaxImage.h"
#include "FrequencyText.h"
#include "Reception.h"
#include "ScheduleFiles.h"
#include "SdrBand.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using namespace orvane;

namespace {

const QString dataDir = QStringLiteral(ORVANE_DATA_OUT);
const char *const kService = ORVANE_BINARY_DIR "/tools/orvane-fax/orvane-fax";
// Boston's and New Orleans' charts at 1400, on frequencies 39.9 kHz apart.
constexpr int kBostonHz = 12750000;
constexpr int kNewOrleansHz = 12789900;

WatchList twoAt1400()
{
    WatchList list;
    WatchItem boston;
    boston.kind = WatchKind::Contents;
    boston.station = QStringLiteral("BOSTON");
    boston.contents = QStringLiteral("TEST PATTERN");
    boston.frequencyHz = kBostonHz;
    WatchItem orleans;
    orleans.kind = WatchKind::Contents;
    orleans.station = QStringLiteral("NEW ORLEANS");
    orleans.contents = QStringLiteral("GOES IR");
    orleans.frequencyHz = kNewOrleansHz;
    list.items << boston << orleans;
    list.settings.marginMinutes = 1;
    return list;
}

// Rows of `got` against the rows of `heard`, leaving out the rows of a gap, each row averaged
// over 8 pixels so that a pixel of phase between two receptions counts little; the best of the
// two pictures a few rows up or down (a live start and a recording's may differ by a row), dB.
double psnrOutsideGaps(const FaxPicture &got, const FaxPicture &heard)
{
    constexpr int kBox = 8;
    double best = 0;
    for (int dy = -3; dy <= 3; ++dy) {
        double se = 0;
        std::int64_t n = 0;
        for (int y = std::max(0, -dy); y < std::min(got.height, heard.height - dy); ++y) {
            const std::uint8_t *row = got.row(y);
            if (got.width != heard.width || std::count(row, row + got.width, kGapGrey) > got.width / 2)
                continue;
            for (int x = 0; x + kBox <= got.width; x += kBox, ++n) {
                double a = 0, b = 0;
                for (int k = 0; k < kBox; ++k) {
                    a += row[x + k];
                    b += heard.row(y + dy)[x + k];
                }
                se += std::pow((a - b) / kBox, 2);
            }
        }
        if (n > 0)
            best = std::max(best, 10 * std::log10(255.0 * 255.0 / std::max(1e-9, se / double(n))));
    }
    return best;
}

} // namespace

class TestSdrCapture : public QObject {
    Q_OBJECT

private slots:
    void plan_data();
    void plan();
    void serviceCapturesTwoAtOnce();
    void sdrInSettings_data();
    void sdrInSettings();
};

// The SDR the watch list's settings name (RIG/sdr), written by hand with its commas unquoted
// or saved by the program, reads back whole.
void TestSdrCapture::sdrInSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addRow("by hand") << QByteArray("[RIG]\nsdr=driver=rtlsdr,direct_samp=2\n");
    QTest::addRow("by hand, quoted") << QByteArray("[RIG]\nsdr=\"driver=rtlsdr,direct_samp=2\"\n");
    QTest::addRow("saved") << QByteArray();
}

void TestSdrCapture::sdrInSettings()
{
    QFETCH(QByteArray, ini);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ORVANE.INI"));
    if (ini.isEmpty()) {
        WatchList list;
        list.settings.rig.sdr = QStringLiteral("driver=rtlsdr,direct_samp=2");
        QVERIFY(saveWatchList(path, list));
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini);
    }
    QCOMPARE(loadWatchList(path).settings.rig.sdr, QStringLiteral("driver=rtlsdr,direct_samp=2"));
}

void TestSdrCapture::plan_data()
{
    QTest::addColumn<double>("sdrRate");
    QTest::addColumn<QString>("missed"); // the second one's reason, empty: received together
    QTest::addRow("one receiver") << 0.0 << "overlaps .* which starts first$";
    QTest::addRow("an SDR whose band holds both") << 250000.0 << "";
    QTest::addRow("an SDR too narrow for both")
        << 48000.0 << "does not fit in the SDR's band with it \\(38 kHz wide\\)";
}

void TestSdrCapture::plan()
{
    QFETCH(double, sdrRate);
    QFETCH(QString, missed);
    ScheduleFiles files;
    QString error;
    QVERIFY2(files.load(dataDir, &error), qPrintable(error));
    const QList<PlannedCapture> plan =
        planCaptures(files.schedule, twoAt1400(), QDateTime(QDate(2026, 12, 15), QTime(13, 50), Qt::UTC), 1, nullptr,
                     sdrRate);
    QList<PlannedCapture> at1400;
    for (const PlannedCapture &c : plan)
        if (c.when.time() == QTime(14, 0))
            at1400 << c;
    QCOMPARE(at1400.size(), 2);
    QVERIFY2(!at1400[0].missed, qPrintable(at1400[0].missedReason));
    if (missed.isEmpty()) {
        QVERIFY2(!at1400[1].missed, qPrintable(at1400[1].missedReason));
        QCOMPARE(at1400[1].group, at1400[0].group);
        QCOMPARE(at1400[1].sdrCentreHz, at1400[0].sdrCentreHz);
        for (const PlannedCapture &c : at1400)
            QVERIFY2(sdrChannelFits(c.channelHz() - c.sdrCentreHz, sdrRate), qPrintable(c.title()));
    } else {
        QVERIFY(at1400[1].missed);
        QVERIFY2(QRegularExpression(missed).match(at1400[1].missedReason).hasMatch(),
                 qPrintable(at1400[1].missedReason));
    }
}

// Both charts through the test driver in real time at 2.048 MS/s, the service rehearsing
// 13:59:00: armed at once, each on its channel; the device away for 1.5 s in the middle of
// both pictures.
void TestSdrCapture::serviceCapturesTwoAtOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const double rate = 2048000, audioRate = iqAudioRate(rate);
    const QImage first = sdrtest::chartBand(faxtest::Chart::NorthAtlantic, 24);
    // The second the negative of another chart: each picture is plainly the one or the other.
    QImage second = sdrtest::chartBand(faxtest::Chart::NorthPacific, 24).convertToFormat(QImage::Format_Grayscale8);
    second.invertPixels();
    // The channels lie on the dial + 1.9 kHz: both stations list assigned frequencies.
    const QString scene =
        sdrtest::writeScene(dir.path(), rate,
                            {{double(kBostonHz), 0.05f, sdrtest::shortChartAudio(first, audioRate)},
                             {double(kNewOrleansHz), 0.05f, sdrtest::shortChartAudio(second, audioRate)}},
                            40, 0.2f, true, 3.0);
    const QString ini = dir.filePath(QStringLiteral("ORVANE.INI"));
    QVERIFY(saveWatchList(ini, twoAt1400()));
    const QString pictures = dir.filePath(QStringLiteral("pictures"));
    QVERIFY(QDir().mkpath(pictures));

    QProcess service;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SOAPY_SDR_PLUGIN_PATH"), QStringLiteral(ORVANE_TEST_SDR_MODULES));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
    service.setProcessEnvironment(env);
    service.start(QString::fromLatin1(kService),
                  {QStringLiteral("watch"), QStringLiteral("--settings"), ini, QStringLiteral("--data"), dataDir,
                   QStringLiteral("--out"), pictures, QStringLiteral("--port"), QStringLiteral("0"),
                   QStringLiteral("--clock"), QStringLiteral("2026-12-15T13:59:00Z"), QStringLiteral("--sdr"),
                   QStringLiteral("driver=orvanetest,scene=") + scene, QStringLiteral("--sdr-rate"),
                   QString::number(rate, 'f', 0)});
    QVERIFY(service.waitForStarted());
    QString log;
    QElapsedTimer clock;
    clock.start();
    const QString flag = dir.filePath(QStringLiteral("unplugged"));
    bool unplugged = false, replugged = false;
    // Start tone, phasing and 8 lines after the 3 s lead: both pictures are coming.
    const qint64 unplugAt = (3 + 3 + sdrtest::kPhasingLines / 2 + 4) * 1000;
    while (log.count(QStringLiteral(" saved ")) + log.count(QStringLiteral(" nothing-received ")) < 2
           && clock.elapsed() < 120000 && service.state() == QProcess::Running) {
        service.waitForReadyRead(100);
        log += QString::fromUtf8(service.readAllStandardOutput());
        if (!unplugged && clock.elapsed() >= unplugAt) {
            QFile f(flag);
            QVERIFY(f.open(QIODevice::WriteOnly));
            unplugged = true;
        }
        if (unplugged && !replugged && clock.elapsed() >= unplugAt + 1500) {
            QVERIFY(QFile::remove(flag));
            replugged = true;
        }
    }
    service.terminate();
    QVERIFY(service.waitForFinished(15000));
    log += QString::fromUtf8(service.readAllStandardOutput());
    QCOMPARE(service.exitCode(), 0);

    QVERIFY2(log.count(QStringLiteral(" armed ")) == 2, qPrintable(log));
    QVERIFY2(!log.contains(QLatin1String(" missed ")), qPrintable(log));
    QVERIFY2(log.count(QStringLiteral(" input-lost ")) == 1 && log.count(QStringLiteral(" input-back ")) == 1,
             qPrintable(log));
    QVERIFY2(log.count(QStringLiteral(" saved ")) == 2, qPrintable(log));
    const QStringList files = QDir(pictures).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    // What the decoder makes of each chart's audio heard whole.
    FaxPicture heard[2];
    for (int i = 0; i < 2; ++i) {
        const auto d = faxtest::decodeSignal(sdrtest::shortChartAudio(i == 0 ? first : second, audioRate),
                                             recordingDecoderSettings(audioRate, 120, 576, false));
        QCOMPARE(int(d.size()), 1);
        heard[i] = d[0].picture;
    }
    for (const QString &name : files) {
        FaxPictureInfo info;
        QVERIFY(readFaxPictureInfo(QDir(pictures).filePath(name), &info));
        const bool boston = info.station.startsWith(QLatin1String("BOSTON"));
        const int hz = boston ? kBostonHz : kNewOrleansHz;
        QCOMPARE(info.frequency, frequencyText(hz, hz - 1900, false)); // both list assigned frequencies
        QCOMPARE(info.ended, QStringLiteral("stop tone"));
        QVERIFY2(!info.extra.value(tag::Gaps).isEmpty(), qPrintable(name + QStringLiteral(": no gap tagged")));
        const QImage got(QDir(pictures).filePath(name));
        if (qEnvironmentVariableIsSet("ORVANE_SCREENSHOTS"))
            got.save(qEnvironmentVariable("ORVANE_SCREENSHOTS") + QLatin1Char('/') + name);
        // Each chart on its own channel: its own picture, not the other's.
        const FaxPicture picture = faxtest::pictureOf(got);
        const double own = psnrOutsideGaps(picture, heard[boston ? 0 : 1]),
                     other = psnrOutsideGaps(picture, heard[boston ? 1 : 0]);
        qInfo("%s: %.1f dB from its own audio's picture, %.1f from the other's", qPrintable(name), own, other);
        QVERIFY2(own > other + 6,
                 qPrintable(QStringLiteral("%1: %2 dB from its own audio's picture, %3 from the other's")
                                .arg(name)
                                .arg(own)
                                .arg(other)));
    }
}

QTEST_MAIN(TestSdrCapture) // the test charts draw their labels with fonts
#include "TestSdrCapture.moc"
