// A small schedule of two stations for the capture tests, and a stand-in for the decoder that
// makes the scheduler's decisions visible.
#pragma once

#include "CaptureParts.h"
#include "FaxImage.h"
#include "ScheduleFiles.h"

#include <QList>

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
    alpha.setNotes("ON AIR - TEST\nListed frequencies are assigned (centre) values: set the USB dial (the carrier) 1.9 "
                   "kHz lower.");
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
// below -0.5 after some lines is the stop tone. Silence gives nothing. It reports as the fax
// decoder does, so that the scheduler's reception names, tags and saves its picture for real.
class FakeDecoder : public PictureDecoder {
public:
    explicit FakeDecoder(int rate)
        : m_rate(rate)
    {
    }
    double sampleRate() const override { return m_rate; }
    void process(const float *s, std::size_t n) override
    {
        for (std::size_t i = 0; i < n; ++i, ++m_index) {
            if (m_done)
                continue;
            if (s[i] > 0.5f) {
                if (m_pictureSamples++ % m_rate == 0)
                    m_lineStart = m_index;
                if (m_pictureSamples % m_rate == 0) {
                    FaxEvent line = event(FaxEvent::Kind::Line, m_lineStart);
                    line.lineNumber = m_lines++;
                    line.pixels.assign(8, 128);
                    m_events.push_back(line);
                }
            } else if (s[i] < -0.5f && m_lines > 0) {
                m_events.push_back(event(FaxEvent::Kind::StopTone, m_index));
                end(FaxEndReason::StopTone);
            }
        }
    }
    void finish() override { end(FaxEndReason::EndOfInput); }
    void stop() override { end(FaxEndReason::Aborted); }
    std::vector<FaxEvent> takeEvents() override { return std::move(m_events); }
    FaxState state() const override { return m_lines > 0 && !m_done ? FaxState::Receiving : FaxState::WaitingForStart; }
    int lineCount() const override { return m_lines; }
    int rpm() const override { return 120; }
    int ioc() const override { return 576; }

private:
    FaxEvent event(FaxEvent::Kind kind, qint64 index) const
    {
        FaxEvent e;
        e.kind = kind;
        e.sampleIndex = index;
        e.rpm = 120;
        e.ioc = 576;
        return e;
    }
    void end(FaxEndReason reason)
    {
        if (m_done || m_lines == 0)
            return;
        FaxEvent done = event(FaxEvent::Kind::PictureDone, m_index);
        done.endReason = reason;
        done.lineNumber = m_lines;
        m_events.push_back(done);
        m_done = true;
    }

    int m_rate;
    qint64 m_index = 0;
    qint64 m_pictureSamples = 0;
    qint64 m_lineStart = 0;
    int m_lines = 0;
    bool m_done = false;
    std::vector<FaxEvent> m_events;
};

// The tags of the pictures a run saved, read back from their files.
template <class Events> QList<FaxPictureInfo> savedPictures(const Events &saved)
{
    QList<FaxPictureInfo> out;
    for (const auto &e : saved) {
        FaxPictureInfo info;
        if (readFaxPictureInfo(e.file, &info))
            out << info;
    }
    return out;
}

} // namespace orvane::testing
