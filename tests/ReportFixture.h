// A progress report that records what the install sequence tells its dialog.
#pragma once

#include "InstallReport.h"

#include <QList>
#include <QString>

namespace fixture {

class RecordingReport : public orvane::InstallReport {
public:
    QList<int> progress;
    QString status;
    int finished = 0;
    void SetProgress(int position) override { progress << position; }
    void SetStatus(const QString &text) override { status = text; }
    void Finish() override { ++finished; }
};

} // namespace fixture
