// The shipped data files: built from their text sources, consistent, and as the station list needs them.
#include "DataText.h"
#include "FrameSet.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace orvane;

namespace {

const QString kBuilt = QStringLiteral(ORVANE_BINARY_DIR "/data/");
const QString kSources = QStringLiteral(ORVANE_SOURCE_DIR "/data/");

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

// The notes box text: a heading, a tab after every line feed of the notes, a final line feed.
QByteArray composedNotes(const QByteArray &notes)
{
    QByteArray text("\n NOTE:\n\n\t");
    for (char c : notes) {
        text += c;
        if (c == '\n')
            text += '\t';
    }
    return text + '\n';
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

    void builtFilesMatchTheirSources_data()
    {
        QTest::addColumn<int>("kind");
        const QList<DataFileKind> kinds = dataFileKinds();
        for (int i = 0; i < kinds.size(); ++i)
            QTest::addRow("%s", kinds[i].textName) << i;
    }

    void builtFilesMatchTheirSources()
    {
        QFETCH(int, kind);
        const DataFileKind k = dataFileKinds().at(kind);
        QByteArray compiled;
        QStringList errors;
        QVERIFY2(compileTable(*k.layout, readAll(kSources + QLatin1String(k.textName)), &compiled, &errors),
                 qPrintable(errors.join(QLatin1Char('\n'))));
        const QByteArray built = readAll(kBuilt + QLatin1String(k.binaryName));
        QCOMPARE(built.size() % k.layout->size, 0);
        QCOMPARE(built.size() / k.layout->size, compiled.size() / k.layout->size);
        QVERIFY(built == compiled);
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
        static const char *const names[] = {"AFRICA", "ASIA", "SOUTH AMERICA", "NORTH AND CENTRAL AMERICA",
                                            "SOUTH-WEST PACIFIC", "EUROPE", "ANTARCTIC"};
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

    void composedNotesFitTheNotesBox()
    {
        for (int n = 0; n < m_stations.Count(); ++n)
            QVERIFY2(composedNotes(station(n).notes()).size() <= 4095, station(n).stationName().constData());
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
            QVERIFY2(QByteArray("\0LMP", 4).contains(m_entries.at(e)->areaClass()), m_entries.at(e)->contents().constData());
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
