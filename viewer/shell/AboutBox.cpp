#include "AboutBox.h"

#include "AppIcon.h"
#include "DialogUnits.h"
#include "Maker.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace orvane {
namespace {

std::function<void(const QUrl &)> &urlOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

QLabel *addLabel(QDialog *dialog, const DialogUnits &du, const QString &text, QRect rect,
                 Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop)
{
    auto *label = new QLabel(text, dialog);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(align);
    label->setGeometry(rect);
    return label;
}

} // namespace

AboutBox::AboutBox(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Tarvik Orvane"));
    setFont(dialogFont());
    const DialogUnits du(font());
    setFixedSize(du.x(188), du.y(111));

    auto *icon = new QLabel(this);
    icon->setPixmap(appIcon().pixmap(32, 32));
    icon->setGeometry(du.rect(11, 16, 20, 20));

    addLabel(this, du, QStringLiteral("Orvane  Radio-Faximile Schedules  Version 1.0"), du.rect(39, 12, 136, 8));
    addLabel(this, du, QStringLiteral("Utility for Marivox '98"), du.rect(39, 23, 119, 8));
    addLabel(this, du, QStringLiteral("Tarvik  -  makers of Marivox"), du.rect(39, 34, 124, 8));

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(du.rect(3, 70, 183, 1).adjusted(0, 0, 0, 1));

    addLabel(this, du, QStringLiteral("the Schedule Data LastUpdate: 3.2001"), du.rect(3, 77, 183, 9),
             Qt::AlignHCenter | Qt::AlignTop);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("button1"));
    ok->setGeometry(du.rect(69, 49, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *more =
        new QPushButton(QStringLiteral("for more Info and UpdateService :     ") + QLatin1String(kMakerWebAddress),
                        this);
    more->setObjectName(QStringLiteral("button101"));
    more->setGeometry(du.rect(3, 92, 181, 14));
    more->setAutoDefault(false);
    connect(more, &QPushButton::clicked, this, [this] { done(ResultMoreInfo); });
}

void ShowAbout(QWidget *owner)
{
    QWidget *mainWindow = owner ? owner->window() : QApplication::activeWindow();
    AboutBox box(mainWindow);
    if (box.exec() != AboutBox::ResultMoreInfo)
        return;
    const QUrl url = QUrl::fromUserInput(QLatin1String(kMakerWebAddress));
    if (urlOpener())
        urlOpener()(url);
    else
        QDesktopServices::openUrl(url); // a failure is not reported
}

void setUrlOpener(std::function<void(const QUrl &)> opener)
{
    urlOpener() = std::move(opener);
}

} // namespace orvane
