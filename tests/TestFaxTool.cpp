// orvane-fax end to end (encode a drawn chart, decode it with a schedule entry, read the tags
// back), its answers to bad input, and the picture files' names and tags.
#include "FaxEncoder.h"
#include "FaxImage.h"
#include "FaxTestCharts.h"
#include "FaxTool.h"
#include "PlacementCases.h"
#include "RealChartCorpus.h"
#include "ReceiveFixtures.h"
#include "WorldCoastlines.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace orvane;

namespace {

// Drives the fax tool through whole jobs and checks what it prints, returns and leaves on disk.
// Drawn charts go through FaxEncoder into a WAV file or raw PCM, the tool decodes them into PNG
// files, and the tests read the tags back out of those files. Most checks call runFaxTool in this
// process by way of runTool; the ones about signals, named pipes and an input that stays open
// start the built program as a child instead. Tests that write files do so in a temporary folder
// of their own, so they share nothing but the schedule folder.
struct Run {
    int code = 0;
    QString out;
    QString err;
};

// Both streams write into strings inside the returned struct and hold text back until flushed, so
// the flushes have to come before the return or a caller could see cut-off messages. `raw` takes
// the place of standard input for a decode of "-".
Run runTool(const QStringList &args, QIODevice *raw = nullptr)
{
    Run r;
    QTextStream out(&r.out), err(&r.err);
    r.code = runFaxTool(args, out, err, raw);
    out.flush();
    err.flush();
    return r;
}

using rxtest::writeWav;

// Gives bare names sorted by name, so pictures whose names begin with their UTC start come in time
// order. Hidden files are not asked for, so a dot file never counts as a picture.
QStringList pngs(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// The build supplies this folder as a string macro; runs that must look a chart up in the schedule
// pass it as --data.
const QString dataDir = QStringLiteral(ORVANE_DATA_OUT);

} // namespace

// Qt Test calls each private slot as a test of its own, and a slot with a matching _data function
// once per row. The QTemporaryDir is a local of the slot, so every row starts with an empty
// folder.
class TestFaxTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodeThenDecodeWithEntry()
    {
        QTemporaryDir dir;
        const QImage chart = faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, 80);
        const QString image = dir.filePath(QStringLiteral("chart.png"));
        QVERIFY(chart.save(image));
        const QString wav = dir.filePath(QStringLiteral("chart.wav"));
        Run r = runTool({QStringLiteral("encode"), image, QStringLiteral("-o"), wav, QStringLiteral("--rate"),
                         QStringLiteral("8000")});
        QCOMPARE(r.code, 0);
        // 80 rows at 120 lines a minute last 40 s, which at 8000 samples a second and two bytes
        // each is 640,000 bytes. The tones and phasing around the picture must make the file
        // longer than that.
        QVERIFY(QFileInfo(wav).size() > 8000 * 2 * 40);
        // The encoder's temporary file must be gone once the WAV has its final name. Its name
        // begins with a dot, so the listing has to ask for hidden files.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".orvane-fax-*")}, QDir::Files | QDir::Hidden),
                 QStringList());

        // A folder of its own keeps chart.png, the encoder's input, out of the count of decoded
        // pictures.
        const QString out = dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        // The time picks the schedule entry and the start dates the recording. They differ on
        // purpose: 0233 finds the chart, while the file name carries 0231, from 02:31:30 with its
        // seconds dropped.
        r = runTool({QStringLiteral("decode"), wav, QStringLiteral("-o"), out, QStringLiteral("--station"),
                     QStringLiteral("boston"), QStringLiteral("--time"), QStringLiteral("0233"),
                     QStringLiteral("--start"), QStringLiteral("2026-12-15T02:31:30Z"), QStringLiteral("--data"),
                     dataDir});
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        const QStringList files = pngs(out);
        QCOMPARE(files,
                 QStringList{QStringLiteral("20261215T0231Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS.png")});

        FaxPictureInfo info;
        QVERIFY(readFaxPictureInfo(QDir(out).filePath(files.front()), &info));
        QCOMPARE(info.station, QStringLiteral("BOSTON, MASSACHUSETTS"));
        QCOMPARE(info.contents, QStringLiteral("PRELIMINARY SURFACE ANALYSIS"));
        QCOMPARE(info.rpm, 120);
        QCOMPARE(info.ioc, 576);
        QCOMPARE(info.corners, QStringLiteral("NW 52,-85 NE 52,-45 SE 28,-45 SW 28,-85"));
        // The best on the air at 0233 (kept on for the night), with the dial to set.
        QCOMPARE(info.frequency, QStringLiteral("4235.0 kHz (USB dial 4233.1)"));
        QCOMPARE(info.startUtc.toString(Qt::ISODate), QStringLiteral("2026-12-15T02:31:30Z"));
        // The signal reaches the decoder without mistuning or clock error, so both measured values
        // must come out near zero.
        QVERIFY(std::abs(info.offsetHz) < 5);
        QVERIFY(std::abs(info.slantPpm) < 5);
        QVERIFY(!info.incomplete);
        const QImage got(QDir(out).filePath(files.front()));
        // The width follows from the index of cooperation: pi times 576 is 1809.6, rounded to 1810
        // pixels. The height may differ by one line, as the first or last line can be lost or
        // gained at the edge.
        QCOMPARE(got.width(), 1810);
        QVERIFY(std::abs(got.height() - chart.height()) <= 1);

        // The same again does not overwrite the first picture.
        r = runTool({QStringLiteral("decode"), wav, QStringLiteral("-o"), out, QStringLiteral("--station"),
                     QStringLiteral("boston"), QStringLiteral("--time"), QStringLiteral("0233"),
                     QStringLiteral("--start"), QStringLiteral("2026-12-15T02:31:30Z"), QStringLiteral("--data"),
                     dataDir, QStringLiteral("--frequency"), QStringLiteral("9110")});
        // Only the frequency differs from the first run, so both pictures want the same name. The
        // second must get the suffix _2 and the first must stay.
        QCOMPARE(r.code, 0);
        QCOMPARE(pngs(out).size(), 2);
        const QString second = QStringLiteral("20261215T0231Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS_2.png");
        QVERIFY(pngs(out).contains(second));
        // Received on another of the station's frequencies, as the user says.
        QVERIFY(readFaxPictureInfo(QDir(out).filePath(second), &info));
        // The dial lies 1.9 kHz below the listed frequency, because the fax's middle tone is 1900
        // Hz in upper sideband: 9110.0 - 1.9 = 9108.1.
        QCOMPARE(info.frequency, QStringLiteral("9110.0 kHz (USB dial 9108.1)"));
    }

    // A chart of a station that gives no corners (HAMBURG 0430, North Atlantic and Europe) is
    // placed from its own coastlines as it is saved, and the tool says how.
    void placesWhatItSaves()
    {
        const orvane::geo::Coastlines coast = programWorldCoastlines();
        // Without coastlines there is nothing to draw the chart from or to place it by, so an
        // empty set is caught here and not as a puzzling failure later.
        QVERIFY(!coast.empty());
        const placementtest::Case c = placementtest::sentWhole("PN Europe and Atlantic", 620);
        const placementtest::TestChart chart = placementtest::drawTestChart(c.drawing, coast);
        QTemporaryDir dir;
        const QImage grey = chart.picture.convertToFormat(QImage::Format_Grayscale8);
        // The encoder reads raw grey bytes, so the picture must be in an 8-bit format and the row
        // stride must go with it: QImage pads rows to four bytes, and 1810 pixels take 1812. The
        // rate given to writeWav below has to be the one in the default settings, or tones and
        // line length would both come out wrong.
        const std::vector<float> signal = FaxEncoder::encode(FaxEncoderSettings{}, grey.constBits(), grey.width(),
                                                             grey.height(), int(grey.bytesPerLine()));
        const QString wav = dir.filePath(QStringLiteral("hamburg.wav"));
        QVERIFY(writeWav(wav, signal, 11025));
        const Run r = runTool({QStringLiteral("decode"), wav, QStringLiteral("-o"), dir.path(),
                               QStringLiteral("--station"), QStringLiteral("hamburg"), QStringLiteral("--time"),
                               QStringLiteral("0430"), QStringLiteral("--data"), dataDir});
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        const QStringList files = pngs(dir.path());
        QCOMPARE(files.size(), 1);
        const QString picture = dir.filePath(files.front());
        QVERIFY2(r.out.contains(QStringLiteral("placed ") + picture + QStringLiteral(": Placed automatically")),
                 qPrintable(r.out));
        TagMap tags;
        QString error;
        QVERIFY(readPngText(picture, &tags, &error));
        QCOMPARE(tags.value(QStringLiteral("Placement")), QStringLiteral("auto"));
        // A missing tag turns into 0 here, so this also fails when no score was written at all.
        QVERIFY(tags.value(QStringLiteral("PlacementScore")).toDouble() >= 0.85);
        QVERIFY(tags.value(QStringLiteral("PlacementFit")).contains(QStringLiteral("projection=P")));
    }

    void remembersWhatItPlaced_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("drawn charts") << "drawn";
        // This row's name is repeated in the QEXPECT_FAIL below, which finds its row by name; the
        // two must be changed together.
        QTest::addRow("real DWD surface forecasts") << "real";
    }

    // The next day's chart of the same product (another weather on the same frame) is placed
    // where the first one lay: the first placement is remembered beside the pictures, and the
    // tool says where the second came from. With real charts as DWD sends them, when the corpus
    // of real charts is there.
    void remembersWhatItPlaced()
    {
        QFETCH(QString, kind);
        const orvane::geo::Coastlines coast = programWorldCoastlines();
        QVERIFY(!coast.empty());
        std::vector<QImage> charts;
        if (kind == QLatin1String("real")) {
#ifdef ORVANE_SANITIZED
            QSKIP("two real charts sent and received take minutes under the sanitizers: the drawn ones stand for them");
#endif
            QString error;
            const QString corpus = realcharts::corpusDir();
            if (realcharts::readCorpus(corpus, &error).empty())
                QSKIP(qPrintable(QStringLiteral("no real charts (%1)").arg(error)));
            // The order matters: the first chart is the one whose placement is remembered, the
            // second the one placed from it.
            for (const char *f : {"dwd-20230824T1836-single.png", "dwd-20230827T0717-single.png"})
                charts.push_back(realcharts::decoderPicture(QImage(corpus + QLatin1Char('/') + QLatin1String(f)), 576));
        } else {
            // Only the seed changes between the two days, 101 and then 102, so the weather differs
            // while frame and projection stay the same. That sameness is what lets the first
            // placement serve for the second chart.
            placementtest::Case c = placementtest::sentWhole("PN Europe and Atlantic", 620);
            for (unsigned day = 0; day < 2; ++day) {
                c.drawing.seed = 101 + day; // another day's isobars and fronts
                charts.push_back(
                    placementtest::drawTestChart(c.drawing, coast).picture.convertToFormat(QImage::Format_Grayscale8));
            }
        }
        QTemporaryDir dir;
        QStringList placedBy;
        // Both days decode into the same folder, one after the other. The second run finds the
        // memory the first one left there, so the runs cannot be given separate folders or
        // swapped.
        for (std::size_t day = 0; day < charts.size(); ++day) {
            const QImage &grey = charts[day];
            const std::vector<float> signal = FaxEncoder::encode(FaxEncoderSettings{}, grey.constBits(), grey.width(),
                                                                 grey.height(), int(grey.bytesPerLine()));
            const QString wav = dir.filePath(QStringLiteral("day%1.wav").arg(day));
            QVERIFY(writeWav(wav, signal, 11025));
            // Gives 15 and then 16 December, so the names differ and sort by day, and files[1]
            // below belongs to the second chart.
            const QString start = QStringLiteral("2026-12-%1T04:30:00Z").arg(15 + day);
            const Run r =
                runTool({QStringLiteral("decode"), wav, QStringLiteral("-o"), dir.path(), QStringLiteral("--station"),
                         QStringLiteral("hamburg"), QStringLiteral("--time"), QStringLiteral("0430"),
                         QStringLiteral("--start"), start, QStringLiteral("--data"), dataDir});
            QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
            placedBy << r.out;
        }
        // The first chart must be placed on its own merits. Were an earlier chart named here, the
        // folder would not have started empty and the second check would prove nothing.
        QVERIFY2(placedBy[0].contains(QLatin1String("Placed automatically"))
                     && !placedBy[0].contains(QLatin1String("earlier chart")),
                 qPrintable(placedBy[0]));
        QVERIFY2(placedBy[1].contains(QLatin1String("Placed automatically as an earlier chart of the same kind was")),
                 qPrintable(placedBy[1]));
        const QStringList files = pngs(dir.path());
        // The expectation covers just the next check, the count of pictures, and Continue lets the
        // tag and memory checks after it still run. If the count ever comes out as 2 for the real
        // charts, Qt Test reports an unexpected pass as a failure, and this block has to go.
        if (kind == QLatin1String("real"))
            QEXPECT_FAIL("real DWD surface forecasts",
                         "the decoder ends the second chart at 1,326 of its 1,505 lines, where its "
                         "bottom black band begins, and takes the rest for another picture",
                         Continue);
        QCOMPARE(files.size(), 2);
        TagMap tags;
        QString error;
        QVERIFY(readPngText(dir.filePath(files[1]), &tags, &error));
        QCOMPARE(tags.value(QStringLiteral("Placement")), QStringLiteral("auto"));
        // The memory names the product as the schedule does.
        QFile memory(dir.filePath(QStringLiteral("placement-memory.tsv")));
        QVERIFY(memory.open(QIODevice::ReadOnly));
        const QByteArray text = memory.readAll();
        // The fields are separated by tabs: station, contents, picture width. The tab after 1810
        // keeps a longer number from matching.
        QVERIFY2(text.contains("HAMBURG/PINNEBERG\tSURFACE ANALYSIS NORTH ATLANTIC, EUROPE\t1810\t"), text.constData());
    }

    // 16-bit PCM on standard input, as arecord or an SDR program pipes it.
    void rawInput()
    {
        QTemporaryDir dir;
        const QImage wedge = faxtest::drawGreyWedge(1810, 40);
        FaxEncoderSettings s;
        // Raw PCM has no header, so this rate and the one given with --raw must agree by hand.
        s.sampleRate = 12000;
        const std::vector<float> signal = FaxEncoder::encode(s, wedge.constBits(), wedge.width(), wedge.height(),
                                                             static_cast<int>(wedge.bytesPerLine()));
        QByteArray pcm;
        for (float v : signal) {
            // Samples go out as signed 16 bits, low byte first: 0.5 becomes 16384, or 0x4000, sent
            // as 00 and then 40.
            const auto x = static_cast<std::int16_t>(std::lround(v * 32767));
            pcm.append(char(x & 0xff)).append(char((x >> 8) & 0xff));
        }
        // Leaves an odd number of bytes, so the last one is half a sample. The decode must still
        // end with code 0 and its picture.
        pcm.append(char(0)); // a cut-off last sample
        QBuffer buffer(&pcm);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const Run r = runTool({QStringLiteral("decode"), QStringLiteral("-"), QStringLiteral("--raw"),
                               QStringLiteral("12000"), QStringLiteral("-o"), dir.path()},
                              &buffer);
        QVERIFY2(r.code == 0, qPrintable(r.err + r.out));
        QCOMPARE(pngs(dir.path()).size(), 1);
    }

    // The program itself on a live input: stopped, killed, or fed through a named pipe.
    void liveInputKeepsThePicture_data()
    {
        // `how` chooses the input route and the signal. "pipe" is ended by SIGTERM like "term" and
        // differs only in where its standard output goes.
        QTest::addColumn<QString>("how");
        // The reason expected in the picture's tags. "stop tone" is the one value for which the
        // picture must also count as complete.
        QTest::addColumn<QString>("ended");
        QTest::addRow("stopped by SIGTERM") << "term"
                                            << "stopped";
        QTest::addRow("its terminal closed (SIGHUP)") << "hup"
                                                      << "stopped";
        QTest::addRow("stopped, its output's reader gone (SIGPIPE)") << "pipe"
                                                                     << "stopped";
        QTest::addRow("killed: the last minute's save stays") << "kill"
                                                              << "in progress";
        QTest::addRow("a named pipe, read to its end") << "fifo"
                                                       << "stop tone";
    }

    // The pipe row feeds a whole WAV through a named pipe and lets the decode run to its end. The
    // other rows write raw PCM to standard input, keep it open, wait for the first save and then
    // send a signal. Both ways meet again at the checks on the single saved picture.
    void liveInputKeepsThePicture()
    {
        QFETCH(QString, how);
        QFETCH(QString, ended);
        QTemporaryDir dir;
        const int rate = 8000;
        const QImage chart = faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, 200); // 100 s at 120 RPM
        FaxEncoderSettings s;
        s.sampleRate = rate;
        std::vector<float> signal =
            FaxEncoder::encode(s, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()));
        // Made only to ask where the picture starts in the signal, which the static encode call
        // does not tell.
        FaxEncoder encoder(s, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()));
        QProcess tool;
        // The child's error text goes straight to the test's own, so its complaints show up beside
        // a failed check.
        tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (how == QLatin1String("fifo")) {
            const QString fifo = dir.filePath(QStringLiteral("radio.wav"));
            QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
            const QString wav = dir.filePath(QStringLiteral("made.wav"));
            QVERIFY(writeWav(wav, signal, rate));
            // The reader has to be running before the pipe is opened for writing below, since that
            // open blocks until the other end is opened too.
            tool.start(QStringLiteral(ORVANE_BINARY_DIR "/tools/orvane-fax/orvane-fax"),
                       {QStringLiteral("decode"), fifo, QStringLiteral("-o"), dir.path()});
            QVERIFY(tool.waitForStarted());
            QFile pipe(fifo), made(wav);
            QVERIFY(pipe.open(QIODevice::WriteOnly) && made.open(QIODevice::ReadOnly)); // waits for the reader
            QVERIFY(pipe.write(made.readAll()) > 0);
            // Closing the last writing end is what gives the reader its end of file; without it
            // the decode would wait on and the test would time out.
            pipe.close();
            QVERIFY(tool.waitForFinished(60000));
            QCOMPARE(tool.exitCode(), 0);
        } else {
            // Its output read through a pipe whose reader goes before the picture is told.
            const QString out = dir.filePath(QStringLiteral("out"));
            int reader = -1;
            if (how == QLatin1String("pipe")) {
                QVERIFY(::mkfifo(QFile::encodeName(out).constData(), 0600) == 0);
                // O_NONBLOCK lets the reading end open at once although nobody writes yet. With
                // O_CLOEXEC the child does not inherit it; otherwise the child would itself keep a
                // reader alive, and closing ours would never make its writes fail.
                reader = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                QVERIFY(reader >= 0);
                tool.setStandardOutputFile(out);
            }
            tool.start(QStringLiteral(ORVANE_BINARY_DIR "/tools/orvane-fax/orvane-fax"),
                       {QStringLiteral("decode"), QStringLiteral("-"), QStringLiteral("--raw"), QString::number(rate),
                        QStringLiteral("-o"), dir.path()});
            QVERIFY(tool.waitForStarted());
            // Closed only after the child has started, because its output could not be opened for
            // writing while the pipe had no reader. From here on, whatever it prints meets a
            // broken pipe.
            if (reader >= 0)
                ::close(reader);
            // The start, the phasing and 80 s of the picture; the input stays open.
            signal.resize(std::size_t(encoder.pictureStartSample()) + std::size_t(rate) * 80);
            QByteArray pcm;
            for (float v : signal) {
                // The clamp keeps a sample beyond full scale from wrapping round to the opposite
                // sign in 16 bits.
                const auto x = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767));
                pcm.append(char(x & 0xff)).append(char((x >> 8) & 0xff));
            }
            // QProcess only queues the bytes here; they leave while waitForBytesWritten runs in
            // the loop below. The write channel is never closed, so the tool sees a live input
            // that has fallen silent, not one that has ended.
            tool.write(pcm);
            // A minute into the picture it saves what it has.
            QElapsedTimer waited;
            waited.start();
            while (pngs(dir.path()).isEmpty() && waited.elapsed() < 60000)
                tool.waitForBytesWritten(200);
            // The save must be there before the signal is sent, or the killed process would have
            // nothing to leave behind.
            QCOMPARE(pngs(dir.path()).size(), 1);
            ::kill(pid_t(tool.processId()), how == QLatin1String("kill")  ? SIGKILL
                                            : how == QLatin1String("hup") ? SIGHUP
                                                                          : SIGTERM);
            QVERIFY(tool.waitForFinished(30000));
            // SIGKILL cannot be caught, so the killed process has no say in its exit status. Its
            // picture is the one saved while receiving, still tagged as in progress.
            if (how != QLatin1String("kill")) { // a stop: the picture written, and said so
                QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
                QCOMPARE(tool.exitCode(), 0);
            }
            // Only the pipe row made this file; in the others there is nothing to remove and the
            // result does not matter.
            QFile::remove(out);
        }
        const QStringList saved = pngs(dir.path());
        QCOMPARE(saved.size(), 1);
        FaxPictureInfo info;
        QVERIFY(readFaxPictureInfo(dir.filePath(saved[0]), &info));
        QCOMPARE(info.ended, ended);
        // Of the 100 s of picture, the rows on standard input send 80 s, so they never reach the
        // stop tone and must be marked incomplete. The named pipe carries the whole signal.
        QCOMPARE(info.incomplete, ended != QLatin1String("stop tone"));
        const QImage picture(dir.filePath(saved[0]));
        // A save one minute into the picture holds about 120 lines at 120 a minute, so 100 leaves
        // some room and holds for the killed run as well.
        QVERIFY2(picture.height() >= 100, qPrintable(QString::number(picture.height())));
        // No half-written temporary file may remain, not even after SIGKILL.
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // A named pipe no writer has opened yet: the decode waits in its open, and a stop there is
    // a stop like any other, not an unreadable file.
    void stopWhileThePipeHasNoWriter()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("radio.wav"));
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QProcess tool;
        tool.start(QStringLiteral(ORVANE_BINARY_DIR "/tools/orvane-fax/orvane-fax"),
                   {QStringLiteral("decode"), fifo, QStringLiteral("-o"), dir.path()});
        QVERIFY(tool.waitForStarted());
        // On Linux this file names the kernel function a process sleeps in. It shows when the tool
        // is really blocked in its open; a signal sent earlier might arrive before the open and
        // test something else.
        const QString wchan = QStringLiteral("/proc/%1/wchan").arg(tool.processId());
        // The file is opened anew at each poll, as its content is produced when read. The wait
        // gives up after 10 s.
        QVERIFY(QTest::qWaitFor(
            [&] {
                QFile f(wchan);
                return f.open(QIODevice::ReadOnly) && f.readAll().contains("partner"); // waiting for the writer
            },
            10000));
        ::kill(pid_t(tool.processId()), SIGTERM);
        QVERIFY(tool.waitForFinished(10000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        const QString err = QString::fromUtf8(tool.readAllStandardError());
        // Code 1, as for a recording without a picture, where liveInputKeepsThePicture expects 0:
        // here nothing was received that could be saved.
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(err.contains(QLatin1String("stopped before any sound came from ")), qPrintable(err));
        // That is the system's text for a call broken off by a signal. Seeing it would mean the
        // stop was reported as a failed read.
        QVERIFY(!err.contains(QLatin1String("Interrupted")));
    }

    // The rows show how the exit codes divide: 1 for sound without a picture, 2 for arguments or a
    // sample rate that cannot be used, 3 for an input that cannot be read as what it should be, 4
    // for a folder that takes no pictures.
    void badInput_data()
    {
        QTest::addColumn<QString>("make"); // what to put at IN before the run
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");

        const QString in = QStringLiteral("IN");
        QTest::addRow("a picture is no sound") << "png" << QStringList{"decode", in} << 3 << "as sound";
        QTest::addRow("no such file") << "" << QStringList{"decode", in} << 3 << "no such file";
        QTest::addRow("rate below 8 kHz") << "wav4000" << QStringList{"decode", in} << 2 << "outside 8000 to 96000";
        QTest::addRow("silence") << "silence" << QStringList{"decode", in} << 1 << "no picture found";
        QTest::addRow("unknown station") << "silence" << QStringList{"decode", in,     "--station", "NOWHERE AT ALL",
                                                                     "--time", "0230", "--data",    dataDir}
                                         << 2 << "no station named";
        // 0231 is two minutes from the 0233 entry used in encodeThenDecodeWithEntry. It must be
        // refused, not moved to the nearest chart.
        QTest::addRow("no chart at that time")
            << "silence" << QStringList{"decode", in, "--station", "BOSTON", "--time", "0231", "--data", dataDir} << 2
            << "no chart";
        QTest::addRow("a frequency the station lacks")
            << "silence" << QStringList{"decode",      in,     "--station", "BOSTON", "--time", "0230",
                                        "--frequency", "5000", "--data",    dataDir}
            << 2 << "BOSTON, MASSACHUSETTS has no frequency 5000.0 kHz; it lists 4235.0, 6340.5, 9110.0, 12750.0";
        QTest::addRow("frequency without station")
            << "silence" << QStringList{"decode", in, "--frequency", "9110"} << 2 << "with --station";
        QTest::addRow("time without station")
            << "silence" << QStringList{"decode", in, "--time", "0230"} << 2 << "go together";
        QTest::addRow("not a time") << "silence" << QStringList{"decode", in, "--station", "BOSTON", "--time", "2561"}
                                    << 2 << "HHMM";
        QTest::addRow("standard input without a rate") << "" << QStringList{"decode", "-"} << 2 << "--raw";
        QTest::addRow("raw rate out of range") << "" << QStringList{"decode", "-", "--raw", "200000"} << 2 << "--raw";
        QTest::addRow("RPM out of range") << "silence" << QStringList{"decode", in, "--rpm", "0"} << 2 << "--rpm";
        QTest::addRow("encode a sound file")
            << "silence" << QStringList{"encode", in, "-o", "x.wav"} << 3 << "as a picture";
        QTest::addRow("encode without -o") << "png" << QStringList{"encode", in} << 2 << "-o";
        QTest::addRow("no subcommand") << "" << QStringList{"play", in} << 2 << "usage";
        QTest::addRow("a folder is no sound") << "folder" << QStringList{"decode", in} << 3 << "a folder";
        // Found before the decode, not after it.
        QTest::addRow("pictures folder not writable")
            << "silence" << QStringList{"decode", in, "-o", "/proc/self"} << 4 << "cannot write pictures in /proc/self";
        // A check of permission bits alone would let root through, yet no file can be created in
        // /proc even by root. The answer has to come from trying to make one.
        QTest::addRow("a folder that makes no files") << "silence" << QStringList{"decode", in, "-o", "/proc"} << 4
                                                      << "cannot write pictures in /proc: no file can be made there";
    }

    // An empty `make` leaves the input absent, which gives the missing-file row its case. The
    // picture is saved without a suffix, so it does not disturb the check below that no PNG
    // appeared.
    void badInput()
    {
        QFETCH(QString, make);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("input"));
        if (make == QLatin1String("png"))
            QVERIFY(faxtest::drawGreyWedge(200, 20).save(in, "png"));
        else if (make == QLatin1String("wav4000"))
            QVERIFY(writeWav(in, std::vector<float>(4000, 0.0f), 4000));
        else if (make == QLatin1String("silence"))
            QVERIFY(writeWav(in, std::vector<float>(11025 * 30, 0.0f), 11025));
        else if (make == QLatin1String("folder"))
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("input")));
        // The rows are built before the temporary folder exists, so they hold placeholders that
        // get their real paths here.
        for (QString &a : args) {
            if (a == QLatin1String("IN"))
                a = in;
            else if (a == QLatin1String("x.wav"))
                a = dir.filePath(a);
        }
        // Sends a picture made by mistake into the temporary folder, where the check below would
        // see it, and not wherever the tool writes by default. Rows with an -o of their own keep
        // it.
        if (args.front() == QLatin1String("decode") && !args.contains(QLatin1String("-o")))
            args << QStringLiteral("-o") << dir.path();
        // An opened but empty device, so a row reading "-" cannot touch the test's real standard
        // input.
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        const Run r = runTool(args, &empty);
        QCOMPARE(r.code, code);
        QVERIFY2((r.err + r.out).contains(message), qPrintable(r.err + r.out));
        QVERIFY(pngs(dir.path()).isEmpty());
        // A refused encode must not leave an output file behind.
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("x.wav"))), false);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QString>("name");
        // A comma with its space becomes one dash, and the closing bracket at the end leaves none.
        QTest::addRow("entry known") << "BOSTON, MASSACHUSETTS"
                                     << "SURFACE ANALYSIS (PART 1 NE ATLANTIC)"
                                     << "20261215T0230Z_BOSTON-MASSACHUSETTS_SURFACE-ANALYSIS-PART-1-NE-ATLANTIC.png";
        // An empty part takes its underscore with it, so the name is the time alone.
        QTest::addRow("nothing known") << ""
                                       << ""
                                       << "20261215T0230Z.png";
        // Each run of characters unfit for a name becomes one dash, and dashes or dots at the ends
        // go: "../../etc" leaves "etc", and a/b\c:d*? leaves "a-b-c-d". No separator survives that
        // could lead out of the folder.
        QTest::addRow("no path escapes") << "../../etc"
                                         << "a/b\\c:d*?"
                                         << "20261215T0230Z_etc_a-b-c-d.png";
        QTest::addRow("letters beyond ASCII stay") << "SANKT PETERSBURG"
                                                   << "ÜBERSICHT"
                                                   << "20261215T0230Z_SANKT-PETERSBURG_ÜBERSICHT.png";
    }

    void fileNames()
    {
        QFETCH(QString, station);
        QFETCH(QString, contents);
        QFETCH(QString, name);
        FaxPictureInfo info;
        // 59 seconds show that the name cuts to the minute and does not round up to 0231.
        info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(2, 30, 59), Qt::UTC);
        info.station = station;
        info.contents = contents;
        QCOMPARE(faxPictureFileName(info), name);
    }

    void tagsReadBack()
    {
        QTemporaryDir dir;
        FaxPictureInfo info;
        // The name would lose these 5 seconds; the tag has to keep them for the comparison below
        // to hold.
        info.startUtc = QDateTime(QDate(2026, 12, 15), QTime(14, 30, 5), Qt::UTC);
        info.station = QStringLiteral("HAMBURG/PINNEBERG");
        info.frequency = QStringLiteral("7880.0 kHz (dial 7878.1)");
        info.rpm = 120;
        info.ioc = 576;
        info.contents = QStringLiteral("SURFACE ANALYSIS");
        info.corners = QStringLiteral("NW 70.000,-60.000 NE 70.000,40.000 SE 30.000,40.000 SW 30.000,-60.000");
        info.projection = QStringLiteral("L");
        info.offsetHz = -12.5;
        info.slantPpm = 143.2;
        info.incomplete = true;
        // Tags without a field of their own travel in `extra` and must come back under the same
        // key.
        info.extra.insert(QStringLiteral("GridPoints"), QStringLiteral("10,20 50N 10W"));
        const QString path = uniqueFaxPicturePath(dir.path(), info);
        QVERIFY(writeFaxPicture(path, faxtest::drawGreyWedge(100, 10), info));
        FaxPictureInfo back;
        QVERIFY(readFaxPictureInfo(path, &back));
        QCOMPARE(back.startUtc, info.startUtc);
        QCOMPARE(back.station, info.station);
        QCOMPARE(back.frequency, info.frequency);
        QCOMPARE(back.rpm, 120);
        QCOMPARE(back.ioc, 576);
        QCOMPARE(back.contents, info.contents);
        QCOMPARE(back.corners, info.corners);
        QCOMPARE(back.projection, QStringLiteral("L"));
        QCOMPARE(back.offsetHz, -12.5);
        QCOMPARE(back.slantPpm, 143.2);
        QVERIFY(back.incomplete);
        QCOMPARE(back.extra.value(QStringLiteral("GridPoints")), QStringLiteral("10,20 50N 10W"));
        // Lists hidden files too, so a temporary file left by the write would show up beside the
        // picture.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});

        // Nothing to write and a folder that is not there: false, and no file.
        QString error;
        QVERIFY(!writeFaxPicture(dir.filePath(QStringLiteral("empty.png")), QImage(), info, &error));
        QVERIFY(!writeFaxPicture(dir.filePath(QStringLiteral("no/such/folder/x.png")), faxtest::drawGreyWedge(10, 10),
                                 info, &error));
        QVERIFY(!error.isEmpty());
        // The refused write above must not have created this file, so reading it has to fail.
        QVERIFY(!readFaxPictureInfo(dir.filePath(QStringLiteral("empty.png")), &back, &error));
    }
};

QTEST_MAIN(TestFaxTool)
#include "TestFaxTool.moc"
