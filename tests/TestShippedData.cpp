// The shipped data files as the viewer reads them: facts known from the broadcasters'
// schedules, consistency, and what the station list and the notes box need.
#include "DataText.h"
#include "FrameSet.h"
#include "FrqRecord.h"
#include "ListRecord.h"
#include "NotesText.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace orvane;

namespace {

const QString kBuilt = QStringLiteral(ORVANE_BINARY_DIR "/data/");

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray statusLine(const FrameRecord &s)
{
    const QByteArray notes = s.notes();
    const int end = notes.indexOf('\n');
    return end < 0 ? notes : notes.left(end);
}

bool isCeased(const FrameRecord &s)
{
    return statusLine(s).startsWith("CEASED");
}

} // namespace

class TestShippedData : public QObject {
    Q_OBJECT

    FrameSet m_stations;
    FrqSet m_frequencies;
    ListSet m_entries;

    const FrameRecord &station(int n) const { return *m_stations.at(n); }

private Q_SLOTS:
    void initTestCase()
    {
        m_stations.Load(kBuilt + QLatin1String("schframeset.dat"), SortIdentity);
        m_frequencies.Load(kBuilt + QLatin1String("schfrqset.dat"));
        m_entries.Load(kBuilt + QLatin1String("orvaneset.dat"));
        QVERIFY2(m_stations.Count() > 0, "the built station file is missing or empty");
    }

    void wholeRecordsOfEachFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("recordSize");
        QTest::addColumn<int>("records");
        QTest::addRow("stations") << "schframeset.dat" << 4608 << 34;
        QTest::addRow("frequencies") << "schfrqset.dat" << 94 << 80;
        QTest::addRow("schedule entries") << "orvaneset.dat" << 264 << 921;
    }
    void wholeRecordsOfEachFile()
    {
        QFETCH(QString, file);
        QFETCH(int, recordSize);
        QFETCH(int, records);
        QCOMPARE(QFileInfo(kBuilt + file).size(), qint64(records) * recordSize);
        const int loaded = file == QLatin1String("schframeset.dat") ? m_stations.Count()
                           : file == QLatin1String("schfrqset.dat") ? m_frequencies.Count()
                                                                    : m_entries.Count();
        QCOMPARE(loaded, records);
    }

    // Boston as its schedule lists it, with its first frequency.
    void bostonAndItsFirstFrequency()
    {
        const FrameRecord &s = station(22);
        QCOMPARE(s.stationName(), QByteArray("BOSTON, MASSACHUSETTS"));
        QCOMPARE(s.country(), QByteArray("U.S.A."));
        QCOMPARE(s.region(), 4);
        QCOMPARE(s.regionName(), QByteArray("NORTH AND CENTRAL AMERICA"));
        QCOMPARE(s.areaCode(), 4120);
        QCOMPARE(s.longitude(), -4263); // 71°03' W
        QCOMPARE(s.latitude(), -2542);  // 42°22' N
        QCOMPARE(s.scheduleRpm(), 120);
        QCOMPARE(s.scheduleIoc(), 576);
        QCOMPARE(s.frqCount(), 4);
        QCOMPARE(s.frqRecord(0), 48);
        QCOMPARE(s.frqRecord(3), 51);

        const FrqRecord &f = *m_frequencies.at(48);
        QCOMPARE(f.station(), 22);
        QCOMPARE(f.frequency(), 4235000);
        QCOMPARE(f.callSign(), QByteArray("NMF     "));
        QCOMPARE(f.emission(), 3);
        QCOMPARE(f.power(), 4000);
        QCOMPARE(f.timeFrom(), 230);
        QCOMPARE(f.timeTo(), 1039);
        QCOMPARE(m_frequencies.at(51)->frequency(), 12750000);
    }

    // The first chart of the schedule file, with its corners and projection.
    void capeNavalSurfaceAnalysis()
    {
        const ListRecord &e = *m_entries.at(1);
        QCOMPARE(e.station(), 1);
        QCOMPARE(e.kind(), 5);
        QCOMPARE(e.areaClass(), 'L');
        QCOMPARE(e.time(), 500);
        QCOMPARE(e.valid(), 0);
        QCOMPARE(e.scale(), 20000);
        QCOMPARE(e.contents(), QByteArray("SURFACE ANALYSIS (SHIPPING)"));
        const QList<int> corners{e.lon(1), e.lat(1), e.lon(2), e.lat(2), e.lon(3), e.lat(3), e.lon(4), e.lat(4)};
        QCOMPARE(corners, (QList<int>{-1200, 0, 4200, 0, 5400, 3600, -3000, 3600}));
    }

    void setHasNoFindings()
    {
        const QList<Finding> findings = checkSet(readAll(kBuilt + QLatin1String("schframeset.dat")),
                                                 readAll(kBuilt + QLatin1String("schfrqset.dat")),
                                                 readAll(kBuilt + QLatin1String("orvaneset.dat")));
        for (const Finding &f : findings)
            qWarning("%s", qPrintable(f.toString()));
        QVERIFY(findings.isEmpty());
    }

    void stationsComeInRegionOrder()
    {
        static const char *const names[] = {
            "AFRICA", "ASIA",     "SOUTH AMERICA", "NORTH AND CENTRAL AMERICA", "SOUTH-WEST PACIFIC",
            "EUROPE", "ANTARCTIC"};
        QSet<int> regions;
        for (int n = 0; n < m_stations.Count(); ++n) {
            const FrameRecord &s = station(n);
            QVERIFY2(s.region() >= 1 && s.region() <= 7, s.stationName().constData());
            QCOMPARE(s.regionName(), QByteArray(names[s.region() - 1]));
            if (n > 0)
                QVERIFY2(s.region() >= station(n - 1).region(), s.stationName().constData());
            regions.insert(s.region());
        }
        QCOMPARE(regions.size(), 7);

        // So the list, which loads sorted by region, shows the file order.
        FrameSet list;
        list.Load(kBuilt + QLatin1String("schframeset.dat"), SortByRegion);
        for (int row = 0; row < list.Count(); ++row)
            QCOMPARE(list.fileIndex(row), row);
    }

    void crossReferencesStayInTheirFiles()
    {
        QVector<int> frqOwners(m_frequencies.Count());
        QVector<int> entryOwners(m_entries.Count());
        for (int n = 0; n < m_stations.Count(); ++n) {
            const FrameRecord &s = station(n);
            const QByteArray name = s.stationName();
            QCOMPARE(s.number(), n);
            QVERIFY2(s.frqCount() >= 0 && s.frqCount() <= FrameRecord::MaxFrequencies, name.constData());
            for (int i = 0; i < FrameRecord::MaxFrequencies; ++i) {
                const int f = s.frqRecord(i);
                if (i >= s.frqCount()) {
                    QCOMPARE(f, 0);
                    continue;
                }
                QVERIFY2(m_frequencies.at(f), name.constData());
                QCOMPARE(f, s.frqRecord(0) + i); // consecutive, in display order
                QCOMPARE(m_frequencies.at(f)->station(), n);
                ++frqOwners[f];
            }
            if (s.firstEntry() > s.lastEntry()) {
                QCOMPARE(s.lastEntry(), s.firstEntry() - 1);
                continue;
            }
            for (int e = s.firstEntry(); e <= s.lastEntry(); ++e) {
                QVERIFY2(m_entries.at(e), name.constData());
                QCOMPARE(m_entries.at(e)->station(), n);
                if (e > s.firstEntry())
                    QVERIFY2(m_entries.at(e)->time() >= m_entries.at(e - 1)->time(), name.constData());
                ++entryOwners[e];
            }
        }
        for (int f = 0; f < m_frequencies.Count(); ++f) {
            QCOMPARE(m_frequencies.at(f)->number(), f);
            QCOMPARE(frqOwners[f], 1); // listed by exactly one station
        }
        for (int e = 0; e < m_entries.Count(); ++e) {
            QCOMPARE(m_entries.at(e)->number(), e);
            QCOMPARE(entryOwners[e], 1);
        }
    }

    void firstRecordIsNairobi()
    {
        const FrameRecord &s = station(0);
        QCOMPARE(s.stationName(), QByteArray("METEO NAIROBI"));
        QCOMPARE(s.country(), QByteArray("KENYA"));
        QCOMPARE(s.region(), 1);
        QCOMPARE(s.areaCode(), 1220);
        QCOMPARE(s.wmoIndex(), 63741);
        QCOMPARE(s.longitude(), 2205); // 36°45' E
        QCOMPARE(s.latitude(), 78);    // 1°18' S
        QCOMPARE(s.updateMonth(), 3);
        QCOMPARE(s.updateYear(), 2001);
        QCOMPARE(s.scheduleTime1(), 830);
        QCOMPARE(s.scheduleTime2(), 0);
        QCOMPARE(s.scheduleRpm(), 120);
        QCOMPARE(s.scheduleIoc(), 576);
        QVERIFY(!s.scheduleText().isEmpty());
        // No frequency or schedule facts are known for it.
        QCOMPARE(s.frqCount(), 0);
        QCOMPARE(s.lastEntry(), s.firstEntry() - 1);
    }

    void notesStartWithADatedStatus()
    {
        static const QRegularExpression status(QStringLiteral(
            "^(ON AIR|PROBABLY ON AIR|REPORTED ON AIR|STATUS UNCERTAIN|STATUS UNKNOWN|DOUBTFUL|PROBABLY CEASED|CEASED)"
            "\\b[^a-z]*$"));
        for (int n = 0; n < m_stations.Count(); ++n) {
            const FrameRecord &s = station(n);
            const QString line = QString::fromLatin1(statusLine(s));
            QVERIFY2(status.match(line).hasMatch(), qPrintable(line));
            // The LastUpdate column shows a date the status line gives.
            QVERIFY2(line.contains(QString::number(s.updateYear())), qPrintable(line));
            QVERIFY2(s.updateMonth() >= 1 && s.updateMonth() <= 12, qPrintable(line));
        }
    }

    // The status line names its basis after a dash, and the LastUpdate date is the date of the
    // station's newest facts the line gives; for a ceased station, the date of its end.
    void statusLineGivesItsBasisAndDate()
    {
        static const QRegularExpression date(QStringLiteral(
            "\\b(?:(JAN|FEB|MAR|APR|MAY|JUN|JUL|AUG|SEP|OCT|NOV|DEC) )?((?:19|20)\\d\\d)(?:-(\\d\\d))?\\b"));
        static const QStringList months{QStringLiteral("JAN"), QStringLiteral("FEB"), QStringLiteral("MAR"),
                                        QStringLiteral("APR"), QStringLiteral("MAY"), QStringLiteral("JUN"),
                                        QStringLiteral("JUL"), QStringLiteral("AUG"), QStringLiteral("SEP"),
                                        QStringLiteral("OCT"), QStringLiteral("NOV"), QStringLiteral("DEC")};
        for (int n = 0; n < m_stations.Count(); ++n) {
            const FrameRecord &s = station(n);
            const QString line = QString::fromLatin1(statusLine(s));
            const int dash = line.indexOf(QLatin1String(" - "));
            QVERIFY2(dash > 0 && dash + 3 < line.size(), qPrintable(line));
            // Each date as (year, month), month 0 when only the year is given.
            QList<QPair<int, int>> dates;
            for (auto it = date.globalMatch(line); it.hasNext();) {
                const QRegularExpressionMatch m = it.next();
                const int year = m.captured(2).toInt();
                dates.append({year, int(months.indexOf(m.captured(1))) + 1});
                if (m.hasCaptured(3))
                    dates.append({year / 100 * 100 + m.captured(3).toInt(), 0});
            }
            QVERIFY2(!dates.isEmpty(), qPrintable(line));
            QPair<int, int> expected = dates.first();
            if (!isCeased(s))
                for (const auto &d : dates)
                    if (d.first > expected.first || (d.first == expected.first && d.second > expected.second))
                        expected = d;
            QVERIFY2(s.updateYear() == expected.first, qPrintable(line));
            if (expected.second != 0)
                QVERIFY2(s.updateMonth() == expected.second, qPrintable(line));
        }
    }

    void ceasedStationsSendNothing()
    {
        int ceased = 0;
        for (int n = 0; n < m_stations.Count(); ++n) {
            const FrameRecord &s = station(n);
            if (!isCeased(s))
                continue;
            ++ceased;
            QVERIFY2(s.frqCount() == 0, s.stationName().constData());
            QVERIFY2(s.firstEntry() > s.lastEntry(), s.stationName().constData());
            QVERIFY2(s.scheduleTime1() == 0 && s.scheduleTime2() == 0, s.stationName().constData());
        }
        QVERIFY(ceased > 0);
    }

    // The box takes the whole notes: the composed text is not cut before their last line.
    void notesFitTheNotesBox()
    {
        for (int n = 0; n < m_stations.Count(); ++n) {
            const QByteArray notes = station(n).notes();
            const QByteArray lastLine = notes.mid(notes.lastIndexOf('\n') + 1);
            QVERIFY2(!lastLine.isEmpty() && composeNotes(notes).endsWith(lastLine + '\n'),
                     station(n).stationName().constData());
        }
    }

    void codesFollowTheirTables()
    {
        QHash<QByteArray, int> codeOfCountry;
        for (int n = 0; n < m_stations.Count(); ++n) {
            const FrameRecord &s = station(n);
            const int code = codeOfCountry.value(s.country(), s.areaCode());
            QVERIFY2(code == s.areaCode(), s.stationName().constData()); // one code per country
            QVERIFY2(s.areaCode() / 1000 >= 1 && s.areaCode() / 1000 <= 7, s.stationName().constData());
            codeOfCountry.insert(s.country(), s.areaCode());
        }
        // 'Z' would make the map draw the corners as they stand instead of the chart's rectangle.
        for (int e = 0; e < m_entries.Count(); ++e)
            QVERIFY2(QByteArray("\0LMP", 4).contains(m_entries.at(e)->areaClass()),
                     m_entries.at(e)->contents().constData());
    }

    void sortByNameOrdersTheAntarcticStations()
    {
        FrameSet list;
        list.Load(kBuilt + QLatin1String("schframeset.dat"), SortByRegion);
        list.Sort(SortByName, -1);
        QList<QByteArray> names;
        for (int row = 0; row < list.Count(); ++row)
            names << list.recordAtRow(row)->stationName();
        const int cape = names.indexOf("CAPE NAVAL");
        const int frei = names.indexOf("CENTRO MET. PRES. EDUARDO FREI");
        const int marambio = names.indexOf("CENTRO MET. VCOM. MARAMBIO");
        QVERIFY(cape >= 0 && frei >= 0 && marambio >= 0);
        QVERIFY(cape < frei);
        QVERIFY(frei < marambio);
    }
};

QTEST_GUILESS_MAIN(TestShippedData)
#include "TestShippedData.moc"
