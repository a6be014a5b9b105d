// A viewer started in a scratch folder with a small station file, for widget tests.
#pragma once

#include "CMainFrame.h"
#include "COrvaneApp.h"
#include "Fixtures.h"
#include "FrameRecord.h"
#include "FrqRecord.h"
#include "ListRecord.h"

#include <QDockWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace fixture {

struct StationSpec {
    const char *name;
    const char *country;
    int region;
    int lon; // minutes, east positive
    int lat; // minutes, south positive
};

// Twelve stations, file in region order as the shipped file is.
inline QList<StationSpec> twelveStations()
{
    return {
        {"METEO NAIROBI", "KENYA", 1, 2205, 78},
        {"CAPE NAVAL", "SOUTH AFRICA", 1, 1102, 2035},
        {"METEO TOKYO", "JAPAN", 2, 8386, -2140},
        {"KAGOSHIMA", "JAPAN", 2, 7836, -1896},
        {"SEOUL", "REPUBLIC OF KOREA", 2, 7620, -2254},
        {"BANGKOK", "THAILAND", 2, 6031, -825},
        {"VALPARAISO PLAYA ANCHA", "CHILE", 3, -4300, 1985},
        {"HALIFAX, NOVA SCOTIA", "CANADA", 4, -3815, -2678},
        {"BOSTON, MASSACHUSETTS", "U.S.A.", 4, -4263, -2542},
        {"CHARLEVILLE", "AUSTRALIA", 5, 8776, 1580},
        {"HAMBURG/PINNEBERG", "GERMANY", 6, 600, -3213},
        {"ATHENS", "GREECE", 6, 1423, -2278},
    };
}

inline QByteArray stationFile(const QList<StationSpec> &specs)
{
    QByteArray bytes;
    int n = 0;
    for (const StationSpec &s : specs) {
        orvane::FrameRecord r;
        r.setNumber(n++);
        r.setStationName(s.name);
        r.setCountry(s.country);
        r.setRegion(s.region);
        r.setLongitude(s.lon);
        r.setLatitude(s.lat);
        r.setFirstEntry(0);
        r.setLastEntry(-1);
        bytes.append(reinterpret_cast<const char *>(r.bytes.data()), orvane::FrameRecord::Size);
    }
    return bytes;
}

// `count` frequency records; record n has frequency (n + 1) kHz and call sign "CALL<n>".
inline QByteArray frequencyFile(int count)
{
    QByteArray bytes;
    for (int n = 0; n < count; ++n) {
        orvane::FrqRecord r;
        r.setNumber(n);
        r.setFrequency(1000 * (n + 1));
        r.setCallSign("CALL" + QByteArray::number(n));
        r.setEmission(5);
        r.setTimeTo(2400);
        bytes.append(reinterpret_cast<const char *>(r.bytes.data()), orvane::FrqRecord::Size);
    }
    return bytes;
}

// `count` schedule records; record n is broadcast at n minutes past midnight.
inline QByteArray scheduleFile(int count)
{
    QByteArray bytes;
    for (int n = 0; n < count; ++n) {
        orvane::ListRecord r;
        r.setNumber(n);
        r.setTime(n / 60 * 100 + n % 60);
        r.setContents("CHART " + QByteArray::number(n));
        r.setValid(-1);
        bytes.append(reinterpret_cast<const char *>(r.bytes.data()), orvane::ListRecord::Size);
    }
    return bytes;
}

// A viewer on a scratch working folder; the window is shown at a fixed size.
class Viewer {
public:
    explicit Viewer(const QString &workDir)
    {
        app.InitInstance(workDir);
        // The panes' own layout: the "Now and next" panel beside them is shown by the tests that want it.
        frame()->nowNextDock()->hide();
        frame()->resize(1200, 800);
        frame()->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame()));
    }
    ~Viewer() { app.closeMainFrame(); }
    orvane::CMainFrame *frame() const { return app.mainFrame(); }

    orvane::COrvaneApp app;
};

} // namespace fixture
