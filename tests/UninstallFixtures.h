// A stand-in for the uninstaller's process, which the removal script waits for, and a wait for
// the script to finish its work.
#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace fixture {

class StandInProcess {
public:
    StandInProcess()
    {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("120")});
        m_process.waitForStarted();
    }
    ~StandInProcess() { end(); }
    qint64 pid() const { return m_process.processId(); }
    void end()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

private:
    QProcess m_process;
};

// True once `path` is gone, within `ms` milliseconds.
inline bool waitUntilGone(const QString &path, int ms = 15000)
{
    QElapsedTimer timer;
    timer.start();
    while (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qSleep(50);
    }
    return true;
}

} // namespace fixture
