// Orvane: the radio-facsimile schedule viewer.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarvik Radio-Faximile Orvane"));
    window.showMaximized();
    return app.exec();
}
