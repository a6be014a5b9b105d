// The installer's one dialog: banner, progress, the drawn "Start Install" button and the log.
// It hands itself to the install sequence as the sequence's report.
#pragma once

#include "InstallFolders.h"
#include "InstallReport.h"

#include <QDialog>

class QGroupBox;
class QProgressBar;

namespace orvane {

class InstallButton;
class LogCtrl;
class MessageBoxes;

class InstallDialog : public QDialog, public InstallReport {
    Q_OBJECT
public:
    InstallDialog(const InstallFolders &folders, const QByteArray &archive, MessageBoxes &boxes,
                  QWidget *parent = nullptr);
    ~InstallDialog() override;

    const InstallFolders &folders() const { return m_folders; }
    void setProgramDir(const QString &programDir) { m_folders.programDir = programDir; }

    InstallButton *startButton() const { return m_button; }
    QProgressBar *progressBar() const { return m_progress; }
    QGroupBox *statusBox() const { return m_status; }
    LogCtrl *log() const { return m_log; }

    void SetProgress(int position) override;
    void SetStatus(const QString &text) override;
    void Finish() override;

    // Opens the program-directory dialog; offered in the dialog's context menu.
    void changeProgramDir();

    static QString Caption();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void startInstall();

    InstallFolders m_folders;
    QByteArray m_archive;
    MessageBoxes &m_boxes;
    QGroupBox *m_status;
    QProgressBar *m_progress;
    InstallButton *m_button;
    LogCtrl *m_log;
    QString m_lastRunArchive;    // the working file the last run wrote, removed with the dialog
    QString m_lastRunProgramDir; // the P that run used: nothing below it is followed
};

// The colours every dialog and message box of the installer starts with.
void ApplyInstallerColours();

} // namespace orvane
