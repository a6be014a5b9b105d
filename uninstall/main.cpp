// Orvane_UnInstall: placeholder window until the removal sequence lands.
#include <QApplication>
#include <QDialog>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Uninstall a Tarvik Utility  =  Radiofax Orvane"));
    dialog.resize(420, 340);
    dialog.show();
    return app.exec();
}
