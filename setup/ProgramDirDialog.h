// The small dialog that changes the folder in which the install folder is made.
#pragma once

#include <QDialog>

class QLineEdit;

namespace orvane {

class ProgramDirDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProgramDirDialog(const QString &programDir, QWidget *parent = nullptr);

    // The folder the user confirmed with OK: the edit box's text less one trailing separator.
    QString programDir() const { return m_programDir; }
    QLineEdit *edit() const { return m_edit; }

    static QString TrimOneSeparator(const QString &text);

public slots:
    void accept() override;

private:
    void browse();

    QLineEdit *m_edit;
    QString m_programDir;
};

} // namespace orvane
