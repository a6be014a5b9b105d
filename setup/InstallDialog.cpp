#include "InstallDialog.h"

#include "Artwork.h"
#include "DialogUnits.h"
#include "FileOps.h"
#include "InstallButton.h"
#include "InstallSequence.h"
#include "LogCtrl.h"
#include "ProgramDirDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

namespace orvane {

namespace {

const QColor kBackground(188, 191, 202);
const QColor kEditBackground(248, 252, 255);
const QColor kText(8, 8, 32);

} // namespace

void ApplyInstallerColours()
{
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, kBackground);
    p.setColor(QPalette::WindowText, QColor(0, 20, 120));
    QApplication::setPalette(p);
}

QString InstallDialog::Caption()
{
    return QStringLiteral("Install  Tarvik Utility - VevedOri Orvane      (Vers.1.0)  ");
}

InstallDialog::InstallDialog(const InstallFolders &folders, const QByteArray &archive, MessageBoxes &boxes,
                             QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_folders(folders)
    , m_archive(archive)
    , m_boxes(boxes)
{
    setWindowTitle(Caption());
    setFont(dialogFont());
    const DialogUnits du(font());
    setWindowIcon(ProgramIcon());
    setFixedSize(du.size(322, 265));

    QPalette p = palette();
    p.setColor(QPalette::Window, kBackground);
    p.setColor(QPalette::Button, kBackground);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::Base, kEditBackground);
    p.setColor(QPalette::Text, kText);
    setPalette(p);
    setAutoFillBackground(true);

    // Group boxes first: the controls they frame lie above them.
    auto *logBox = new QGroupBox(QStringLiteral("Install-Log"), this);
    logBox->setAlignment(Qt::AlignRight);
    logBox->setGeometry(du.rect(1, 97, 318, 166));
    m_status = new QGroupBox(QStringLiteral("Install : "), this);
    m_status->setGeometry(du.rect(74, 105, 235, 22));

    auto *banner = new QLabel(this);
    banner->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    banner->setLineWidth(2);
    banner->setAlignment(Qt::AlignCenter);
    banner->setPixmap(QPixmap::fromImage(InstallBanner(devicePixelRatioF()))); // sharp at the screen's ratio
    banner->setGeometry(du.rect(1, 2, 319, 92));

    m_progress = new QProgressBar(this);
    m_progress->setGeometry(du.rect(78, 115, 225, 8));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    m_button = new InstallButton(QStringLiteral("Start Install"), this);
    m_button->setGeometry(du.rect(8, 109, 60, 17));

    m_log = new LogCtrl(this);
    m_log->setGeometry(du.rect(6, 129, 303, 128));
    m_log->Attach();

    connect(m_button, &QPushButton::clicked, this, &InstallDialog::startInstall);
}

InstallDialog::~InstallDialog()
{
    if (!m_lastRunArchive.isEmpty())
        DeleteFileNative(m_lastRunProgramDir, m_lastRunArchive, nullptr);
}

void InstallDialog::SetProgress(int position)
{
    m_progress->setValue(position);
}

void InstallDialog::SetStatus(const QString &text)
{
    m_status->setTitle(text);
}

void InstallDialog::Finish()
{
    done(0);
}

void InstallDialog::startInstall()
{
    m_lastRunProgramDir = m_folders.programDir;
    m_lastRunArchive = InstallArchivePath(m_folders.programDir);
    RunInstall(m_folders, m_archive, *this, *m_log, m_boxes);
}

void InstallDialog::changeProgramDir()
{
    ProgramDirDialog dialog(m_folders.programDir, this);
    if (dialog.exec() == QDialog::Accepted)
        m_folders.programDir = dialog.programDir();
}

void InstallDialog::contextMenuEvent(QContextMenuEvent *event)
{
    // The title-bar menu belongs to the window manager here, so the item lives in this menu.
    QMenu menu(this);
    menu.addAction(QStringLiteral("change Program Directory"), this, &InstallDialog::changeProgramDir);
    menu.exec(event->globalPos());
}

} // namespace orvane
