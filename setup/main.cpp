// Orvane_Setup: placeholder window until the install sequence lands.
#include <QApplication>
#include <QDialog>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Install  Tarvik Utility - VevedOri Orvane      (Vers.1.0)  "));
    dialog.resize(480, 400);
    dialog.show();
    return app.exec();
}
