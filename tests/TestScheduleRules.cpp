// The one station-name rule with the one entry look-up, and the one dial rule as the planner,
// the capture plan and the receive window each show it.
#include "AreaCorners.h"
#include "BroadcastLabels.h"
#include "CapturePlan.h"
#include "FrequencyText.h"
#include "PlanOutput.h"
#include "ScheduleFiles.h"
#include "StationLookup.h"

#include <QtTest>

using namespace orvane;

namespace {

// Stations with entries at the given times (HHMM), in this order.
Schedule namedStations(const QList<QPair<QString, QList<int>>> &stations)
{
    Schedule schedule;
    for (const auto &[name, times] : stations) {
        ScheduleStation s;
        s.name = name;
        s.firstEntry = int(schedule.entries.size());
        for (int t : times) {
            ScheduleEntry e;
            e.timeHhmm = t;
            e.contents = QStringLiteral("SURFACE ANALYSIS");
            schedule.entries << e;
        }
        s.lastEntry = int(schedule.entries.size()) - 1;
        schedule.stations << s;
    }
    return schedule;
}

const Schedule kStations = namedStations({
    {QStringLiteral("BOSTON, MASSACHUSETTS"), {233, 1200}},
    {QStringLiteral("HAMBURG/PINNEBERG"), {430, 1200}},
    {QStringLiteral("HAMBURG"), {430}},
    {QStringLiteral("NORTHWOOD (PERSIAN GULF)"), {600}},
    {QStringLiteral("KODIAK,  ALASKA"), {1200, 1800}},
    {QStringLiteral("ANCHORAGE, ALASKA"), {1800}},
});

QStringList names(const Schedule &schedule, const QList<int> &indexes)
{
    QStringList out;
    for (int i : indexes)
        out << schedule.stations[i].name;
    return out;
}

} // namespace

class TestScheduleRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void stationNames_data()
    {
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QStringList>("named");
        QTest::addRow("first word") << "BOSTON" << QStringList{"BOSTON, MASSACHUSETTS"};
        QTest::addRow("last word") << "massachusetts" << QStringList{"BOSTON, MASSACHUSETTS"};
        QTest::addRow("whole name, case and spaces aside")
            << " boston,   Massachusetts " << QStringList{"BOSTON, MASSACHUSETTS"};
        QTest::addRow("word after a slash") << "PINNEBERG" << QStringList{"HAMBURG/PINNEBERG"};
        QTest::addRow("whole name wins over words") << "hamburg" << QStringList{"HAMBURG"};
        QTest::addRow("part of a word names nothing") << "BOST" << QStringList{};
        QTest::addRow("a word's start names nothing") << "NORTH" << QStringList{};
        QTest::addRow("words in brackets") << "PERSIAN GULF" << QStringList{"NORTHWOOD (PERSIAN GULF)"};
        QTest::addRow("runs of spaces in the name") << "KODIAK, ALASKA" << QStringList{"KODIAK,  ALASKA"};
        QTest::addRow("a word of several") << "ALASKA" << QStringList{"KODIAK,  ALASKA", "ANCHORAGE, ALASKA"};
        QTest::addRow("empty names all") << "" << names(kStations, {0, 1, 2, 3, 4, 5});
    }
    void stationNames()
    {
        QFETCH(QString, wanted);
        QFETCH(QStringList, named);
        QCOMPARE(names(kStations, stationsNamed(kStations, wanted)), named);
    }

    void entryLookUp_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("time");
        QTest::addColumn<QString>("station"); // empty: not found
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("error");
        QTest::addRow("by a word") << "boston" << 233 << "BOSTON, MASSACHUSETTS" << 0 << "";
        QTest::addRow("whole name over the word") << "HAMBURG" << 430 << "HAMBURG" << 4 << "";
        QTest::addRow("the other by its own word") << "PINNEBERG" << 430 << "HAMBURG/PINNEBERG" << 2 << "";
        QTest::addRow("one of two named has the chart") << "ALASKA" << 1200 << "KODIAK,  ALASKA" << 6 << "";
        QTest::addRow("two named have a chart then")
            << "ALASKA" << 1800 << "" << -1
            << "\"ALASKA\" names several stations with a chart at 1800: KODIAK,  ALASKA; ANCHORAGE, ALASKA";
        QTest::addRow("no chart at that time") << "BOSTON" << 300 << "" << -1 << "no chart of \"BOSTON\" at 0300";
        QTest::addRow("part of a word") << "BOST" << 233 << "" << -1 << "no station named \"BOST\"";
        QTest::addRow("nothing given") << " " << 233 << "" << -1 << "no station named";
    }
    void entryLookUp()
    {
        QFETCH(QString, name);
        QFETCH(int, time);
        QFETCH(QString, station);
        QFETCH(int, entry);
        QFETCH(QString, error);
        const EntryMatch m = findEntry(kStations, name, time);
        QCOMPARE(m.found(), !station.isEmpty());
        QCOMPARE(m.entry, entry);
        if (m.found())
            QCOMPARE(kStations.stations[m.station].name, station);
        else
            QVERIFY2(m.error.startsWith(error), qPrintable(m.error));
    }

    // What every receiving program labels a broadcast with, from the shipped schedule. Boston:
    // 4235 kHz 0230-1039, 6340.5 and 9110 kHz all day, 12750 kHz 1400-2239; its notes give the
    // 1.9 kHz rule. The next broadcast bounds the picture.
    void labelsOfAShippedBroadcast_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("contents");
        QTest::addColumn<QStringList>("onAir");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("expectedSeconds");
        QTest::addRow("0233: the night window first")
            << 460 << "PRELIMINARY SURFACE ANALYSIS"
            << QStringList{"NMF 4235.0 kHz (USB dial 4233.1)", "NMF 6340.5 kHz (USB dial 6338.6)",
                           "NMF 9110.0 kHz (USB dial 9108.1)"}
            << "4235.0 kHz (USB dial 4233.1)" << 10 * 60;
        QTest::addRow("1400: 12750 on, 4235 off")
            << 490 << "TEST PATTERN"
            << QStringList{"NMF 6340.5 kHz (USB dial 6338.6)", "NMF 9110.0 kHz (USB dial 9108.1)",
                           "NMF 12750.0 kHz (USB dial 12748.1)"}
            << "12750.0 kHz (USB dial 12748.1)" << 5 * 60;
    }
    void labelsOfAShippedBroadcast()
    {
        QFETCH(int, entry);
        QFETCH(QStringList, onAir);
        QFETCH(int, expectedSeconds);
        ScheduleFiles files;
        QString error;
        QVERIFY2(files.load(QStringLiteral(ORVANE_BINARY_DIR "/data"), &error), qPrintable(error));
        const int boston = 22;
        QCOMPARE(files.schedule.stations[boston].name, QStringLiteral("BOSTON, MASSACHUSETTS"));
        const BroadcastLabels l = broadcastLabels(files.schedule, boston, entry);
        QCOMPARE(l.entry, entry);
        QCOMPARE(l.stationName, QStringLiteral("BOSTON, MASSACHUSETTS"));
        QTEST(l.contents, "contents");
        QCOMPARE(l.rpm, 120);
        QCOMPARE(l.ioc, 576);
        QVERIFY(l.rpmGiven && l.iocGiven);
        QStringList lines;
        for (const OnAirFrequency &f : l.onAir)
            lines << frequencyLine(f);
        QCOMPARE(lines, onAir);
        QTEST(l.frequencyTag, "tag");
        QCOMPARE(l.expectedSeconds, expectedSeconds);
        // Start tone, phasing and stop take their 50 s of it; two lines a second at 120 RPM.
        QCOMPARE(l.expectedLines, (expectedSeconds - 50) * 2);
        // The capture plan takes the same.
        WatchList list;
        WatchItem item;
        item.station = QStringLiteral("BOSTON");
        item.time = files.schedule.entries[entry].timeHhmm;
        item.contents = l.contents;
        list.items << item;
        const QList<PlannedCapture> plan =
            planCaptures(files.schedule, list, QDateTime(QDate(2026, 12, 15), QTime(0, 0), Qt::UTC), 24);
        QCOMPARE(plan.size(), 1);
        QCOMPARE(plan[0].expectedSeconds, expectedSeconds);
        QCOMPARE(plan[0].frequencyHz, l.frequency.frequencyHz);
    }

    // An entry that is not the station's gives nothing of it; speeds given nowhere are the
    // defaults, said to be; a station's only broadcast is bounded by nothing.
    void labelsWithoutEntryOrSpeeds()
    {
        Schedule schedule = namedStations({{QStringLiteral("ALPHA"), {1200}}, {QStringLiteral("BRAVO"), {1200}}});
        AreaCorners &corners = schedule.entries[1].corners;
        const int lonLat[8] = {-3000, -3600, 600, -3600, 600, -1200, -3000, -1200}; // 50W 60N .. 10E 20N
        for (int k = 0; k < 4; ++k) {
            corners.lon[k] = lonLat[2 * k];
            corners.lat[k] = lonLat[2 * k + 1];
        }
        corners.areaClass = 'M';
        const BroadcastLabels other = broadcastLabels(schedule, 1, 0);
        QCOMPARE(other.stationName, QStringLiteral("BRAVO"));
        QCOMPARE(other.entry, -1);
        QVERIFY(other.contents.isEmpty() && other.onAir.isEmpty() && other.frequencyTag.isEmpty());
        const BroadcastLabels l = broadcastLabels(schedule, 1, 1);
        QCOMPARE(l.rpm, 120);
        QCOMPARE(l.ioc, 576);
        QVERIFY(!l.rpmGiven && !l.iocGiven);
        QCOMPARE(l.corners, QStringLiteral("NW 60,-50 NE 60,10 SE 20,10 SW 20,-50"));
        QCOMPARE(l.projection, QStringLiteral("M"));
        QCOMPARE(l.expectedSeconds, kMaxChartSeconds);
        QCOMPARE(l.expectedLines, 0);
        QCOMPARE(broadcastLabels(schedule, 2, 1).station, -1); // no such station
    }

    // One station, its notes as given, one frequency round the clock: the planner's list, the
    // capture plan and the receive window name the same dial.
    void dialRule_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<int>("dial");
        QTest::addColumn<bool>("assumed");
        QTest::addColumn<QString>("line"); // the planner's list and the receive window's choice
        QTest::addColumn<QString>("tag");  // the pictures' Frequency tag
        QTest::addRow("assigned values listed") << QByteArray(
            "ON AIR\nListed frequencies are assigned (centre) values: set the USB dial (the carrier) 1.9 kHz lower.")
                                                << 3853100 << false << "DDH3 3855.0 kHz (USB dial 3853.1)"
                                                << "3855.0 kHz (USB dial 3853.1)";
        QTest::addRow("carriers listed") << QByteArray("ON AIR\nListed values are carriers (the USB dial).") << 3855000
                                         << false << "DDH3 3855.0 kHz (USB dial 3855.0)"
                                         << "3855.0 kHz (USB dial 3855.0)";
        QTest::addRow("notes silent") << QByteArray("ON AIR - REPORTED 2024") << 3853100 << true
                                      << "DDH3 3855.0 kHz (USB dial 3853.1, assumed)"
                                      << "3855.0 kHz (USB dial 3853.1, assumed)";
    }
    void dialRule()
    {
        QFETCH(QByteArray, notes);
        QFETCH(int, dial);
        QFETCH(bool, assumed);
        ScheduleFiles files;
        FrameRecord station;
        station.setStationName("HAMBURG/PINNEBERG");
        station.setNotes(notes);
        station.setFrqCount(1);
        station.setFrqRecord(0, 0);
        station.setFirstEntry(0);
        station.setLastEntry(0);
        files.stations.appendRecord(station);
        FrqRecord f;
        f.setFrequency(3855000);
        f.setCallSign("DDH3");
        f.setTimeFrom(0);
        f.setTimeTo(2400);
        files.frequencies.append(f);
        ListRecord e;
        e.setTime(430);
        e.setContents("SURFACE ANALYSIS");
        files.entries.append(e);
        files.makeSchedule();
        const int minute = 4 * 60 + 30;

        Broadcast b;
        b.frequencies = onAirFrequencies(files.schedule, files.schedule.stations[0], minute);
        QCOMPARE(b.frequencies.size(), 1);
        QCOMPARE(b.frequencies[0].dialHz, dial);
        QCOMPARE(b.frequencies[0].dialAssumed, assumed);
        QTEST(frequencyList(b), "line");

        // The capture's choice and the labels every receiving program writes.
        const OnAirFrequency chosen = chosenFrequency(files.schedule, files.schedule.stations[0], minute, 0);
        QCOMPARE(chosen.dialHz, dial);
        QCOMPARE(chosen.dialAssumed, assumed);
        const BroadcastLabels labels = broadcastLabels(files.schedule, 0, 0);
        QCOMPARE(labels.onAir.size(), 1);
        QTEST(frequencyLine(labels.onAir[0]), "line");
        QTEST(labels.frequencyTag, "tag");
    }
};

QTEST_GUILESS_MAIN(TestScheduleRules)
#include "TestScheduleRules.moc"
