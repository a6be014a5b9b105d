#include "QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

namespace orvane {

void QtMessageBoxes::Show(const QString &text, Icon icon)
{
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    QApplication::applicationName(), text, QMessageBox::Ok, m_owner);
    box.exec();
}

} // namespace orvane
