// orvane-icon OUT.png
// Writes the program's drawn icon as a PNG at its largest drawn size, for the desktop entries'
// Icon key: menus show a picture file, not the program it belongs to.
#include "Artwork.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvane-icon OUT.png\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QIcon icon = orvane::ProgramIcon();
    const QSize largest = icon.availableSizes().isEmpty() ? QSize(48, 48) : icon.availableSizes().last();
    if (!icon.pixmap(largest).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "orvane-icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
