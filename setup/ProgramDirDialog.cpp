#include "ProgramDirDialog.h"

#include "DialogUnits.h"
#include "KnownFolders.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>

namespace orvane {

ProgramDirDialog::ProgramDirDialog(const QString &programDir, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_edit(new QLineEdit(this))
    , m_programDir(programDir)
{
    setWindowTitle(QStringLiteral("Change default Program Directory "));
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.size(237, 47));
    m_edit->setGeometry(du.rect(11, 6, 198, 12));
    m_edit->setText(programDir);

    auto *browseButton = new QPushButton(QStringLiteral("...."), this);
    browseButton->setGeometry(du.rect(210, 6, 16, 12));
    browseButton->setAutoDefault(false);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setGeometry(du.rect(64, 27, 50, 14));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(du.rect(122, 27, 50, 14));
    cancel->setAutoDefault(false);

    connect(browseButton, &QPushButton::clicked, this, &ProgramDirDialog::browse);
    connect(ok, &QPushButton::clicked, this, &ProgramDirDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ProgramDirDialog::reject);
}

QString ProgramDirDialog::TrimOneSeparator(const QString &text)
{
    return text.endsWith(PathSeparator()) ? text.left(text.size() - 1) : text;
}

void ProgramDirDialog::accept()
{
    m_programDir = TrimOneSeparator(m_edit->text());
    QDialog::accept();
}

void ProgramDirDialog::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(nullptr, QStringLiteral("change Program Directory"),
                                                             m_edit->text(), QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) // a cancelled browser leaves the text as it was
        m_edit->setText(chosen);
}

} // namespace orvane
