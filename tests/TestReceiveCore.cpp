// The receive window's logic without widgets: the state line, the picture folder's listing and
// removal, the gallery's filters and orders, a received chart's valid time, the tuning meter,
// the hand alignment, the monitor sources offered as inputs, and what the window shows of a
// selected broadcast (a doubted station, the scale written out).
#include "ChartValidity.h"
#include "FrameRecord.h"
#include "GalleryRows.h"
#include "ListRecord.h"
#include "MonitorSources.h"
#include "PictureCatalogue.h"
#include "ReceiveStatus.h"
#include "ReceivedCharts.h"
#include "ScheduleColumns.h"
#include "ScheduleFiles.h"
#include "SlantFix.h"
#include "SpectrumMeter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace orvane;

// Calls the logic behind the receive window directly with small made-up inputs, such as a
// ReceiveProgress, tag maps, a synthetic tone or a drawn edge, and compares the texts, rows and
// numbers that come back. Most slots stand alone and take their cases from a _data table, one run
// per row. The exceptions touch the disk: the listing test writes pictures and moves one to the
// trash, and the valid time test loads the schedule from the build folder. initTestCase comes
// first, as Qt Test arranges, because it points the data home into m_home before the trash is
// used.
class TestReceiveCore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stateTexts_data();
    void stateTexts();
    void lostInputTexts_data();
    void lostInputTexts();
    void listingAndTrash();
    void galleryFiltersAndOrders_data();
    void galleryFiltersAndOrders();
    void validTimeOfAReceivedChart_data();
    void validTimeOfAReceivedChart();
    void spectrumAndLevel_data();
    void spectrumAndLevel();
    void alignmentStraightensAnEdge();
    void monitorsOfferedAsInputs();
    void doubtedStationNamedSo();
    void smallScalesWrittenOut_data();
    void smallScalesWrittenOut();

private:
    QTemporaryDir m_home;
};

void TestReceiveCore::initTestCase()
{
    // The trash lives below the data home: keep it in the scratch folder.
    QVERIFY(m_home.isValid());
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("share")));
    // The environment is changed for the whole process, so every later slot sees this data home
    // too.
    qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("share")).toLocal8Bit());
}

void TestReceiveCore::stateTexts_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("rpm");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("searchLines");
    QTest::addColumn<int>("searchOf");
    QTest::addColumn<QString>("text");
    // The columns are plain ints, so the enum needs no registration with Qt's meta types;
    // stateTexts casts the number back.
    const auto s = [](ReceiveState st) { return int(st); };
    QTest::addRow("idle") << s(ReceiveState::Idle) << 0 << 0 << 120 << false << 0 << 0 << "Ready: press Start";
    QTest::addRow("waiting") << s(ReceiveState::WaitingForStart) << 0 << 1100 << 120 << false << 0 << 0
                             << "Waiting for start tone";
    QTest::addRow("phasing") << s(ReceiveState::Phasing) << 0 << 1100 << 120 << false << 0 << 0 << "Phasing";
    QTest::addRow("first line") << s(ReceiveState::Receiving) << 0 << 1100 << 120 << false << 0 << 0
                                << "Receiving: line 1 of about 1100, 9 min 9 s left";
    QTest::addRow("240 rpm halves the time") << s(ReceiveState::Receiving) << 599 << 1100 << 240 << false << 0 << 0
                                             << "Receiving: line 600 of about 1100, 2 min 5 s left";
    // 49 lines at half a second are 24.5 s; below a minute the minutes are left out.
    QTest::addRow("last minute") << s(ReceiveState::Receiving) << 1050 << 1100 << 120 << false << 0 << 0
                                 << "Receiving: line 1051 of about 1100, 24 s left";
    QTest::addRow("longer than expected") << s(ReceiveState::Receiving) << 1100 << 1100 << 120 << false << 0 << 0
                                          << "Receiving: line 1101 (longer than the expected 1100)";
    // An expected length of 0 means unknown: neither a total nor a time can be shown.
    QTest::addRow("length unknown") << s(ReceiveState::Receiving) << 9 << 0 << 120 << false << 0 << 0
                                    << "Receiving: line 10";
    // Once stopped, the number is the count of lines received, so nothing is added to it as it is
    // during reception.
    QTest::addRow("stopped") << s(ReceiveState::Stopped) << 1100 << 1100 << 120 << false << 0 << 0
                             << "Stopped: 1100 lines";
    QTest::addRow("stopped before a line")
        << s(ReceiveState::Stopped) << 0 << 1100 << 120 << false << 0 << 0 << "Stopped";
    // The listening flag only adds to the text; the count of the finished picture stays in view.
    QTest::addRow("picture done, still on the input") << s(ReceiveState::Stopped) << 700 << 1100 << 120 << true << 0
                                                      << 0 << "Stopped: 700 lines; listening for the next start tone";
    // The state is still Receiving, but a search under way takes the place of the line count and
    // the time left.
    QTest::addRow("started without phasing") << s(ReceiveState::Receiving) << 0 << 1100 << 120 << false << 34 << 120
                                             << "Finding where lines start: 34 of 120 lines";
    QTest::addRow("no signal") << s(ReceiveState::NoSignal) << 0 << 0 << 120 << false << 0 << 0 << "No signal";
}

void TestReceiveCore::stateTexts()
{
    QFETCH(int, state);
    QFETCH(int, line);
    QFETCH(int, expected);
    QFETCH(int, rpm);
    QFETCH(bool, listening);
    QFETCH(int, searchLines);
    QFETCH(int, searchOf);
    QFETCH(QString, text);
    // The device name stays at its default, since none of these states puts it in the text.
    ReceiveProgress p;
    p.searchLines = searchLines;
    p.searchOf = searchOf;
    p.listening = listening;
    p.state = ReceiveState(state);
    p.line = line;
    p.expectedLines = expected;
    p.rpm = rpm;
    QCOMPARE(receiveStateText(p), text);
}

// A leading "SDR " in the device name chooses the wording and is then left out of the quoted name;
// any other name is announced as a sound input.
void TestReceiveCore::lostInputTexts_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("text");
    QTest::addRow("sound card") << "USB Audio"
                                << "Sound input \"USB Audio\" lost: waiting for it to return";
    // An SDR unplugged is no sound input.
    QTest::addRow("SDR") << "SDR driver=rtlsdr,direct_samp=2"
                         << "SDR \"driver=rtlsdr,direct_samp=2\" lost: waiting for it to return";
}

void TestReceiveCore::lostInputTexts()
{
    QFETCH(QString, device);
    QFETCH(QString, text);
    ReceiveProgress p;
    p.state = ReceiveState::DeviceLost;
    p.device = device;
    QCOMPARE(receiveStateText(p), text);
}

void TestReceiveCore::listingAndTrash()
{
    QTemporaryDir dir(m_home.filePath(QStringLiteral("pictures-XXXXXX")));
    // A failed QVERIFY in here leaves only the lambda, not the slot; Qt Test still records the
    // failure.
    const auto touch = [&](const QString &name, const QByteArray &bytes = "not read here") {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The name carries start time, station and contents between underscores, with dashes for
    // blanks. The "_2" on the next one is not part of its contents, and the NORTHWOOD name has no
    // contents at all.
    touch(QStringLiteral("20261215T0233Z_BOSTON-MASSACHUSETTS_PRELIMINARY-SURFACE-ANALYSIS.png"));
    touch(QStringLiteral("20261215T1400Z_BOSTON-MASSACHUSETTS_TEST-PATTERN_2.png"));
    touch(QStringLiteral("20261214T2330Z_NORTHWOOD.png"));
    // Not a picture, so it must not turn up in the listing.
    touch(QStringLiteral("notes.txt"));
    // Tags win over the name. (A PNG's signature, header and end are all the listing reads.)
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // Appends one PNG chunk: the length as four bytes, highest first, then type, data and four
    // bytes where the checksum belongs. These stay zero, which the listing accepts.
    const auto chunk = [&png](const QByteArray &type, const QByteArray &data) {
        const quint32 n = quint32(data.size());
        png.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
        png.append(type).append(data).append(QByteArray(4, '\0'));
    };
    // Width 4, height 4, 8 bits a pixel, grey. The length 13 is given outright because the data
    // starts with a zero byte, at which a plain C string would end.
    chunk("IHDR", QByteArray("\0\0\0\4\0\0\0\4\x08\0\0\0\0", 13));
    chunk("IEND", QByteArray());
    QVERIFY(setPngText(&png, {{QStringLiteral("Station"), QStringLiteral("HAMBURG/PINNEBERG")},
                              {QStringLiteral("Contents"), QStringLiteral("SURFACE ANALYSIS")},
                              {QStringLiteral("StartTime"), QStringLiteral("2026-12-15T04:30:00Z")}}));
    // The name claims 1 December and SOMEWHERE, the tags 15 December and Hamburg; whichever wins
    // is plain from the list below.
    touch(QStringLiteral("20261201T0000Z_SOMEWHERE.png"), png);

    PictureCatalogue catalogue(dir.path());
    // The folder is read here, so this has to come before entries() is asked.
    QVERIFY(catalogue.syncIfNeeded());
    const QList<CatalogueEntry> charts = catalogue.entries();
    QStringList got;
    for (const CatalogueEntry &c : charts)
        got << c.startUtc.toString(QStringLiteral("dd HHmm")) + QLatin1Char('|') + c.station + QLatin1Char('|')
                   + c.contents;
    // Newest first by the start time found, so the tagged picture of 04:30 stands between those of
    // 14:00 and 02:33.
    QCOMPARE(got,
             (QStringList{"15 1400|BOSTON MASSACHUSETTS|TEST PATTERN", "15 0430|HAMBURG/PINNEBERG|SURFACE ANALYSIS",
                          "15 0233|BOSTON MASSACHUSETTS|PRELIMINARY SURFACE ANALYSIS", "14 2330|NORTHWOOD|"}));
    QCOMPARE(galleryCaption(charts[1]), QStringLiteral("HAMBURG/PINNEBERG\nSURFACE ANALYSIS\n2026-12-15 04:30 UTC"));

    // Out of the folder and out of its catalogue at once.
    const QString doomed = dir.filePath(charts[0].name);
    QString error;
    QVERIFY2(moveChartToTrash(doomed, &error), qPrintable(error));
    QVERIFY(!QFile::exists(doomed));
    // The file keeps its name in the trash below the data home set by initTestCase.
    QCOMPARE(QDir(m_home.filePath(QStringLiteral("share/Trash/files"))).entryList(QDir::Files),
             QStringList{charts[0].name});
    // The move has brought the stored catalogue up to date itself: the object opened earlier needs
    // no new reading of the folder and gives three entries instead of four.
    QVERIFY(!catalogue.needsSync());
    QCOMPARE(catalogue.entries().size(), 3);
    QVERIFY(!moveChartToTrash(doomed, &error)); // already gone: said so
    QVERIFY(error.contains(QLatin1String("no longer exists")));
}

// The letters stand for the six charts made in galleryFiltersAndOrders. A filter number of 0 lets
// everything through; for the order, 0 is newest first, 1 oldest first and 2 by station.
void TestReceiveCore::galleryFiltersAndOrders_data()
{
    QTest::addColumn<QString>("station");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("placed");       // GalleryFilter::Placed
    QTest::addColumn<int>("completeness"); // GalleryFilter::Completeness
    QTest::addColumn<int>("sort");         // GallerySort
    QTest::addColumn<QString>("expected"); // the names' letters in the order shown
    // A null date leaves that end of the range open.
    const QDate none;
    QTest::addRow("all, newest first") << "" << none << none << 0 << 0 << 0 << "FEDCBA";
    QTest::addRow("all, oldest first") << "" << none << none << 0 << 0 << 1 << "ABCDEF";
    // BOSTON comes before HAMBURG, and within each the newest leads: F, D, B, then E, C, A.
    QTest::addRow("by station, each newest first") << "" << none << none << 0 << 0 << 2 << "FDBECA";
    QTest::addRow("one station, whatever its case") << "boston" << none << none << 0 << 0 << 0 << "FDB";
    QTest::addRow("a station no chart is from") << "KODIAK" << none << none << 0 << 0 << 0 << "";
    // The last day counts in full: D, started at 09:00 on the 14th, is still inside a range that
    // ends on the 14th.
    QTest::addRow("one day, both ends inclusive")
        << "" << QDate(2026, 12, 14) << QDate(2026, 12, 14) << 0 << 0 << 0 << "DC";
    QTest::addRow("from a day on") << "" << QDate(2026, 12, 14) << none << 0 << 0 << 0 << "FEDC";
    QTest::addRow("up to a day") << "" << none << QDate(2026, 12, 13) << 0 << 0 << 0 << "BA";
    QTest::addRow("placed, by corners, points or coastlines") << "" << none << none << 1 << 0 << 0 << "FDA";
    // C carries a Placement tag, but its value is "none", so it belongs with B and E, which have
    // no placement tag.
    QTest::addRow("not placed, searched in vain too") << "" << none << none << 2 << 0 << 0 << "ECB";
    QTest::addRow("incomplete") << "" << none << none << 0 << 2 << 0 << "EB";
    QTest::addRow("complete") << "" << none << none << 0 << 1 << 0 << "FDCA";
    // BOSTON leaves F, D and B, and the dates keep all three; F and D are placed, so only B
    // remains, and it is incomplete as asked.
    QTest::addRow("all at once") << "BOSTON" << QDate(2026, 12, 13) << QDate(2026, 12, 15) << 2 << 2 << 1 << "B";
}

void TestReceiveCore::galleryFiltersAndOrders()
{
    QFETCH(QString, station);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, placed);
    QFETCH(int, completeness);
    QFETCH(int, sort);
    QFETCH(QString, expected);
    // A: HAMBURG corners 13th; B: BOSTON incomplete 13th; C: HAMBURG searched, none found, 14th;
    // D: BOSTON hand fix 14th; E: HAMBURG incomplete 15th; F: BOSTON automatic 15th.
    const auto make = [](const char *letter, const char *station, int day, int hour, const TagMap &more) {
        // The caller passes only the tags that make a chart special; station and start time are
        // added to a copy of them.
        TagMap tags = more;
        tags.insert(QStringLiteral("Station"), QLatin1String(station));
        tags.insert(QStringLiteral("StartTime"),
                    QDateTime(QDate(2026, 12, day), QTime(hour, 0), Qt::UTC).toString(Qt::ISODate));
        // The entry is built from name, tags and sizes alone, so no picture has to exist on disk.
        return catalogueEntryOf(QStringLiteral("%1.png").arg(QLatin1String(letter)), tags, 100, 100, 1000, 0);
    };
    const QString corners = QStringLiteral("Corners"), incomplete = QStringLiteral("Incomplete");
    // Listed oldest first, so the newest-first rows can pass only if galleryRows really sorts.
    const QList<CatalogueEntry> all = {
        make("A", "HAMBURG", 13, 2, {{corners, QStringLiteral("NW 60,-80 NE 60,-20 SE 20,-20 SW 20,-80")}}),
        make("B", "BOSTON", 13, 9, {{incomplete, QStringLiteral("yes")}}),
        make("C", "HAMBURG", 14, 2, {{QStringLiteral("Placement"), QStringLiteral("none")}}),
        make("D", "BOSTON", 14, 9,
             {{QStringLiteral("GridPoints"), QStringLiteral("1 2 -60 50;300 2 -10 50;1 300 -60 20")}}),
        make("E", "HAMBURG", 15, 2, {{incomplete, QStringLiteral("yes")}}),
        make("F", "BOSTON", 15, 9, {{QStringLiteral("Placement"), QStringLiteral("auto")}}),
    };
    GalleryFilter filter;
    filter.station = station;
    filter.from = from;
    filter.to = to;
    filter.placed = GalleryFilter::Placed(placed);
    filter.completeness = GalleryFilter::Completeness(completeness);
    QString got;
    // galleryRows gives positions in the full list, not entries, so each is looked up there.
    for (int row : galleryRows(all, filter, GallerySort(sort)))
        got += all[row].name.left(1);
    QCOMPARE(got, expected);
    // The choice of stations is made from all charts, whatever the filter: each name once, in
    // alphabetical order although HAMBURG comes first in the list.
    QCOMPARE(galleryStations(all), (QStringList{"BOSTON", "HAMBURG"}));
}

void TestReceiveCore::validTimeOfAReceivedChart_data()
{
    // Athens broadcasts its 0845 surface analysis valid at 0600; 0857 and 0909 give no valid time.
    QTest::addColumn<QString>("station");
    QTest::addColumn<QTime>("start"); // UTC
    QTest::addColumn<QString>("valid");
    QTest::addRow("started at the listed time") << "ATHENS" << QTime(8, 45) << "0600";
    QTest::addRow("its start tone a minute later") << "athens" << QTime(8, 46, 30) << "0600";
    // 08:55 is nearer to 0857 than to 0845, yet it belongs to 0845: a chart cannot come from a
    // broadcast that has not begun.
    QTest::addRow("ten minutes later") << "ATHENS" << QTime(8, 55) << "0600";
    // From 0857 on that broadcast is the one meant; it lists no valid time, and the 0600 of the
    // one before must not be used in its place.
    QTest::addRow("the next broadcast, no valid time") << "ATHENS" << QTime(8, 58) << "";
    QTest::addRow("before any broadcast of the morning") << "ATHENS" << QTime(8, 30) << "";
    QTest::addRow("a station the schedule does not know") << "ATLANTIS" << QTime(8, 45) << "";
}

void TestReceiveCore::validTimeOfAReceivedChart()
{
    QFETCH(QString, station);
    QFETCH(QTime, start);
    QFETCH(QString, valid);
    // Static, so the schedule is loaded in the first row only and kept for the others; a count of
    // 0 means it is not loaded yet.
    static ScheduleFiles files;
    QString error;
    if (files.entries.Count() == 0)
        QVERIFY2(files.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error), qPrintable(error));
    QCOMPARE(scheduledValidTime(files, station, QDateTime(QDate(2026, 12, 15), start, Qt::UTC)), valid);
}

void TestReceiveCore::spectrumAndLevel_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<double>("toneHz");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("rmsDbfs");
    QTest::addColumn<bool>("clipped");
    QTest::addRow("centre tone, half scale, 11025 Hz") << 11025.0 << 1900.0 << 0.5 << -6.0 << false;
    QTest::addRow("black tone, 48 kHz") << 48000.0 << 1500.0 << 0.1 << -20.0 << false;
    QTest::addRow("white tone driven into the stops") << 44100.0 << 2300.0 << 1.5 << 1.5 << true;
}

void TestReceiveCore::spectrumAndLevel()
{
    QFETCH(double, rate);
    QFETCH(double, toneHz);
    QFETCH(double, amplitude);
    QFETCH(double, rmsDbfs);
    QFETCH(bool, clipped);
    SpectrumMeter meter(rate);
    QVERIFY(meter.binHz() <= 8.0);
    // Half a second of sound, for example 24000 samples at 48 kHz, which has to be enough for the
    // meter to finish a frame.
    std::vector<float> block(std::size_t(rate / 2));
    // The clamp acts like the stops of a converter: at amplitude 1.5 the tops of the sine are cut
    // flat at full scale, which must set the clipped flag.
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = float(std::clamp(amplitude * std::sin(2 * M_PI * toneHz * double(i) / rate), -1.0, 1.0));
    meter.process(block.data(), block.size());
    std::vector<float> bins;
    InputLevel level;
    QVERIFY(meter.takeFrame(&bins, &level));
    QVERIFY(!meter.takeFrame(&bins, &level)); // once per frame
    // Together the bins must reach at least the top frequency the meter promises.
    QVERIFY(bins.size() * meter.binHz() >= SpectrumMeter::kTopHz);
    // The peak may be one bin off, because a tone need not fall on the middle of a bin.
    QVERIFY2(std::fabs(meter.peakHz(0, 3000) - toneHz) <= meter.binHz(),
             qPrintable(QString::number(meter.peakHz(0, 3000))));
    // Clipped, the sine is nearly square: its RMS is above the sine's.
    if (clipped)
        QVERIFY(level.rmsDbfs > -1.5);
    else
        QVERIFY2(std::fabs(level.rmsDbfs - rmsDbfs) < 0.3, qPrintable(QString::number(level.rmsDbfs)));
    QCOMPARE(level.clipped, clipped);
}

void TestReceiveCore::alignmentStraightensAnEdge()
{
    // A card 400 ppm fast on 1810-pixel lines: an edge drifts 0.724 px right per line.
    const int width = 1810, height = 500;
    const double drift = driftPixelsPerLine(400, width);
    QVERIFY(std::fabs(drift - 0.724) < 1e-9);
    // White everywhere, one byte a pixel; the loop sets a single black pixel in each row as the
    // edge.
    std::vector<std::uint8_t> picture(std::size_t(width) * height, 255);
    for (int y = 0; y < height; ++y) {
        // In the last row the edge is at 100 + 499 * 0.724, about 461, well inside the 1810
        // pixels, so the remainder never wraps it round.
        const int x = int(std::lround(100 + y * drift)) % width;
        picture[std::size_t(y) * width + std::size_t(x)] = 0;
    }
    // The user clicks the edge near the top and near the bottom.
    const double ppm = slantPpmFromEdge(100 + 20 * drift, 20, 100 + 480 * drift, 480, width);
    // Between the two clicks the edge moves 333.04 px in 460 lines, 0.724 px a line, and 0.724 /
    // 1810 is 400 ppm.
    QVERIFY2(std::fabs(ppm - 400) < 1, qPrintable(QString::number(ppm)));
    // Equal line numbers would mean dividing by zero; 0 ppm asks for no correction.
    QCOMPARE(slantPpmFromEdge(5, 40, 9, 40, width), 0.0); // two points on one line give nothing
    // The picture is straightened in place with the ppm found from the clicks, not the 400 it was
    // drawn with, so measuring and correcting are checked together.
    unshearRows(picture.data(), width, height, width, driftPixelsPerLine(ppm, width));
    // The edge should be back at column 100 in every row. One pixel to either side is allowed,
    // since it was rounded to a whole pixel when drawn.
    for (int y = 0; y < height; ++y)
        QVERIFY2(picture[std::size_t(y) * width + 100] == 0 || picture[std::size_t(y) * width + 99] == 0
                     || picture[std::size_t(y) * width + 101] == 0,
                 qPrintable(QStringLiteral("row %1").arg(y)));
}

void TestReceiveCore::monitorsOfferedAsInputs()
{
    // One source a line, its fields parted by tabs: number, name, module, sample format, state.
    // The third name holds a blank, so splitting at any white space would cut it in two.
    const QByteArray pactl =
        "0\talsa_output.pci-0000_00_1b.0.analog-stereo.monitor\tmodule-alsa-card.c\ts16le 2ch 44100Hz\tSUSPENDED\n"
        "1\talsa_input.pci-0000_00_1b.0.analog-stereo\tmodule-alsa-card.c\ts16le 2ch 44100Hz\tRUNNING\n"
        "2\tsdr out.monitor\tmodule-null-sink.c\tfloat32le 2ch 48000Hz\tIDLE\n";
    const QList<MonitorSource> monitors = parseMonitorSources(pactl);
    // The middle line is a real input whose name lacks the ".monitor" ending, so it is not among
    // the two.
    QCOMPARE(monitors.size(), 2);
    QCOMPARE(monitors[0].source, QByteArray("alsa_output.pci-0000_00_1b.0.analog-stereo.monitor"));
    // The output is the source's name without that ending.
    QCOMPARE(monitors[0].output, QStringLiteral("alsa_output.pci-0000_00_1b.0.analog-stereo"));
    // The input made for it has a name the server takes: no blanks.
    QCOMPARE(monitorInputId(monitors[1]), QByteArray("orvane-monitor.sdr_out"));
    // The server must still be told the source's true name, blank included, as the master; only
    // the new input gets the altered name.
    const QStringList command = monitorInputCommand(monitors[1]);
    QVERIFY(command.contains(QStringLiteral("master=sdr out.monitor")));
    QVERIFY(command.contains(QStringLiteral("source_name=orvane-monitor.sdr_out")));
}

void TestReceiveCore::doubtedStationNamedSo()
{
    // The schedule's facts carry the notes' doubt for the window to show; a station on the air
    // carries none.
    FrameRecord station;
    station.setStationName("OLD COAST RADIO");
    // Only the first line of the notes becomes the status; the remark below it is left out.
    station.setNotes("PROBABLY CEASED\nNO REPORTS SINCE 2019");
    QCOMPARE(stationFacts(station).statusLine, QStringLiteral("PROBABLY CEASED"));
    // The same record with other notes: the status is worked out from the notes as they are now,
    // and ON AIR raises no doubt.
    station.setNotes("ON AIR");
    QVERIFY(stationFacts(station).statusLine.isEmpty());
}

// Scales such as 40000 and 499000 are written in full with commas between the thousands, while
// 7500000 becomes 7.5 Mil. A scale of 0 means that none is known: the whole "1:" part goes, with
// the blank after it.
void TestReceiveCore::smallScalesWrittenOut_data()
{
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("text");
    QTest::addRow("harbour chart") << 40000 << "1:40,000 NEW YORK";
    QTest::addRow("just below half a million") << 499000 << "1:499,000 NEW YORK";
    QTest::addRow("millions keep the list's form") << 7500000 << "1:7.5 Mil. NEW YORK";
    QTest::addRow("no scale") << 0 << "NEW YORK";
}

void TestReceiveCore::smallScalesWrittenOut()
{
    QFETCH(int, scale);
    QFETCH(QString, text);
    ListRecord entry;
    entry.setScale(scale);
    entry.setAreaText("NEW YORK");
    QCOMPARE(receiveAreaText(entry), text);
}

// A core application is enough for these tests, so they run without a display.
QTEST_GUILESS_MAIN(TestReceiveCore)
#include "TestReceiveCore.moc"
