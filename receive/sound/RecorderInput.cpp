#include "RecorderInput.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace orvane {

RecorderInput::RecorderInput(QString device, int rate, QObject *parent)
    : QObject(parent)
    , m_device(std::move(device))
    , m_rate(rate)
{
}

RecorderInput::~RecorderInput()
{
    if (m_process) {
        // An input being destroyed reports nothing: its owner may be half gone already. Its
        // recorder is killed and reaped later, by the event loop, so that nobody waits for it;
        // until then the application holds it, and ends it at its own end if the loop is gone.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            QCoreApplication *app = QCoreApplication::instance();
            m_process->setParent(app && app->thread() == m_process->thread() ? app : nullptr);
            connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
            m_process->kill();
        }
    }
}

void RecorderInput::setStallTimeout(int ms)
{
    m_stallMs = ms;
    if (m_watchdog.isActive())
        m_watchdog.start(std::clamp(m_stallMs / 4, 50, 1000));
}

void RecorderInput::checkStall()
{
    if (m_stalled || m_stallMs <= 0 || m_sinceBytes.elapsed() < m_stallMs)
        return;
    m_stalled = true;
    if (onStalled)
        onStalled(QStringLiteral("no sound from %1 for %2 s").arg(m_description).arg(m_sinceBytes.elapsed() / 1000));
}

bool RecorderInput::start(QString *error)
{
    // Checked a few times per timeout: the time of each block is only noted, not timed.
    m_sinceBytes.start();
    connect(&m_watchdog, &QTimer::timeout, this, &RecorderInput::checkStall, Qt::UniqueConnection);
    if (m_stallMs > 0)
        m_watchdog.start(std::clamp(m_stallMs / 4, 50, 1000));
    if (m_device == QLatin1String("-")) {
        ::fcntl(0, F_SETFL, ::fcntl(0, F_GETFL) | O_NONBLOCK);
        m_stdin = std::make_unique<QSocketNotifier>(0, QSocketNotifier::Read);
        connect(m_stdin.get(), &QSocketNotifier::activated, this, [this] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = ::read(0, buffer, sizeof buffer);
                if (n > 0) {
                    consume(QByteArray::fromRawData(buffer, int(n)));
                    continue;
                }
                if (n < 0 && (errno == EAGAIN || errno == EINTR))
                    return;
                m_stdin->setEnabled(false); // end of input
                m_watchdog.stop();
                if (onEnded)
                    onEnded(QStringLiteral("standard input ended"));
                return;
            }
        });
        m_description = QStringLiteral("16-bit PCM on standard input at %1 Hz").arg(m_rate);
        return true;
    }

    QString program = QStandardPaths::findExecutable(QStringLiteral("parec"));
    QStringList args;
    const QString rate = QString::number(m_rate);
    if (!program.isEmpty()) {
        args << QStringLiteral("--raw") << QStringLiteral("--format=s16le") << QStringLiteral("--channels=1")
             << QStringLiteral("--rate=") + rate;
        if (!m_device.isEmpty())
            args << QStringLiteral("--device=") + m_device;
    } else if (!(program = QStandardPaths::findExecutable(QStringLiteral("arecord"))).isEmpty()) {
        args << QStringLiteral("-q") << QStringLiteral("-t") << QStringLiteral("raw") << QStringLiteral("-f")
             << QStringLiteral("S16_LE") << QStringLiteral("-c") << QStringLiteral("1") << QStringLiteral("-r") << rate;
        if (!m_device.isEmpty())
            args << QStringLiteral("-D") << m_device;
    } else {
        *error = QStringLiteral("no sound recorder found: install pulseaudio-utils (parec) or alsa-utils (arecord), "
                                "or pipe 16-bit PCM into --device - --raw RATE");
        return false;
    }
    m_process = new QProcess(this);
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_process, &QProcess::readyReadStandardOutput, this,
            [this] { consume(m_process->readAllStandardOutput()); });
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus) {
        m_watchdog.stop(); // an input that ended says so; it is not silent
        if (onEnded)
            onEnded(QStringLiteral("%1 ended with status %2").arg(m_process->program()).arg(code));
    });
    m_process->start(program, args);
    if (!m_process->waitForStarted(5000)) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, m_process->errorString());
        return false;
    }
    m_description = QStringLiteral("%1 %2").arg(program, args.join(QLatin1Char(' ')));
    return true;
}

void RecorderInput::consume(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_sinceBytes.restart();
    if (m_stalled) {
        m_stalled = false;
        if (onResumed)
            onResumed();
    }
    m_pcm.convert(bytes.constData(), std::size_t(bytes.size()), &m_samples);
    // Timed as it arrives: a recorder hands its samples on as it takes them.
    if (onSamples && !m_samples.empty())
        onSamples(steadyNowNs(), m_samples.data(), m_samples.size());
}

} // namespace orvane
