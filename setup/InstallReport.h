// What the install sequence reports to its dialog.
#pragma once

#include <QString>

namespace orvane {

class InstallReport {
public:
    virtual ~InstallReport() = default;
    virtual void SetProgress(int position) = 0;      // 0 to 100
    virtual void SetStatus(const QString &text) = 0; // the "Install : " group box
    virtual void Finish() = 0;                       // ends the dialog after a good run
};

} // namespace orvane
