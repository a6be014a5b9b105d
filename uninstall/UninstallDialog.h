// The uninstaller's one dialog: banner, progress, the log, OK to remove and "Abbrechen" (the
// default button) to leave without removing anything.
#pragma once

#include "InstallFolders.h"

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace orvane {

class LogCtrl;
class MessageBoxes;

class UninstallDialog : public QDialog {
    Q_OBJECT
public:
    UninstallDialog(const InstallFolders &folders, const QString &windowsDir, MessageBoxes &boxes,
                    QWidget *parent = nullptr);

    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }
    QProgressBar *progressBar() const { return m_progress; }
    LogCtrl *log() const { return m_log; }

    // The process the removal script waits for; the program itself unless a test says otherwise.
    void setWaitPid(qint64 pid) { m_waitPid = pid; }

    static QString Caption();

private:
    void runUninstall();

    InstallFolders m_folders;
    QString m_windowsDir;
    MessageBoxes &m_boxes;
    qint64 m_waitPid;
    QProgressBar *m_progress;
    LogCtrl *m_log;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace orvane
