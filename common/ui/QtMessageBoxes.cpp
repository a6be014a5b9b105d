#include "QtMessageBoxes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace orvane {

void QtMessageBoxes::Show(const QString &text, Icon icon)
{
    QMessageBox box(icon == Icon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    QApplication::applicationName(), text, QMessageBox::Ok, m_owner);
    // A short text makes a box narrower than its caption, which the title bar then cuts down to
    // a few letters. The caption's width (a title font is often bold and larger) and room for
    // the title bar's buttons keep it readable; QMessageBox sizes itself from its layout only.
    QFont titleFont = box.font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 140;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    box.exec();
}

} // namespace orvane
