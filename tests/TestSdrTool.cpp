// orvane-fax on SDR recordings: an IQ WAV decoded at the broadcast's frequency as well as the
// same audio, every broadcast of a station within the file's band labelled by the schedule,
// and the answers to a recording that says too little.
#include "SdrFixtures.h"

#include "FaxImage.h"
#include "FaxTool.h"
#include "Reception.h"
#include "SdrReceiver.h"

#include <QTemporaryDir>

using namespace orvane;

namespace {

// What one run of the tool leaves behind. The two streams are kept apart because the tests also
// check where a message appears: an SDR that cannot be opened is reported on err, an empty search
// on out.
struct Run {
    int code = 0;
    QString out;
    QString err;
};

// Calls the tool's entry point inside this process, not as a child program, so an environment
// variable set with qputenv in a test is seen by the run that follows.
Run runTool(const QStringList &args)
{
    Run r;
    // Both streams write into r's own strings through pointers. They are flushed before r is
    // returned, so the caller reads complete text.
    QTextStream out(&r.out), err(&r.err);
    r.code = runFaxTool(args, out, err);
    out.flush();
    err.flush();
    return r;
}

// Gives bare file names in name order, so callers join them to the folder again. Recordings and
// scenes in the same folder are filtered out, and a run that saved nothing gives an empty list.
QStringList pngs(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

const QString dataDir = QStringLiteral(ORVANE_DATA_OUT);
// Boston's 4235.0 kHz: its notes say the list gives assigned frequencies.
constexpr double kBoston = 4235000;

} // namespace

// Qt Test runs the slots in the order declared and feeds each _data slot's rows to the slot of the
// same name. Every test, and every row of one, makes its own temporary folder, so the picture
// counts never include another run's files.
class TestSdrTool : public QObject {
    Q_OBJECT

private slots:
    void decodesAtTune_data();
    void decodesAtTune();
    void everyBroadcastOfStation();
    void saysWhatIsMissing_data();
    void saysWhatIsMissing();
    void listsSdrs();
};

// `orvane-fax sdr` lists what SoapySDR finds and what a device offers.
void TestSdrTool::listsSdrs()
{
    sdrtest::useTestDriver(); // before SoapySDR's first use in this process
    QTemporaryDir dir;
    // The scene has no stations, since only the listing matters here. Its rate is what the device
    // must report further down: 250000 samples a second is 0.25 MS/s.
    const QString scene = sdrtest::writeScene(dir.path(), 250000, {}, 200, 0.0f, false);
    qputenv("ORVANE_TEST_SDR_SCENE", scene.toLocal8Bit());
    Run r = runTool({QStringLiteral("sdr")});
    QVERIFY2(r.code == 0 && r.out.contains(QLatin1String("driver=orvanetest"))
                 && r.out.contains(QLatin1String("(Orvane test SDR)")),
             qPrintable(r.out + r.err));
    // Here the scene is named in the device arguments, so this run opens one given device instead
    // of searching for some.
    r = runTool({QStringLiteral("sdr"), QStringLiteral("driver=orvanetest,scene=") + scene});
    QVERIFY2(r.code == 0 && r.out.contains(QLatin1String("sample rates: 0.25 MS/s"))
                 && r.out.contains(QLatin1String("gain: 0 to 50 dB, automatic")),
             qPrintable(r.out + r.err));
    r = runTool({QStringLiteral("sdr"), QStringLiteral("driver=nosuchdriver")});
    QVERIFY2(r.code == 3 && r.err.contains(QLatin1String("cannot open the SDR \"driver=nosuchdriver\"")),
             qPrintable(r.out + r.err));
    // Without the variable the search must come back empty. That is exit code 1 with the message
    // on out, unlike the code 3 and err of a named device that cannot be opened.
    qunsetenv("ORVANE_TEST_SDR_SCENE");
    r = runTool({QStringLiteral("sdr")});
    QVERIFY2(r.code == 1 && r.out.contains(QLatin1String("no SDR found")), qPrintable(r.out + r.err));
}

// Each row gives the centre frequency in exactly one way (in the file's auxi data, in its name, or
// by option), so a row fails if its own way is not read. The sample formats vary along with it.
void TestSdrTool::decodesAtTune_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("auxi");
    QTest::addColumn<QString>("center"); // --center, or empty
    QTest::addRow("2.048 MS/s 8-bit, centre in auxi") << 2048000.0 << 8 << "rec.wav" << true << "";
    QTest::addRow("250 kS/s 16-bit, centre in the name")
        << 250000.0 << 16 << "SDRSharp_20261215_023000Z_%1Hz_IQ.wav" << false << "";
    // The "%1" in the last column is never filled in: decodesAtTune only checks that the column is
    // not empty and works out the value itself. In the name column of the row above, %1 is a real
    // place marker.
    QTest::addRow("250 kS/s float, --center") << 250000.0 << 32 << "plain.wav" << false << "%1";
}

// The chart at 4235.0 kHz (a second station 5 kHz above, a DC spike, noise) decodes from the
// recording as well as its audio does, within 1 dB.
void TestSdrTool::decodesAtTune()
{
    QFETCH(double, rate);
    QFETCH(int, bits);
    QFETCH(QString, name);
    QFETCH(bool, auxi);
    QFETCH(QString, center);
    const double audioRate = iqAudioRate(rate);
    const QImage chart = sdrtest::chartBand(faxtest::Chart::NorthAtlantic, 16);
    // The channel's noise is added once, and the same samples go into the scene and into the
    // direct decode below. The two results can then differ only by what the IQ path does.
    const std::vector<float> audio =
        faxtest::applyChannel(sdrtest::shortChartAudio(chart, audioRate), audioRate, faxtest::Channel{}.snr(25));
    const std::vector<float> other =
        sdrtest::shortChartAudio(sdrtest::chartBand(faxtest::Chart::NorthPacific, 30), audioRate);
    QTemporaryDir dir;
    const QString scene =
        sdrtest::writeScene(dir.path(), rate, {{kBoston, 0.05f, audio}, {kBoston + 5000, 0.1f, other}}, 60, 0.2f,
                            false);
    // The -1900 and +1900 cancel, so the first frequency is 4235000 Hz itself.
    const double centre = *chooseSdrCentre({kBoston - 1900 + 1900, kBoston + 5000}, rate);
    // The centre goes into the name as whole Hz; 4200000 would give "..._4200000Hz_IQ.wav". Names
    // without a marker are used as they are, since arg() warns when it finds none. Below, 0.0
    // means that no centre is written to the file.
    const QString wav = dir.filePath(name.contains(QLatin1String("%1")) ? name.arg(qint64(centre)) : name);
    QVERIFY(sdrtest::recordScene(scene, centre, wav, bits, auxi ? centre : 0.0));

    QStringList args{QStringLiteral("decode"), wav,       QStringLiteral("--tune"), QStringLiteral("4235.0"),
                     QStringLiteral("-o"),     dir.path()};
    // The option takes kHz; three decimals keep it exact to 1 Hz.
    if (!center.isEmpty())
        args << QStringLiteral("--center") << QString::number(centre / 1000, 'f', 3);
    const Run r = runTool(args);
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    // The dial lies 1.9 kHz under the assigned frequency: 4235.0 - 1.9 = 4233.1. It is "assumed"
    // because --tune names no station whose notes could give the rule; everyBroadcastOfStation
    // expects the same line without that word.
    QVERIFY2(r.out.contains(QLatin1String("channel 4235.0 kHz (USB dial 4233.1, assumed)")), qPrintable(r.out));
    const QStringList files = pngs(dir.path());
    // One picture only: the station 5 kHz above must not produce a second.
    QCOMPARE(files.size(), 1);
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(QDir(dir.path()).filePath(files[0]), &info));
    const QImage got(QDir(dir.path()).filePath(files[0]));
    QCOMPARE(info.frequency, QStringLiteral("4235.0 kHz (USB dial 4233.1, assumed)"));
    QCOMPARE(info.ended, QStringLiteral("stop tone"));
    const auto direct = faxtest::decodeSignal(audio, recordingDecoderSettings(audioRate, 0, 0, false));
    QCOMPARE(int(direct.size()), 1);
    const double fromIq = faxtest::psnr(chart, faxtest::pictureOf(got)),
                 fromAudio = faxtest::psnr(chart, direct[0].picture);
    qInfo("from the IQ recording %.2f dB, from its audio %.2f dB", fromIq, fromAudio);
    // The limit is relative, with both pictures measured against the clean chart: if the audio
    // gives 30 dB, the recording must give at least 29.
    QVERIFY2(fromIq >= fromAudio - 1,
             qPrintable(QStringLiteral("from IQ %1 dB, from audio %2 dB").arg(fromIq).arg(fromAudio)));
}

// --station: the station's frequencies in the band are listened to, each picture labelled by
// the entry broadcast at its start (the recording began 02:32:00, the chart at once, a minute before its listed time).
void TestSdrTool::everyBroadcastOfStation()
{
    const double rate = 250000, audioRate = iqAudioRate(rate);
    const QImage chart = sdrtest::chartBand(faxtest::Chart::NorthAtlantic, 16);
    QTemporaryDir dir;
    const QString scene =
        sdrtest::writeScene(dir.path(), rate, {{kBoston, 0.05f, sdrtest::shortChartAudio(chart, audioRate)}}, 40, 0.1f,
                            false);
    // The centre is 4195 kHz, and 250 kS/s reaches 125 kHz to either side, so the band runs from
    // 4070 to 4320 kHz.
    const double centre = kBoston - 40000;
    const QString wav = dir.filePath(QStringLiteral("rec.wav"));
    // The name rec.wav tells nothing, so the centre and the start time have to come from inside
    // the file. The 02:32 given here returns as 0232Z in the picture's name.
    QVERIFY(
        sdrtest::recordScene(scene, centre, wav, 16, centre, QDateTime(QDate(2026, 12, 15), QTime(2, 32, 0), Qt::UTC)));
    const Run r = runTool({QStringLiteral("decode"), wav, QStringLiteral("--station"), QStringLiteral("boston"),
                           QStringLiteral("--data"), dataDir, QStringLiteral("-o"), dir.path()});
    QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
    // 4235.0 lies in the band, 6340.5 and the rest do not; Boston's notes give the dial rule.
    QVERIFY2(r.out.contains(QLatin1String("channel 4235.0 kHz (USB dial 4233.1), 40.0 kHz from the centre")),
             qPrintable(r.out));
    QVERIFY2(!r.out.contains(QLatin1String("channel 6340.5")), qPrintable(r.out));
    // Comparing the whole list also proves that no other picture was saved.
    QCOMPARE(pngs(dir.path()),
             QStringList{QStringLiteral("20261215T0232Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS.png")});
    FaxPictureInfo info;
    QVERIFY(readFaxPictureInfo(QDir(dir.path()).filePath(pngs(dir.path())[0]), &info));
    QCOMPARE(info.station, QStringLiteral("BOSTON, MASSACHUSETTS"));
    QCOMPARE(info.frequency, QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
    QVERIFY(!info.corners.isEmpty());
}

// Exit code 2 marks a request that is incomplete, unreadable or outside the band. Code 1 is for
// the row whose arguments are all valid but leave nothing to listen to.
void TestSdrTool::saysWhatIsMissing_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<bool>("auxi");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    QTest::addRow("no centre anywhere") << QStringList{"--tune", "4235"} << false << 2 << "give it with --center KHZ";
    // With the centre at 4200 kHz the band ends at 4325 kHz, well short of 4535.
    QTest::addRow("a frequency outside the band") << QStringList{"--tune", "4535"} << true << 2 << "lies outside";
    QTest::addRow("no broadcast named") << QStringList{} << true << 2
                                        << "say which broadcast with --tune KHZ or --station NAME";
    // The file says 4200 kHz, a band that holds Boston's 4235. The row gets its answer only if
    // --center 7000 overrides the file.
    QTest::addRow("none of the station's frequencies in the band")
        << QStringList{"--station", "boston", "--center", "7000"} << true << 1
        << "none of BOSTON, MASSACHUSETTS's frequencies";
    QTest::addRow("a frequency that is none")
        << QStringList{"--tune", "four"} << true << 2 << "--tune takes a frequency in kHz";
}

void TestSdrTool::saysWhatIsMissing()
{
    QFETCH(QStringList, extra);
    QFETCH(bool, auxi);
    QFETCH(int, code);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("rec.wav"));
    // One second of a constant signal: 250000 samples at 250000 a second. Its content does not
    // matter, as every row must be turned down without a picture.
    QVERIFY(sdrtest::writeIqWav(wav, std::vector<iqtest::Iq>(250000, iqtest::Iq(0.01f, 0)), 250000, 16,
                                auxi ? 4200000.0 : 0.0));
    const Run r = runTool(
        QStringList{QStringLiteral("decode"), wav, QStringLiteral("--data"), dataDir, QStringLiteral("-o"), dir.path()}
        + extra);
    // The two texts go into one arg() call so that a percent marker in the tool's own output is
    // not replaced.
    QVERIFY2(r.code == code, qPrintable(QStringLiteral("%1: %2%3").arg(r.code).arg(r.err, r.out)));
    QVERIFY2((r.err + r.out).contains(says), qPrintable(r.err + r.out));
    QCOMPARE(pngs(dir.path()), QStringList());
}

QTEST_MAIN(TestSdrTool) // the test charts draw their labels with fonts
#include "TestSdrTool.moc"
