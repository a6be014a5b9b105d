// A main window stand-in for the receive module: it only answers, from a working folder and a
// schedule the test gives.
#pragma once

#include "ReceiveModule.h"

#include <QWidget>

namespace fixture {

class StandInHost : public orvane::ReceiveHost {
public:
    explicit StandInHost(const QString &dir, orvane::Schedule schedule = {})
        : m_dir(dir)
        , m_schedule(std::move(schedule))
    {
    }
    QWidget *mainWindow() const override { return const_cast<QWidget *>(&m_window); }
    QString workDir() const override { return m_dir; }
    QString settingsPath() const override { return m_dir + QStringLiteral("/ORVANE.INI"); }
    Selection selection() const override { return {}; }
    const orvane::Schedule &schedule() const override { return m_schedule; }
    void chartsChanged() override { ++chartsChangedCount; }
    void zoomMapTo(double, double, double, double) override { }

    int chartsChangedCount = 0;

private:
    QString m_dir;
    orvane::Schedule m_schedule;
    QWidget m_window;
};

} // namespace fixture
