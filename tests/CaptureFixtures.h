// A small schedule of two stations for the capture tests, and stand-ins for the decoder and
// the picture folder that make the scheduler's decisions visible.
#pragma once

#include "CaptureParts.h"
#include "ScheduleFiles.h"

#include <QDir>
#include <QFile>

namespace orvane::testing {

inline ListRecord captureEntry(int time, const QByteArray &contents, bool corners = true)
{
    ListRecord e;
    e.setTime(time);
    e.setRpm(120);
    e.setIoc(576);
    e.setValid(-1);
    e.setContents(contents);
    if (corners) {
        const int c[8] = {-3600, -3600, 600, -3600, 600, -1800, -3600, -1800}; // 60W..10E, 60N..30N
        for (int k = 0; k < 4; ++k)
            e.setCorner(k + 1, c[2 * k], c[2 * k + 1]);
    }
    return e;
}

// ALPHA (assigned frequencies, dial 1.9 kHz lower): 0230 SURFACE ANALYSIS, 0243 WAVE
// ANALYSIS, 1430 SURFACE ANALYSIS. BRAVO (carriers listed), 90/288: 0235 ICE CHART, 1200
// SEA STATE (no corners), 2350 SURFACE PROGNOSIS.
inline ScheduleFiles captureData()
{
    ScheduleFiles d;
    FrameRecord alpha;
    alpha.setStationName("ALPHA, NORTH SEA");
    alpha.setLongitude(600);
    alpha.setLatitude(-3200);
    alpha.setScheduleRpm(120);
    alpha.setScheduleIoc(576);
    alpha.setFrqCount(3);
    for (int i = 0; i < 3; ++i)
        alpha.setFrqRecord(i, i);
    alpha.setFirstEntry(0);
    alpha.setLastEntry(2);
    alpha.setNotes("ON AIR - TEST\nListed frequencies are assigned (centre) values: set the USB dial (the carrier) 1.9 kHz lower.");
    d.stations.appendRecord(alpha);
    FrameRecord bravo = alpha;
    bravo.setStationName("BRAVO");
    bravo.setScheduleRpm(90);
    bravo.setScheduleIoc(288);
    bravo.setFrqCount(1);
    bravo.setFrqRecord(0, 3);
    bravo.setFirstEntry(3);
    bravo.setLastEntry(5);
    bravo.setNotes("ON AIR - TEST\nListed values are carriers (the USB dial).");
    d.stations.appendRecord(bravo);

    const int windows[4][3] = {{4235000, 230, 1039}, {9110000, 0, 2400}, {12750000, 1400, 2239}, {8040000, 0, 2400}};
    for (const auto &w : windows) {
        FrqRecord f;
        f.setFrequency(w[0]);
        f.setCallSign("XYZ");
        f.setTimeFrom(w[1]);
        f.setTimeTo(w[2]);
        d.frequencies.append(f);
    }
    d.entries.append(captureEntry(230, "SURFACE ANALYSIS"));
    d.entries.append(captureEntry(243, "WAVE ANALYSIS"));
    d.entries.append(captureEntry(1430, "SURFACE ANALYSIS"));
    ListRecord ice = captureEntry(235, "ICE CHART");
    ice.setRpm(0);
    ice.setIoc(0);
    d.entries.append(ice);
    d.entries.append(captureEntry(1200, "SEA STATE", false));
    d.entries.append(captureEntry(2350, "SURFACE PROGNOSIS"));
    d.makeSchedule();
    return d;
}

// A decoder stand-in: a sample above 0.5 is picture, one second of them a line; a sample
// below -0.5 after some lines is the stop tone. Silence gives nothing.
class FakeDecoder : public CaptureDecoder {
public:
    explicit FakeDecoder(int rate) : m_rate(rate) {}
    void feed(const float *s, std::size_t n) override
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (s[i] > 0.5f)
                ++m_pictureSamples;
            else if (s[i] < -0.5f && m_pictureSamples >= m_rate)
                m_stop = true;
        }
    }
    bool stopSeen() const override { return m_stop; }
    int lineCount() const override { return int(m_pictureSamples / m_rate); }
    CapturedPicture picture() const override
    {
        CapturedPicture p;
        p.width = 8;
        p.pixels.assign(std::size_t(lineCount()) * 8, 128);
        return p;
    }

private:
    int m_rate;
    qint64 m_pictureSamples = 0;
    bool m_stop = false;
};

// Writes a small file named as the real sink does, remembering the tags.
class FolderSink : public PictureSink {
public:
    explicit FolderSink(QString dir) : m_dir(std::move(dir)) {}
    QString save(const CapturedPicture &picture, const PictureTags &tags, QString *error) override
    {
        QString name = tags.startUtc.toString(QStringLiteral("yyyyMMdd'T'HHmm'Z'_")) + tags.station.section(QLatin1Char(','), 0, 0)
                     + QLatin1Char('_') + QString(tags.contents).replace(QLatin1Char(' '), QLatin1Char('_'))
                     + (tags.incomplete ? QStringLiteral("_incomplete") : QString()) + QStringLiteral(".png");
        QFile f(QDir(m_dir).filePath(name));
        if (!f.open(QIODevice::WriteOnly)) {
            *error = f.errorString();
            return QString();
        }
        f.write(QByteArray(picture.lines(), 'x'));
        saved << tags;
        return f.fileName();
    }
    QList<PictureTags> saved;

private:
    QString m_dir;
};

} // namespace orvane::testing
