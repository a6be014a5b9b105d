/*
 * Builds a fixed-size dialog and runs the removal sequence from it. OK calls the sequence
 * directly, so the click handler returns only when the run is over; meanwhile the sequence reports
 * into the progress bar and the log. Success closes the dialog, failure leaves it open for another
 * try.
 */
#include "UninstallDialog.h"

#include "Artwork.h"
#include "DialogUnits.h"
#include "LogCtrl.h"
#include "UninstallSequence.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace orvane {

QString UninstallDialog::Caption()
{
    return QStringLiteral("Uninstall a Tarvik Utility  =  Radiofax Orvane");
}

// `boxes` is kept by reference and must outlive the dialog; the folders are kept as members.
UninstallDialog::UninstallDialog(const InstallFolders &folders, const QString &windowsDir, MessageBoxes &boxes,
                                 QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_folders(folders)
    , m_windowsDir(windowsDir)
    , m_boxes(boxes)
    , m_waitPid(QCoreApplication::applicationPid())
{
    setWindowTitle(Caption());
    setFont(dialogFont());
    // Taken after setFont, because every size and position below is worked out from this font.
    const DialogUnits du(font());
    setWindowIcon(ProgramIcon());
    setFixedSize(du.size(282, 213));

    auto *box = new QGroupBox(QStringLiteral("Unintall Progress"), this);
    box->setGeometry(du.rect(5, 29, 271, 29));

    auto *banner = new QLabel(this);
    banner->setPixmap(QPixmap::fromImage(UninstallBanner(devicePixelRatioF()))); // sharp at the screen's ratio
    banner->setGeometry(du.rect(3, 2, 275, 28));
    banner->setAlignment(Qt::AlignCenter);

    // A sibling of the group box, not its child, so it uses dialog coordinates: 41 to 52 down lies
    // within the box's 29 to 58.
    m_progress = new QProgressBar(this);
    m_progress->setGeometry(du.rect(11, 41, 258, 11));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    m_log = new LogCtrl(this);
    m_log->setGeometry(du.rect(5, 62, 271, 128));
    m_log->Attach();

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(du.rect(170, 195, 50, 14));
    // Otherwise OK would become the default button on gaining focus, and Enter would start the
    // removal.
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    m_cancel->setGeometry(du.rect(226, 195, 50, 14));
    m_cancel->setDefault(true); // Enter leaves without removing anything
    m_cancel->setFocus();

    connect(m_ok, &QPushButton::clicked, this, &UninstallDialog::runUninstall);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// A repeated run starts with a fresh error count, and files already gone are no errors.
void UninstallDialog::runUninstall()
{
    const UninstallResult result = RunUninstall(
        m_folders, m_windowsDir, m_waitPid, [this](int position) { m_progress->setValue(position); }, *m_log, m_boxes);
    if (result.ok)
        accept();
    else
        m_cancel->setFocus(); // the failure stays on screen; OK may run it again
}

} // namespace orvane
