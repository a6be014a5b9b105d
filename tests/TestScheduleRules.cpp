// The one station-name rule with the one entry look-up, and the one dial rule as the planner,
// the capture plan and the receive window each show it.
#include "CapturePlan.h"
#include "PlanOutput.h"
#include "ReceiveParameters.h"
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
        QTest::addRow("whole name, case and spaces aside") << " boston,   Massachusetts " << QStringList{"BOSTON, MASSACHUSETTS"};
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
        QTest::addRow("two named have a chart then") << "ALASKA" << 1800 << "" << -1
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

    // One station, its notes as given, one frequency round the clock: the planner's list, the
    // capture plan and the receive window name the same dial.
    void dialRule_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<int>("dial");
        QTest::addColumn<bool>("assumed");
        QTest::addColumn<QString>("plannerText");
        QTest::addColumn<QString>("windowText");
        QTest::addRow("assigned values listed")
            << QByteArray("ON AIR\nListed frequencies are assigned (centre) values: set the USB dial (the carrier) 1.9 kHz lower.")
            << 3853100 << false << "DDH3 3855.0 kHz (USB dial 3853.1)" << "3855.0 kHz DDH3, USB dial 3853.1 kHz";
        QTest::addRow("carriers listed") << QByteArray("ON AIR\nListed values are carriers (the USB dial).") << 3855000 << false
                                         << "DDH3 3855.0 kHz (USB dial)" << "3855.0 kHz DDH3, USB dial 3855.0 kHz";
        QTest::addRow("notes silent") << QByteArray("ON AIR - REPORTED 2024") << 3853100 << true
                                      << "DDH3 3855.0 kHz (USB dial 3853.1, assumed)"
                                      << "3855.0 kHz DDH3, USB dial 3853.1 kHz (assumed)";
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
        QTEST(frequencyList(b), "plannerText");

        PlannedCapture c;
        chooseFrequency(files.schedule, files.schedule.stations[0], minute, 0, &c);
        QCOMPARE(c.dialHz, dial);
        QCOMPARE(c.dialRuleKnown, !assumed);

        const ReceiveParameters p = receiveParameters(*files.stations.at(0), files.entries, 0, files.frequencies);
        QCOMPARE(p.frequencies.size(), 1);
        QTEST(frequencyLine(p.frequencies[0]), "windowText");
    }
};

QTEST_GUILESS_MAIN(TestScheduleRules)
#include "TestScheduleRules.moc"
