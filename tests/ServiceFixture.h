// The capture service as a process for tests: `orvane-fax watch` on standard input with a
// rehearsed clock, its log gathered as it comes; the watch list and the chart it captures.
#pragma once

#include "FaxEncoder.h"
#include "FaxTestCharts.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>

#include <csignal>

namespace servicetest {

constexpr int kRate = 8000;
inline const char *const kService = ORVANE_BINARY_DIR "/tools/orvane-fax/orvane-fax";

// Boston's surface analyses, armed a minute before; pictures kept 10 days or 1 MB.
inline void writeWatchList(const QString &ini)
{
    QSettings s(ini, QSettings::IniFormat);
    s.setValue(QStringLiteral("WATCH/margin"), 1);
    s.setValue(QStringLiteral("WATCH/keepdays"), 10);
    s.setValue(QStringLiteral("WATCH/keepmb"), 1);
    s.beginWriteArray(QStringLiteral("WATCHLIST"), 1);
    s.setArrayIndex(0);
    s.setValue(QStringLiteral("kind"), QStringLiteral("contents"));
    s.setValue(QStringLiteral("station"), QStringLiteral("BOSTON"));
    s.setValue(QStringLiteral("contents"), QStringLiteral("SURFACE ANALYSIS"));
    s.endArray();
}

// 16-bit PCM of a chart's start tone, phasing and `seconds` of its picture, at kRate.
inline QByteArray chartPcm(double seconds)
{
    const QImage chart = faxtest::drawTestChart(faxtest::Chart::NorthAtlantic, 1810, 600);
    orvane::FaxEncoderSettings s;
    s.sampleRate = kRate;
    const std::vector<float> signal =
        orvane::FaxEncoder::encode(s, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()));
    orvane::FaxEncoder encoder(s, chart.constBits(), chart.width(), chart.height(), int(chart.bytesPerLine()));
    const std::size_t part =
        std::min(signal.size(), std::size_t(encoder.pictureStartSample()) + std::size_t(kRate * seconds));
    QByteArray pcm(int(part * 2), '\0');
    for (std::size_t i = 0; i < part; ++i) {
        const auto v = qint16(qBound(-32767.0f, signal[i] * 32767.0f, 32767.0f));
        pcm[int(2 * i)] = char(v & 0xff);
        pcm[int(2 * i + 1)] = char((v >> 8) & 0xff);
    }
    return pcm;
}

// `orvane-fax watch` as a process, its log gathered as it comes.
struct Service {
    QProcess process;
    QString output;

    // Rehearsing 02:31:50 (or `clock`), a little before Boston's 0233 broadcast, which is armed
    // at 02:32:00, on standard input, with the built data files and the pictures in `pictures`.
    void start(const QString &ini, const QString &pictures, const QStringList &more,
               const QString &clock = QStringLiteral("02:31:50"))
    {
        startWith(ini, QStringList{QStringLiteral("--data"), QStringLiteral(ORVANE_BINARY_DIR "/data"),
                                   QStringLiteral("--out"), pictures, QStringLiteral("--clock"),
                                   QStringLiteral("2026-12-15T%1Z").arg(clock)}
                           + more);
    }
    // On standard input, with only the options `more` besides.
    void startWith(const QString &ini, const QStringList &more)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QString::fromLatin1(kService), QStringList{QStringLiteral("watch"), QStringLiteral("--settings"),
                                                                 ini, QStringLiteral("--device"), QStringLiteral("-"),
                                                                 QStringLiteral("--raw"), QString::number(kRate)}
                                                         + more);
        process.waitForStarted();
    }

    // The first match of `pattern` in the log so far or to come; empty when it did not come.
    QString waitForLine(const QString &pattern, int timeoutMs = 20000)
    {
        const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            output += QString::fromUtf8(process.readAllStandardOutput());
            const auto m = re.match(output);
            if (m.hasMatch())
                return m.captured(0);
            if (timer.elapsed() > timeoutMs || process.state() != QProcess::Running)
                return QString();
            process.waitForReadyRead(200);
        }
    }

    void signal(int number) { ::kill(pid_t(process.processId()), number); }

    // Waits for its end; its exit code, -1 when it did not end or crashed.
    int finish(int timeoutMs = 15000)
    {
        if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        output += QString::fromUtf8(process.readAllStandardOutput());
        return process.exitCode();
    }

    ~Service()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
};

} // namespace servicetest
